// TUser's frame: the office record's declared field types, its connections to the common
// database and its slots, in the order of _TUser for late binding, then those of the
// server interfaces it implements (BusinessRules, IReferentialIntegrity).
#include "components/corvane/user/TUser.h"

#include <vector>

#include "components/corvane/CommonConnection.h"
#include "components/corvane/VariantValues.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace corvane {

using namespace platform;

// Names and types line up by position, 24 of each: ADDRESSID, at position 1, pairs with Long, and
// CREDITCARDEXPIRY, at position 7, pairs with Date. Adding or removing a field means editing both
// lists at the same position.
TUser::TUser()
    : m_officeFieldNames(texts({"OFFICEDESCRIPTION", "ADDRESSID", "BIS_BISID", "BUSINESSPARTNERID", "CURRENCYCODE",
                                "OFFICETYPE", "CREDITCARDNUMBER", "CREDITCARDEXPIRY", "COSTCENTER", "WAREHOUSE",
                                "SHIPTOCONTACTINFORMATION", "FINANCIALDIMENSION1", "FINANCIALDIMENSION2",
                                "FINANCIALDIMENSION3", "FINANCIALDIMENSION4", "FINANCIALDIMENSION5", "CREDITCARDTYPE",
                                "PROJECTPROP", "PLANPROP", "EXTENSIONPROP", "COSTCOMPONENTPROP", "ACTIVITYPROP",
                                "ELEMENTPROP", "PROPERTYGROUPID"})),
      m_officeFieldTypes(texts({"String", "Long", "Long", "Long", "String", "Integer", "String", "Date", "String",
                                "String", "String", "String", "String", "String", "String", "String", "Integer",
                                "Long", "Long", "Long", "Long", "Long", "Long", "Long"}))
{
}

// Opens a common-database connection for the current request. When readCommitted is set, it
// switches the session's isolation level before returning the connection, so later statements on
// it run read committed.
TUser::ConnectionPtr TUser::GetConnection(bool readCommitted)
{
    auto cn = OpenCommonConnectionFromRequest();
    if (readCommitted)
        cn->Execute("set TRANSACTION ISOLATION LEVEL READ COMMITTED");
    return cn;
}

// Reads the connection string from the store under this component-specific key.
std::string TUser::ConnectionString() { return StoreConnectionString("Corvane.TUser.ConnectionString"); }

// Maps each late-bound name to its kind, its argument count and a handler. Each handler converts
// its arguments, calls the member and wraps the result as a Variant.
const DispatchTable& TUser::dispatchTable() const
{
    using E = DispatchTable::Entry<TUser>;
    using T = TUser;
    const auto M = InvokeKind::Method;
    // Built once on first call as a function-local static and shared by every TUser. Its handlers
    // take the instance as a parameter and capture nothing.
    static const DispatchTable table = DispatchTable::of<TUser>({
        E{"DeleteOffice", M, 1, [](T& t, Args& a) { return Variant(t.DeleteOffice(CStr(a.required(0)))); }},
        E{"InsertFromScript", M, 3, [](T& t, Args& a) {
              // The first argument is converted to a string; the other two are passed as they are.
              return objectOrNothing(t.InsertFromScript(CStr(a.required(0)), a.required(1), a.required(2)));
          }},
        E{"UpdateFromScript", M, 3, [](T& t, Args& a) {
              // Same argument handling as InsertFromScript.
              return objectOrNothing(t.UpdateFromScript(CStr(a.required(0)), a.required(1), a.required(2)));
          }},
        E{"DeleteFromScript", M, 3, [](T& t, Args& a) {
              // Same argument handling as InsertFromScript.
              return objectOrNothing(t.DeleteFromScript(CStr(a.required(0)), a.required(1), a.required(2)));
          }},
        E{"SetCompanyNumber", M, 2, [](T& t, Args& a) {
              t.SetCompanyNumber(CStr(a.required(0)), CStr(a.required(1)));
              // Members with no result answer with an empty Variant.
              return Variant();
          }},
        E{"SetDefaultProjectRole", M, 2, [](T& t, Args& a) {
              t.SetDefaultProjectRole(CStr(a.required(0)), CStr(a.required(1)));
              // Same as SetCompanyNumber: two string arguments and an empty Variant back.
              return Variant();
          }},
        E{"CreateUserWithAttributes", M, 4, [](T& t, Args& a) {
              // Only the first two arguments are converted to strings.
              return objectOrNothing(
                  t.CreateUserWithAttributes(CStr(a.required(0)), CStr(a.required(1)), a.required(2), a.required(3)));
          }},
        E{"InsertBiddingUser", M, 8, [](T& t, Args& a) {
              // The first six arguments pass through unconverted; only the last two become
              // strings.
              return objectOrNothing(t.InsertBiddingUser(a.required(0), a.required(1), a.required(2), a.required(3),
                                                         a.required(4), a.required(5), CStr(a.required(6)),
                                                         CStr(a.required(7))));
          }},
        E{"DeleteBPSPerUser", M, 1, [](T& t, Args& a) { return Variant(t.DeleteBPSPerUser(CStr(a.required(0)))); }},
        E{"InsertBPSPerUser", M, 3, [](T& t, Args& a) {
              // The third argument goes through CBool before the call.
              return Variant(t.InsertBPSPerUser(CStr(a.required(0)), a.required(1), CBool(a.required(2))));
          }},
        // BusinessRules.
        E{"Insert", M, 1, [](T& t, Args& a) { return objectOrNothing(t.Insert(record(a))); }},
        E{"Update", M, 1, [](T& t, Args& a) { return objectOrNothing(t.Update(record(a))); }},
        E{"Delete", M, 1, [](T& t, Args& a) { return objectOrNothing(t.Delete(record(a))); }},
        E{"GetInstance", M, 1, [](T& t, Args& a) { return t.GetInstance(a[0]); }},
        // IReferentialIntegrity.
        E{"Exists", M, 3, [](T& t, Args& a) { return Variant(t.Exists(a[0], a.required(1), a.required(2))); }},
        E{"BeforeDelete", M, 3, [](T& t, Args& a) { return Variant(t.BeforeDelete(a[0], a[1], a[2])); }},
    });
    // Returns a reference to the static table, which stays valid for the rest of the program.
    return table;
}

}  // namespace corvane
