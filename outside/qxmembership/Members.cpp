#include "outside/qxmembership/Members.h"

#include <algorithm>

#include "outside/qxmembership/User.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace qxmembership {

using namespace platform;
using namespace platform::ado;

namespace {

constexpr const char* MembersSource = "QxMembership.Members";

ClassRegistration membersRegistration{ClassInfo{"QxMembership.Members", "{6F1D2C40-7A3B-4E0B-9B52-0D5E8C4A7121}",
                                         TransactionAttribute::None, ThreadingModel::Both,
                                         [] { return std::make_shared<Members>(); }}};

struct Filter {
    std::string attribute;
    bool atLeast;  // ">=" rather than "="
    std::string value;
};

// A filter value as a directory reads it: a backslash and two hex digits stand for that byte
// (\2a for "*", \5c for a backslash), so callers can pass any text escaped.
std::string unescaped(const std::string& value)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(c | 0x20);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            if (i + 2 >= value.size() || hex(value[i + 1]) < 0 || hex(value[i + 2]) < 0)
                throw Error(err::InvalidProcedureCall, MembersSource, "The filter value \"" + value + "\" has a bad escape.");
            out += static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::vector<Filter> parseFilters(const Variant& filters)
{
    std::vector<Filter> parsed;
    if (filters.isEmpty() || filters.isNull() || filters.isMissing() || (filters.isObject() && !filters.asObject()))
        return parsed;
    std::vector<Variant> items = filters.isArray() ? filters.asArray().items() : std::vector<Variant>{filters};
    for (const auto& item : items) {
        std::string text = CStr(item);
        size_t ge = text.find(">=");
        size_t eq = text.find('=');
        if (eq == std::string::npos || eq == 0)
            throw Error(err::InvalidProcedureCall, MembersSource, "The filter \"" + text + "\" is not attribute=value or attribute>=value.");
        if (ge != std::string::npos && ge + 1 == eq)
            parsed.push_back({text.substr(0, ge), true, unescaped(text.substr(ge + 2))});
        else
            parsed.push_back({text.substr(0, eq), false, unescaped(text.substr(eq + 1))});
    }
    return parsed;
}

std::string valueOf(const Member& m, const std::string& attribute)
{
    if (UCase(attribute) == "CN" || UCase(attribute) == "USERID")
        return m.userId;
    auto it = m.attributes.find(UCase(attribute));
    return it == m.attributes.end() ? std::string() : it->second;
}

bool holds(const Member& m, const std::vector<Filter>& filters)
{
    for (const auto& f : filters) {
        // "QxRole=N" holds for a member who has role N.
        if (!f.atLeast && UCase(f.attribute) == "QXROLE" &&
            std::any_of(m.roles.begin(), m.roles.end(), [&](int32_t r) { return std::to_string(r) == f.value; }))
            continue;
        std::string v = valueOf(m, f.attribute);
        int c = StrComp(v, f.value, CompareMode::Text);
        if (f.atLeast ? c < 0 : c != 0)
            return false;
    }
    return true;
}

std::vector<std::string> texts(const Variant& v)
{
    std::vector<std::string> out;
    if (v.isArray())
        for (const auto& item : v.asArray().items())
            out.push_back(CStr(item));
    else if (v.isString())
        out.push_back(v.asString());
    return out;
}

}  // namespace

Members::Members() = default;

Members::Members(std::shared_ptr<MemberStore> store) : m_store(std::move(store)) {}

MemberStore& Members::store()
{
    if (!m_store)
        m_store = std::make_shared<MemberStore>();
    return *m_store;
}

std::shared_ptr<Recordset> Members::search(const std::vector<std::string>& candidates, const Variant& filters,
                                           const std::vector<std::string>& attributes, int32_t maxRecords,
                                           const std::string& namingColumn)
{
    auto parsed = parseFilters(filters);
    auto rs = Recordset::create();
    rs->setCursorLocation(adUseClient);
    rs->GetFields()->Append(namingColumn, adVarWChar, 255);
    for (const auto& a : attributes)
        if (UCase(a) != UCase(namingColumn))
            rs->GetFields()->Append(a, adVarWChar, 4000);
    rs->Open();
    m_next.clear();
    int32_t count = 0;
    for (const auto& id : candidates) {
        auto member = store().find(id);
        if (!member || !holds(*member, parsed))
            continue;
        if (maxRecords > 0 && count == maxRecords) {
            m_next = member->userId;
            break;
        }
        rs->AddNew();
        rs->GetFields()->Item(std::string_view(namingColumn))->setValue(Variant(member->userId));
        for (const auto& a : attributes)
            if (UCase(a) != UCase(namingColumn))
                rs->GetFields()->Item(std::string_view(a))->setValue(Variant(valueOf(*member, a)));
        ++count;
    }
    if (count > 0) {
        rs->Update();
        rs->MoveFirst();
    }
    return rs;
}

std::shared_ptr<Recordset> Members::SearchMembers(const Variant& filters, const Variant& attributes,
                                                  const Variant& maxRecords)
{
    int32_t max = maxRecords.isMissing() || maxRecords.isEmpty() ? 0 : CLng(maxRecords);
    return search(store().allUserIds(), filters, texts(attributes), max, Naming);
}

std::shared_ptr<Recordset> Members::FindMembersByRole(int32_t role, const std::string& namingAttribute)
{
    return search(store().userIdsWithRole(role), Variant(), {}, 0, namingAttribute.empty() ? Naming : namingAttribute);
}

std::shared_ptr<Recordset> Members::FindMembersByRoleFilter(int32_t role, const Variant& filters,
                                                            const std::string& namingAttribute)
{
    return search(store().userIdsWithRole(role), filters, {}, 0, namingAttribute.empty() ? Naming : namingAttribute);
}

ObjectPtr Members::CreateMember(const std::string& userName, const std::string& password, const Variant& attributeNames,
                                const Variant& attributeValues)
{
    Member m;
    m.userId = userName;
    auto names = texts(attributeNames);
    auto values = texts(attributeValues);
    if (names.size() != values.size())
        throw Error(err::InvalidProcedureCall, MembersSource, "Attribute names and values differ in number.");
    for (size_t i = 0; i < names.size(); ++i) {
        std::string name = UCase(names[i]);
        if (name == "ROLES") {
            SafeArray parts = Split(values[i], ",");
            for (const auto& r : parts.items())
                if (!CStr(r).empty())
                    m.roles.push_back(CLng(r));
        } else if (name == "PROFILE") {
            m.profileId = values[i];
        } else {
            m.attributes[name] = values[i];
        }
    }
    store().create(m, password);
    auto user = std::make_shared<User>(m_store);
    user->BindAs(userName, userName, password);
    return user;
}

void Members::DeleteMember(const std::string& userId) { store().remove(userId); }

const DispatchTable& Members::dispatchTable() const
{
    using E = DispatchTable::Entry<Members>;
    static const DispatchTable t = DispatchTable::of<Members>({
        E{"DeleteMember", InvokeKind::Method, 1,
          [](Members& m, Args& a) {
              m.DeleteMember(CStr(a[0]));
              return Variant();
          }},
        E{"SearchMembers", InvokeKind::Method, 3,
          [](Members& m, Args& a) { return Variant(m.SearchMembers(a[0], a[1], a[2])); }},
        E{"NextSearchValue", InvokeKind::PropertyGet, 0, [](Members& m, Args&) { return Variant(m.NextSearchValue()); }},
        E{"FindMembersByRole", InvokeKind::Method, 2,
          [](Members& m, Args& a) {
              return Variant(m.FindMembersByRole(CLng(a[0]), a.isMissing(1) ? std::string() : CStr(a[1])));
          }},
        E{"FindMembersByRoleFilter", InvokeKind::Method, 3,
          [](Members& m, Args& a) {
              return Variant(m.FindMembersByRoleFilter(CLng(a[0]), a[1], a.isMissing(2) ? std::string() : CStr(a[2])));
          }},
        E{"CreateMember", InvokeKind::Method, 4,
          [](Members& m, Args& a) { return Variant(m.CreateMember(CStr(a[0]), CStr(a[1]), a[2], a[3])); }},
        E{"NamingAttribute", InvokeKind::PropertyGet, 0, [](Members&, Args&) { return Variant(Members::Naming); }},
    });
    return t;
}

}  // namespace qxmembership
