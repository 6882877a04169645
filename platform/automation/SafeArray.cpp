#include "platform/automation/SafeArray.h"

#include "platform/automation/Error.h"

namespace platform {

SafeArray::SafeArray() : m_bounds{{0, 0}} {}

SafeArray::SafeArray(std::vector<Bound> bounds) : m_bounds(std::move(bounds))
{
    size_t total = m_bounds.empty() ? 0 : 1;
    for (const auto& b : m_bounds) {
        if (b.count < 0)
            raiseStandard(err::SubscriptOutOfRange);
        total *= static_cast<size_t>(b.count);
    }
    m_items.resize(total);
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
        bounds.push_back({0, u + 1});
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
    int32_t count = newUpper - last.lower + 1;
    if (count < 0)
        raiseStandard(err::SubscriptOutOfRange);
    // The last dimension varies slowest, so growing or shrinking it keeps every element.
    size_t inner = m_items.size() / (last.count ? static_cast<size_t>(last.count) : 1);
    if (last.count == 0) {
        inner = 1;
        for (size_t d = 0; d + 1 < m_bounds.size(); ++d)
            inner *= static_cast<size_t>(m_bounds[d].count);
    }
    last.count = count;
    m_items.resize(inner * static_cast<size_t>(count));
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
