// RPropertyGroup: the paged list of property groups.
#include "components/pellion/product/RPropertyGroup.h"

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PagedList.h"
#include "components/support/ColumnNames.h"
#include "components/support/ErrorHandling.h"
#include "platform/automation/Conversions.h"

namespace pellion {

using platform::Variant;

// Builds the base query, adds the optional id filter, checks the sort columns and hands the query
// to OpenPagedList with the key column PROPERTYGROUPID.
platform::ObjectPtr RPropertyGroup::GetPropertyGroupData(const Variant& i_oPage, const std::string& i_sPersistedStateInfo,
                                                         int16_t i_iPageSize, const Variant& i_alPropertyGroupIDs,
                                                         const std::string& i_sSortTableFieldNames)
{
    try {
        std::string sql = "SELECT * FROM PROPERTYGROUP";
        // Only an omitted id list leaves the query unfiltered; any value that is passed, even an
        // empty one, goes through IdListCondition.
        if (!i_alPropertyGroupIDs.isMissing())
            sql = AppendCondition(sql, IdListCondition("PROPERTYGROUPID", i_alPropertyGroupIDs));
        // Sort fields are checked against the four listed PROPERTYGROUP columns before they reach
        // OpenPagedList; an empty text means no sort and skips the check.
        if (!i_sSortTableFieldNames.empty())
            support::CheckColumnList(i_sSortTableFieldNames, "PROPERTYGROUP",
                            {"PROPERTYGROUPID", "PROPERTYGROUPNAME", "PROPERTYGROUPFEATUREID", "SUPPLIERID"}, true, false,
                            "Pellion.RPropertyGroup", "sort fields");
        // Only a page that is present and non-null counts; with such a page no connection string
        // is passed, otherwise the catalog connection string is.
        bool withPage = i_oPage.isObject() && i_oPage.asObject();
        return OpenPagedList(i_oPage, i_sPersistedStateInfo, Variant(i_iPageSize), i_sSortTableFieldNames, sql,
                             "PROPERTYGROUPID", withPage ? std::string() : CatalogConnectionString());
    } catch (...) {
        // Adds this operation's name through Err_Raise, then rethrows the caught exception if
        // Err_Raise returns.
        support::Err_Raise("Pellion.RPropertyGroup.GetPropertyGroupData");
        throw;
    }
}

const platform::DispatchTable& RPropertyGroup::dispatchTable() const
{
    using platform::Args;
    using E = platform::DispatchTable::Entry<RPropertyGroup>;
    // Built once on first use and shared by every instance.
    static const platform::DispatchTable table = platform::DispatchTable::of<RPropertyGroup>({
        E{"GetPropertyGroupData", platform::InvokeKind::Method, 5, [](RPropertyGroup& r, Args& a) {
              // Arguments 1 and 2 are required; 0 and 3 pass as they come, even when missing; a
              // missing argument 4 becomes an empty text, which means no sort.
              return Variant(r.GetPropertyGroupData(a[0], platform::CStr(a.required(1)), platform::CInt(a.required(2)), a[3],
                                                    a.isMissing(4) ? std::string() : platform::CStr(a[4])));
          }},
    });
    return table;
}

}  // namespace pellion
