// The properties a requisition line carries: those of the product's own group with the
// product's stored values, then those of the commodity's group and of the ordering user's
// group with their defaults. A property met earlier is never replaced by a later source.
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Product.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Conversions.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// Whether `sql` yields a row, on a read-committed connection of its own.
bool yieldsRow(const std::string& sql)
{
    // Each check opens and closes a connection of its own, so a caller that runs all three checks
    // pays for up to three connections.
    ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
    auto rs = cn->Execute(sql);
    // Only the existence of a row matters. No row's contents are read, and the recordset is closed
    // right after the first fetch.
    bool found = !rs->AtEOF();
    rs->Close();
    cn.close();
    return found;
}

int32_t userPropertyGroup(const std::string& userID)
{
    // The property group comes from the external Corvane.User component, not from the catalog, and
    // its answer is converted to a long. Every user-related lookup in this file goes through this
    // function.
    platform::ObjectPtr user = support::Gen_GetComponent("Corvane.User");
    return platform::CLng(user->call("GetPropertyGroup", userID));
}

std::string userGroupProperties(int32_t group)
{
    // Builds the statement only; the group id is the number that userPropertyGroup returned.
    return "SELECT PROPERTYID FROM PROPSBYPROPGROUP WHERE PROPERTYGROUPID =" + std::to_string(group);
}

// Adds an entry per row whose property is not yet a key, its value from `valueColumn`.
void addProperties(platform::Dictionary& result, Recordset& rs, const char* valueColumn)
{
    // Works on an open recordset that the caller still owns and leaves it at end-of-file; the
    // caller closes it.
    for (; !rs.AtEOF(); rs.MoveNext()) {
        // The key is the property id as text, the same form the product loop uses. That way an id
        // already added from the product's values is recognised here and skipped.
        Variant key(platform::CStr(field(rs, "PROPERTYID")));
        // Skipping instead of replacing is what gives the earlier source precedence. Example: with
        // a product value "Red" and a commodity default "Blue" for property 7, the entry keeps
        // "Red".
        if (result.Exists(key))
            continue;
        // Each entry is a collection keyed PROPERTYNAME, VALUE, MANDATORY and DATATYPE.
        // GetRequisitionLineProperties builds its product rows in the same shape.
        auto entry = platform::Collection::create();
        entry->Add(field(rs, "PROPERTYNAME"), Variant("PROPERTYNAME"));
        entry->Add(field(rs, valueColumn), Variant("VALUE"));
        entry->Add(field(rs, "MANDATORY"), Variant("MANDATORY"));
        entry->Add(field(rs, "DATATYPE"), Variant("DATATYPE"));
        result.Add(key, Variant(entry));
    }
}

}  // namespace

bool Product::RequisitionPropertiesPresent(int32_t iProductID, const std::string& iUserID)
{
    try {
        const std::string id = std::to_string(iProductID);
        // Checks in this order: the properties of the product's commodity's group, then those of
        // the product's own group, then the user's. The inner joins mean that a product without a
        // commodity, or a commodity without a group, finds nothing in this first query.
        bool present = yieldsRow(
            "SELECT dbo.PROPERTY.PROPERTYID FROM dbo.PRODUCT "
            " INNER JOIN dbo.COMMODITY ON dbo.Product.COMMODITYCODE = dbo.COMMODITY.COMMODITYCODE "
            " INNER JOIN dbo.PROPERTYGROUP ON dbo.COMMODITY.PROPERTYGROUPID = dbo.PropertyGroup.PROPERTYGROUPID "
            " INNER JOIN dbo.PROPSBYPROPGROUP ON dbo.PropertyGroup.PROPERTYGROUPID = dbo.PROPSBYPROPGROUP.PROPERTYGROUPID "
            " INNER JOIN dbo.PROPERTY ON dbo.PROPSBYPROPGROUP.PROPERTYID = dbo.Property.PROPERTYID "
            " WHERE dbo.PRODUCT.PRODUCTID = " + id);
        if (!present)
            present = yieldsRow("SELECT PROPERTY.PROPERTYID FROM PROPERTY "
                                " INNER JOIN PROPSBYPROPGROUP ON PROPERTY.PROPERTYID = PROPSBYPROPGROUP.PROPERTYID "
                                " INNER JOIN PRODUCT ON PROPSBYPROPGROUP.PROPERTYGROUPID = PRODUCT.PROPERTYGROUPID "
                                " WHERE PRODUCT.PRODUCTID = " + id);
        // Later queries run only while nothing has been found, so the Corvane.User component is
        // called only when both product-side checks come up empty.
        if (!present)
            present = yieldsRow(userGroupProperties(userPropertyGroup(iUserID)));
        support::MTS_SetComplete();
        return present;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.RequisitionPropertiesPresent");
        throw;
    }
}

bool Product::RequisitionCommodityPropertiesPresent(const std::string& iCommodityCode, const std::string& iUserID)
{
    try {
        bool commodity = yieldsRow(
            "SELECT PROPERTYNAME "
            "FROM COMMODITY INNER JOIN PROPSBYPROPGROUP ON COMMODITY.PROPERTYGROUPID = PROPSBYPROPGROUP.PROPERTYGROUPID "
            "INNER JOIN PROPERTY ON PROPSBYPROPGROUP.PROPERTYID = PROPERTY.PROPERTYID "
            "WHERE COMMODITY.COMMODITYCODE = " + quoted(iCommodityCode));
        // Both checks always run, unlike in RequisitionPropertiesPresent, so the user component is
        // called even when the commodity already has properties.
        bool user = yieldsRow(userGroupProperties(userPropertyGroup(iUserID)));
        support::MTS_SetComplete();
        return commodity || user;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.RequisitionCommodityPropertiesPresent");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> Product::GetRequisitionLineProperties(const std::string& iUserID,
                                                                            const std::string& iCommodityCode,
                                                                            int32_t iProductID)
{
    try {
        const std::string id = std::to_string(iProductID);
        auto result = platform::Dictionary::create();
        // Three connections, one per source, stay open for the whole method and are closed only at
        // the end of the success path.
        ScopedConnection products(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        ScopedConnection commodities(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        ScopedConnection users(OpenCatalogConnection(ProductCatalogConnectionString(), true));

        // A property the product's rows deliver twice is refused by the dictionary.
        auto rs = products->Execute(
            "SELECT VALUE, DATATYPE, PROPERTYNAME, MANDATORY, PROPERTY.PROPERTYID "
            "FROM PRODUCT INNER JOIN PROPSBYPROPGROUP ON PRODUCT.PROPERTYGROUPID = PROPSBYPROPGROUP.PROPERTYGROUPID "
            "INNER JOIN PROPERTY ON PROPSBYPROPGROUP.PROPERTYID = PROPERTY.PROPERTYID "
            "INNER JOIN PRODUCTPROPVALUE ON PROPSBYPROPGROUP.PROPERTYID = PRODUCTPROPVALUE.PROPERTYID "
            "WHERE PRODUCT.PRODUCTID = " + id + " AND PRODUCTPROPVALUE.PRODUCTID = " + id);
        // Only properties that are in the product's group and also have a PRODUCTPROPVALUE row for
        // this product come from this query. A group property without a stored value can still
        // arrive below as a commodity or user default.
        for (; !rs->AtEOF(); rs->MoveNext()) {
            auto entry = platform::Collection::create();
            entry->Add(field(*rs, "PROPERTYNAME"), Variant("PROPERTYNAME"));
            entry->Add(field(*rs, "VALUE"), Variant("VALUE"));
            entry->Add(field(*rs, "MANDATORY"), Variant("MANDATORY"));
            entry->Add(field(*rs, "DATATYPE"), Variant("DATATYPE"));
            // These entries go in first and without the existence check, so they outrank both
            // default sources.
            result->Add(Variant(platform::CStr(field(*rs, "PROPERTYID"))), Variant(entry));
        }
        rs->Close();

        rs = commodities->Execute(
            "SELECT DEFAULTVALUE, DATATYPE, PROPERTYNAME, MANDATORY, PROPERTY.PROPERTYID "
            "FROM COMMODITY INNER JOIN PROPSBYPROPGROUP ON COMMODITY.PROPERTYGROUPID = PROPSBYPROPGROUP.PROPERTYGROUPID "
            "INNER JOIN PROPERTY ON PROPSBYPROPGROUP.PROPERTYID = PROPERTY.PROPERTYID "
            "WHERE COMMODITY.COMMODITYCODE = " + quoted(iCommodityCode));
        // Commodity defaults fill only the properties that the product did not supply.
        addProperties(*result, *rs, "DEFAULTVALUE");
        rs->Close();

        // The user's group is fetched before its query runs; a failure in that external call
        // aborts the whole result.
        int32_t group = userPropertyGroup(iUserID);
        rs = users->Execute("SELECT DEFAULTVALUE, DATATYPE, PROPERTYNAME, MANDATORY, PROPERTY.PROPERTYID "
                            "FROM PROPSBYPROPGROUP "
                            "INNER JOIN PROPERTY ON PROPSBYPROPGROUP.PROPERTYID = PROPERTY.PROPERTYID "
                            "WHERE PROPSBYPROPGROUP.PROPERTYGROUPID = " + std::to_string(group));
        // User-group defaults come last and fill only what neither the product nor its commodity
        // supplied.
        addProperties(*result, *rs, "DEFAULTVALUE");
        rs->Close();

        products.close();
        commodities.close();
        users.close();
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getRequisitionLineProperties");
        throw;
    }
}

}  // namespace pellion
