// Product's further buyers, favourites, price groups and service items.
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Product.h"
#include "components/support/ErrorHandling.h"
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
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// Wraps the text in N'...' after Gen_SqlQuote; the same helper is used for user ids, commodity
// codes and price groups.
std::string quotedUser(const std::string& user) { return "N'" + support::Gen_SqlQuote(user) + "'"; }

[[noreturn]] void refuseReference(const std::string& why)
{
    throw platform::Error(eReferenceRefused, why, platform::standardErrorText(-1));
}

// Sets the price group for one call of the object's own operation, and clears it after.
class PriceGroupScope {
public:
    // Sets the member on construction and clears it on destruction, so the group is empty again
    // once the inner call returns or throws. It does not restore an earlier value.
    PriceGroupScope(std::string& member, const std::string& group) : m_member(member) { m_member = group; }
    ~PriceGroupScope() { m_member.clear(); }

private:
    std::string& m_member;
};

}  // namespace

bool Product::InsertMultipleBuyers(const Variant& iFields, const Variant& iValues)
{
    std::shared_ptr<Recordset> rs;
    try {
        // Both arguments must be arrays; anything else raises TypeMismatch.
        if (!iFields.isArray() || !iValues.isArray())
            platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
        const platform::SafeArray& fields = iFields.asArray();
        const platform::SafeArray& values = iValues.asArray();
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        rs = Recordset::create();
        // "WHERE 0=1" opens an empty, updatable recordset that carries PRODUCTBUYER's columns,
        // used only to add one row.
        rs->Open(Variant("SELECT * FROM PRODUCTBUYER WHERE 0=1"), Variant(cn.get()), adOpenKeyset, adLockOptimistic);
        rs->AddNew();
        // Walks the bounds of the field array and reads the value at the same index, so the values
        // must cover the same bounds.
        for (int32_t i = fields.lbound(); i <= fields.ubound(); ++i) {
            std::string name = platform::CStr(fields.at(i));
            Variant value = values.at(i);
            // A negative PRODUCTID and a blank USERID are stored as Null; for example PRODUCTID -1
            // or USERID "  " both become Null.
            if (name == "PRODUCTID" && !value.isNull() && platform::CDbl(value) < 0)
                value = Variant::null();
            if (name == "USERID" && !value.isNull() && platform::Trim(platform::CStr(value)).empty())
                value = Variant::null();
            rs->GetFields()->Item(std::string_view(name))->setValue(value);
        }
        Variant product = field(*rs, "PRODUCTID");
        // The new row's PRODUCTID and USERID are checked against their references before anything
        // is written; a false answer refuses the row.
        auto checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        Variant args[] = {Variant("Pellion"), Variant("PRODUCTBUYER"),
                          Variant(platform::SafeArray::vector({Variant("PRODUCTID"), Variant("USERID")})),
                          Variant(platform::SafeArray::vector({product, field(*rs, "USERID")}))};
        if (!platform::CBool(checker->invoke("CheckReferences", args)))
            refuseReference("The productbuyer record you are trying to insert has an invalid reference to another record");

        // The owning product must exist and have MULTIPLEBUYER set, else the call raises before
        // Update.
        auto owner = cn->Execute("SELECT * FROM PRODUCT WHERE PRODUCTID=" + std::to_string(platform::CLng(product)));
        if (owner->AtEOF())
            throw platform::Error(perr::eProductNotFound, "Pellion.Product.InsertMultipleBuyers", "Product not present");
        if (!platform::CBool(field(*owner, "MULTIPLEBUYER")))
            refuseReference("This productid doesn't have multiple buyer defined in product table");
        owner->Close();
        // Update runs only after every check has passed.
        rs->Update();
        closeQuietly(rs);
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        closeQuietly(rs);
        support::Err_Raise("Pellion.Product.InsertMultipleBuyers");
        throw;
    }
}

void Product::CreateFavoriteEx(const std::string& i_sUserID, int32_t i_lProductID, int32_t i_lFavoriteType,
                               int32_t i_lFolderID)
{
    std::shared_ptr<Recordset> rs;
    try {
        // Any type but 1 is stored as 0, and a folder of 0 or below becomes 0; for example type -1
        // and folder -5 give 0 and 0.
        int16_t type = i_lFavoriteType == 1 ? 1 : 0;
        int32_t folder = i_lFolderID > 0 ? i_lFolderID : 0;
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        rs = Recordset::create();
        // A keyset, optimistic recordset, so the same recordset that searched for the favourite
        // can add it.
        rs->Open(Variant("SELECT * FROM FAVORITES WHERE USERID=" + quotedUser(i_sUserID) +
                         " AND PRODUCTID=" + std::to_string(i_lProductID) + " AND WAREHOUSEFAVORITE=" +
                         std::to_string(type) + " AND FOLDERID= " + std::to_string(folder)),
                 Variant(cn.get()), adOpenKeyset, adLockOptimistic);
        // A row counts as present only when PRESENT is above 0. A matching row with PRESENT 0 or
        // Null does not stop the insert, so a second row is added beside it.
        if (!rs->AtEOF() && !field(*rs, "PRESENT").isNull() && platform::CDbl(field(*rs, "PRESENT")) > 0) {
            // Already a favourite: nothing to add, and nothing wrong with the caller's work.
            closeQuietly(rs);
            cn.close();
            support::MTS_SetComplete();
            return;
        }
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("USERID"))->setValue(Variant(i_sUserID));
        rs->GetFields()->Item(std::string_view("PRODUCTID"))->setValue(Variant(i_lProductID));
        rs->GetFields()->Item(std::string_view("PRESENT"))->setValue(Variant(int16_t(1)));
        rs->GetFields()->Item(std::string_view("WAREHOUSEFAVORITE"))->setValue(Variant(type));
        rs->GetFields()->Item(std::string_view("FOLDERID"))->setValue(Variant(folder));
        rs->Update();
        closeQuietly(rs);
        cn.close();
        support::MTS_SetComplete();
    } catch (...) {
        closeQuietly(rs);
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.CreateFavoriteEx");
        throw;
    }
}

void Product::DeleteFavoriteEx(const std::string& i_sUserID, int32_t i_lProductID, int32_t i_lFavoriteType,
                               int32_t i_lFolderID)
{
    try {
        // -1 for the type or the folder leaves that column out, so every type or every folder
        // matches. A type other than 1 matches 0, the value CreateFavoriteEx stores for it.
        std::string sql = "DELETE FROM FAVORITES WHERE USERID=" + quotedUser(i_sUserID) +
                          " AND PRODUCTID=" + std::to_string(i_lProductID);
        if (i_lFavoriteType != -1)
            sql += i_lFavoriteType == 1 ? " AND WAREHOUSEFAVORITE = 1" : " AND WAREHOUSEFAVORITE = 0";
        if (i_lFolderID != -1)
            sql += " AND FOLDERID = " + std::to_string(i_lFolderID);
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        cn->Execute(sql);
        cn.close();
        support::MTS_SetComplete();
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.DeleteFavoriteEx");
        throw;
    }
}

void Product::CreateFavorite(const std::string& i_sUserID, int32_t i_lProductID, int32_t i_lFavoriteType)
{
    // Favourites created without a folder go to folder 0.
    CreateFavoriteEx(i_sUserID, i_lProductID, i_lFavoriteType, 0);
}

void Product::DeleteFavorite(const std::string& i_sUserID, int32_t i_lProductID, int32_t i_lFavoriteType)
{
    // Folder -1 removes the favourite from every folder.
    DeleteFavoriteEx(i_sUserID, i_lProductID, i_lFavoriteType, -1);
}

// The arguments are (product, date, limit, group, fields, values, action). The group at index 3 is
// dropped and placed in m_sGroupBy for the call. invoke goes through the object's own dispatch, so
// InsertUpdatePrice sees the group, and the scope clears it afterwards.
Variant Product::InsertUpdatePriceEx(platform::Args& a)
{
    // (product, date, quantity limit, group, fields, values, action): the writer gets all but the group.
    PriceGroupScope group(m_sGroupBy, platform::CStr(a.required(3)));
    Variant args[] = {a.required(0), a.required(1), a.required(2), a.required(4), a.required(5), a.required(6)};
    return invoke("InsertUpdatePrice", args);
}

Variant Product::getCatalogPriceAttributesEx(platform::Args& a)
{
    // (product, date, currency, quantity = -1, group = ""): the reader gets all but the group.
    PriceGroupScope group(m_sGroupBy, a.isMissing(4) ? std::string() : platform::CStr(a[4]));
    // A missing quantity becomes -1.0 and a missing group becomes the empty text.
    Variant args[] = {a.required(0), a.required(1), a.required(2), a.isMissing(3) ? Variant(-1.0) : a[3]};
    return invoke("getCatalogPriceAttributes", args);
}

double Product::GetPriceFromPriceLinesByGroup(int32_t i_lProductID, const std::string& i_sGroupBy)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        auto rs = cn->Execute("SELECT PRICE, GROUPBY FROM CATALOGPRODUCTPRICE WHERE PRODUCTID =" +
                              std::to_string(i_lProductID) + " AND GROUPBY = " + quotedUser(i_sGroupBy) +
                              " ORDER BY GROUPBY DESC");
        if (rs->AtEOF()) {
            support::MTS_SetAbort();
            throw platform::Error(perr::eProductIdNotFound, "Pellion.Product.GetPriceFromPriceLinesByGroup",
                                  "ProductId not found");
        }
        // Only the first row's price is used.
        double price = platform::CDbl(field(*rs, "PRICE"));
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return price;
    } catch (const platform::Error& e) {
        // This method's own not-found error, already voted abort, is passed on unchanged; any
        // other error votes abort and is raised again under this method's name.
        if (e.number() == perr::eProductIdNotFound && e.source() == "Pellion.Product.GetPriceFromPriceLinesByGroup")
            throw;
        support::MTS_SetAbort();
        support::Err_Raise(e, "Pellion.Product.GetPriceFromPriceLinesByGroup");
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.GetPriceFromPriceLinesByGroup");
        throw;
    }
}

// Collects the id of each product with SERVICEITEM = 1 as a Long. Returns Null rather than an
// empty array when there are none.
Variant Product::getAllServiceProducts()
{
    try {
        std::vector<Variant> ids;
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        auto rs = cn->Execute("SELECT PRODUCTID FROM PRODUCT WHERE SERVICEITEM = 1");
        for (; !rs->AtEOF(); rs->MoveNext())
            ids.push_back(Variant(platform::CLng(field(*rs, "PRODUCTID"))));
        rs->Close();
        cn.close();
        return ids.empty() ? Variant::null() : Variant(platform::SafeArray::vector(std::move(ids)));
    } catch (...) {
        support::Err_Raise("Pellion.Product.getAllServiceProducts");
        throw;
    }
}

bool Product::IsServiceProduct(int32_t iProductID)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        auto rs = cn->Execute("SELECT SERVICEITEM FROM PRODUCT WHERE PRODUCTID =" + std::to_string(iProductID));
        // An unknown product or a Null SERVICEITEM gives false.
        bool service = !rs->AtEOF() && !field(*rs, "SERVICEITEM").isNull() && platform::CBool(field(*rs, "SERVICEITEM"));
        rs->Close();
        cn.close();
        return service;
    } catch (...) {
        support::Err_Raise("Pellion.Product.IsServiceProduct");
        throw;
    }
}

std::string Product::GetDefaultBuyer(const std::string& iCommodityCode)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        // Both a missing commodity row and a Null USERID give the empty text.
        auto rs = cn->Execute("SELECT USERID FROM COMMODITY WHERE COMMODITYCODE=" + quotedUser(iCommodityCode));
        // A commodity without a buyer has none to give: the empty text, as for no commodity.
        std::string buyer = rs->AtEOF() ? std::string() : support::Gen_NullToString(field(*rs, "USERID"));
        rs->Close();
        cn.close();
        support::MTS_SetComplete();
        return buyer;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.getDefaultBuyer");
        throw;
    }
}

}  // namespace pellion
