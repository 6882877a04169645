// BusinessPartner: reading a partner's addresses, finding an address by name or
// back-end code, linking addresses to partners and adding new ones.
#include "components/corvane/partner/BusinessPartner.h"

#include "components/corvane/CorvaneError.h"
#include "components/corvane/partner/PartnerSql.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;
using namespace support;

namespace {

// Closes on every path; a failing close never hides the failure being raised.
struct ConnectionCloser {
    // The closer holds a reference to the caller's pointer, not a copy, so at scope exit it closes
    // whatever that pointer holds then, including a connection already closed or replaced by the
    // caller.
    BusinessPartner::ConnectionPtr& connection;
    ~ConnectionCloser()
    {
        // A destructor that throws while an exception is already unwinding would end the program,
        // so a failing close is swallowed and only the pointer is dropped.
        try {
            Sql_CloseConnection(connection);
        } catch (...) {
            connection.reset();
        }
    }
};

// Null, Empty, "", 0 and False leave their column unset.
bool isEmptyValue(const Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return true;
    // Compare against an Empty Variant; per the rule above, "", 0 and False compare equal to it. A
    // value that cannot be compared yields no result and so counts as not empty.
    auto equal = Compare(value, Variant());
    return equal && *equal == 0;
}

}  // namespace

const Dictionary& BusinessPartner::addressFieldNames()
{
    // Built once per object and reused; every later call returns the same dictionary.
    if (!m_addressFields) {
        try {
            auto names = Dictionary::create();
            const char* columns[] = {"COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1",
                                     "CITY2", "STATEPROVINCE", "ZIPCODE", "PHONE", "FAX", "SHORTDESCRIPTION"};
            // Keys follow the array's order, so key 1 is NAME1, key 3 is STREET1 and key 11 is
            // SHORTDESCRIPTION; the bound 12 must match the array's length.
            for (int32_t key = 0; key < 12; ++key)
                names->Add(Variant(key), Variant(columns[key]));
            // Stored only after all twelve entries are added, so a failed build leaves the member
            // null and the next call tries again.
            m_addressFields = std::move(names);
        } catch (...) {
            Err_Raise("Corvane.BusinessPartner.Fieldnames");
            throw;
        }
    }
    return *m_addressFields;
}

// ---- reads ---------------------------------------------------------------------------

BusinessPartner::RecordsetPtr BusinessPartner::GetAddress(const Variant& iAddressID)
{
    try {
        // The id is converted to a long first, so no text from the caller reaches the statement;
        // MTS_SetAbort below votes against the transaction on any failure.
        return read(partnersql::address(CLng(iAddressID)));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetAddress");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetAddresses(const Variant& iBPID)
{
    try {
        // With a missing id the partner loaded last is used; with an id, that partner becomes the
        // current one for later calls too.
        loadIfGiven(iBPID);
        return read(partnersql::addressesOfPartner(m_bp.id));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetAddresses");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetPostalAddress(const Variant& iBPID)
{
    try {
        loadIfGiven(iBPID);
        // The three address getters differ only in which stored address id of the current partner
        // they pass to the same query.
        return read(partnersql::namedAddress(m_bp.postalAddressId));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetPostalAddress");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetShippingAddress(const Variant& iBPID)
{
    try {
        loadIfGiven(iBPID);
        return read(partnersql::namedAddress(m_bp.shippingAddressId));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetShippingAddress");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetSoldToAddress(const Variant& iBPID)
{
    try {
        loadIfGiven(iBPID);
        return read(partnersql::namedAddress(m_bp.soldToAddressId));
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetSoldToAddress");
        throw;
    }
}

// ---- look-ups ------------------------------------------------------------------------

std::string BusinessPartner::GetBISAddressCodeFromAddressID(const Variant& iAddressID)
{
    try {
        auto rs = read("SELECT BISADDRESSCODE FROM ADDRESS WHERE ADDRESSID = " + std::to_string(CLng(iAddressID)));
        // No matching address and a null code both give an empty string.
        if (rs->AtEOF())
            return "";
        const Variant& code = rs->GetFields()->Item(std::string_view("BISADDRESSCODE"))->Value();
        return code.isNull() ? std::string() : CStr(code);
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetBISAddressCodeFromAddressID");
        throw;
    }
}

int32_t BusinessPartner::GetAddressIdbyBISAddressCode(const std::string& i_sBISAddressCode)
{
    // Declared outside the try so the handler can close whatever was opened before the failure.
    ConnectionPtr connection;
    RecordsetPtr rs;
    try {
        connection = OpenReadCommittedConnection();
        rs = connection->Execute("SELECT ADDRESSID FROM ADDRESS WHERE BISADDRESSCODE = " +
                                 partnersql::quoted(Trim(i_sBISAddressCode)));
        // No match gives -1; when several addresses share the code, only the first row's id is
        // returned.
        int32_t id = rs->AtEOF() ? -1 : CLng(rs->GetFields()->Item(std::string_view("ADDRESSID"))->Value());
        Sql_CloseRecordset(rs);
        Sql_CloseConnection(connection);
        return id;
    } catch (...) {
        // Close errors are discarded so the original failure is the one raised; unlike the other
        // methods this one casts no abort vote.
        try {
            Sql_CloseRecordset(rs);
            Sql_CloseConnection(connection);
        } catch (...) {
        }
        // The message carries the code as the caller passed it, before trimming.
        Err_Raise("Corvane.BusinessPartner.GetAddressIdbyBISAddressCode : " + i_sBISAddressCode);
        throw;
    }
}

int32_t BusinessPartner::GetAddressIdByName(const std::string& iName1, int32_t iBPID)
{
    try {
        // The name is matched across every address, not only those of iBPID, and the first row is
        // taken.
        auto rs = read("SELECT ADDRESSID FROM ADDRESS WHERE NAME1 = " + partnersql::quoted(iName1) + " ");
        if (rs->AtEOF())
            return -1;
        int32_t addressId = CLng(rs->GetFields()->Item(std::string_view("ADDRESSID"))->Value());
        // A look-up with a side effect: when the found address is not yet linked to iBPID, it is
        // linked, which also makes iBPID the current partner and votes the transaction complete.
        if (read(partnersql::addressLink(iBPID, addressId))->AtEOF())
            AddExistingAddress(addressId, Variant(iBPID));
        return addressId;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetAddressIdByName");
        throw;
    }
}

// ---- writes --------------------------------------------------------------------------

bool BusinessPartner::AddExistingAddress(int32_t iAddressID, const Variant& iBPID)
{
    try {
        loadIfGiven(iBPID);
        // Raises before any connection is opened when no partner has been loaded.
        int32_t partnerId = partnerForWrite();
        ConnectionPtr connection = Sql_GetOpenConnection(connectionString());
        ConnectionCloser closer{connection};
        // A pair that is already linked keeps its one link.
        auto existing = Sql_GetReadonlyRecordset(partnersql::addressLink(partnerId, iAddressID), connection);
        bool linked = !existing->AtEOF();
        Sql_CloseRecordset(existing);
        // The link row is written only when absent, so calling twice for the same pair leaves one
        // link.
        if (!linked)
            connection->Execute(partnersql::insertAddressLink(partnerId, iAddressID));
        Sql_CloseConnection(connection);
        MTS_SetComplete();
        return true;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.AddExistingAddress");
        throw;
    }
}

int32_t BusinessPartner::insertAddress(const DictionaryPtr& iAddress)
{
    // A null dictionary fails before any partner check or database work.
    if (!iAddress)
        raiseStandard(err::ObjectVariableNotSet, "Corvane.BusinessPartner");
    const Dictionary& columns = addressFieldNames();
    // The partner is checked before the connection opens, so a missing partner writes nothing.
    int32_t partnerId = partnerForWrite();
    ConnectionPtr connection = Sql_GetOpenConnection(connectionString());
    ConnectionCloser closer{connection};
    // Opened on no rows: the new row's generated id is read back without reading the table.
    auto rs = ado::Recordset::create();
    rs->Open(Variant("SELECT ADDRESSID, COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, STATEPROVINCE, "
                     "ZIPCODE, PHONE, FAX, SHORTDESCRIPTION FROM ADDRESS WHERE 0=1"),
             Variant(connection), ado::adOpenKeyset, ado::adLockOptimistic, ado::adCmdText);
    rs->AddNew();
    for (const auto& entry : iAddress->entries()) {
        // Skipped entries leave their column to the database's default.
        if (isEmptyValue(entry.item))
            continue;
        // The key is converted with CLng, so a key of 3 sets STREET1; a key outside 0..11 raises
        // and the new row is never written.
        const Variant* column = columns.find(Variant(CLng(entry.key)));
        if (!column)
            throw Error(err::InvalidProcedureCall, "Corvane.BusinessPartner",
                        "Address field " + CStr(entry.key) + " is not an address field.");
        rs->GetFields()->Item(std::string_view(column->asString()))->setValue(entry.item);
    }
    // Update writes the new row; the generated ADDRESSID is read from the same recordset
    // afterwards.
    rs->Update();
    int32_t addressId = CLng(rs->GetFields()->Item(std::string_view("ADDRESSID"))->Value());
    Sql_CloseRecordset(rs);
    // The link is written after the address row on the same connection, so both belong to the
    // caller's transaction.
    connection->Execute(partnersql::insertAddressLink(partnerId, addressId));
    Sql_CloseConnection(connection);
    return addressId;
}

bool BusinessPartner::AddNewAddress(const DictionaryPtr& iAddress, const Variant& iBPID)
{
    try {
        loadIfGiven(iBPID);
        // The new address id is discarded here; AddNewAddressEx returns it instead.
        insertAddress(iAddress);
        MTS_SetComplete();
        return true;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.AddNewAddress");
        throw;
    }
}

int32_t BusinessPartner::AddNewAddressEx(const DictionaryPtr& iAddress, const Variant& iBPID)
{
    try {
        loadIfGiven(iBPID);
        int32_t addressId = insertAddress(iAddress);
        MTS_SetComplete();
        return addressId;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.AddNewAddressEx");
        throw;
    }
}

}  // namespace corvane
