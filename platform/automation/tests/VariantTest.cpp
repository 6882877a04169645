#include "platform/automation/Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/automation/SafeArray.h"

// Counts the allocations of this test program, to see that scalars stay inside the Variant.
namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
