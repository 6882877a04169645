// Product's insert and update from parallel arrays of column names and values, their
// nine-parameter forms, and the update stamp. Each named column passes its own rule
// before it is written through an updatable recordset; around the row the supplier and
// buyer references are checked, the property values follow a new property group, and,
// where the site classifies by UNSPSC, the category links follow the code.
#include <optional>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Product.h"
#include "components/pellion/product/UNSPSCLib.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// The longest text, as Len counts it, that PRODUCTREMARK and BUYFROMCONTACTINFO may hold on
// insert; a longer one refuses the whole insert.
constexpr int32_t kLongTextLimit = 255;
// The width that padGtin left-pads a GTIN to with zeros.
constexpr int32_t kGtinLength = 14;

// A value that is empty or only blanks becomes Null; Null and non-texts stay.
void BlankToNull(Variant& value)
{
    // Objects and arrays pass through untouched, since they have no text to trim.
    if (value.isNull() || value.isObject() || value.isArray())
        return;
    // A string of spaces also counts as blank, unlike isEmptyText, which accepts only the exact
    // empty string.
    if (platform::Trim(platform::CStr(value)).empty())
        value = Variant::null();
}

bool isEmptyText(const Variant& value) { return value.isString() && value.asString().empty(); }

// Only a numeric -1 counts. The text "-1" does not, which is why the date rule tests for that text
// separately.
bool isMinusOne(const Variant& value) { return value.isNumber() && platform::CDbl(value) == -1; }

void minusOneToNull(Variant& value)
{
    if (isMinusOne(value))
        value = Variant::null();
}

void padGtin(Variant& value)
{
    BlankToNull(value);
    if (value.isNull())
        return;
    std::string text = platform::CStr(value);
    int32_t length = platform::Len(text);
    // Example: "12345" has 5 characters, so nine zeros go in front, giving "00000000012345". Text
    // of 14 or more characters is kept as it is, and blank text has already become Null.
    value = Variant(length < kGtinLength ? std::string(kGtinLength - length, '0') + text : text);
}

// The supplier and the buyer the row now names must exist.
void checkReferences(Recordset& rs)
{
    // Checks the values as they stand in the unsaved row, after all the caller's assignments. The
    // external Traxis.ReferentialChecker receives table PRODUCT and the two column names and
    // values as parallel arrays.
    auto checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
    Variant args[] = {Variant("Pellion"), Variant("PRODUCT"),
                      Variant(platform::SafeArray::vector({Variant("BUSINESSPARTNERID"), Variant("USERID")})),
                      Variant(platform::SafeArray::vector({field(rs, "BUSINESSPARTNERID"), field(rs, "USERID")}))};
    // A false answer becomes eReferenceRefused, with the same message whether the row is being
    // inserted or updated.
    if (!platform::CBool(checker->invoke("CheckReferences", args)))
        throw platform::Error(eReferenceRefused, "Pellion.Product",
                              "The product record you are trying to insert has an invalid reference to another record");
}

bool unspscImplemented()
{
    // The site store is loaded on every call, and only the exact text "Yes" counts as enabled.
    auto configuration = support::Gen_GetComponent("Traxis.Configuration");
    configuration->call("LoadSiteStore", false);
    return platform::CStr(configuration->call("GetValue", std::string("COMMONPARAMETERS"),
                                              std::string("UNSPSCIMPLEMENTED"))) == "Yes";
}

void updateGroupChange(int32_t groupId, int32_t productId)
{
    auto group = support::Gen_GetComponent("Pellion.PropertyGroup");
    // Only the group and product ids are passed on; the PropertyGroup component handles the
    // property values that follow the change.
    group->call("UpdateGroupChange", groupId, productId);
}

// Used on success and failure paths alike. A pending AddNew is cancelled so nothing half-built is
// saved, errors are swallowed because the function runs inside catch blocks, and resetting the
// pointer makes a second call do nothing.
void closeCancellingAdd(std::shared_ptr<Recordset>& rs) noexcept
{
    try {
        if (rs && rs->State() == adStateOpen) {
            if (rs->EditMode() == adEditAdd)
                rs->CancelUpdate();
            rs->Close();
        }
    } catch (...) {
    }
    rs.reset();
}

Variant fixedArray(std::initializer_list<Variant> items) { return Variant(platform::SafeArray::vector(std::vector<Variant>(items))); }

Variant insertNames()
{
    // The nine column names, in the order in which the nine-parameter Insert and Update pass their
    // values; the two lists must stay aligned.
    return fixedArray({Variant("UNITCODE"), Variant("PROPERTYGROUPID"), Variant("MANUFACTURERID"), Variant("PARTNUMBER"),
                       Variant("PRODUCTDESCRIPTION"), Variant("CONFIGURABLE"), Variant("PRODUCTREMARK"),
                       Variant("IMAGEFILENAME"), Variant("URL")});
}

}  // namespace

int32_t Product::Insert20(const Variant& iFields, const Variant& iValues)
{
    std::shared_ptr<Recordset> rs;
    bool written = false;
    try {
        // fields and values are parallel arrays read over the bounds of fields, so values must
        // cover at least those indexes.
        const platform::SafeArray& fields = arrayOf(iFields);
        const platform::SafeArray& values = arrayOf(iValues);
        Variant newCode = Variant::null();
        int32_t groupId = 0;

        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        rs = Recordset::create();
        // The never-true WHERE opens an empty updatable recordset that supplies the PRODUCT
        // columns for AddNew without reading any rows.
        rs->Open(Variant("SELECT * FROM PRODUCT WHERE 0=1"), Variant(cn.get()), adOpenKeyset, adLockOptimistic);
        rs->AddNew();
        // Columns are set in list order, so a name listed twice ends up with its later value.
        // Names that match no rule are written as given.
        for (int32_t i = fields.lbound(); i <= fields.ubound(); ++i) {
            const std::string name = platform::CStr(fields.at(i));
            Variant value = values.at(i);
            bool refused = false;
            if (name == "UNITCODE" || name == "CLASSCODE" || name == "COMMODITYCODE" || name == "MANUFACTURERID" ||
                name == "MULTIPLEBUYER" || name == "MFRPARTNUMBER" || name == "LOTSIZE" || name == "DELIVERYLEADTIME" ||
                name == "CONTRACTCODE" || name == "USERID" || name == "IMAGEFILENAME" || name == "TECHNICALIMAGE" ||
                name == "URL" || name == "PRODUCTXML" || name == "DISABLED" || name == "CONFIGURABLE" ||
                name == "BUYFROMPARTNUMBER" || name == "BUYFROMCONTACTEMAIL" || name == "PRICINGMETHOD") {
                BlankToNull(value);
            } else if (name == "NUMBER" || name == "BUSINESSPARTNERID") {
                minusOneToNull(value);
            } else if (name == "PROPERTYGROUPID") {
                // The id is taken before -1 becomes Null, so groupId may be -1 while the column is
                // Null. The group change below is then skipped, because it tests the column.
                groupId = platform::CLng(value);
                minusOneToNull(value);
            } else if (name == "PRODUCTDESCRIPTION" || name == "PARTNUMBER") {
                // Only the exact empty text refuses the insert; a description made of spaces
                // passes.
                refused = platform::CStr(value).empty();
            } else if (name == "PRODUCTREMARK" || name == "BUYFROMCONTACTINFO") {
                if (isEmptyText(value))
                    value = Variant::null();
                else if (!value.isNull() && platform::Len(platform::CStr(value)) > kLongTextLimit)
                    refused = true;
            } else if (name == "PRODUCTEFFECTIVITYDATE" || name == "PRODUCTEXPIRYDATE") {
                // "-1" is the pages' mark for a date not given; it is no date to store.
                if (isEmptyText(value))
                    value = Variant::null();
                else if ((value.isString() && value.asString() == "-1") || isMinusOne(value))
                    refused = true;
            } else if (name == "UNSPSCCODE") {
                BlankToNull(value);
                // The code is kept for the category links, which are written after the row is
                // saved.
                newCode = value;
            } else if (name == "GTIN") {
                padGtin(value);
            }
            if (refused) {
                // The whole insert is abandoned: nothing written, nothing voted, no error.
                closeCancellingAdd(rs);
                cn.close();
                return -1;
            }
            setField(*rs, name, value);
        }
        // References are checked after every column is set, so the supplier and buyer checked are
        // the final ones.
        checkReferences(*rs);
        setField(*rs, "DATEUPDATED", Variant(platform::Now()));
        rs->Update();
        // Set right after Update, so the handler knows the row has reached the database.
        written = true;
        // The new product's id is read back from the saved row and used for both the group change
        // and the links.
        const int32_t productId = platform::CLng(field(*rs, "PRODUCTID"));
        if (!field(*rs, "PROPERTYGROUPID").isNull())
            updateGroupChange(groupId, productId);
        closeCancellingAdd(rs);
        cn.close();

        // The links are written after the connection is closed, as a change from no code ("") to
        // the new one; a Null code becomes an empty string.
        if (unspscImplemented())
            UpdateProductLinksForUNSPSCCode(productId, "", support::Gen_NullToString(newCode), true);
        support::MTS_SetComplete();
        return productId;
    } catch (...) {
        closeCancellingAdd(rs);
        // Once the row is written, only an abort vote keeps it from staying.
        if (written)
            support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.Insert");
        throw;
    }
}

int32_t Product::Insert(const std::string& iUnitCode, int32_t iPropGroupID, const std::string& iManID,
                        const std::string& iPartNo, const std::string& iProdDescription, bool iConfigurable,
                        const std::string& iProdRemark, const std::string& iImgFile, const std::string& iURL)
{
    // Each argument becomes a Variant in insertNames order. An empty part number or description
    // refuses the insert, other empty texts become Null, and a group of -1 leaves the product
    // without a property group.
    return Insert20(insertNames(), fixedArray({Variant(iUnitCode), Variant(iPropGroupID), Variant(iManID), Variant(iPartNo),
                                               Variant(iProdDescription), Variant(iConfigurable), Variant(iProdRemark),
                                               Variant(iImgFile), Variant(iURL)}));
}

bool Product::Update20(int32_t iProductID, const Variant& iFields, const Variant& iValues)
{
    std::shared_ptr<Recordset> rs;
    try {
        const platform::SafeArray& fields = arrayOf(iFields);
        const platform::SafeArray& values = arrayOf(iValues);
        const std::string id = std::to_string(iProductID);

        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        rs = Recordset::create();
        // Opens a static cursor on the single row. An unknown id raises eProductNotFound, which
        // the handler reports like any other failure.
        rs->Open(Variant("SELECT * FROM PRODUCT WHERE PRODUCTID=" + id), Variant(cn.get()), adOpenStatic,
                 adLockOptimistic);
        if (rs->AtEOF())
            throw platform::Error(perr::eProductNotFound, "Pellion.Product.Update", "Product not present");

        const Variant& presentGroup = field(*rs, "PROPERTYGROUPID");
        // A Null group counts as 0 for the comparison below.
        const int32_t oldGroup = presentGroup.isNull() ? 0 : platform::CLng(presentGroup);
        const std::string oldCode = support::Gen_NullToString(field(*rs, "UNSPSCCODE"));
        std::optional<int32_t> newGroup;
        std::optional<std::string> newCode;  // set when the list names the code

        for (int32_t i = fields.lbound(); i <= fields.ubound(); ++i) {
            const std::string name = platform::CStr(fields.at(i));
            Variant value = values.at(i);
            // The update rules are narrower than the insert's. Nothing refuses an update, and
            // fields such as PRODUCTREMARK or the dates are written as given.
            if (name == "UNITCODE" || name == "CLASSCODE" || name == "COMMODITYCODE" || name == "MANUFACTURERID" ||
                name == "MULTIPLEBUYER" || name == "MFRPARTNUMBER" || name == "LOTSIZE" || name == "DELIVERYLEADTIME") {
                BlankToNull(value);
            } else if (name == "PRICINGMETHOD") {
                // Only the exact empty text becomes Null; a blank PRICINGMETHOD is kept.
                if (isEmptyText(value))
                    value = Variant::null();
            } else if (name == "NUMBER" || name == "BUSINESSPARTNERID") {
                minusOneToNull(value);
            } else if (name == "PROPERTYGROUPID") {
                newGroup = platform::CLng(value);
                minusOneToNull(value);
            } else if (name == "UNSPSCCODE") {
                if (isEmptyText(value))
                    value = Variant::null();
                // Listing the code sets newCode even when it is empty, so clearing the code still
                // updates the links.
                newCode = support::Gen_NullToString(value);
            } else if (name == "GTIN") {
                padGtin(value);
            }
            // The key is never written, even if it is listed.
            if (name != "PRODUCTID")
                setField(*rs, name, value);
        }
        checkReferences(*rs);
        setField(*rs, "DATEUPDATED", Variant(platform::Now()));
        // A product without several buyers keeps none in PRODUCTBUYER; a Null flag says the same.
        const Variant& multipleBuyer = field(*rs, "MULTIPLEBUYER");
        // The flag is read after the caller's values are applied, so turning MULTIPLEBUYER off in
        // this update clears the product's PRODUCTBUYER rows in the same pass. The delete runs on
        // this connection before the row update.
        if (multipleBuyer.isNull() || !platform::CBool(multipleBuyer))
            cn->Execute("DELETE FROM productbuyer WHERE PRODUCTID=" + id);
        rs->Update();

        // Nothing happens to property values when the group is unlisted or unchanged. Example:
        // with old group 4 and -1 listed, the column becomes Null and the stored values are
        // deleted; with 6 listed, the PropertyGroup component handles the move to group 6.
        if (newGroup && *newGroup != oldGroup) {
            if (field(*rs, "PROPERTYGROUPID").isNull())
                cn->Execute("DELETE FROM productpropvalue WHERE productid=" + id);
            else
                updateGroupChange(*newGroup, iProductID);
        }
        // Releases the recordset before the category links are rewritten; the connection stays
        // open until after that.
        closeCancellingAdd(rs);
        // An update that leaves the code alone leaves the product's category links alone.
        if (newCode && unspscImplemented())
            UpdateProductLinksForUNSPSCCode(iProductID, oldCode, *newCode, false);
        cn.close();
        support::MTS_SetComplete();
        // Success always answers true; every failure throws instead.
        return true;
    } catch (...) {
        closeCancellingAdd(rs);
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.Update");
        throw;
    }
}

bool Product::Update(int32_t iProductID, const std::string& iUnitCode, int32_t iPropGroupID, const std::string& iManID,
                     const std::string& iPartNo, const std::string& iProdDescription, bool iConfigurable,
                     const std::string& iProdRemark, const std::string& iImgFile, const std::string& iURL)
{
    // This form lists all nine columns, so it always sets PROPERTYGROUPID and may trigger the
    // group change, but it never touches UNSPSCCODE or its links.
    return Update20(iProductID, insertNames(),
                    fixedArray({Variant(iUnitCode), Variant(iPropGroupID), Variant(iManID), Variant(iPartNo),
                                Variant(iProdDescription), Variant(iConfigurable), Variant(iProdRemark), Variant(iImgFile),
                                Variant(iURL)}));
}

Variant Product::SetUpdateDateToNow(int32_t iProductID)
{
    std::shared_ptr<Recordset> rs;
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        rs = Recordset::create();
        rs->Open(Variant("SELECT * FROM PRODUCT WHERE PRODUCTID=" + std::to_string(iProductID)), Variant(cn.get()),
                 adOpenStatic, adLockOptimistic);
        if (rs->AtEOF())
            throw platform::Error(perr::eProductNotFound, "Pellion.Product.SetUpdateDateToNow", "Product not present");
        // Only DATEUPDATED changes; no column rules, reference check or link updates run.
        setField(*rs, "DATEUPDATED", Variant(platform::Now()));
        rs->Update();
        closeCancellingAdd(rs);
        cn.close();
        support::MTS_SetComplete();
        // The answer is always true, wrapped in a Variant; failures throw.
        return Variant(true);
    } catch (...) {
        closeCancellingAdd(rs);
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.SetUpdateDateToNow");
        throw;
    }
}

}  // namespace pellion
