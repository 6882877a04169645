// User's project roles and business processes. The roles are rows of ROLE, each granting
// the business processes whose Boolean flag columns hold True; which roles a user holds,
// default first, is the membership profile's ProjectRoles list. Only SetDefaultProjectRole
// writes, and only that list.
//
// Business processes named by callers (GetUsersByBusinessProcess) must be flag columns of
// ROLE: they are the one part of a statement here that is a name rather than a value.
#include "components/corvane/user/User.h"

#include <optional>

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/UserLib.h"
#include "platform/ado/AdoEnums.h"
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
using support::Gen_SqlQuote;

namespace {

using RecordsetPtr = std::shared_ptr<ado::Recordset>;

// The flag column of a business process number; empty for numbers outside 1 to 7.
std::string processColumn(int32_t process)
{
    // The table is indexed by process minus one: process 1 is HOURSREGISTRATION and 7 is
    // ERPRELATED. Reordering these entries changes which column every numeric caller tests.
    static const char* columns[] = {"HOURSREGISTRATION",   "APPROVAL",   "PROJECTHOMEPAGE", "TEAMBOOKING",
                                    "EXPENSEREGISTRATION", "DATAACCESS", "ERPRELATED"};
    return process >= 1 && process <= 7 ? columns[process - 1] : std::string();
}

// A refusal that goes to the caller as it is: a vote to abort, no layered text, no log.
[[noreturn]] void refuse(int32_t number, const char* source, const char* description)
{
    support::MTS_SetAbort();
    // Thrown directly rather than through Err_Raise, so the number and description that reach the
    // caller are exactly the ones given here.
    throw Error(number, source, description);
}

// Checked before anything is read.
std::string processColumnOrRefuse(int32_t process)
{
    std::string column = processColumn(process);
    // A number outside 1 to 7 is refused with eBusinessProcessInvalid before any connection is
    // opened.
    if (column.empty())
        refuse(eBusinessProcessInvalid, "Corvane.User.ValidateBusinessProcess", "Invalid Business Process");
    return column;
}

// Only a Boolean True counts. A Null flag or a value of any other type counts as not granted.
bool isTrue(const Variant& v) { return v.type() == vbBoolean && v.asBool(); }

// The granted processes of the role's first row, added to `processes` unless present;
// false when the role has no row.
bool addProcesses(const User::ConnectionPtr& cn, const std::string& role, platform::Dictionary& processes)
{
    // Only the first matching row is examined, even if ROLE holds several rows for the same name.
    RecordsetPtr rs = cn->Execute("SELECT * FROM ROLE WHERE ROLE=N'" + Gen_SqlQuote(role) + "'", nullptr, -1);
    if (rs->AtEOF()) {
        support::Sql_CloseRecordset(rs);
        return false;
    }
    const auto& fields = *rs->GetFields();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        auto field = fields.Item(i);
        Variant name(field->Name());
        // Only Boolean columns are considered, so text columns such as ROLE or DESCRIPTION never
        // appear. The Exists test lets several roles merge without duplicate keys: if role A
        // grants APPROVAL and role B grants APPROVAL and DATAACCESS, the result holds APPROVAL and
        // DATAACCESS.
        if (field->Type() == ado::adBoolean && isTrue(field->Value()) && !processes.Exists(name))
            processes.Add(name, name);
    }
    support::Sql_CloseRecordset(rs);
    return true;
}

// Whether the role's row grants the process; nullopt when the role has no row.
std::optional<bool> grants(const User::ConnectionPtr& cn, const char* select, const std::string& role,
                           const std::string& column)
{
    // `select` ends at the opening quote. The role is trimmed and escaped here, and the closing
    // quote is appended.
    RecordsetPtr rs = cn->Execute(select + Gen_SqlQuote(Trim(role)) + "'", nullptr, -1);
    std::optional<bool> answer;
    if (!rs->AtEOF())
        answer = isTrue(rs->GetFields()->Item(std::string_view(column))->Value());
    support::Sql_CloseRecordset(rs);
    return answer;
}

// Swallows close failures so that the caller's Err_Raise reports the original error.
void closeRolesConnection(User::ConnectionPtr& cn)
{
    try {
        support::Sql_CloseConnection(cn);
    } catch (...) {
    }
}

}  // namespace

// Returns every role, keyed by trimmed ROLE, with a trimmed description. A Null description is
// kept as Null, whereas GetProjectRoles turns it into an empty text.
User::DictionaryPtr User::GetAllProjectRoles()
{
    ConnectionPtr cn;
    try {
        cn = GetConnection();
        RecordsetPtr rs = cn->Execute("SELECT ROLE, DESCRIPTION FROM ROLE ORDER BY ROLE", nullptr, -1);
        auto roles = Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext()) {
            Variant description = rs->GetFields()->Item(1)->Value();
            roles->Add(Variant(Trim(CStr(rs->GetFields()->Item(0)->Value()))),
                       description.isNull() ? description : Variant(Trim(CStr(description))));
        }
        support::Sql_CloseRecordset(rs);
        support::Sql_CloseConnection(cn);
        return roles;
    } catch (...) {
        closeRolesConnection(cn);
        Err_Raise("Corvane.User.GetAllProjectRoles");
        throw;
    }
}

User::DictionaryPtr User::GetProjectRoles(const std::string& i_sUserId)
{
    try {
        // This raise happens inside the try, so the blank-id error is passed through Err_Raise
        // with the user id appended to the source, like any other failure.
        if (i_sUserId.empty())
            support::Err_RaiseRecord({eProjectRoleBlank, "Corvane.User.GetProjectRoles", "UserID not passed", "", 0});
        Variant profileRoles = GetAUObject(i_sUserId)->get("ProjectRoles");
        auto roles = Dictionary::create();
        // A profile value that is not an array, is empty, or has a blank first element means the
        // user has no roles, and no query is run.
        if (!profileRoles.isArray() || profileRoles.asArray().size() == 0 ||
            profileRoles.asArray().at(profileRoles.asArray().lbound()).isEmpty())
            return roles;
        std::string list;
        for (const auto& role : profileRoles.asArray().items())
            list += (list.empty() ? "N'" : ",N'") + Gen_SqlQuote(CStr(role)) + "'";
        auto rs = support::Sql_GetDisconnectedRecordset(
            "SELECT ROLE, DESCRIPTION FROM ROLE WHERE ROLE IN (" + list + ") ORDER BY ROLE", ConnectionString());
        for (; !rs->AtEOF(); rs->MoveNext()) {
            // A role without description lists with an empty one.
            Variant description = rs->GetFields()->Item(1)->Value();
            roles->Add(Variant(CStr(rs->GetFields()->Item(0)->Value())),
                       Variant(description.isNull() ? std::string() : CStr(description)));
        }
        return roles;
    } catch (...) {
        Err_Raise("Corvane.User.GetProjectRoles:" + i_sUserId);
        throw;
    }
}

std::string User::GetDefaultProjectRole(const std::string& iUserID)
{
    if (iUserID.empty())
        refuse(eProjectRoleBlank, "Corvane.User.GetDefaultProjectRole", "Project Role not Passed");
    try {
        // A member of its own: the object's cached member stays as it is.
        Variant roles = support::UL_CreateUO(iUserID)->get("ProjectRoles");
        // The default is simply the first entry of the profile list, and it is not checked against
        // ROLE. An absent list, an empty list, or a blank first entry gives an empty text.
        if (!roles.isArray() || roles.asArray().size() == 0)
            return {};
        Variant first = roles.asArray().at(roles.asArray().lbound());
        return first.isEmpty() ? std::string() : CStr(first);
    } catch (...) {
        Err_Raise("Corvane.User.GetDefaultProjectRole:" + iUserID);
        throw;
    }
}

void User::SetDefaultProjectRole(const std::string& i_sDefaultRole, const std::string& i_sUserId)
{
    try {
        // The new list is built from GetProjectRoles, so only roles that have a ROLE row are
        // written back, in ROLE order with the chosen role swapped to the front. For example,
        // A,B,C with default C becomes C,B,A.
        auto roles = GetProjectRoles(i_sUserId);
        if (!roles->Exists(Variant(i_sDefaultRole)))
            support::Err_RaiseRecord({eProjectRoleNotFound, "Corvane.User.SetDefaultProjectRole",
                                      "Project Role Not Present for the User.", "", 0});
        std::vector<Variant> keys = roles->Keys().items();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (CStr(keys[i]) == i_sDefaultRole) {
                keys[i] = keys[0];
                keys[0] = Variant(i_sDefaultRole);
                break;
            }
        }
        // The write goes through GetAUObject, the object's cached member, unlike
        // GetDefaultProjectRole, which reads a separate member.
        GetAUObject(i_sUserId)->put("ProjectRoles", Variant(SafeArray::vector(std::move(keys))));
    } catch (...) {
        Err_Raise("Corvane.User.SetDefaultProjectRole");
        throw;
    }
}

User::DictionaryPtr User::GetBusinessProcessPerRole(const std::string& iRole)
{
    ConnectionPtr cn;
    // The refusal for a missing role is made after the try, so it bypasses Err_Raise and happens
    // once the connection is already closed.
    bool found = true;
    try {
        cn = GetConnection();
        auto processes = Dictionary::create();
        found = addProcesses(cn, iRole, *processes);
        support::Sql_CloseConnection(cn);
        if (found)
            return processes;
    } catch (...) {
        closeRolesConnection(cn);
        Err_Raise("Corvane.User.GetBusinessProcessPerRole Role: " + iRole);
        throw;
    }
    refuse(eProjectRoleNotFound, "Corvane.User.GetBusinessProcessPerRole", "Project Role Not Found");
}

User::DictionaryPtr User::GetBusinessProcessForUser(const std::string& iUser, const Variant& iRole)
{
    ConnectionPtr cn;
    try {
        // The user's roles are read before the connection opens. A blank or unknown user raises
        // from GetProjectRoles.
        auto roles = GetProjectRoles(iUser);
        cn = GetConnection();
        auto processes = Dictionary::create();
        // Without a role, the result is the union of the processes of every role the user holds. A
        // named role counts only if the user holds it; otherwise the result is an empty dictionary
        // rather than an error.
        if (iRole.isMissing()) {
            SafeArray codes = roles->Keys();
            for (const auto& role : codes.items())
                addProcesses(cn, CStr(role), *processes);
        } else if (roles->Exists(Variant(CStr(iRole)))) {
            addProcesses(cn, CStr(iRole), *processes);
        }
        support::Sql_CloseConnection(cn);
        return processes;
    } catch (...) {
        closeRolesConnection(cn);
        Err_Raise("Corvane.User.GetBusinessProcessForUser");
        throw;
    }
}

bool User::IsValidBusinessProcess(const std::string& iRole, int32_t iBusinessProcess)
{
    std::string column = processColumnOrRefuse(iBusinessProcess);
    ConnectionPtr cn;
    std::optional<bool> answer;
    try {
        cn = GetConnection();
        // The lookup happens inside the try, while the refusal for an unknown role is made after
        // the connection is closed, outside Err_Raise.
        answer = grants(cn, "select * from ROLE WHERE ROLE = N'", iRole, column);
        support::Sql_CloseConnection(cn);
    } catch (...) {
        closeRolesConnection(cn);
        Err_Raise("Corvane.User.IsValidBusinessProcess");
        throw;
    }
    if (!answer)
        refuse(eProjectRoleNotFound, "Corvane.User.ValidateBusinessProcess", "Project Role Not Found");
    return *answer;
}

bool User::IsValidBusinessProcessForUser(const std::string& iUser, int32_t iBusinessProcess, const Variant& iRole)
{
    std::string column = processColumnOrRefuse(iBusinessProcess);
    ConnectionPtr cn;
    try {
        cn = GetConnection();
        auto roles = GetProjectRoles(iUser);
        bool answer = false;
        const char* select = "SELECT * FROM ROLE WHERE ROLE=N'";
        // The loop stops at the first role that grants the process. A role without a row counts as
        // not granting, and a user with no roles gets false.
        if (iRole.isMissing()) {
            SafeArray codes = roles->Keys();
            for (const auto& role : codes.items())
                if ((answer = grants(cn, select, CStr(role), column).value_or(false)))
                    break;
        } else if (roles->Exists(Variant(CStr(iRole)))) {
            answer = grants(cn, select, CStr(iRole), column).value_or(false);
        }
        support::Sql_CloseConnection(cn);
        return answer;
    } catch (...) {
        closeRolesConnection(cn);
        Err_Raise("Corvane.User.IsValidBusinessProcessForUser");
        throw;
    }
}

// The requested process names are checked against ROLE's Boolean columns. Roles with any of those
// flags set are gathered, then their holders are merged without duplicates, and the result is
// handed to getPagedDictionary with io_vFromUserID and the page size.
User::DictionaryPtr User::GetUsersByBusinessProcess(const Variant& i_aBusinessProcess, Variant& io_vFromUserID,
                                                    const Variant& i_vPageSize)
{
    try {
        if (!i_aBusinessProcess.isArray())
            raiseStandard(err::TypeMismatch, "Corvane.User");
        // The flag columns of ROLE, by name in any letter case.
        auto sample = support::Sql_GetDisconnectedRecordset("SELECT * FROM ROLE WHERE 0=1", ConnectionString());
        // Text comparison lets a caller's approval match the column APPROVAL.
        auto flags = Dictionary::create(CompareMode::Text);
        for (int32_t i = 0; i < sample->GetFields()->Count(); ++i) {
            auto field = sample->GetFields()->Item(i);
            if (field->Type() == ado::adBoolean)
                flags->Add(Variant(field->Name()), Variant(field->Name()));
        }
        std::string condition;
        for (const auto& item : i_aBusinessProcess.asArray().items()) {
            Variant name(CStr(item));
            if (!flags->Exists(name))
                throw Error(err::InvalidProcedureCall, "Corvane.User",
                            "\"" + CStr(name) + "\" is not a business process of ROLE.");
            // The column's own stored name is written into the statement, never the caller's text;
            // for example, approval and dataaccess become APPROVAL = 1 OR DATAACCESS = 1.
            condition += (condition.empty() ? "" : " OR ") + CStr(flags->Item(name)) + " = 1";
        }
        // An empty array is refused before any query, so the statement never ends with a bare
        // WHERE.
        if (condition.empty())
            throw Error(err::InvalidProcedureCall, "Corvane.User", "No business process was named.");
        auto rs = support::Sql_GetDisconnectedRecordset("SELECT ROLE FROM ROLE WHERE " + condition, ConnectionString());
        auto users = Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext()) {
            // Each role gets a fresh empty start value, because GetUsersByProjectRole takes it by
            // reference and a shared value could carry one role's position into the next.
            Variant start("");
            auto holders = GetUsersByProjectRole(CStr(rs->GetFields()->Item(0)->Value()), start);
            for (const auto& e : holders->entries())
                if (!users->Exists(e.item))
                    users->Add(e.item, e.item);
        }
        return getPagedDictionary(*users, io_vFromUserID, i_vPageSize);
    } catch (...) {
        Err_Raise("Corvane.User.GetUsersByBusinessProcess");
        throw;
    }
}

}  // namespace corvane
