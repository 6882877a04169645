#include "outside/qxmembership/User.h"

#include <cstdlib>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace qxmembership {

using namespace platform;

namespace {

constexpr const char* UserSource = "QxMembership.User";
constexpr int32_t E_ACCESSDENIED = static_cast<int32_t>(0x80070005);

enum class Kind { Text, Boolean, Money, Long, Short, Date };

struct Property {
    const char* name;
    Kind kind;
};

// The profile properties in interface order.
const Property Properties[] = {
    {"OutOfOfficeOn", Kind::Boolean},         {"OutOfOfficeApprover", Kind::Text},
    {"RequisitionerManager", Kind::Text},      {"CreditCardExpiry", Kind::Date},
    {"CreditCardNumber", Kind::Text},          {"ReqPrefix", Kind::Text},
    {"SpendLimit", Kind::Money},               {"AdminOffice", Kind::Text},
    {"PurOffice", Kind::Text},                 {"BillToBusinessPartnerID", Kind::Long},
    {"CompanyName", Kind::Text},               {"Locale", Kind::Short},
    {"BusinessPartnerID", Kind::Long},         {"Email", Kind::Text},
    {"Surname", Kind::Text},                   {"GivenName", Kind::Text},
    {"EmployeeNumber", Kind::Text},            {"AddressID", Kind::Long},
    {"PropertyGroupID", Kind::Long},           {"WhReqPrefix", Kind::Text},
    {"ChargeLines", Kind::Boolean},            {"SubstituteBuyer", Kind::Text},
    {"LimitForRFQ", Kind::Money},              {"LimitForContract", Kind::Money},
    {"BuyerManager", Kind::Text},              {"ProjectUserType", Kind::Short},
    {"ApproverLimit", Kind::Money},            {"ApproverManager", Kind::Text},
    {"FinancialCompanyAdmin", Kind::Text},     {"FinancialCompanyCardUser", Kind::Text},
    {"CardUserManager", Kind::Text},           {"ExternalRole", Kind::Boolean},
    {"FinancialRole", Kind::Boolean},          {"ApproverRole", Kind::Boolean},
    {"RequisitionerRole", Kind::Boolean},      {"BuyerRole", Kind::Boolean},
    {"LanguageID", Kind::Text},                {"CompanyNumber", Kind::Text},
};

const Property* findProperty(const std::string& name)
{
    for (const auto& p : Properties)
        if (UCase(p.name) == UCase(name))
            return &p;
    return nullptr;
}

Variant typed(Kind kind, const std::optional<std::string>& text)
{
    bool unset = !text || text->empty();
    switch (kind) {
    case Kind::Text:
        return Variant(unset ? std::string() : *text);
    case Kind::Boolean:
        return Variant(unset ? false : CBool(Variant(*text)));
    case Kind::Money:
        return Variant(unset ? Currency{} : CCur(Variant(*text)));
    case Kind::Long:
        return Variant(unset ? int32_t{0} : CLng(Variant(*text)));
    case Kind::Short:
        return Variant(unset ? int16_t{0} : CInt(Variant(*text)));
    case Kind::Date:
        return Variant(unset ? Date{} : CDate(Variant(*text)));
    }
    return Variant();
}

std::optional<std::string> attribute(const Member& m, const std::string& name)
{
    auto it = m.attributes.find(UCase(name));
    if (it == m.attributes.end())
        return std::nullopt;
    return it->second;
}

Variant firstElementArray(Variant first) { return Variant(SafeArray::vector({std::move(first)})); }

Variant rolesOf(const Member& m)
{
    if (m.roles.empty())
        return firstElementArray(Variant());
    std::vector<Variant> roles;
    for (int32_t r : m.roles)
        roles.emplace_back(r);
    return Variant(SafeArray::vector(std::move(roles)));
}

ClassRegistration userRegistration{ClassInfo{"QxMembership.User", "{6F1D2C40-7A3B-4E0B-9B52-0D5E8C4A7120}",
                                         TransactionAttribute::None, ThreadingModel::Both,
                                         [] { return std::make_shared<User>(); }}};

}  // namespace

Variant MemberProfile::GetAttribute(const std::string& name) const
{
    auto v = attribute(m_profile, name);
    return firstElementArray(v ? Variant(*v) : Variant());
}

Variant MemberProfile::Roles() const { return rolesOf(m_profile); }

const DispatchTable& MemberProfile::dispatchTable() const
{
    using E = DispatchTable::Entry<MemberProfile>;
    static const DispatchTable t = DispatchTable::of<MemberProfile>({
        E{"GetAttribute", InvokeKind::Method, 1, [](MemberProfile& p, Args& a) { return p.GetAttribute(CStr(a[0])); }},
        E{"Roles", InvokeKind::PropertyGet, 0, [](MemberProfile& p, Args&) { return p.Roles(); }},
    });
    return t;
}

User::User() : User(nullptr) {}

User::User(std::shared_ptr<MemberStore> store) : m_store(std::move(store)) {}

void User::BindAs(const std::string& userId, const std::string& account, const std::string& password)
{
    if (!m_store)
        m_store = std::make_shared<MemberStore>();
    std::string accountName = account.substr(0, account.find(','));
    if (accountName.empty() || !m_store->verify(accountName, password))
        throw Error(E_ACCESSDENIED, UserSource, "The account " + accountName + " cannot be bound: wrong account or password.");
    auto member = m_store->find(userId);
    if (!member)
        throw Error(err::E_FAIL, UserSource, "There is no member " + userId + ".");
    m_member = std::move(member);
    m_profile = m_member->profileId.empty() ? std::nullopt : m_store->find(m_member->profileId);
    m_inherited = Variant();
}

const Member& User::bound() const
{
    if (!m_member)
        throw Error(err::E_FAIL, UserSource, "The user object is not bound to a member.");
    return *m_member;
}

const std::string& User::BoundUserID() const { return bound().userId; }

Variant User::GetAttribute(const std::string& name) const
{
    auto v = attribute(bound(), name);
    return firstElementArray(v ? Variant(*v) : Variant());
}

Variant User::Roles() const { return rolesOf(bound()); }

Variant User::Profile() const
{
    bound();
    if (!m_profile)
        return Variant::nothing();
    return Variant(std::make_shared<MemberProfile>(*m_profile));
}

Variant User::property(const std::string& name)
{
    const Property* p = findProperty(name);
    if (!p)
        raiseStandard(err::PropertyOrMethodNotSupported, UserSource);
    Variant value = typed(p->kind, attribute(bound(), p->name));
    std::optional<std::string> inherited = m_profile ? attribute(*m_profile, p->name) : std::nullopt;
    m_inherited = firstElementArray(inherited && !inherited->empty() ? typed(p->kind, inherited) : Variant());
    return value;
}

void User::setAttribute(const std::string& name, const std::string& value)
{
    bound();
    m_store->setAttribute(m_member->userId, name, value);
    m_member->attributes[UCase(name)] = value;
}

Variant User::DefaultURL(const Variant& applicationId) const
{
    auto v = attribute(bound(), "DefaultURL" + CStr(applicationId));
    if (!v)
        v = attribute(bound(), "DefaultURL");
    return Variant(v.value_or(""));
}

const DispatchTable& User::dispatchTable() const
{
    using E = DispatchTable::Entry<User>;
    static const DispatchTable t = [] {
        std::vector<E> entries = {
            E{"BindAs", InvokeKind::Method, 3,
              [](User& u, Args& a) {
                  u.BindAs(CStr(a[0]), CStr(a[1]), CStr(a[2]));
                  return Variant();
              }},
            E{"GetAttribute", InvokeKind::Method, 1, [](User& u, Args& a) { return u.GetAttribute(CStr(a[0])); }},
            E{"Roles", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return u.Roles(); }},
            E{"Profile", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return u.Profile(); }},
            E{"BoundUserID", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return Variant(u.BoundUserID()); }},
            E{"InheritedValues", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return u.InheritedValues(); }},
            E{"ProjectRoles", InvokeKind::PropertyGet, 0,
              [](User& u, Args&) {
                  auto v = u.GetAttribute("ProjectRoles").asArray().at(0);
                  if (v.isEmpty() || CStr(v).empty())
                      return Variant(SafeArray::vector({Variant()}));
                  std::vector<Variant> roles;
                  SafeArray parts = Split(CStr(v), ",");
                  for (const auto& r : parts.items())
                      roles.push_back(r);
                  return Variant(SafeArray::vector(std::move(roles)));
              }},
            E{"ProjectRoles", InvokeKind::PropertyPut, 1,
              [](User& u, Args& a) {
                  std::string joined = a[0].isArray() ? Join(a[0].asArray(), ",") : CStr(a[0]);
                  u.setAttribute("ProjectRoles", joined);
                  return Variant();
              }},
            E{"CompanyNumber", InvokeKind::PropertyPut, 1,
              [](User& u, Args& a) {
                  u.setAttribute("CompanyNumber", CStr(a[0]));
                  return Variant();
              }},
            E{"DefaultURL", InvokeKind::Method, 1, [](User& u, Args& a) { return u.DefaultURL(a[0]); }},
        };
        for (const auto& p : Properties) {
            std::string name = p.name;
            entries.push_back(E{name, InvokeKind::PropertyGet, 0, [name](User& u, Args&) { return u.property(name); }});
        }
        return DispatchTable::of<User>(std::move(entries));
    }();
    return t;
}

}  // namespace qxmembership
