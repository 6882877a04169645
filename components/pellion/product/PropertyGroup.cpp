// PropertyGroup: groups, their members and the product values that follow them.
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/PropertyGroup.h"

#include <set>
#include <map>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// Like the Property helper, this runs one statement on its own connection and returns the affected
// row count, but it opens the connection with false as the second argument.
int32_t propertyGroupExecuteAlone(const std::string& sql)
{
    ScopedConnection cn(OpenCatalogConnection(CatalogConnectionString(), false));
    int32_t affected = 0;
    cn->Execute(sql, &affected);
    cn.close();
    return affected;
}

// Counts rows by stepping through a disconnected recordset; a query that matches nothing gives 0.
int32_t rowCount(const std::string& sql)
{
    auto rs = support::Sql_GetDisconnectedRecordset(sql, CatalogConnectionString(), true);
    int32_t count = 0;
    for (; !rs->AtEOF(); rs->MoveNext())
        ++count;
    rs->Close();
    return count;
}

}  // namespace

// Brings product values in line with the group's members. An iProductID of -1 selects every
// product in the group; any other value selects just that product, but members are still read from
// iPropertyGroupId.
bool PropertyGroup::UpdateGroupChange(int32_t iPropertyGroupId, int32_t iProductID)
{
    try {
        const std::string connectionString = CatalogConnectionString();
        // Ordered by product, so each product's rows come together and it is finished once.
        std::string productRows =
            "SELECT dbo.PRODUCT.PRODUCTID, dbo.PRODUCTPROPVALUE.PROPERTYID FROM dbo.PRODUCT LEFT JOIN "
            "dbo.PRODUCTPROPVALUE ON dbo.PRODUCTPROPVALUE.PRODUCTID=dbo.PRODUCT.PRODUCTID WHERE " +
            (iProductID == -1 ? "dbo.PRODUCT.PROPERTYGROUPID = " + std::to_string(iPropertyGroupId)
                              : "dbo.PRODUCT.PRODUCTID = " + std::to_string(iProductID)) +
            " ORDER BY dbo.PRODUCT.PRODUCTID";
        auto rows = support::Sql_GetDisconnectedRecordset(productRows, connectionString, true);

        std::map<int32_t, std::string> memberDefaults;
        auto members = support::Sql_GetDisconnectedRecordset(
            "SELECT PROPERTY.DEFAULTVALUE, PROPSBYPROPGROUP.PROPERTYID FROM PROPERTY INNER JOIN PROPSBYPROPGROUP ON "
            "PROPERTY.PROPERTYID = PROPSBYPROPGROUP.PROPERTYID WHERE PROPSBYPROPGROUP.PROPERTYGROUPID = " +
                std::to_string(iPropertyGroupId),
            connectionString, true);
        // Maps each member property to its default. Gen_NullToString turns a NULL default into
        // text before it is stored.
        for (; !members->AtEOF(); members->MoveNext())
            memberDefaults[platform::CLng(field(*members, "PROPERTYID"))] =
                support::Gen_NullToString(field(*members, "DEFAULTVALUE"));
        members->Close();

        std::set<int32_t> external;
        auto externals =
            support::Sql_GetDisconnectedRecordset("SELECT propertyid FROM property WHERE external=1", connectionString, true);
        // External properties are collected across all properties, not only this group's members.
        // Their product values are never deleted here.
        for (; !externals->AtEOF(); externals->MoveNext())
            external.insert(platform::CLng(field(*externals, "PROPERTYID")));
        externals->Close();

        // For example, with members {5:"red", 7:""}, external {9} and product values {5, 8, 9},
        // this deletes property 8 and inserts property 7 with an empty value. Properties 5 and 9
        // are left alone.
        auto finish = [&](int32_t product, const std::set<int32_t>& values) {
            std::string productText = std::to_string(product);
            for (int32_t property : values)
                if (!memberDefaults.count(property) && !external.count(property))
                    propertyGroupExecuteAlone("DELETE FROM PRODUCTPROPVALUE WHERE PROPERTYID = " + std::to_string(property) +
                                 " AND PRODUCTID = " + productText);
            for (const auto& [property, defaultValue] : memberDefaults)
                if (!values.count(property))
                    propertyGroupExecuteAlone("INSERT INTO PRODUCTPROPVALUE (PROPERTYID, PRODUCTID, VALUE) VALUES (" +
                                 std::to_string(property) + "," + productText + ",N'" +
                                 support::Gen_SqlQuote(defaultValue) + "')");
        };

        // previous holds the product whose rows are being gathered, and 0 marks that no row has
        // been read yet.
        int32_t previous = 0;  // 0: no product yet
        std::set<int32_t> values;
        for (; !rows->AtEOF(); rows->MoveNext()) {
            int32_t product = platform::CLng(field(*rows, "PRODUCTID"));
            // A change of product ID means the earlier product's rows are complete, so it is
            // finished and the set is cleared for the next one.
            if (previous != 0 && previous != product) {
                finish(previous, values);
                values.clear();
            }
            previous = product;
            const Variant& property = field(*rows, "PROPERTYID");
            // A NULL from the outer join adds nothing, so the product is finished with an empty
            // set.
            if (!property.isNull())
                values.insert(platform::CLng(property));
        }
        rows->Close();
        // The last product has no following row to trigger it, so it is finished here. With no
        // rows at all, nothing is written.
        if (previous != 0)
            finish(previous, values);
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.PropertyGroup.UpdateGroupChange");
        throw;
    }
}

bool PropertyGroup::CanDelete(int32_t iPropertyGroupId)
{
    try {
        auto checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        Variant args[] = {Variant("Pellion"), Variant("PROPERTYGROUP"),
                          Variant(platform::SafeArray::vector({Variant("PROPERTYGROUPID")})),
                          Variant(platform::SafeArray::vector({Variant(iPropertyGroupId)}))};
        // Only when the checker allows the delete are the PRODUCT and COMMODITY tables counted;
        // any row in either that uses the group makes the result false.
        bool result = platform::CBool(checker->invoke("CheckDelete", args));
        if (result) {
            std::string id = std::to_string(iPropertyGroupId);
            int32_t users = rowCount("SELECT PROPERTYGROUPID FROM PRODUCT WHERE PROPERTYGROUPID = " + id) +
                            rowCount("SELECT PROPERTYGROUPID FROM COMMODITY WHERE PROPERTYGROUPID = " + id);
            result = users <= 0;
        }
        // Both outcomes vote complete; only a raised error votes abort.
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.PropertyGroup.CanDelete");
        throw;
    }
}

bool PropertyGroup::Delete(int32_t iPropertyGroupId)
{
    try {
        // A refusal returns false with a complete vote, unlike Property::Delete, which votes
        // abort.
        if (!CanDelete(iPropertyGroupId)) {
            support::MTS_SetComplete();
            return false;
        }
        std::string id = std::to_string(iPropertyGroupId);
        // Membership rows are removed first. The group row's count then decides whether
        // ePropertyGroupNotFound is raised.
        propertyGroupExecuteAlone("DELETE FROM propsbypropgroup WHERE propertygroupid = " + id);
        if (propertyGroupExecuteAlone("DELETE FROM propertygroup WHERE propertygroupid = " + id) == 0)
            throw platform::Error(perr::ePropertyGroupNotFound, "Pellion.PropertyGroup.Delete",
                                  "Property group not present");
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.PropertyGroup.Delete");
        throw;
    }
}

void PropertyGroup::GetPropertyGroupData()
{
    // Always raises, pointing callers to the other component.
    raiseRetired("This method is depricated, Use Pellion.RPropertyGroup.GetPropertyGroupData");
}

int32_t PropertyGroup::Insert(const std::string& iPropertyGroupName)
{
    std::shared_ptr<Recordset> rs;
    try {
        ScopedConnection cn(OpenCatalogConnection(CatalogConnectionString(), false));
        rs = Recordset::create();
        rs->Open(Variant("SELECT * FROM PROPERTYGROUP WHERE 0=1"), Variant(cn.get()), adOpenKeyset, adLockOptimistic);
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("PROPERTYGROUPNAME"))->setValue(Variant(iPropertyGroupName));
        rs->Update();
        // The key assigned by the database is read after Update and returned as a 32-bit value.
        int32_t id = platform::CLng(field(*rs, "PROPERTYGROUPID"));
        closeQuietly(rs);
        cn.close();
        support::MTS_SetComplete();
        return id;
    } catch (...) {
        support::MTS_SetAbort();
        closeQuietly(rs);
        support::Err_Raise("Pellion.PropertyGroup.Insert");
        throw;
    }
}

void PropertyGroup::addMember(int32_t groupId, int32_t propertyId, bool mandatory, const Variant& showInProductSheet)
{
    std::shared_ptr<Recordset> rs;
    try {
        ScopedConnection cn(OpenCatalogConnection(CatalogConnectionString(), false));
        rs = Recordset::create();
        rs->Open(Variant("SELECT * FROM PROPSBYPROPGROUP WHERE 0=1"), Variant(cn.get()), adOpenKeyset, adLockOptimistic);
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("PROPERTYGROUPID"))->setValue(Variant(groupId));
        rs->GetFields()->Item(std::string_view("PROPERTYID"))->setValue(Variant(propertyId));
        rs->GetFields()->Item(std::string_view("MANDATORY"))->setValue(Variant(mandatory));
        // SHOWINPRODUCTSHEET is written only when a value is given; when it is missing the column
        // is left to the table.
        if (!showInProductSheet.isMissing())
            rs->GetFields()->Item(std::string_view("SHOWINPRODUCTSHEET"))->setValue(showInProductSheet);
        rs->Update();
        closeQuietly(rs);
        cn.close();
        support::MTS_SetComplete();
    } catch (...) {
        closeQuietly(rs);
        throw;
    }
}

void PropertyGroup::AddPropertyToPropertyGroup(int32_t iPropertyGroupId, int32_t iPropertyId, bool iMandatory)
{
    try {
        addMember(iPropertyGroupId, iPropertyId, iMandatory, Variant::missing());
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.PropertyGroup.AddPropertyToPropertyGroup");
        throw;
    }
}

void PropertyGroup::AddPropertyToPropertyGroupEx(int32_t iPropertyGroupId, int32_t iPropertyId, bool iMandatory,
                                                 bool iShowInProductSheet)
{
    try {
        addMember(iPropertyGroupId, iPropertyId, iMandatory, Variant(iShowInProductSheet));
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.PropertyGroup.AddPropertyToPropertyGroupEx");
        throw;
    }
}

const platform::DispatchTable& PropertyGroup::dispatchTable() const
{
    using platform::Args;
    using platform::CBool;
    using platform::CLng;
    using E = platform::DispatchTable::Entry<PropertyGroup>;
    using R = PropertyGroup;
    const auto M = platform::InvokeKind::Method;
    static const platform::DispatchTable table = platform::DispatchTable::of<PropertyGroup>({
        E{"Delete", M, 1, [](R& r, Args& a) { return Variant(r.Delete(CLng(a.required(0)))); }},
        E{"CanDelete", M, 1, [](R& r, Args& a) { return Variant(r.CanDelete(CLng(a.required(0)))); }},
        E{"UpdateGroupChange", M, 2, [](R& r, Args& a) {
              return Variant(r.UpdateGroupChange(CLng(a.required(0)), CLng(a.required(1))));
          }},
        E{"GetPropertyGroupData", M, 5, [](R& r, Args&) -> Variant { r.GetPropertyGroupData(); }},
        E{"Insert", M, 1, [](R& r, Args& a) { return Variant(r.Insert(platform::CStr(a.required(0)))); }},
        E{"AddPropertyToPropertyGroup", M, 3, [](R& r, Args& a) {
              r.AddPropertyToPropertyGroup(CLng(a.required(0)), CLng(a.required(1)), CBool(a.required(2)));
              // Both add-member entries return an empty Variant because the methods have no
              // result.
              return Variant();
          }},
        E{"AddPropertyToPropertyGroupEx", M, 4, [](R& r, Args& a) {
              r.AddPropertyToPropertyGroupEx(CLng(a.required(0)), CLng(a.required(1)), CBool(a.required(2)),
                                             CBool(a.required(3)));
              return Variant();
          }},
    });
    return table;
}

}  // namespace pellion
