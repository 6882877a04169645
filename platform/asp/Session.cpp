#include "platform/asp/Session.h"

#include <strings.h>

namespace platform::asp {

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const
{
    int c = strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c != 0 ? c < 0 : a.size() < b.size();
}

Variant ValueStore::Value(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(name);
    return it == m_values.end() ? Variant() : it->second;
}

void ValueStore::setValue(std::string_view name, Variant value)
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(name);
    if (it == m_values.end())
        m_values.emplace(std::string(name), std::move(value));
    else
        it->second = std::move(value);
}

void ValueStore::Remove(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_values.find(name); it != m_values.end())
        m_values.erase(it);
}

int32_t ValueStore::Count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_values.size());
}

namespace {
template <class T>
std::vector<DispatchTable::Entry<T>> valueEntries()
{
    using E = DispatchTable::Entry<T>;
    return {
        E{"Value", InvokeKind::PropertyGet, 1, [](T& s, Args& a) { return s.Value(a.required(0).asString()); }, 0},
        E{"Value", InvokeKind::PropertyPut, 2,
          [](T& s, Args& a) {
              s.setValue(a.required(0).asString(), a[1]);
              return Variant();
          },
          0},
        E{"Contents", InvokeKind::PropertyGet, 1, [](T& s, Args& a) { return s.Value(a.required(0).asString()); }},
        E{"Remove", InvokeKind::Method, 1,
          [](T& s, Args& a) {
              s.Remove(a.required(0).asString());
              return Variant();
          }},
    };
}
}  // namespace

const DispatchTable& Session::dispatchTable() const
{
    using E = DispatchTable::Entry<Session>;
    static const DispatchTable t = [] {
        auto entries = valueEntries<Session>();
        entries.push_back(E{"LCID", InvokeKind::PropertyGet, 0, [](Session& s, Args&) { return Variant(s.LCID); }});
        entries.push_back(E{"LCID", InvokeKind::PropertyPut, 1,
                            [](Session& s, Args& a) {
                                s.LCID = a[0].asLong();
                                return Variant();
                            }});
        entries.push_back(
            E{"SessionID", InvokeKind::PropertyGet, 0, [](Session& s, Args&) { return Variant(s.SessionID); }});
        entries.push_back(E{"Timeout", InvokeKind::PropertyGet, 0, [](Session& s, Args&) { return Variant(s.Timeout); }});
        return DispatchTable::of<Session>(std::move(entries));
    }();
    return t;
}

const DispatchTable& Application::dispatchTable() const
{
    using E = DispatchTable::Entry<Application>;
    static const DispatchTable t = [] {
        auto entries = valueEntries<Application>();
        entries.push_back(E{"Lock", InvokeKind::Method, 0, [](Application& s, Args&) { s.Lock(); return Variant(); }});
        entries.push_back(E{"Unlock", InvokeKind::Method, 0, [](Application& s, Args&) { s.Unlock(); return Variant(); }});
        return DispatchTable::of<Application>(std::move(entries));
    }();
    return t;
}

}  // namespace platform::asp
