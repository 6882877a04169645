#include "platform/automation/Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "TestSupport.h"

// Counts the allocations of this test program, to see that scalars stay inside the Variant.
namespace {
std::atomic<long> allocations{0};
std::atomic<size_t> allocatedBytes{0};
}  // namespace

void* operator new(std::size_t n)
{
    ++allocations;
    allocatedBytes += n;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// GCC pairs the inlined malloc/free with new/delete and warns; the pairing here is ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace platform;

TEST(Variant, ScalarsAllocateNothing)
{
    long before = allocations.load();
    {
        Variant values[] = {Variant(true), Variant(uint8_t{1}), Variant(int16_t{2}), Variant(3), Variant(4.0f),
                            Variant(5.0), Variant(Currency{6}), Variant(Date{7}), Variant::null(),
                            Variant::missing(), Variant("short")};
        Variant copies[11];
        for (int i = 0; i < 11; ++i)
            copies[i] = values[i];
        Variant moved = std::move(copies[5]);
        EXPECT_TRUE(moved.identical(values[5]));
    }
    EXPECT_EQ(allocations.load(), before);
}

TEST(Variant, ArrayCopiesAreDeep)
{
    Variant a(SafeArray::vector({Variant(1), Variant(2)}));
    Variant b = a;
    b.asArray().at(0) = Variant(9);
    EXPECT_EQ(a.asArray().at(0).asLong(), 1);
    EXPECT_EQ(b.asArray().at(0).asLong(), 9);
}

TEST(SafeArray, BoundsAndReDimPreserve)
{
    // Dim a(1, 2): the first index varies fastest.
    SafeArray a = SafeArray::withUpperBounds({1, 2});
    for (int32_t i = 0; i <= 1; ++i)
        for (int32_t j = 0; j <= 2; ++j)
            a.at(i, j) = Variant(i * 10 + j);
    EXPECT_EQ(a.items()[1].asLong(), 10);
    a.redimPreserve(4);
    EXPECT_EQ(a.ubound(2), 4);
    EXPECT_EQ(a.at(1, 2).asLong(), 12);
    EXPECT_TRUE(a.at(1, 4).isEmpty());
    a.redimPreserve(0);
    EXPECT_EQ(a.at(1, 0).asLong(), 10);
    EXPECT_THROW(a.at(0, 1), platform::Error);

    SafeArray b({{5, 2}});  // one dimension, indexes 5 and 6
    EXPECT_EQ(b.lbound(), 5);
    EXPECT_EQ(b.ubound(), 6);
    EXPECT_THROW(b.at(4), platform::Error);
    EXPECT_THROW(b.ubound(2), platform::Error);

    SafeArray empty;  // as Array() gives
    EXPECT_EQ(empty.ubound(), -1);
    empty.redimPreserve(1);
    EXPECT_EQ(empty.size(), 2u);
}

TEST(SafeArray, SizesNoArrayCanHoldAreRefusedBeforeAnythingIsAllocated)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        int32_t number;
    };
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"four dimensions of 65,536 (2^64 elements)",
         [] { SafeArray({{0, 65536}, {0, 65536}, {0, 65536}, {0, 65536}}).at({1, 2, 3, 4}) = Variant(1); },
         err::OutOfMemory},
        {"Dim a(99999, 99999)", [] { SafeArray::withUpperBounds({99999, 99999}); }, err::OutOfMemory},
        {"ReDim a(0 To 2147483646, 0 To 1)", [] { SafeArray({{0, 2147483647}, {0, 2}}); }, err::OutOfMemory},
        {"Dim a(2147483647): the count is past a Long", [] { SafeArray::withUpperBounds({most}); }, err::Overflow},
        {"an upper bound past a Long", [] { SafeArray({{most, 2}}); }, err::Overflow},
        {"ReDim Preserve to an upper bound past a Long's count",
         [] { SafeArray({{-2, 1}}).redimPreserve(most); }, err::Overflow},
    };
    for (const auto& c : cases) {
        const size_t before = allocatedBytes.load();
        EXPECT_EQ(raisedNumber(c.make), c.number) << c.what;
        EXPECT_LT(allocatedBytes.load() - before, size_t{1} << 20) << c.what;
    }
    // ReDim Preserve a(99999, 99999) of a(99999, 0) leaves the array as it was.
    SafeArray column = SafeArray::withUpperBounds({99999, 0});
    const size_t before = allocatedBytes.load();
    EXPECT_EQ(raisedNumber([&] { column.redimPreserve(99999); }), err::OutOfMemory);
    EXPECT_LT(allocatedBytes.load() - before, size_t{1} << 20);
    EXPECT_EQ(column.ubound(2), 0);
    EXPECT_EQ(column.size(), 100000u);
    SafeArray fits = SafeArray::withUpperBounds({9, 9, 9});
    fits.at({9, 9, 9}) = Variant(1);
    EXPECT_EQ(fits.size(), 1000u);
}

TEST(SafeArray, ByteArraysStayPacked)
{
    const std::string data(1 << 20, 'b');
    const size_t before = allocatedBytes.load();
    Variant bytes(SafeArray::bytes(data));
    Variant copy = bytes;
    // Two arrays of a megabyte each: a byte per byte, not a Variant per byte.
    EXPECT_LT(allocatedBytes.load() - before, 2 * data.size() + 4096);
    EXPECT_EQ(bytes.type(), vbArray | vbByte);
    EXPECT_EQ(TypeName(bytes), "Byte()");
    EXPECT_EQ(bytes.asArray().size(), data.size());
    EXPECT_EQ(bytes.asArray().byteData(), data);
    EXPECT_EQ(bytes.asArray().ubound(), static_cast<int32_t>(data.size()) - 1);
    EXPECT_TRUE(bytes.identical(copy));

    // Reached as Variants, the elements are Bytes; the array is one of Variants from then on.
    Variant small(SafeArray::bytes("AB"));
    EXPECT_EQ(small.asArray().at(1).type(), vbByte);
    EXPECT_EQ(small.asArray().at(1).asByte(), 'B');
    EXPECT_EQ(small.type(), vbArray | vbVariant);
    EXPECT_TRUE(small.identical(Variant(SafeArray::bytes("AB"))));
    EXPECT_FALSE(small.identical(Variant(SafeArray::bytes("AC"))));
    EXPECT_THROW(small.asArray().at(2), platform::Error);
    EXPECT_EQ(SafeArray::bytes("").size(), 0u);
    EXPECT_EQ(SafeArray::bytes("").ubound(), -1);
}
