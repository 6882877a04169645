#include "platform/automation/Object.h"

#include "platform/automation/AsciiText.h"

#include <strings.h>

#include <atomic>

#include "platform/automation/Error.h"

namespace platform {

namespace {
const Variant& missingValue()
{
    static const Variant missing = Variant::missing();
    return missing;
}

}  // namespace

Variant& Args::ref(size_t i)
{
    if (i >= m_values.size())
        throw Error(err::DISP_E_PARAMNOTOPTIONAL, "Portalix", standardErrorText(err::DISP_E_PARAMNOTOPTIONAL));
    return m_values[i];
}

const Variant& Args::operator[](size_t i) const { return i < m_values.size() ? m_values[i] : missingValue(); }

const Variant& Args::required(size_t i) const
{
    if (isMissing(i))
        throw Error(err::DISP_E_PARAMNOTOPTIONAL, "Portalix", standardErrorText(err::DISP_E_PARAMNOTOPTIONAL));
    return m_values[i];
}

DispatchTable::DispatchTable(std::vector<Member> members) : m_members(std::move(members))
{
    // Members without an explicit id get one per name, in slot order; a property's get
    // and put share the id of its name.
    int32_t next = 1;
    for (size_t i = 0; i < m_members.size(); ++i) {
        auto& m = m_members[i];
        if (m.dispid != -1)
            continue;
        int32_t id = -1;
        for (size_t j = 0; j < i; ++j)
            if (id < 0 && equalsNoCase(m_members[j].name, m.name))
                id = m_members[j].dispid;
        m.dispid = id >= 0 ? id : next++;
    }
}

const Member* DispatchTable::find(std::string_view name, InvokeKind kind) const
{
    for (const auto& m : m_members)
        if (m.kind == kind && equalsNoCase(m.name, name))
            return &m;
    return nullptr;
}

const Member* DispatchTable::findDispid(int32_t dispid, InvokeKind kind) const
{
    for (const auto& m : m_members)
        if (m.kind == kind && m.dispid == dispid)
            return &m;
    return nullptr;
}

const DispatchTable& Object::dispatchTable() const
{
    static const DispatchTable empty;
    return empty;
}

namespace {
std::atomic<CallInterceptor> g_interceptor{nullptr};
}  // namespace

void setCallInterceptor(CallInterceptor interceptor) { g_interceptor.store(interceptor); }

std::unique_ptr<CallScope> interceptCall(Object& target)
{
    auto interceptor = g_interceptor.load();
    if (!interceptor || !target.contextBinding())
        return {};
    return interceptor(target);
}

namespace {
Variant callMember(Object& self, const Member& m, std::span<Variant> args)
{
    if (args.size() > m.maxArgs)
        throw Error(err::DISP_E_BADPARAMCOUNT, "Portalix", standardErrorText(err::DISP_E_BADPARAMCOUNT));
    auto scope = interceptCall(self);
    Args a(args);
    Variant result = m.call(self, a);
    if (scope)
        scope->finish();
    return result;
}
}  // namespace

Variant Object::invoke(std::string_view name, InvokeKind kind, std::span<Variant> args)
{
    const auto& table = dispatchTable();
    const Member* m = table.find(name, kind);
    if (!m && kind == InvokeKind::Method)
        m = table.find(name, InvokeKind::PropertyGet);
    if (!m && kind == InvokeKind::PropertyGet)
        m = table.find(name, InvokeKind::Method);
    if (!m && kind == InvokeKind::PropertyPutRef)
        m = table.find(name, InvokeKind::PropertyPut);
    if (!m)
        raiseStandard(err::PropertyOrMethodNotSupported, className());
    return callMember(*this, *m, args);
}

Variant Object::invokeDispid(int32_t dispid, InvokeKind kind, std::span<Variant> args)
{
    const auto& table = dispatchTable();
    const Member* m = table.findDispid(dispid, kind);
    if (!m && kind == InvokeKind::Method)
        m = table.findDispid(dispid, InvokeKind::PropertyGet);
    if (!m && kind == InvokeKind::PropertyGet)
        m = table.findDispid(dispid, InvokeKind::Method);
    if (!m && kind == InvokeKind::PropertyPutRef)
        m = table.findDispid(dispid, InvokeKind::PropertyPut);
    if (!m)
        throw Error(err::DISP_E_UNKNOWNNAME, className(), standardErrorText(err::DISP_E_UNKNOWNNAME));
    return callMember(*this, *m, args);
}

void Object::put(std::string_view name, Variant value)
{
    Variant args[] = {std::move(value)};
    invoke(name, InvokeKind::PropertyPut, args);
}

}  // namespace platform
