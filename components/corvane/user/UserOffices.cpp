// User's readers of offices and of the employee directory, and the test whether a
// membership user can be bound.
#include "components/corvane/user/User.h"

#include <set>

#include "components/support/ColumnNames.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "components/support/UserLib.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"
#include "platform/context/ObjectContext.h"

namespace corvane {

using namespace platform;
using support::Err_Raise;
using support::Gen_SqlQuote;

namespace {

using RecordsetPtr = std::shared_ptr<ado::Recordset>;

// Wraps the recordset as a Variant only when it exists and has at least one row; a null pointer or
// an empty result gives Nothing, so callers can test for Nothing instead of checking EOF.
Variant recordsetOrNothing(const RecordsetPtr& rs) { return rs && !rs->AtEOF() ? Variant(rs) : Variant::nothing(); }

}  // namespace

// Runs the given statement on a new connection and adds each row's OFFICEDESCRIPTION to a
// collection, using the description as both item and key so the result can be looked up by office
// name.
User::CollectionPtr User::getOffices(const std::string& sql)
{
    // Declared before the try so the handler can close the same connection that the body opened.
    ConnectionPtr cn;
    try {
        cn = GetConnection();
        auto rs = cn->Execute(sql, nullptr, -1);
        auto offices = Collection::create();
        for (; !rs->AtEOF(); rs->MoveNext()) {
            Variant name = rs->GetFields()->Item(std::string_view("OFFICEDESCRIPTION"))->Value();
            offices->Add(name, name);
        }
        // On success the connection is closed before returning, and on failure the handler closes
        // it. In neither case is the recordset closed here.
        support::Sql_CloseConnection(cn);
        return offices;
    } catch (...) {
        // A failure while closing is swallowed so that Err_Raise reports the error that actually
        // stopped the read.
        try {
            support::Sql_CloseConnection(cn);
        } catch (...) {
        }
        Err_Raise("Corvane.User.getOffices");
        // The bare throw rethrows the caught exception if Err_Raise returns, so the method never
        // falls off the end without a value.
        throw;
    }
}

// The administrative and purchase readers differ only in the OFFICETYPE value placed in the
// statement handed to getOffices.
User::CollectionPtr User::GetAllAdministrativeOffices() { return getOffices("SELECT * FROM OFFICE WHERE OFFICETYPE=1"); }

User::CollectionPtr User::GetAllPurchaseOffices() { return getOffices("SELECT * FROM OFFICE WHERE OFFICETYPE=2"); }

// Copies the first row of a read-only recordset into a dictionary keyed by column name; `method`
// is only the source given to Err_Raise on failure.
User::DictionaryPtr User::rowAsDictionary(const std::string& sql, const std::string& method)
{
    ConnectionPtr cn;
    try {
        cn = GetConnection();
        auto rs = support::Sql_GetReadonlyRecordset(sql, cn);
        auto row = Dictionary::create();
        // Only the first row is read and any further rows are ignored; an empty result returns an
        // empty dictionary rather than raising.
        if (!rs->AtEOF()) {
            const auto& fields = *rs->GetFields();
            for (int32_t i = 0; i < fields.Count(); ++i)
                row->Add(Variant(fields.Item(i)->Name()), fields.Item(i)->Value());
        }
        support::Sql_CloseConnection(cn);
        return row;
    } catch (...) {
        try {
            support::Sql_CloseConnection(cn);
        } catch (...) {
        }
        Err_Raise(method);
        throw;
    }
}

User::DictionaryPtr User::GetOfficeParams(const std::string& iOffice)
{
    // The value is escaped by Gen_SqlQuote and placed inside a Unicode literal; for office North
    // the statement ends with OFFICEDESCRIPTION =N'North'.
    return rowAsDictionary("SELECT OFFICE.* FROM OFFICE WHERE OFFICE.OFFICEDESCRIPTION =N'" + Gen_SqlQuote(iOffice) + "'",
                           "Corvane.User.getOfficeParams");
}

User::DictionaryPtr User::GetEmployeeDetails(const std::string& iEmployee)
{
    return rowAsDictionary("SELECT Employee.* FROM EMPLOYEE WHERE EMPLOYEE.EMPLOYEEID =N'" + Gen_SqlQuote(iEmployee) + "'",
                           "Corvane.User.getEmployeeDetails");
}

// A missing iFields selects every column. Otherwise the names come from an array, a Collection, or
// any object exposing Count and an indexed default property. Each name is checked against
// EMPLOYEE's columns before the names are joined. An empty result returns Nothing.
Variant User::GetAllEmployees(const Variant& iFields)
{
    try {
        std::string columns = " * ";
        if (!iFields.isMissing()) {
            // Only columns the table has may be asked for.
            support::ColumnNames known = support::Sql_GetColumnNames("SELECT * FROM EMPLOYEE", ConnectionString());
            std::vector<Variant> names;
            if (iFields.isArray()) {
                names = iFields.asArray().items();
            } else if (auto collection = iFields.as<Collection>()) {
                for (const auto& e : collection->entries())
                    names.push_back(e.item);
            } else {
                // Any other object is read through Count and dispatch id 0 with indexes 0 to
                // Count-1. A value that is not an object raises TypeMismatch.
                ObjectPtr list = iFields.isObject() ? iFields.asObject() : nullptr;
                if (!list)
                    raiseStandard(err::TypeMismatch, "Corvane");
                int32_t count = CLng(list->get("Count"));
                for (int32_t i = 0; i < count; ++i) {
                    Variant index(i);
                    names.push_back(list->invokeDispid(0, InvokeKind::PropertyGet, std::span<Variant>(&index, 1)));
                }
            }
            columns.clear();
            for (const auto& n : names) {
                std::string name = CStr(n);
                // Column names are the only unquoted text in the statement, so each name must be a
                // column of EMPLOYEE. For example, EMPLOYEEID and DEPARTMENT become the column
                // list EMPLOYEEID,DEPARTMENT.
                if (!support::IsColumnOf(name, "EMPLOYEE", known))
                    throw Error(err::InvalidProcedureCall, "Corvane.User", "EMPLOYEE has no column " + name + ".");
                columns += (columns.empty() ? "" : ",") + name;
            }
        }
        return recordsetOrNothing(support::Sql_GetDisconnectedRecordset(
            "SELECT " + columns + " FROM EMPLOYEE ORDER BY EMPLOYEEID", ConnectionString()));
    } catch (...) {
        Err_Raise("Corvane.User.getAllEmployees");
        throw;
    }
}

// Both EMPLOYEEID and DEPARTMENT are bounded inclusively. Unlike GetAllEmployees, the recordset is
// returned even when it has no rows.
Variant User::GetRangeOfEmployees(const std::string& fromEmp, const std::string& toEmp, const std::string& fromDep,
                                  const std::string& toDep)
{
    try {
        std::string sql = "SELECT * FROM EMPLOYEE WHERE EMPLOYEEID>=N'" + Gen_SqlQuote(fromEmp) + "' AND EMPLOYEEID<=N'" +
                          Gen_SqlQuote(toEmp) + " ' AND DEPARTMENT>=N'" + Gen_SqlQuote(fromDep) + "' AND DEPARTMENT<=N'" +
                          Gen_SqlQuote(toDep) + "' ORDER BY DEPARTMENT, EMPLOYEEID";
        return Variant(support::Sql_GetDisconnectedRecordset(sql, ConnectionString()));
    } catch (...) {
        Err_Raise("Corvane.User.GetRangeOfEmployees");
        throw;
    }
}

Variant User::GetAllEmployeesbyDepartment(const std::string& iDepartment)
{
    try {
        // Only EmployeeID is selected. A department with no employees gives Nothing rather than an
        // empty recordset.
        return recordsetOrNothing(support::Sql_GetDisconnectedRecordset(
            "SELECT Employee.EmployeeID FROM EMPLOYEE where EMPLOYEE.DEPARTMENT = N'" + Gen_SqlQuote(iDepartment) + "'",
            ConnectionString()));
    } catch (...) {
        Err_Raise("Corvane.User.getAllEmployeesbyDepartment");
        throw;
    }
}

// Collects the distinct non-null departments as text, each used as both key and item. The
// recordset is held outside the try so the handler can close it.
User::DictionaryPtr User::GetAllDepartments()
{
    RecordsetPtr rs;
    try {
        rs = support::Sql_GetDisconnectedRecordset("SELECT DISTINCT DEPARTMENT FROM EMPLOYEE WHERE NOT DEPARTMENT IS NULL",
                                                   ConnectionString());
        auto departments = Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext()) {
            Variant department(CStr(rs->GetFields()->Item(0)->Value()));
            departments->Add(department, department);
        }
        support::Sql_CloseRecordset(rs);
        return departments;
    } catch (...) {
        try {
            support::Sql_CloseRecordset(rs);
        } catch (...) {
        }
        Err_Raise("Corvane.User.GetAllDepartments");
        throw;
    }
}

bool User::CheckUserExists(Variant& iUserID)
{
    // A probe: any failure (unknown user, refused bind, no context) is a plain No. The
    // binding procedure logs its own failure, so it is not asked outside a context.
    try {
        if (!platform::context::GetObjectContext())
            return false;
        // The id is converted to text inside the try, so a failed conversion also yields false.
        return support::UL_CreateUO(CStr(iUserID)) != nullptr;
    } catch (...) {
        return false;
    }
}

}  // namespace corvane
