// Product's deletes and reference answers: disabling and enabling, the delete with the
// rows that hang on a product and its attachment folder, and IReferentialIntegrity.
//
// The folder of a deleted product is removed only when the transaction the delete runs in
// commits, so a delete that is rolled back keeps the product's files with its rows.
#include <filesystem>
#include <system_error>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/Product.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"
#include "platform/context/ObjectContext.h"
#include "platform/context/Transaction.h"

namespace pellion {

namespace fs = std::filesystem;
using platform::Variant;

namespace {

// Error number raised for every folder failure in this file, with the platform's standard text for
// that number.
constexpr int32_t ePermissionDenied = 70;

// Turns any Variant into text, escapes it with Gen_SqlQuote and wraps it in N'...', so the value
// reaches SQL only as a Unicode literal.
std::string quotedValue(const Variant& value) { return "N'" + support::Gen_SqlQuote(platform::CStr(value)) + "'"; }
// The folder is <install dir>/pellion/ProductAttachments/<product id>, with the install dir taken
// from the configuration component's GetInstallDir. For example, product 42 gives <install
// dir>/pellion/ProductAttachments/42.
fs::path attachmentFolder(int32_t productID)
{
    platform::ObjectPtr config = support::Gen_GetComponent("Traxis.Configuration");
    fs::path folder = fs::path(platform::CStr(config->call("GetInstallDir"))) / "pellion" / "ProductAttachments" /
                      std::to_string(productID);
    return folder;
}

// A folder holding a file its owner may not write is not removed: the delete does not
// force read-only files away.
void checkRemovable(const fs::path& folder)
{
    // The error_code overloads make a walking problem end the loop instead of throwing mid-walk.
    // Whatever ec holds afterwards is raised below.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Symbolic links are skipped, so only real entries are judged. The first entry whose owner
        // lacks write permission raises with its path, before anything is removed.
        if (!it->is_symlink(ec) && (it->status(ec).permissions() & fs::perms::owner_write) == fs::perms::none)
            throw platform::Error(ePermissionDenied, "Pellion",
                                  platform::standardErrorText(ePermissionDenied) + ": " + it->path().string());
    }
    // An error left by the walk, such as a directory that could not be read, also refuses the
    // folder.
    if (ec)
        throw platform::Error(ePermissionDenied, "Pellion", ec.message() + ": " + folder.string());
}

void removeFolder(const fs::path& folder)
{
    std::error_code ec;
    // remove_all with an error_code reports failure through ec instead of throwing; the failure is
    // turned into the platform error here.
    fs::remove_all(folder, ec);
    if (ec)
        throw platform::Error(ePermissionDenied, "Pellion", ec.message() + ": " + folder.string());
}

// Removes the folder when the transaction commits; a rollback leaves it. The rows are
// committed by then, so a folder that cannot go any more is logged, not raised.
class FolderRemoval : public platform::context::TransactionResource {
public:
    explicit FolderRemoval(fs::path folder) : m_folder(std::move(folder)) {}
    // Any failure to remove is swallowed into Err_LogError, so commit itself never raises after
    // the rows are committed.
    void commit() override
    {
        try {
            removeFolder(m_folder);
        } catch (...) {
            support::Err_LogError("Pellion.Product.Delete", Variant("Attachment folder left: " + m_folder.string()));
        }
    }
    // A rolled-back delete keeps the folder and its files untouched.
    void rollback() override {}

private:
    // The path is fixed when the resource is created and is not recomputed at commit.
    fs::path m_folder;
};

// If there is no directory, or its status cannot be read, the function does nothing.
// checkRemovable runs before any removal is registered, so a read-only file raises while the rows
// can still roll back. Inside a transaction the removal waits for commit; outside one it happens
// at once.
void removeAttachments(int32_t productID)
{
    fs::path folder = attachmentFolder(productID);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    checkRemovable(folder);
    if (auto transaction = platform::context::currentTransaction()) {
        transaction->resource("Pellion.Product attachments " + folder.string(),
                              [&] { return std::make_shared<FolderRemoval>(folder); });
        return;
    }
    removeFolder(folder);  // no transaction: the rows are gone already
}

// Each statement runs on its own connection, opened with the false flag and closed afterwards.
// When affected is given, it receives the row count.
void executeOnce(const std::string& sql, int32_t* affected = nullptr)
{
    ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
    cn->Execute(sql, affected);
    cn.close();
}

// Wraps one value in a one-element array, the shape the referential checker's key and value
// arguments take.
Variant keyArray(const Variant& value) { return Variant(platform::SafeArray::vector({value})); }

}  // namespace

namespace {

// Sets DISABLED to the given value for one product. The affected count is not read, so an id that
// matches no row still completes.
void setDisabled(int32_t productID, int disabled, const char* method)
{
    // Declared outside the try so the catch can hand the connection's errors to Err_Raise.
    std::shared_ptr<platform::ado::Connection> connection;
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        connection = cn.get();
        cn->Execute("UPDATE PRODUCT SET DISABLED = " + std::to_string(disabled) +
                    " WHERE PRODUCTID = " + std::to_string(productID));
        cn.close();
        support::MTS_SetComplete();
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise(method, Variant(support::Err_GetConnectionErrors(connection)));
        throw;
    }
}

}  // namespace

// Disable writes 1 and Enable writes 0, each with its own error source.
void Product::Disable(int32_t iProductID) { setDisabled(iProductID, 1, "Pellion.Product.Disable"); }

void Product::Enable(int32_t iProductID) { setDisabled(iProductID, 0, "Pellion.Product.Enable"); }

// Order of steps: CheckDelete, then NotifyDelete, then the dependent rows, then the PRODUCT row. A
// false answer from either checker call raises eReferenceRefused before any row is touched.
bool Product::Delete(int32_t iProductID)
{
    try {
        Variant keys = keyArray(Variant("ProductID"));
        Variant values = keyArray(Variant(iProductID));
        platform::ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        const char* refused = "The record you are trying to insert has an invalid reference to another record";
        Variant check[] = {Variant("Pellion"), Variant("PRODUCT"), keys, values};
        if (!platform::CBool(checker->invoke("CheckDelete", check)))
            throw platform::Error(eReferenceRefused, "Pellion.Product.Delete", refused);
        Variant notify[] = {Variant("Product"), keys, values};
        if (!platform::CBool(checker->invoke("NotifyDelete", notify)))
            throw platform::Error(eReferenceRefused, "Pellion.Product.Delete", refused);
        // The checker is released before the deletes, so it is not held while they run.
        checker.reset();

        // Dependent rows go first and the PRODUCT row last; DeleteDependentRows ignores its first
        // argument.
        DeleteDependentRows("Product", keys, values);

        int32_t removed = 0;
        executeOnce("DELETE FROM PRODUCT WHERE PRODUCTID = " + std::to_string(iProductID), &removed);
        // By this point the dependent deletes have already run. The abort in the catch dooms the
        // transaction they ran in.
        if (removed == 0)
            throw platform::Error(perr::eProductNotFound, "Pellion.Product.Delete", "Product not present");
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.Delete");
        throw;
    }
}

// Only the first key name and the first value are used. The name goes into the WHERE as given, and
// the value goes through number(). For example, keys {"ProductID"} and values {42} give DELETE
// FROM attachedfile WHERE ProductID=42. alternativeproducts is matched on ORIGINALPRODUCT whatever
// the key name.
void Product::DeleteDependentRows(const std::string&, const Variant& keys, const Variant& values)
{
    try {
        const platform::SafeArray& names = keys.asArray();
        std::string k = platform::CStr(names.at(names.lbound()));
        std::string v = number(values.asArray().at(values.asArray().lbound()));

        int32_t attachments = 0;
        executeOnce("DELETE FROM attachedfile WHERE " + k + "=" + v, &attachments);
        // The folder is touched only when attachedfile rows were deleted, so a product without
        // attachment rows keeps its folder. The numeric text is turned back into a Long for the
        // path.
        if (attachments > 0)
            removeAttachments(platform::CLng(Variant(v)));
        executeOnce("DELETE FROM productpropvalue WHERE " + k + "=" + v);
        executeOnce("DELETE FROM productsbycategory WHERE " + k + "=" + v);
        executeOnce("DELETE FROM alternativeproducts WHERE ORIGINALPRODUCT=" + v);
        executeOnce("DELETE FROM catalogproductprice WHERE " + k + "=" + v);
        executeOnce("DELETE FROM favorites WHERE " + k + "=" + v);
        executeOnce("DELETE FROM productbuyer WHERE " + k + "=" + v);
        support::MTS_SetComplete();
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.BeforeDelete");
        throw;
    }
}

// Looks for a USERID key, in any letter case, and deletes that user's favorites with the value at
// the same index. Other keys change nothing, and success always returns true.
bool Product::BeforeDelete(const std::string&, const Variant& iKeys, const Variant& iValues)
{
    try {
        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), false));
        const platform::SafeArray& keys = iKeys.asArray();
        for (int32_t i = keys.lbound(); i <= keys.ubound(); ++i) {
            if (platform::UCase(platform::CStr(keys.at(i))) == "USERID") {
                cn->Execute("DELETE FROM FAVORITES WHERE USERID = " + quotedValue(iValues.asArray().at(i)));
                // Only the first USERID key is acted on.
                break;
            }
        }
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.BeforeDelete");
        throw;
    }
}

// Judges only the first key and value. An empty key array answers false with no query. The key
// picks the table, and USERID and UNSPSCCODES ask two tables, either one being enough. For
// example, key "productId" with value 7 runs SELECT PRODUCTID FROM PRODUCT WHERE productId = 7.
bool Product::Exists(const std::string&, const Variant& iKeys, const Variant& iValues)
{
    // Kept outside the try so the error text can show the statements that were built.
    std::string first, second;
    try {
        const platform::SafeArray& keys = iKeys.asArray();
        if (keys.ubound() < keys.lbound()) {
            support::MTS_SetComplete();
            return false;
        }
        // The caller's spelling of a known name goes into the statement; values only as
        // numbers or literals.
        const std::string k = platform::CStr(keys.at(keys.lbound()));
        // The value is read at the key array's lbound, so both arrays are indexed from the same
        // base.
        const Variant& v = iValues.asArray().at(keys.lbound());
        const std::string key = platform::UCase(k);
        auto text = [&] { return quotedValue(v); };
        // The text is escaped for LIKE, and no wildcard is added here.
        auto pattern = [&] { return "N'" + support::Gen_SqlLikeEscape(platform::CStr(v)) + "'"; };
        if (key == "BUSINESSPARTNERID") {
            first = "SELECT BUSINESSPARTNERID FROM PRODUCT WHERE " + k + " = " + number(v);
        } else if (key == "OFFICEDESCRIPTION") {
            first = "SELECT OFFICEDESCRIPTION FROM CONTRACTLINES WHERE " + k + " = " + text();
        } else if (key == "CURRENCYCODE") {
            first = "SELECT PRODUCTID FROM CATALOGPRODUCTPRICE WHERE " + k + " = " + text();
        } else if (key == "COMMODITYCODE" || key == "CHARGETYPECODE") {
            first = "SELECT COMMODITYCODE FROM COMMODITY WHERE " + k + " = " + text();
        } else if (key == "PRODUCTID") {
            first = "SELECT PRODUCTID FROM PRODUCT WHERE " + k + " = " + number(v);
        } else if (key == "USERID") {
            first = "SELECT PRODUCTID FROM PRODUCT WHERE " + k + " = " + text();
            second = "SELECT USERID FROM COMMODITY WHERE " + k + " = " + text();
        } else if (key == "UNSPSCCODES") {
            first = "SELECT UNSPSCCODE FROM PRODUCT WHERE UNSPSCCODE like " + pattern();
            second = "SELECT UNSPSCCODE FROM PRODUCTCATEGORY WHERE UNSPSCCODE like " + pattern();
        }

        ScopedConnection cn(OpenCatalogConnection(ProductCatalogConnectionString(), true));
        // A key matching none of the branches above leaves first empty and is refused with
        // InvalidProcedureCall.
        if (first.empty())
            throw platform::Error(platform::err::InvalidProcedureCall, "Pellion.Product",
                                  "The product data keeps no reference under the key '" + k + "'");
        auto rs = cn->Execute(first);
        bool found = !rs->AtEOF();
        rs->Close();
        if (!second.empty()) {
            rs = cn->Execute(second);
            // The second table can only turn a not-found into found, never the reverse.
            found = found || !rs->AtEOF();
            rs->Close();
        }
        cn.close();
        support::MTS_SetComplete();
        return found;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.Product.Exists " + first + " SQL2: " + second + " lSQL3: ");
        throw;
    }
}

}  // namespace pellion
