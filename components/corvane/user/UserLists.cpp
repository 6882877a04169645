// User's membership lists: role lists, users by type or project role, internal users,
// named attributes of one user and the offices of the users a search finds. Every list
// comes from the membership component; long ones are cut into pages here (or, for the
// internal users, asked for a page at a time), the start key travelling with the caller.
//
// Values placed into membership search filters are escaped as directory filter values,
// so a caller's text can only ever be compared, never widen or change the search.
#include "components/corvane/user/User.h"

#include <set>

#include "components/corvane/VariantValues.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "components/support/UserLib.h"
#include "components/support/Utilities.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;
using support::Err_Raise;

namespace {

// The role numbers getQxUsersHavingRole asks the membership component for. kSupplier also appears
// in GetAllSuppliersForBP's filter and marks the users GetAllInternalUsers leaves out.
constexpr int16_t kBuyer = 2;
constexpr int16_t kApprover = 4;
constexpr int16_t kSupplier = 6;

// Used for every text a caller supplies. Numbers built with std::to_string go into filters
// unescaped, as they hold only digits and a sign.
std::string filterValue(std::string_view value) { return support::Utilities().LDAPEncodeStr(value); }

// Takes the texts by value so each can be moved into its Variant; the result holds one filter per
// text, two for GetAllSuppliersForBP.
Variant filters(std::vector<std::string> texts)
{
    std::vector<Variant> items;
    for (auto& t : texts)
        items.emplace_back(std::move(t));
    return Variant(SafeArray::vector(std::move(items)));
}

// Only a missing argument counts as no page size; an Empty or Null one counts as given and goes on
// to CLng and CInt.
bool given(const Variant& pageSize) { return !pageSize.isMissing(); }

// An Empty or Null start key means the first page; any other value is read as text with CStr.
std::string startText(const Variant& startKey) { return startKey.isEmpty() || startKey.isNull() ? std::string() : CStr(startKey); }

// Anything that is not an ado::Recordset comes back null. The readers in this file test for null
// before use, so such an answer reads as no members.
std::shared_ptr<ado::Recordset> recordsetOf(const Variant& v)
{
    return v.isObject() ? std::dynamic_pointer_cast<ado::Recordset>(v.asObject()) : nullptr;
}

// The same walk for both kinds of id list: from the first id at or above the start key
// (ignoring case) on, until the page is full.
template <class Ids, class Add>
void walk(const Ids& ids, Variant& startKey, const Variant& pageSize, Add add)
{
    std::string lastId;
    // A page size of zero or less returns an empty page, with the start key set to empty text,
    // before any id is looked at.
    if (given(pageSize) && CLng(pageSize) <= 0) {
        startKey = Variant("");
        return;
    }
    std::string from = startText(startKey);
    bool started = false;
    int16_t count = 0;
    int16_t size = given(pageSize) ? CInt(pageSize) : int16_t{0};
    for (const std::string& id : ids) {
        // Ids are compared only until the first one at or above the start key is found. From that
        // id on, every later id is taken in the order the list gives, with no further comparison.
        if (!started)
            started = from.empty() || StrComp(id, from, CompareMode::Text) >= 0;
        if (!started)
            continue;
        add(id);
        ++count;
        // When the ids run out before the page fills, lastId stays empty and the start key comes
        // back empty, marking the last page: four ids with page size 5 give all four and no key.
        if (given(pageSize) && count == size) {
            lastId = id;
            break;
        }
    }
    // The trailing '!' steps past the last id returned. With ids ann, bob, carl, dave, start key
    // bob and page size 2, the page is bob and carl and the key becomes carl!. On the next call
    // carl compares below carl! while dave does not, so that page starts at dave.
    startKey = Variant(lastId.empty() ? std::string() : lastId + "!");
}

}  // namespace

// The page holds the ids as unkeyed items, although the collections built in this file key each id
// by itself.
User::CollectionPtr User::getPagedCollection(const Collection& ids, Variant& startKey, const Variant& pageSize)
{
    std::vector<std::string> texts;
    for (const auto& e : ids.entries())
        texts.push_back(CStr(e.item));
    auto page = Collection::create();
    walk(texts, startKey, pageSize, [&](const std::string& id) { page->Add(Variant(id)); });
    return page;
}

User::DictionaryPtr User::getPagedDictionary(const Dictionary& ids, Variant& startKey, const Variant& pageSize)
{
    std::vector<std::string> texts;
    for (const auto& e : ids.entries())
        texts.push_back(CStr(e.key));
    auto page = Dictionary::create();
    walk(texts, startKey, pageSize, [&](const std::string& id) { page->Add(Variant(id), Variant(id)); });
    return page;
}

User::CollectionPtr User::getQxUsersHavingRole(int16_t role)
{
    std::shared_ptr<ado::Recordset> rs;
    try {
        ObjectPtr members = support::UL_CreateMO();
        // The naming attribute is both what FindMembersByRole is told to return and the field each
        // id is read from.
        std::string naming = CStr(members->get("NamingAttribute"));
        rs = recordsetOf(members->call("FindMembersByRole", role, naming));
        auto ids = Collection::create();
        for (; rs && !rs->AtEOF(); rs->MoveNext()) {
            Variant id(CStr(rs->GetFields()->Item(std::string_view(naming))->Value()));
            ids->Add(id, id);
        }
        support::Sql_CloseRecordset(rs);
        return ids;
    } catch (...) {
        Err_Raise("Corvane.User.getQxUsersHavingRole");
        throw;
    }
}

// A missing or Empty filter list searches with nothing, so every member is listed. No page size is
// passed, so the whole result comes back and the callers page it themselves.
User::CollectionPtr User::GetQxUsers(const Variant& filterList)
{
    std::shared_ptr<ado::Recordset> rs;
    try {
        ObjectPtr members = support::UL_CreateMO();
        bool all = filterList.isMissing() || filterList.isEmpty();
        rs = recordsetOf(members->call("SearchMembers", all ? Variant::nothing() : filterList, "", Variant::missing()));
        std::string naming = CStr(members->get("NamingAttribute"));
        auto ids = Collection::create();
        for (; rs && !rs->AtEOF(); rs->MoveNext()) {
            Variant id(CStr(rs->GetFields()->Item(std::string_view(naming))->Value()));
            ids->Add(id, id);
        }
        support::Sql_CloseRecordset(rs);
        return ids;
    } catch (...) {
        Err_Raise("Corvane.User.GetQxUsers");
        throw;
    }
}

// Buyers, approvers and suppliers are fetched in full on each call and only then cut to one page,
// so every page costs a full role lookup.
User::CollectionPtr User::GetAllBuyers(Variant& from, const Variant& pageSize)
{
    return getPagedCollection(*getQxUsersHavingRole(kBuyer), from, pageSize);
}

User::CollectionPtr User::GetAllApprovers(Variant& from, const Variant& pageSize)
{
    return getPagedCollection(*getQxUsersHavingRole(kApprover), from, pageSize);
}

User::CollectionPtr User::GetAllSuppliers(Variant& from, const Variant& pageSize)
{
    return getPagedCollection(*getQxUsersHavingRole(kSupplier), from, pageSize);
}

User::CollectionPtr User::GetUsersByUserType(int16_t iUserType, Variant& from, const Variant& pageSize)
{
    return getPagedCollection(*GetQxUsers(filters({"ProjectUserType=" + std::to_string(iUserType)})), from, pageSize);
}

User::CollectionPtr User::GetUsersByProjectRole(const std::string& iRole, Variant& from, const Variant& pageSize)
{
    return getPagedCollection(*GetQxUsers(filters({"ProjectRole=" + filterValue(iRole)})), from, pageSize);
}

User::CollectionPtr User::GetAllSuppliersForBP(int32_t i_lBPID)
{
    try {
        return GetQxUsers(filters({"BusinessPartnerID=" + std::to_string(i_lBPID), "QxRole=" + std::to_string(kSupplier)}));
    } catch (...) {
        Err_Raise("Corvane.User.GetAllSuppliersForBP");
        throw;
    }
}

// Finds members whose naming attribute equals the search text, then calls GetAdminOffice once per
// member, so n members found means n further lookups. Members with no office are skipped.
User::CollectionPtr User::SearchOfficesByUser(const std::string& iSearchString)
{
    std::shared_ptr<ado::Recordset> rs;
    try {
        ObjectPtr members = support::UL_CreateMO();
        std::string naming = CStr(members->get("NamingAttribute"));
        rs = recordsetOf(members->call("SearchMembers", filters({naming + "=" + filterValue(iSearchString)}), "",
                                       Variant::missing()));
        auto offices = Collection::create();
        // Holds upper-cased office names, so offices differing only in case count as one, and the
        // spelling met first is the one listed.
        std::set<std::string> listed;
        for (; rs && !rs->AtEOF(); rs->MoveNext()) {
            std::string office = GetAdminOffice(CStr(rs->GetFields()->Item(std::string_view(naming))->Value()));
            // Users share offices: each office is listed once.
            if (!office.empty() && listed.insert(UCase(office)).second)
                offices->Add(Variant(office), Variant(office));
        }
        support::Sql_CloseRecordset(rs);
        return offices;
    } catch (...) {
        // The recordset is closed again with its own failure swallowed, so an error while closing
        // cannot take the place of the one Err_Raise reports.
        try {
            support::Sql_CloseRecordset(rs);
        } catch (...) {
        }
        Err_Raise("Corvane.User.searchOfficesByUser");
        throw;
    }
}

// Unlike the role lists, this one is paged by the membership component. Each round asks for
// members at or above searchValue, with the page size as the limit, and skips suppliers. It then
// takes NextSearchValue to go on, so rounds repeat while skipped suppliers leave the page short.
// Each entry maps the id to an array of given name and surname.
User::DictionaryPtr User::GetAllInternalUsers(Variant& io_vFromUserID, const Variant& pageSize)
{
    std::shared_ptr<ado::Recordset> rs;
    try {
        auto page = Dictionary::create();
        if (given(pageSize) && CLng(pageSize) <= 0) {
            io_vFromUserID = Variant("");
            return page;
        }
        ObjectPtr configuration = support::Gen_GetComponent("Traxis.Configuration");
        ObjectPtr members = support::Gen_GetComponent("QxMembership.Members");
        ObjectPtr user = support::Gen_GetComponent("Qxmembership.User");
        std::string searchValue = startText(io_vFromUserID);

        // The directory is read with the site's script account, not the caller's.
        configuration->call("LoadSiteStore", false);
        std::string account = CStr(configuration->call("GetValue", "MEMBERSHIP", "MemScriptUser"));
        std::string password = CStr(configuration->call("GetValue", "MEMBERSHIP", "MemScriptCode"));
        std::string root = CStr(configuration->call("GetValue", "MEMBERSHIP", "LDAPRoot"));
        // With a root set, the account becomes the account name, a comma and the root.
        if (!root.empty())
            account += "," + root;

        std::string naming = CStr(members->get("NamingAttribute"));
        int32_t size = given(pageSize) ? CLng(pageSize) : 0;
        int32_t count = 0;
        std::string lastId;
        do {
            Variant found = members->call("SearchMembers", filters({naming + ">=" + filterValue(searchValue)}), "",
                                          given(pageSize) ? Variant(size) : Variant::missing());
            rs = recordsetOf(found);
            // A search that yields no recordset clears searchValue; continue in a do-while jumps
            // to the condition, which then ends the loop.
            if (!rs) {
                searchValue.clear();
                continue;
            }
            for (; !rs->AtEOF(); rs->MoveNext()) {
                std::string id = CStr(rs->GetFields()->Item(std::string_view(naming))->Value());
                // The one user object is re-bound to each member in turn, so the Roles, Profile
                // and names read after this belong to that member.
                user->call("BindAs", id, account, password);
                Variant roles = user->get("Roles");
                // When the member itself has no first role, the roles of its profile are used
                // instead.
                if (firstElement(roles).isEmpty()) {
                    Variant profile = user->get("Profile");
                    if (profile.isObject() && profile.asObject())
                        roles = profile.asObject()->get("Roles");
                }
                bool supplier = false;
                if (roles.isArray())
                    for (const auto& r : roles.asArray().items())
                        supplier = supplier || (!r.isEmpty() && CDbl(r) == kSupplier);
                if (!supplier) {
                    page->Add(Variant(id), Variant(SafeArray::vector({user->get("GivenName"), user->get("Surname")})));
                    ++count;
                    lastId = id;
                    if (given(pageSize) && count >= size)
                        break;
                }
            }
            support::Sql_CloseRecordset(rs);
            searchValue = CStr(members->get("NextSearchValue"));
        } while (!searchValue.empty() && (!given(pageSize) || count < size));

        // A key is returned only when the page filled, even if its last member was the final one;
        // a short page returns empty text.
        io_vFromUserID = Variant(given(pageSize) && count >= size ? lastId + "!" : std::string());
        return page;
    } catch (...) {
        try {
            support::Sql_CloseRecordset(rs);
        } catch (...) {
        }
        Err_Raise("Corvane.User.GetAllInternalUsers");
        throw;
    }
}

User::DictionaryPtr User::GetUserDetails(const std::string& i_sUserId, const Variant& i_aAttribNames)
{
    // info carries the text Array is invalid. to Err_Raise for failures while the argument is
    // checked. It is reset once the checks pass, so later failures are reported without it.
    support::Info info = Variant("Array is invalid.");
    try {
        if (!i_aAttribNames.isArray())
            raiseStandard(err::TypeMismatch, "Corvane");
        const SafeArray& names = i_aAttribNames.asArray();
        if (names.size() == 0 || names.ubound() < names.lbound())
            support::Err_RaiseRecord({eInvalidArray, "Corvane.User.GetUserDetails", "Array is invalid.", {}, 0});
        info.reset();
        auto details = Dictionary::create();
        ObjectPtr member = GetAUObject(i_sUserId);
        for (const auto& item : names.items()) {
            std::string name = CStr(item);
            Variant values = member->call("GetAttribute", name);
            std::string upper = UCase(name);
            // Names are compared upper-cased, so QxRole and QXROLE are treated alike. LanguageID,
            // Locale and the listed attributes fall back to the profile when the member's own
            // first value is empty.
            bool fromProfile = upper == "LANGUAGEID" || upper == "LOCALE";
            bool listed = upper == "QXAPPS" || upper == "QXCATALOGIDS" || upper == "QXDASHBOARDIDS" ||
                          upper == "QFAQVISIBILITY" || upper == "QXROLE";
            if ((fromProfile || listed) && firstElement(values).isEmpty()) {
                Variant profile = member->get("Profile");
                if (profile.isObject() && profile.asObject()) {
                    values = profile.asObject()->call("GetAttribute", name);
                    listed = false;
                }
            }
            // Only for a listed attribute read from the member itself: a first element of -1,
            // whether a number or a text such as -1 or -1.0, becomes Empty, and other elements are
            // left alone.
            if (listed && values.isArray() && values.asArray().size() > 0) {
                Variant& first = values.asArray().at(values.asArray().lbound());
                // A number, or a text that reads as one, compared as a number.
                if ((first.isNumber() || (first.isString() && IsNumeric(first))) && CDbl(first) == -1)
                    first = Variant();
            }
            details->Add(Variant(name), values);
        }
        return details;
    } catch (...) {
        Err_Raise("Corvane.User.GetUserDetails", info);
        throw;
    }
}

}  // namespace corvane
