#include "platform/automation/SafeArray.h"

#include <climits>
#include <cstdint>
#include <new>

#include "platform/automation/Error.h"

namespace platform {

namespace {

// The most elements an array may hold: its elements fill at most 2 GB, as they could in the
// address space of the automation's own 32-bit processes. A larger array, or one whose
// element count does not even fit a number, is refused before anything is allocated.
constexpr uint64_t kMaxBytes = uint64_t(1) << 31;
constexpr uint64_t kMaxElements = kMaxBytes / sizeof(Variant);

// The element count of the bounds; 9 for a negative count, 6 for an upper bound beyond a
// Long, 7 for more elements than an array may hold.
size_t elementCount(const std::vector<SafeArray::Bound>& bounds)
{
    uint64_t total = bounds.empty() ? 0 : 1;
    for (const auto& b : bounds) {
        if (b.count < 0)
            raiseStandard(err::SubscriptOutOfRange);
        if (static_cast<int64_t>(b.lower) + b.count - 1 > INT32_MAX)
            raiseStandard(err::Overflow);
        if (__builtin_mul_overflow(total, static_cast<uint64_t>(b.count), &total))
            raiseStandard(err::OutOfMemory);
    }
    if (total > kMaxElements)
        raiseStandard(err::OutOfMemory);
    return static_cast<size_t>(total);
}

// A dimension's count from its bounds, 6 when it is no Long.
int32_t countOf(int64_t lower, int64_t upper)
{
    int64_t count = upper - lower + 1;
    if (count > INT32_MAX)
        raiseStandard(err::Overflow);
    if (count < 0)
        raiseStandard(err::SubscriptOutOfRange);
    return static_cast<int32_t>(count);
}

void resizeElements(std::vector<Variant>& items, size_t count)
{
    try {
        items.resize(count);
    } catch (const std::bad_alloc&) {
        raiseStandard(err::OutOfMemory);
    }
}

}  // namespace

SafeArray::SafeArray() : m_bounds{{0, 0}} {}

SafeArray::SafeArray(std::vector<Bound> bounds) : m_bounds(std::move(bounds))
{
    resizeElements(m_items, elementCount(m_bounds));
}

SafeArray SafeArray::vector(std::vector<Variant> items, int32_t lower)
{
    SafeArray a;
    a.m_bounds = {{lower, static_cast<int32_t>(items.size())}};
    a.m_items = std::move(items);
    return a;
}

SafeArray SafeArray::withUpperBounds(std::initializer_list<int32_t> uppers)
{
    std::vector<Bound> bounds;
    for (int32_t u : uppers)
        bounds.push_back({0, countOf(0, u)});
    return SafeArray(std::move(bounds));
}

SafeArray SafeArray::bytes(std::string data, int32_t lower)
{
    SafeArray a;
    a.m_bounds = {{lower, static_cast<int32_t>(data.size())}};
    a.m_bytes = std::move(data);
    a.m_packed = true;
    return a;
}

void SafeArray::unpack() const
{
    if (!m_packed)
        return;
    std::vector<Variant> items;
    items.reserve(m_bytes.size());
    for (char c : m_bytes)
        items.emplace_back(static_cast<uint8_t>(c));
    m_items = std::move(items);
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_packed = false;
}

int32_t SafeArray::lbound(int dim) const
{
    if (dim < 1 || dim > dims())
        raiseStandard(err::SubscriptOutOfRange);
    return m_bounds[dim - 1].lower;
}

int32_t SafeArray::ubound(int dim) const
{
    if (dim < 1 || dim > dims())
        raiseStandard(err::SubscriptOutOfRange);
    const auto& b = m_bounds[dim - 1];
    return b.lower + b.count - 1;
}

size_t SafeArray::offset(const int32_t* index, size_t n) const
{
    if (n != m_bounds.size())
        raiseStandard(err::SubscriptOutOfRange);
    size_t pos = 0;
    size_t stride = 1;
    for (size_t d = 0; d < n; ++d) {
        const auto& b = m_bounds[d];
        int64_t k = static_cast<int64_t>(index[d]) - b.lower;
        if (k < 0 || k >= b.count)
            raiseStandard(err::SubscriptOutOfRange);
        pos += static_cast<size_t>(k) * stride;
        stride *= static_cast<size_t>(b.count);
    }
    return pos;
}

Variant& SafeArray::at(int32_t i)
{
    unpack();
    return m_items[offset(&i, 1)];
}

const Variant& SafeArray::at(int32_t i) const
{
    unpack();
    return m_items[offset(&i, 1)];
}

Variant& SafeArray::at(int32_t i, int32_t j)
{
    int32_t idx[2] = {i, j};
    unpack();
    return m_items[offset(idx, 2)];
}

const Variant& SafeArray::at(int32_t i, int32_t j) const
{
    int32_t idx[2] = {i, j};
    unpack();
    return m_items[offset(idx, 2)];
}

Variant& SafeArray::at(std::initializer_list<int32_t> index)
{
    unpack();
    return m_items[offset(index.begin(), index.size())];
}

const Variant& SafeArray::at(std::initializer_list<int32_t> index) const
{
    unpack();
    return m_items[offset(index.begin(), index.size())];
}

void SafeArray::redimPreserve(int32_t newUpper)
{
    unpack();
    if (m_bounds.empty())
        m_bounds.push_back({0, 0});
    auto& last = m_bounds.back();
    int32_t count = countOf(last.lower, newUpper);
    std::vector<Bound> grown = m_bounds;
    grown.back().count = count;
    // The last dimension varies slowest, so growing or shrinking it keeps every element.
    size_t total = elementCount(grown);
    resizeElements(m_items, total);
    last.count = count;
}

void SafeArray::redim(std::vector<Bound> bounds) { *this = SafeArray(std::move(bounds)); }

bool SafeArray::operator==(const SafeArray& other) const
{
    if (m_packed && other.m_packed)
        return m_bytes == other.m_bytes && m_bounds.size() == other.m_bounds.size() &&
               m_bounds[0].lower == other.m_bounds[0].lower;
    unpack();
    other.unpack();
    if (m_bounds.size() != other.m_bounds.size() || m_items.size() != other.m_items.size())
        return false;
    for (size_t d = 0; d < m_bounds.size(); ++d)
        if (m_bounds[d].lower != other.m_bounds[d].lower || m_bounds[d].count != other.m_bounds[d].count)
            return false;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i].identical(other.m_items[i]))
            return false;
    return true;
}

}  // namespace platform
