// Collection: items in a vector with their optional keys; keys are matched case
// insensitively through their folded form kept beside each item.
#include "platform/automation/Collection.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace platform {

namespace {

[[noreturn]] void raiseCollection(int32_t number) { raiseStandard(number, "Collection"); }

}  // namespace

std::shared_ptr<Collection> Collection::create() { return makeObject<Collection>(); }

size_t Collection::keyPosition(const std::string& folded) const
{
    for (size_t i = 0; i < m_folded.size(); ++i)
        if (m_items[i].key && m_folded[i] == folded)
            return i;
    return std::string::npos;
}

size_t Collection::position(const Variant& indexOrKey) const
{
    Variant v = DefaultValue(indexOrKey);
    if (v.isString()) {
        size_t pos = keyPosition(foldCase(v.asString()));
        if (pos == std::string::npos)
            raiseCollection(err::InvalidProcedureCall);
        return pos;
    }
    if (!v.isNumber() && v.type() != vbBoolean)
        raiseCollection(err::InvalidProcedureCall);
    int32_t index = CLng(v);
    if (index < 1 || index > Count())
        raiseCollection(err::InvalidProcedureCall);
    return static_cast<size_t>(index) - 1;
}

void Collection::Add(Variant item, const Variant& key, const Variant& before, const Variant& after)
{
    std::optional<std::string> k;
    std::string folded;
    if (!key.isMissing()) {
        k = CStr(key);
        folded = foldCase(*k);
        if (keyPosition(folded) != std::string::npos)
            raiseCollection(err::KeyAlreadyAssociated);
    }
    bool hasBefore = !before.isMissing(), hasAfter = !after.isMissing();
    if (hasBefore && hasAfter)
        raiseCollection(err::InvalidProcedureCall);
    size_t at = m_items.size();
    if (hasBefore)
        at = position(before);
    else if (hasAfter)
        at = position(after) + 1;
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), Entry{std::move(item), std::move(k)});
    m_folded.insert(m_folded.begin() + static_cast<std::ptrdiff_t>(at), std::move(folded));
}

const Variant& Collection::Item(const Variant& indexOrKey) const { return m_items[position(indexOrKey)].item; }

void Collection::Remove(const Variant& indexOrKey)
{
    size_t pos = position(indexOrKey);
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(pos));
    m_folded.erase(m_folded.begin() + static_cast<std::ptrdiff_t>(pos));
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
