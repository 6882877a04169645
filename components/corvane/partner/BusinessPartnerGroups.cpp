// BusinessPartner: partner groups and their members, the partners of a sales
// representative, the DUNS and name look-ups and the one-time flag.
#include "components/corvane/partner/BusinessPartner.h"

#include "components/corvane/partner/PartnerSql.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/Utilities.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace corvane {

using namespace platform;
using namespace support;
using partnersql::n;

namespace {

// The encoder the class's statements share on this thread.
support::Utilities& threadUtilities()
{
    // thread_local gives each thread its own encoder, created on that thread's first call and kept
    // until the thread ends. The returned reference is only valid on the calling thread.
    thread_local std::shared_ptr<support::Utilities> utilities = makeObject<support::Utilities>();
    return *utilities;
}

}  // namespace

// ---- group writers -------------------------------------------------------------------

namespace {

// Shared write path for the three group writers: opens a connection, runs one statement and votes
// complete. A failure closes the connection, votes abort, goes through Err_Raise with the caller's
// method name and is rethrown.
bool runGroupWrite(const std::string& connectionString, const std::string& sql, const std::string& method)
{
    BusinessPartner::ConnectionPtr connection;
    try {
        connection = Sql_GetOpenConnection(connectionString);
        connection->Execute(sql);
        Sql_CloseConnection(connection);
        // The commit vote comes only after the close succeeded; a close failure goes to the catch
        // and votes abort.
        MTS_SetComplete();
        return true;
    } catch (...) {
        try {
            // A failing close is swallowed here so it cannot replace the exception being rethrown.
            Sql_CloseConnection(connection);
        } catch (...) {
        }
        MTS_SetAbort();
        Err_Raise(method);
        throw;
    }
}

}  // namespace

// The connection string is fetched in its own try, so a failure there is reported under this
// method's name before any SQL is built.
bool BusinessPartner::AddBPToBPGroup(int32_t i_lBPID, int32_t i_lBPGrpID, int32_t i_lBPLevel)
{
    std::string cs;
    try {
        cs = connectionString();
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.AddBPToBPGroup");
        throw;
    }
    // Inserts one membership row from the three numbers formatted by n(). The call returns true or
    // throws; it never returns false.
    return runGroupWrite(cs,
                         "INSERT INTO BPSBYBUSINESSPARTNERGRP ( BUSINESSPARTNERID, BUSINESSPARTNERGRPID, BPLEVEL ) "
                         "VALUES (" + n(i_lBPID) + "," + n(i_lBPGrpID) + "," + n(i_lBPLevel) + ")",
                         "Corvane.BusinessPartner.AddBPToBPGroup");
}

bool BusinessPartner::RemoveBPFromBPGroup(int32_t i_lBPID, int32_t i_lBPGrpID)
{
    std::string cs;
    try {
        cs = connectionString();
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.RemoveBPFromBPGroup");
        throw;
    }
    // The number of rows deleted is not read, so a pair that is not in the group still returns
    // true.
    return runGroupWrite(cs,
                         "DELETE FROM BPSBYBUSINESSPARTNERGRP WHERE  BUSINESSPARTNERGRPID = " + n(i_lBPGrpID) +
                             " AND BUSINESSPARTNERID = " + n(i_lBPID),
                         "Corvane.BusinessPartner.RemoveBPFromBPGroup");
}

bool BusinessPartner::UpdateBusinessPartnerLevel(int32_t i_lBPID, int32_t i_lBPGrpID, int32_t i_lBPLevel)
{
    std::string cs;
    try {
        cs = connectionString();
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.UpdateBusinessPartnerLevel");
        throw;
    }
    // As with the remove, a pair that matches no row still returns true.
    return runGroupWrite(cs,
                         "UPDATE BPSBYBUSINESSPARTNERGRP SET BPLEVEL = " + n(i_lBPLevel) +
                             " WHERE BUSINESSPARTNERGRPID = " + n(i_lBPGrpID) + " AND BUSINESSPARTNERID = " + n(i_lBPID),
                         "Corvane.BusinessPartner.UpdateBusinessPartnerLevel");
}

// ---- group readers (no vote) ---------------------------------------------------------

BusinessPartner::RecordsetPtr BusinessPartner::GetBusinessPartnersbyBPGroup(int32_t i_lBPGroupID, bool i_bName)
{
    try {
        // i_bName chooses between member names joined from BUSINESSPARTNER, ordered by name, and
        // bare partner ids, ordered by id. Both forms include BPLEVEL.
        std::string sql = i_bName ? "SELECT NAME, BPLEVEL FROM BPSBYBUSINESSPARTNERGRP INNER JOIN BUSINESSPARTNER ON "
                                    "BPSBYBUSINESSPARTNERGRP.BUSINESSPARTNERID = BUSINESSPARTNER.BUSINESSPARTNERID "
                                    "WHERE BPSBYBUSINESSPARTNERGRP.BUSINESSPARTNERGRPID = " +
                                        n(i_lBPGroupID) + " ORDER BY NAME "
                                  : "SELECT BUSINESSPARTNERID, BPLEVEL FROM BPSBYBUSINESSPARTNERGRP WHERE "
                                    "BUSINESSPARTNERGRPID = " +
                                        n(i_lBPGroupID) + " ORDER BY BUSINESSPARTNERID";
        // Readers cast no MTS vote; failures go through Err_Raise and are rethrown.
        return read(sql);
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.GetBusinessPartnersbyBPGroup");
        throw;
    }
}

BusinessPartner::RecordsetPtr BusinessPartner::GetBPGroupsbyBusinessPartner(int32_t i_lBusinessPartnerID, bool i_bName)
{
    try {
        // i_bName chooses between group names joined from BUSINESSPARTNERGROUP and bare group ids,
        // each sorted on the returned column.
        std::string sql = i_bName ? "SELECT BPGROUPNAME FROM BUSINESSPARTNERGROUP T1 INNER JOIN BPSBYBUSINESSPARTNERGRP "
                                    "T2 ON T1.BUSINESSPARTNERGRPID = T2.BUSINESSPARTNERGRPID WHERE T2.BUSINESSPARTNERID = " +
                                        n(i_lBusinessPartnerID) + " ORDER BY BPGROUPNAME"
                                  : "SELECT BUSINESSPARTNERGRPID FROM BPSBYBUSINESSPARTNERGRP WHERE BUSINESSPARTNERID = " +
                                        n(i_lBusinessPartnerID) + " ORDER BY BUSINESSPARTNERGRPID";
        return read(sql);
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.GetBPGroupsbyBusinessPartner");
        throw;
    }
}

bool BusinessPartner::isBusinessPartnerInBPGroup(int32_t i_lBusinessPartnerID, int32_t i_lBPGroupID)
{
    try {
        // True when at least one row links the partner to the group.
        return !read("SELECT BUSINESSPARTNERID FROM BPSBYBUSINESSPARTNERGRP WHERE BUSINESSPARTNERID = " +
                     n(i_lBusinessPartnerID) + " AND BUSINESSPARTNERGRPID = " + n(i_lBPGroupID))
                    ->AtEOF();
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.isBusinessPartnerInBPGroup ");
        throw;
    }
}

// ---- sales representatives -----------------------------------------------------------

BusinessPartner::DictionaryPtr BusinessPartner::GetSalesRepresentativeBPs(const std::string& i_sUserId)
{
    try {
        auto rs = read("SELECT BPSPERUSER.BUSINESSPARTNERID AS BUSINESSPARTNERID, BUSINESSPARTNER.NAME AS NAME  FROM "
                       "BPSPERUSER, BUSINESSPARTNER WHERE BPSPERUSER.USERID=" +
                       partnersql::quoted(i_sUserId) +
                       "  AND BPSPERUSER.BUSINESSPARTNERID = BUSINESSPARTNER.BUSINESSPARTNERID ");
        // The result is keyed by partner id, with the partner's name as the value.
        auto partners = Dictionary::create();
        // The fields collection is taken once and read again on each row as the cursor moves.
        const auto& fields = *rs->GetFields();
        for (; !rs->AtEOF(); rs->MoveNext())
            partners->Add(fields.Item(std::string_view("BUSINESSPARTNERID"))->Value(),
                          fields.Item(std::string_view("NAME"))->Value());
        return partners;
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.GetSalesRepresentativeBPs");
        throw;
    }
}

bool BusinessPartner::IsLinkedBP(const std::string& i_sUserId, int32_t i_lBPID)
{
    try {
        return !read("SELECT * FROM BPSPERUSER WHERE USERID=" + partnersql::quoted(i_sUserId) +
                     " AND BUSINESSPARTNERID = " + n(i_lBPID) + " ")
                    ->AtEOF();
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.IsLinkedBP");
        throw;
    }
}

// ---- partner look-ups ----------------------------------------------------------------

int32_t BusinessPartner::GetBusinessPartnerIDByDUNS(const std::string& i_lDUNSNumber)
{
    // The id comes from the first matching row; a found id returns from inside the try.
    RecordsetPtr rs;
    try {
        rs = read("SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE DUNSNUMBER = " +
                  partnersql::quoted(i_lDUNSNumber) + " ");
        if (!rs->AtEOF())
            return CLng(rs->GetFields()->Item(std::string_view("BUSINESSPARTNERID"))->Value());
    } catch (...) {
        // Query failures vote abort, go through Err_Raise and are rethrown.
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetBusinessPartnerIDByDUNS");
        throw;
    }
    // Not found reaches the caller directly, past the handler.
    MTS_SetAbort();
    // The DUNS value given is put into the message text.
    throw Error(BPErrDUNSNumberNotFound, "Corvane.Businesspartner.GetBusinessPartnerByDUNS",
                "DUNS Number not found: DUNS=" + i_lDUNSNumber);
}

int32_t BusinessPartner::IsBusinessPartnerPresent(const std::string& iBPName, int32_t iBPTYPE)
{
    // An empty name answers 0 without querying.
    if (iBPName.empty())
        return 0;
    auto& encode = threadUtilities();
    // iBPTYPE is compared with ISONETIMEBP. There is no try here, so failures propagate without
    // Err_Raise or a vote.
    auto rs = read("SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE NAME = " + encode.SQLEncodeStrForWHERE(iBPName) +
                   " And ISONETIMEBP = " + encode.SQLEncodeLng(iBPTYPE));
    // Gives the first match's id, or 0 when no row matches.
    return rs->AtEOF() ? 0 : CLng(rs->GetFields()->Item(std::string_view("BUSINESSPARTNERID"))->Value());
}

void BusinessPartner::SetOneTimeBusinessPartner(int32_t i_lBusinessPartnerID, bool i_bIsOneTimeBP)
{
    // A static cursor with optimistic locking, so the flag can be changed through the recordset
    // and written back by Update.
    auto rs = ado::Recordset::create();
    rs->Open(Variant("SELECT ISONETIMEBP FROM BUSINESSPARTNER WHERE BUSINESSPARTNERID = " + n(i_lBusinessPartnerID) +
                     " "),
             Variant(connectionString()), ado::adOpenStatic, ado::adLockOptimistic);
    // EOF and BOF together mean the query returned no row.
    if (rs->AtEOF() && rs->AtBOF()) {
        rs->Close();
        MTS_SetAbort();
        throw Error(BPErrBusinessPartnerNotFound, "Corvane.Businesspartner.SetOneTimeBusinessPartner",
                    "Businesspartner not found");
    }
    // The flag is stored as a 16-bit 1 or 0.
    rs->GetFields()->Item(std::string_view("ISONETIMEBP"))->setValue(Variant(int16_t(i_bIsOneTimeBP ? 1 : 0)));
    rs->Update();
    // On success the method casts no MTS vote.
    rs->Close();
}

}  // namespace corvane
