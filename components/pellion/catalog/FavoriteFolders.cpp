// TCatalog: a user's favourite folders. Folder 0 is the user's root: it has no row.
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/catalog/CatalogAccess.h"
#include "components/pellion/catalog/TCatalog.h"
#include "components/support/ErrorHandling.h"
#include "components/support/MTS.h"

namespace pellion {

using platform::Variant;
using support::Err_Raise;
using support::RecordsetPtr;

int32_t TCatalog::InsertFavoriteFolder(const Variant& i_aFields, const Variant& i_aValues)
{
    RecordsetPtr rs;
    try {
        // Both inputs go through arrayItems before their arrays are taken. Names and values are
        // then paired by index over the bounds of the names.
        access::arrayItems(i_aFields);
        access::arrayItems(i_aValues);
        const platform::SafeArray& names = i_aFields.asArray();
        const platform::SafeArray& values = i_aValues.asArray();
        ScopedConnection cn(OpenCatalogConnection());
        // The condition 0=1 yields the columns with no rows, so AddNew starts an empty new row.
        rs = access::writeOn(cn.get(), "SELECT * FROM FAVORITEFOLDERS WHERE 0=1");
        rs->AddNew();
        for (int32_t i = names.lbound(); i <= names.ubound(); ++i) {
            const std::string name = platform::CStr(names.at(i));
            Variant value = values.at(i);
            // Only FOLDERNAME and USERID are checked for emptiness; every other field is stored as
            // given. FOLDERNAME is stored as its string form, so a numeric 5 is written as "5",
            // while USERID keeps its original Variant.
            if (name == "FOLDERNAME" || name == "USERID") {
                const std::string text = platform::CStr(value);
                // A folder without a name or an owner is not written.
                if (text.empty()) {
                    // The pending row is cancelled and -1 returned; neither SetComplete nor
                    // SetAbort is called on this path.
                    rs->CancelUpdate();
                    support::Sql_CloseRecordset(rs);
                    cn.close();
                    return -1;
                }
                if (name == "FOLDERNAME")
                    value = Variant(text);
            }
            access::setField(rs, name, value);
        }
        rs->Update();
        // FOLDERID is read from the row after Update, once the database has assigned it.
        const int32_t result = platform::CLng(access::field(rs, "FOLDERID"));
        support::MTS_SetComplete();
        support::Sql_CloseRecordset(rs);
        cn.close();
        return result;
    } catch (...) {
        // rs may still be null here, if the failure came before writeOn returned.
        access::discard(rs);
        Err_Raise("Pellion.Catalog.InsertFavoriteFolder");
        throw;
    }
}

bool TCatalog::UpdateFavoriteFolderName(int32_t i_lFolderID, const std::string& i_sUserName,
                                        const std::string& i_sNewFolderName)
{
    try {
        // Both texts are quoted before being built into the SQL and then wrapped in N'...'.
        const std::string user = access::quoted(i_sUserName), name = access::quoted(i_sNewFolderName);
        // Two connections are opened: `check` only reads whether the name is taken, and `write`
        // only runs the UPDATE.
        ScopedConnection check(OpenCatalogConnection());
        ScopedConnection write(OpenCatalogConnection());
        auto taken = access::readOn(check.get(), "SELECT * FROM FAVORITEFOLDERS WHERE USERID = N'" + user +
                                                     "' AND FOLDERNAME = N'" + name + "' ");
        // The result is true only when none of the user's folders already has the new name. The
        // check does not leave out the folder being renamed, so renaming a folder to its current
        // name returns false and writes nothing.
        const bool result = taken->AtEOF();
        support::Sql_CloseRecordset(taken);
        // Only the user's own folder is renamed.
        if (result)
            write->Execute("UPDATE FAVORITEFOLDERS SET FOLDERNAME= N'" + name + "' WHERE FOLDERID = " +
                           access::num(i_lFolderID) + " AND USERID = N'" + user + "'");
        write.close();
        check.close();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.UpdateFavoriteFolderName");
        throw;
    }
}

bool TCatalog::DeleteFavoriteFolder(int32_t iFolderID, const std::string& i_sUserID)
{
    try {
        // The root (folder 0) and negative ids have no row, so false is returned without opening a
        // connection.
        if (iFolderID <= 0) {
            support::MTS_SetComplete();
            return false;
        }
        const std::string id = access::num(iFolderID), user = access::quoted(i_sUserID);
        ScopedConnection cn(OpenCatalogConnection());
        // The favourites go only with a folder of the user's own, and only the user's.
        cn->Execute("DELETE FROM FAVORITES WHERE FOLDERID = " + id + " AND USERID = N'" + user +
                    "' AND EXISTS (SELECT FOLDERID FROM FAVORITEFOLDERS WHERE FOLDERID = " + id + " AND USERID = N'" +
                    user + "')");
        cn->Execute("DELETE FROM FAVORITEFOLDERS WHERE FOLDERID=" + id + " AND USERID= N'" + user + "'");
        cn.close();
        support::MTS_SetComplete();
        // The result is true even when neither statement matched a row.
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        Err_Raise("Pellion.Catalog.DeleteFavoriteFolder");
        throw;
    }
}

}  // namespace pellion
