// User's paged employee list: one page of EMPLOYEE rows at a time through Omrial's
// DRecordset, made here or handed out by the caller's page object (late bound, as every
// paged reader takes them). Sort fields from the caller must be EMPLOYEE's own columns,
// since the recordset puts its default sort fields into the statement as they are.
#include "components/corvane/user/User.h"

#include "components/support/ColumnNames.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;

User::ObjectPtr User::GetEmployeeData(const ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                      int16_t i_iPageSize, const Variant& i_asEmployeeIDs,
                                      const std::string& i_sSortTableFieldNames)
{
    try {
        std::string sql = "SELECT * FROM EMPLOYEE";
        if (!i_asEmployeeIDs.isMissing()) {
            if (!i_asEmployeeIDs.isArray())
                raiseStandard(err::TypeMismatch, "Corvane.User");
            std::string ids;
            for (const auto& id : i_asEmployeeIDs.asArray().items())
                ids += (ids.empty() ? "N'" : ", N'") + support::Gen_SqlQuote(CStr(id)) + "'";
            sql += " WHERE (EMPLOYEEID IN (" + ids + "))";
        }
        if (!Trim(i_sSortTableFieldNames).empty())
            support::CheckColumnList(i_sSortTableFieldNames, "EMPLOYEE",
                                     support::Sql_GetColumnNames("SELECT * FROM EMPLOYEE", ConnectionString()), true,
                                     false, "Corvane.User", "sort fields");

        ObjectPtr recordset;
        if (!i_oPage) {
            recordset = CreateObject("Omrial.DRecordset");
            recordset->call("SetConnection", ConnectionString());
            // The recordset takes its default order when it is given its state, so the
            // caller's sort fields come first; without a page they would otherwise be lost.
            recordset->call("SetDefaultSortFields", i_sSortTableFieldNames);
            recordset->call("SetState", i_sPersistedStateInfo);
        } else {
            i_oPage->call("OpenDatabaseConnection", "CorvbaseConnection");
            Variant made = i_oPage->call("DRecordset");
            recordset = made.isObject() ? made.asObject() : nullptr;
            if (!recordset)
                raiseStandard(err::ObjectVariableNotSet, "Corvane.User");
        }
        recordset->call("SetPageSize", i_iPageSize);
        recordset->call("SetDefaultSortFields", i_sSortTableFieldNames);
        if (i_oPage) {
            Variant jump[] = {Variant(int16_t(0)), Variant(false)};
            i_oPage->invoke("GetPageJump", jump);
            if (CBool(jump[1])) {
                recordset->call("SetRecCountON");
                recordset->call("SetPageJump", true, CInt(jump[0]));
            }
        }
        recordset->call("OpenRS", sql, "EMPLOYEEID");
        return recordset;
    } catch (...) {
        support::Err_Raise("Corvane.User.GetEmployeeData");
        throw;
    }
}

}  // namespace corvane
