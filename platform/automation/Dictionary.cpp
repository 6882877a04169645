// Dictionary: entries kept in a vector in insertion order, found through a keyed hash
// index over a canonical form of each key (its kind plus its value; folded case in Text
// mode).
#include "platform/automation/Dictionary.h"

#include <cstdio>

#include "platform/automation/Error.h"
#include "platform/automation/Holes.h"
#include "platform/automation/Text.h"

namespace platform {

namespace {

[[noreturn]] void raiseDictionary(int32_t number) { raiseStandard(number, "Scripting.Dictionary"); }

}  // namespace

std::shared_ptr<Dictionary> Dictionary::create(CompareMode mode)
{
    auto d = makeObject<Dictionary>();
    d->m_mode = mode;
    return d;
}

std::string Dictionary::hashKey(const Variant& key) const
{
    // Numbers of every kind are one key space (1, 1& and 1.0 are the same key); texts,
    // dates, Booleans and objects each have their own.
    return std::visit(
        [&](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            char buf[40];
            if constexpr (std::is_same_v<T, Variant::EmptyValue>)
                return "e";
            else if constexpr (std::is_same_v<T, Variant::NullValue>)
                return "z";
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "b1" : "b0";
            else if constexpr (std::is_arithmetic_v<T>) {
                std::snprintf(buf, sizeof buf, "n%.17g", static_cast<double>(x) + 0.0);
                return buf;
            } else if constexpr (std::is_same_v<T, Currency>) {
                std::snprintf(buf, sizeof buf, "n%.17g", x.toDouble() + 0.0);
                return buf;
            } else if constexpr (std::is_same_v<T, Date>) {
                std::snprintf(buf, sizeof buf, "d%.17g", x.serial);
                return buf;
            } else if constexpr (std::is_same_v<T, std::string>)
            {
                if (m_mode == CompareMode::Text)
                    return "s" + foldCase(x);
                // A pair built from two lone surrogates is the same text as the pair itself.
                return "s" + (x.find('\xED') == std::string::npos ? x : toUtf8(toUtf16(x)));
            }
            else if constexpr (std::is_same_v<T, ObjectPtr>) {
                std::snprintf(buf, sizeof buf, "o%p", static_cast<const void*>(x.get()));
                return buf;
            } else if constexpr (std::is_same_v<T, ErrorCode>)
                return "x" + std::to_string(x.code);
            else
                raiseDictionary(err::TypeMismatch);
        },
        key.storage());
}

void Dictionary::Add(const Variant& key, const Variant& item)
{
    // One look-up finds the key or makes its place.
    if (!m_index.try_emplace(hashKey(key), m_entries.size()).second)
        raiseDictionary(err::KeyAlreadyAssociated);
    m_entries.push_back({key, item});
    m_removed.push_back(false);
}

bool Dictionary::Exists(const Variant& key) const { return m_index.count(hashKey(key)) != 0; }

Variant& Dictionary::Item(const Variant& key)
{
    auto [it, added] = m_index.try_emplace(hashKey(key), m_entries.size());
    if (added) {
        m_entries.push_back({key, Variant()});
        m_removed.push_back(false);
    }
    return m_entries[it->second].item;
}

const Variant* Dictionary::find(const Variant& key) const
{
    auto it = m_index.find(hashKey(key));
    return it == m_index.end() ? nullptr : &m_entries[it->second].item;
}

void Dictionary::setItem(const Variant& key, Variant item) { Item(key) = std::move(item); }

void Dictionary::Key(const Variant& oldKey, const Variant& newKey)
{
    std::string oldHash = hashKey(oldKey);
    auto it = m_index.find(oldHash);
    if (it == m_index.end())
        raiseDictionary(err::ElementNotFound);
    std::string newHash = hashKey(newKey);
    if (newHash == oldHash) {
        m_entries[it->second].key = newKey;
        return;
    }
    if (m_index.count(newHash))
        raiseDictionary(err::KeyAlreadyAssociated);
    size_t pos = it->second;
    m_index.erase(it);
    m_entries[pos].key = newKey;
    m_index.emplace(std::move(newHash), pos);
}

void Dictionary::Remove(const Variant& key)
{
    auto it = m_index.find(hashKey(key));
    if (it == m_index.end())
        raiseDictionary(err::ElementNotFound);
    size_t pos = it->second;
    m_index.erase(it);
    m_entries[pos] = Entry{};  // lets go of the key and item now
    m_removed[pos] = true;
    ++m_holes;
    // Closing the holes once they outnumber the entries costs each Remove a constant share.
    if (m_holes > 16 && m_holes > m_entries.size() - m_holes)
        compact();
}

void Dictionary::compact() const
{
    auto newPlace = closeHoles(m_entries, m_removed);
    m_holes = 0;
    for (auto& [h, index] : m_index)
        index = newPlace[index];
}

const std::vector<Dictionary::Entry>& Dictionary::entries() const
{
    if (m_holes)
        compact();
    return m_entries;
}

void Dictionary::RemoveAll()
{
    m_entries.clear();
    m_removed.clear();
    m_holes = 0;
    m_index.clear();
}

SafeArray Dictionary::Keys() const
{
    std::vector<Variant> keys;
    keys.reserve(m_entries.size() - m_holes);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_removed[i])
            keys.push_back(m_entries[i].key);
    return SafeArray::vector(std::move(keys));
}

SafeArray Dictionary::Items() const
{
    std::vector<Variant> items;
    items.reserve(m_entries.size() - m_holes);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_removed[i])
            items.push_back(m_entries[i].item);
    return SafeArray::vector(std::move(items));
}

void Dictionary::setCompareMode(CompareMode mode)
{
    if (Count() != 0)
        raiseDictionary(err::InvalidProcedureCall);
    m_mode = mode;
}

const DispatchTable& Dictionary::dispatchTable() const
{
    using E = DispatchTable::Entry<Dictionary>;
    static const DispatchTable table = DispatchTable::of<Dictionary>({
        E{"Item", InvokeKind::PropertyPutRef, 2,
          [](Dictionary& d, Args& a) {
              d.setItem(a.required(0), a.required(1));
              return Variant();
          },
          0},
        E{"Item", InvokeKind::PropertyPut, 2,
          [](Dictionary& d, Args& a) {
              d.setItem(a.required(0), a.required(1));
              return Variant();
          },
          0},
        E{"Item", InvokeKind::PropertyGet, 1, [](Dictionary& d, Args& a) { return d.Item(a.required(0)); }, 0},
        E{"Add", InvokeKind::Method, 2,
          [](Dictionary& d, Args& a) {
              d.Add(a.required(0), a.required(1));
              return Variant();
          }},
        E{"Count", InvokeKind::PropertyGet, 0, [](Dictionary& d, Args&) { return Variant(d.Count()); }},
        E{"Exists", InvokeKind::Method, 1, [](Dictionary& d, Args& a) { return Variant(d.Exists(a.required(0))); }},
        E{"Items", InvokeKind::Method, 0, [](Dictionary& d, Args&) { return Variant(d.Items()); }},
        E{"Key", InvokeKind::PropertyPut, 2,
          [](Dictionary& d, Args& a) {
              d.Key(a.required(0), a.required(1));
              return Variant();
          }},
        E{"Keys", InvokeKind::Method, 0, [](Dictionary& d, Args&) { return Variant(d.Keys()); }},
        E{"Remove", InvokeKind::Method, 1,
          [](Dictionary& d, Args& a) {
              d.Remove(a.required(0));
              return Variant();
          }},
        E{"RemoveAll", InvokeKind::Method, 0,
          [](Dictionary& d, Args&) {
              d.RemoveAll();
              return Variant();
          }},
        E{"CompareMode", InvokeKind::PropertyPut, 1,
          [](Dictionary& d, Args& a) {
              int32_t mode = CLng(a.required(0));
              if (mode < 0)
                  raiseDictionary(err::InvalidProcedureCall);
              // Database compare (2) and locale-specific values compare as text.
              d.setCompareMode(mode == 0 ? CompareMode::Binary : CompareMode::Text);
              return Variant();
          }},
        E{"CompareMode", InvokeKind::PropertyGet, 0,
          [](Dictionary& d, Args&) { return Variant(static_cast<int32_t>(d.compareMode())); }},
    });
    return table;
}

}  // namespace platform
