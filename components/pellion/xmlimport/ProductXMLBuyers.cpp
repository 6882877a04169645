// ProductXML's buyers: a product's PRODUCTBUYER rows replaced by the ids of a buyer list.
#include <cmath>
#include <limits>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/xmlimport/ProductXML.h"
#include "components/support/ErrorHandling.h"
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

// Every error raised in this file is reported under this source.
constexpr const char* BuyersSource = "Pellion.ProductXML.InsertUpdateMultipleBuyer";

[[noreturn]] void productNotPresent()
{
    throw platform::Error(perr::eProductNotFound, BuyersSource, "Product not present");
}

// The product id as a number; a text that is no number never reaches the statement.
int32_t productIdOf(const Variant& id)
{
    // Null raises invalid use of null and a non-numeric value raises a type mismatch. A fractional
    // value or one beyond the int32 range, such as "12.5" or 3e9, raises product-not-present. No
    // statement is built from the caller's text.
    if (id.isNull())
        platform::raiseStandard(platform::err::InvalidUseOfNull, "Pellion");
    if (!platform::IsNumeric(id))
        platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
    double number = platform::CDbl(id);
    if (number != std::floor(number) || std::fabs(number) > std::numeric_limits<int32_t>::max())
        productNotPresent();
    return static_cast<int32_t>(number);
}

}  // namespace

void ProductXML::replaceBuyers(Connection& connection, int32_t productId, const Variant& list)
{
    const std::string id = std::to_string(productId);
    auto rs = Recordset::create();
    try {
        rs->Open(Variant("SELECT * FROM PRODUCT WHERE PRODUCTID=" + id), Variant(connection.shared_from_this()),
                 adOpenStatic, adLockOptimistic);
        // A missing product is reported before anything is deleted.
        if (rs->AtEOF())
            productNotPresent();
        // The MULTIPLEBUYER flag is read before the delete. The old rows go whether or not the
        // flag is set, so a product without it ends up with no buyers.
        bool multipleBuyer = platform::CBool(rs->GetFields()->Item(std::string_view("MULTIPLEBUYER"))->Value());
        connection.Execute("DELETE FROM productbuyer WHERE PRODUCTID=" + id);
        rs->Close();
        if (multipleBuyer) {
            // "0=1" opens an empty keyset recordset, which is used only to add the new rows.
            rs->Open(Variant("SELECT * FROM PRODUCTBUYER WHERE 0=1"), Variant(connection.shared_from_this()),
                     adOpenKeyset, adLockOptimistic);
            // This is the current separator: the product's own, the caller's, or ";".
            const std::string separator = separatorOrDefault();
            // A Null or empty list leaves the product with no buyer rows.
            if (!list.isNull() && !platform::CStr(list).empty()) {
                platform::SafeArray parts = platform::Split(platform::CStr(list), separator);
                for (int32_t i = parts.lbound(); i <= parts.ubound(); ++i) {
                    std::string user = platform::CStr(parts.at(i));
                    // Empty pieces are skipped, so "a;;b;" writes only a and b. The pieces are not
                    // trimmed here.
                    if (user.empty())
                        continue;
                    rs->AddNew();
                    rs->GetFields()->Item(std::string_view("PRODUCTID"))->setValue(Variant(productId));
                    rs->GetFields()->Item(std::string_view("USERID"))->setValue(Variant(user));
                    rs->Update();
                }
            }
            rs->Close();
        }
    } catch (...) {
        // The recordset is closed before rethrowing. No transaction is handled here; the caller
        // owns it.
        closeQuietly(rs);
        throw;
    }
}

void ProductXML::writeBuyers(int32_t productId, const Variant& list)
{
    ScopedConnection connection(openConnection());
    replaceBuyers(*connection.get(), productId, list);
    connection.close();
}

bool ProductXML::InsertUpdateMultipleBuyer(const Variant& i_lProductID, const Variant& sUserid)
{
    std::shared_ptr<Connection> connection;
    bool inTransaction = false;
    try {
        // The id is checked before any connection is opened.
        int32_t productId = productIdOf(i_lProductID);
        connection = openConnection();
        // The old rows go and the new ones come together, or not at all: in the caller's
        // transaction when there is one, else in one of the connection's own.
        if (!connection->enlisted()) {
            connection->BeginTrans();
            inTransaction = true;
        }
        replaceBuyers(*connection, productId, sUserid);
        // The flag is cleared after the commit, so a failure while closing does not try to roll
        // back a committed transaction.
        if (inTransaction) {
            connection->CommitTrans();
            inTransaction = false;
        }
        support::Sql_CloseConnection(connection);
        return true;
    } catch (...) {
        try {
            // A rollback happens only for a transaction begun here. Cleanup errors are swallowed,
            // so the first error is the one reported.
            if (inTransaction)
                connection->RollbackTrans();
            support::Sql_CloseConnection(connection);
        } catch (...) {
        }
        support::Err_Raise(BuyersSource);
        throw;
    }
}

}  // namespace pellion
