// Collection: items in a vector with their optional keys; keys are matched case
// insensitively through their folded form, found through a keyed hash index.
#include "platform/automation/Collection.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Holes.h"
#include "platform/automation/Text.h"

namespace platform {

namespace {

[[noreturn]] void raiseCollection(int32_t number) { raiseStandard(number, "Collection"); }

// The Fenwick tree over per-place counts (0 or 1), 1-based inside: counts[i - 1] holds the
// sum of the places (i - lowbit(i), i].
void treeAdd(std::vector<int32_t>& counts, size_t place, int32_t delta)
{
    for (size_t i = place + 1; i <= counts.size(); i += i & (0 - i))
        counts[i - 1] += delta;
}

int32_t treePrefix(const std::vector<int32_t>& counts, size_t places)
{
    int32_t sum = 0;
    for (size_t i = places; i > 0; i -= i & (0 - i))
        sum += counts[i - 1];
    return sum;
}

// Appends a place that counts `value`.
void treeAppend(std::vector<int32_t>& counts, int32_t value)
{
    size_t i = counts.size() + 1;
    counts.push_back(value + treePrefix(counts, i - 1) - treePrefix(counts, i - (i & (0 - i))));
}

// A tree of `places` places that each count 1.
std::vector<int32_t> treeOfOnes(size_t places)
{
    std::vector<int32_t> counts(places);
    for (size_t i = 1; i <= places; ++i)
        counts[i - 1] = static_cast<int32_t>(i & (0 - i));
    return counts;
}

}  // namespace

std::shared_ptr<Collection> Collection::create() { return makeObject<Collection>(); }

size_t Collection::placeAt(size_t position) const
{
    if (m_holes == 0)
        return position;
    // The smallest place whose prefix count exceeds the position.
    size_t place = 0;
    auto remaining = static_cast<int32_t>(position) + 1;
    size_t step = 1;
    while (step * 2 <= m_counts.size())
        step *= 2;
    for (; step > 0; step /= 2)
        if (place + step <= m_counts.size() && m_counts[place + step - 1] < remaining) {
            place += step;
            remaining -= m_counts[place - 1];
        }
    return place;
}

size_t Collection::place(const Variant& indexOrKey) const
{
    Variant v = DefaultValue(indexOrKey);
    if (v.isString()) {
        auto it = m_keys.find(foldCase(v.asString()));
        if (it == m_keys.end())
            raiseCollection(err::InvalidProcedureCall);
        return it->second;
    }
    if (!v.isNumber() && v.type() != vbBoolean)
        raiseCollection(err::InvalidProcedureCall);
    int32_t index = CLng(v);
    if (index < 1 || index > Count())
        raiseCollection(err::InvalidProcedureCall);
    return placeAt(static_cast<size_t>(index) - 1);
}

void Collection::Add(Variant item, const Variant& key, const Variant& before, const Variant& after)
{
    std::optional<std::string> k;
    std::string folded;
    if (!key.isMissing()) {
        k = CStr(key);
        folded = foldCase(*k);
        if (m_keys.count(folded))
            raiseCollection(err::KeyAlreadyAssociated);
    }
    bool hasBefore = !before.isMissing(), hasAfter = !after.isMissing();
    if (hasBefore && hasAfter)
        raiseCollection(err::InvalidProcedureCall);
    size_t at = m_items.size();
    if (hasBefore)
        at = place(before);
    else if (hasAfter)
        at = place(after) + 1;
    if (at == m_items.size()) {
        m_items.push_back(Entry{std::move(item), std::move(k)});
        m_removed.push_back(false);
        treeAppend(m_counts, 1);
        if (m_items.back().key)
            m_keys.emplace(std::move(folded), at);
        return;
    }
    // Inside: the places after it move on, as the items of a vector do.
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), Entry{std::move(item), std::move(k)});
    m_removed.insert(m_removed.begin() + static_cast<std::ptrdiff_t>(at), false);
    for (auto& [name, p] : m_keys)
        if (p >= at)
            ++p;
    if (m_items[at].key)
        m_keys.emplace(std::move(folded), at);
    compact();  // counts the places anew
}

const Variant& Collection::Item(const Variant& indexOrKey) const { return m_items[place(indexOrKey)].item; }

void Collection::Remove(const Variant& indexOrKey)
{
    size_t at = place(indexOrKey);
    if (m_items[at].key)
        m_keys.erase(foldCase(*m_items[at].key));
    m_items[at] = Entry{};  // lets go of the item now
    m_removed[at] = true;
    treeAdd(m_counts, at, -1);
    ++m_holes;
    // Closing the holes once they outnumber the items costs each Remove a constant share.
    if (m_holes > 16 && m_holes > m_items.size() - m_holes)
        compact();
}

void Collection::compact() const
{
    auto newPlace = closeHoles(m_items, m_removed);
    m_counts = treeOfOnes(m_items.size());
    m_holes = 0;
    for (auto& [name, p] : m_keys)
        p = newPlace[p];
}

const std::vector<Collection::Entry>& Collection::entries() const
{
    if (m_holes)
        compact();
    return m_items;
}

const DispatchTable& Collection::dispatchTable() const
{
    using E = DispatchTable::Entry<Collection>;
    static const DispatchTable table = DispatchTable::of<Collection>({
        E{"Add", InvokeKind::Method, 4,
          [](Collection& c, Args& a) {
              c.Add(a.required(0), a[1], a[2], a[3]);
              return Variant();
          }},
        E{"Count", InvokeKind::PropertyGet, 0, [](Collection& c, Args&) { return Variant(c.Count()); }},
        E{"Item", InvokeKind::Method, 1, [](Collection& c, Args& a) { return c.Item(a.required(0)); }, 0},
        E{"Remove", InvokeKind::Method, 1,
          [](Collection& c, Args& a) {
              c.Remove(a.required(0));
              return Variant();
          }},
    });
    return table;
}

}  // namespace platform
