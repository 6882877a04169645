// TCatalog: product category writers. With the site setting UNSPSCIMPLEMENTED = "Yes" a
// category's links follow its classification code.
#include <optional>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/catalog/CatalogAccess.h"
#include "components/pellion/catalog/TCatalog.h"
#include "components/pellion/product/UNSPSCLib.h"
#include "components/support/ErrorHandling.h"
#include "components/support/MTS.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using support::Err_Raise;
using support::RecordsetPtr;

namespace {

// Reads the setting on each call, after loading the site store. Only the exact text "Yes" turns
// the links on; "yes", any other text, or a non-text answer counts as off.
bool classificationLinksOn()
{
    platform::ObjectPtr configuration = support::Gen_GetComponent("Traxis.Configuration");
    configuration->call("LoadSiteStore", false);
    const Variant answer = configuration->call("GetValue", "COMMONPARAMETERS", "UNSPSCIMPLEMENTED");
    return answer.isString() && answer.asString() == "Yes";
}

// The field and value arrays of a writer, walked together.
struct FieldArrays {
    // References to the caller's arrays: a FieldArrays must not outlive the Variants it was built
    // from.
    const platform::SafeArray& names;
    const platform::SafeArray& values;
    // Each comma expression runs arrayItems only for its type check, so a non-array fails with a
    // type mismatch before asArray is reached.
    FieldArrays(const Variant& fields, const Variant& values)
        : names((access::arrayItems(fields), fields.asArray())), values((access::arrayItems(values), values.asArray()))
    {
    }
    std::string name(int32_t i) const { return platform::CStr(names.at(i)); }
    // An empty text is stored as Null.
    Variant value(int32_t i) const
    {
        const Variant& v = values.at(i);
        // For example, "" becomes Null, while "0" and a blank " " are kept as they are.
        return access::isEmptyText(v) ? Variant::null() : v;
    }
};

}  // namespace

// Asks the referential checker first; a refusal votes abort and returns false with nothing
// deleted. The delete order removes every row that points at the category before the category
// itself. When no PRODUCTCATEGORY row exists, the error comes after the link deletes, and the
// abort vote on the way out is what covers them.
bool TCatalog::DeleteProductCategory(int32_t iCategoryID)
{
    try {
        const std::string id = access::num(iCategoryID);
        {
            platform::ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
            Variant args[] = {Variant("Pellion"), Variant("PRODUCTCATEGORY"),
                              Variant(platform::SafeArray::vector({Variant("CATEGORYID")})),
                              Variant(platform::SafeArray::vector({Variant(iCategoryID)}))};
            if (!platform::CBool(checker->invoke("CheckDelete", args))) {
                support::MTS_SetAbort();
                return false;
            }
        }
        ScopedConnection cn(OpenCatalogConnection());
        // The category's nodes go with it; nodes below them would be left without a parent.
        auto below = access::readOn(cn.get(), "SELECT NODEID FROM CATALOGNODE WHERE PARENTNODEID IN (SELECT NODEID "
                                              "FROM CATALOGNODE WHERE CATEGORYID = " + id + ") AND (CATEGORYID IS "
                                              "NULL OR CATEGORYID <> " + id + ")");
        // Children that show the same category do not block, because they are deleted with it. For
        // node 10 of category 4, a child 11 of category 4 passes, while a child with no category
        // refuses.
        const bool hasChildren = !below->AtEOF();
        support::Sql_CloseRecordset(below);
        if (hasChildren)
            throw platform::Error(platform::err::InvalidProcedureCall, "Pellion.Catalog.DeleteProductCategory",
                                  "Product Category (" + id + ") is shown by catalog nodes that have nodes below "
                                  "them; move or delete those nodes first");
        cn->Execute("DELETE FROM VISIBILITIESBYCATEGORY WHERE CATEGORYID=" + id);
        cn->Execute("DELETE FROM PRODUCTSBYCATEGORY WHERE CATEGORYID=" + id);
        cn->Execute("DELETE FROM CATALOGNODE WHERE CATEGORYID=" + id);
        int32_t deleted = 0;
        // deleted receives the affected row count, which is zero for an unknown category.
        cn->Execute("DELETE FROM PRODUCTCATEGORY WHERE CATEGORYID = " + id, &deleted);
        if (deleted == 0)
            throw platform::Error(perr::eCatalogNotFound, "Pellion.Catalog.Delete", "Catalog doesn't exist");
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.DeleteProductCategory");
        throw;
    }
}

// Sets each named column on a new row, with empty texts stored as Null. It also keeps whatever
// value was given under UNSPSCCODE, matched in any case. Once the row exists and the setting is
// on, the new category's links are built from an empty old code to that value. Returns true or
// raises.
bool TCatalog::InsertProductCategory(const Variant& i_aFields, const Variant& i_aValues)
{
    RecordsetPtr rs;
    try {
        FieldArrays arrays(i_aFields, i_aValues);
        ScopedConnection cn(OpenCatalogConnection());
        rs = access::writeOn(cn.get(), "SELECT * FROM PRODUCTCATEGORY WHERE 0=1");
        rs->AddNew();
        Variant newCode = Variant::null();
        for (int32_t i = arrays.names.lbound(); i <= arrays.names.ubound(); ++i) {
            const std::string name = arrays.name(i);
            const Variant value = arrays.value(i);
            if (platform::UCase(name) == "UNSPSCCODE")
                newCode = value;
            access::setField(rs, name, value);
        }
        rs->Update();
        // The new id is read back after Update, because the link update needs it.
        const int32_t id = platform::CLng(access::field(rs, "CATEGORYID"));
        support::Sql_CloseRecordset(rs);
        cn.close();
        // The setting is read only after the row is written and its connection closed.
        if (classificationLinksOn())
            UpdateProductCategoryLinksForUNSPSCCode(id, "", codeText(newCode), true);
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        access::discard(rs);
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.InsertProductCategory");
        throw;
    }
}

// The row is found by the value given under CATEGORYID, matched in any case. Without that name the
// id stays 0 and is looked up as 0. CATEGORYID itself is never written. Links change only when
// UNSPSCCODE is among the names.
bool TCatalog::UpdateProductCategory(const Variant& i_aFields, const Variant& i_aValues)
{
    RecordsetPtr rs;
    try {
        FieldArrays arrays(i_aFields, i_aValues);
        int32_t id = 0;
        for (int32_t i = arrays.names.lbound(); i <= arrays.names.ubound(); ++i)
            if (platform::UCase(arrays.name(i)) == "CATEGORYID") {
                id = platform::CLng(arrays.values.at(i));
                break;
            }
        ScopedConnection cn(OpenCatalogConnection());
        rs = access::writeOn(cn.get(), "SELECT * FROM PRODUCTCATEGORY WHERE CATEGORYID=" + access::num(id),
                             platform::ado::adOpenStatic);
        if (rs->AtEOF())
            throw platform::Error(perr::eProductCategoryNotFound, "Pellion.Catalog.UpdateProductCategory",
                                  "Product Category (" + access::num(id) + ") not found");
        // The old code is read before the loop can overwrite that field.
        const Variant oldCode = access::field(rs, "UNSPSCCODE");
        // Empty means the code was not given. A value, even Null, means it was given and the links
        // must follow. For example, old "A" with new "" calls the link update from "A" to Null.
        std::optional<Variant> newCode;
        for (int32_t i = arrays.names.lbound(); i <= arrays.names.ubound(); ++i) {
            const std::string name = arrays.name(i), upper = platform::UCase(name);
            const Variant value = arrays.value(i);
            if (upper == "UNSPSCCODE")
                newCode = value;
            if (upper != "CATEGORYID")
                access::setField(rs, name, value);
        }
        rs->Update();
        support::Sql_CloseRecordset(rs);
        cn.close();
        // A category whose code is not being changed keeps its links.
        if (newCode && classificationLinksOn())
            UpdateProductCategoryLinksForUNSPSCCode(id, codeText(oldCode), codeText(*newCode), false);
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        access::discard(rs);
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.UpdateProductCategory");
        throw;
    }
}

}  // namespace pellion
