// The database session of a run.
#include "tools/feldrix/CUploadDBSession.h"

#include <array>
#include <cctype>

#include "outside/traxis/Configuration.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

using platform::ado::Connection;
using platform::ado::Recordset;

namespace {

constexpr const char* ConfigurationClass = "{D179650B-C3C0-42EC-A604-9D5A7C9964EA}";

// The tables the loader fills in bulk, locked as a whole while it loads.
constexpr std::array<const char*, 14> TableLockStatements{
    "sp_tableoption 'CATALOGNODE' ,'table lock on bulk load' ,'on'",
    "sp_tableoption 'PRODUCTSBYCATEGORY' ,'table lock on bulk load', 'on' ",
    "sp_tableoption 'PRODUCTCATEGORY' ,'table lock on bulk load', 'on' ",
    "sp_tableoption 'CATALOGPRODUCTPRICE', 'table lock on bulk load' ,'on' ",
    "sp_tableoption 'PROPSBYPROPGROUP' ,'table lock on bulk load', 'on' ",
    "sp_tableoption 'PRODUCTPROPVALUE' ,'table lock on bulk load' ,'on' ",
    "sp_tableoption 'PROPERTYGROUP' ,'table lock on bulk load', 'on' ",
    "sp_tableoption 'ALTERNATIVEPRODUCTS' ,'table lock on bulk load' ,'on' ",
    "sp_tableoption 'PRODUCT' ,'table lock on bulk load', 'on' ",
    "sp_tableoption 'MANUFACTURER' ,'table lock on bulk load' ,'on' ",
    "sp_tableoption 'UNIT', 'table lock on bulk load' ,'on' ",
    "sp_tableoption 'PROPERTY' ,'table lock on bulk load' ,'on' ",
    "sp_tableoption 'PROPERTYENUM', 'table lock on bulk load' ,'on' ",
    "sp_tableoption 'ICON', 'table lock on bulk load', 'on' ",
};

// Held by the upload transaction to its end: a second load into the same catalog database
// waits for the first (or fails after the command timeout), so two loads never interleave.
constexpr const char* LoadLockStatement =
    "EXEC sp_getapplock @Resource = N'Portalix catalog load', @LockMode = 'Exclusive', @LockOwner = 'Transaction'";

constexpr std::array<const char*, 15> CatalogWidthTables{
    "CATALOG", "CATALOGBYLANGUAGE", "CATALOGNODEBYBP", "PROPERTYGROUP", "PROPERTY",
    "PROPSBYPROPGROUP", "CATALOGNODE", "PRODUCTCATEGORY", "PRODUCT", "UNIT",
    "PRODUCTPROPVALUE", "CATALOGPRODUCTPRICE", "ALTERNATIVEPRODUCTS", "PRODUCTSBYCATEGORY", "MANUFACTURER"};

constexpr std::array<const char*, 2> CommonWidthTables{"BUSINESSPARTNER", "CURRENCY"};

constexpr int32_t CommandOptions =
    static_cast<int32_t>(platform::ado::adCmdText) | static_cast<int32_t>(platform::ado::adExecuteNoRecords);

bool isOpen(const std::shared_ptr<Connection>& c)
{
    return c && c->State() == platform::ado::adStateOpen;
}

// Where a connection string points, for a message: its provider and the database's file,
// host, port and name; never the user or the password.
std::string describeConnection(const std::string& connectionString)
{
    static const char* const shown[] = {"provider", "data source", "host", "server", "port", "database",
                                        "initial catalog"};
    std::string out;
    size_t at = 0;
    while (at <= connectionString.size()) {
        size_t end = connectionString.find(';', at);
        if (end == std::string::npos)
            end = connectionString.size();
        std::string part = connectionString.substr(at, end - at);
        size_t equals = part.find('=');
        if (equals != std::string::npos) {
            std::string key = part.substr(0, equals);
            while (!key.empty() && key.front() == ' ')
                key.erase(0, 1);
            while (!key.empty() && key.back() == ' ')
                key.pop_back();
            std::string lower;
            for (char c : key)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const char* name : shown)
                if (lower == name)
                    out += (out.empty() ? "" : ";") + part;
        }
        at = end + 1;
    }
    return out;
}

// The protocol's line that the connection failed, then which database, why and how to make it.
void reportOpenFailure(int messageId, const char* which, const std::string& connectionString,
                       const platform::Error& e)
{
    std::string reason = e.description();
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    g_uploadLog.LogId(logError, messageId);
    g_uploadLog.LogId(logError, 1032, which, describeConnection(connectionString).c_str(), reason.c_str(), which,
                      which);
}

void closeQuietly(const std::shared_ptr<Connection>& c)
{
    try {
        if (isOpen(c))
            c->Close();
    } catch (const platform::Error&) {
    }
}

}  // namespace

CUploadDBSession::~CUploadDBSession()
{
    if (m_catalogConnection)
        m_catalogConnection->setTransactionEndedHandler(nullptr);
    closeQuietly(m_catalogConnection);
    closeQuietly(m_commonConnection);
}

int32_t CUploadDBSession::Initialize()
{
    std::shared_ptr<traxis::Configuration> configuration;
    try {
        configuration = std::dynamic_pointer_cast<traxis::Configuration>(platform::CreateObject(ConfigurationClass));
    } catch (const platform::Error& e) {
        g_uploadLog.LogId(logError, 108);
        return e.number() < 0 ? e.number() : E_FAIL;
    }
    if (!configuration) {
        g_uploadLog.LogId(logError, 108);
        return E_FAIL;
    }
    try {
        configuration->LoadStore("QxServer", true);
    } catch (const platform::Error& e) {
        g_uploadLog.LogId(logError, 109);
        return e.number() < 0 ? e.number() : E_FAIL;
    }
    // An item that is not set reads as empty text: no connection string.
    std::string common, catalog;
    try {
        common = configuration->GetValue("CONNECTIONS", "CorvbaseConnection_ConnectionString");
    } catch (const platform::Error&) {
    }
    if (common.empty()) {
        g_uploadLog.LogId(logError, 110);
        return E_FAIL;
    }
    m_commonConnectionString = common;
    try {
        catalog = configuration->GetValue("CONNECTIONS", "PellionConnection_ConnectionString");
    } catch (const platform::Error&) {
    }
    if (catalog.empty()) {
        g_uploadLog.LogId(logError, 111);
        return E_FAIL;
    }
    m_catalogConnectionString = catalog;
    try {
        m_catalogConnection = Connection::create();
        m_catalogConnection->setCommandTimeout(g_nCatalogCommandTimeout);
        m_commonConnection = Connection::create();
    } catch (const platform::Error& e) {
        m_catalogConnection.reset();
        m_commonConnection.reset();
        g_uploadLog.LogId(logError, 112);
        return e.number() < 0 ? e.number() : E_FAIL;
    }
    return S_OK;
}

std::shared_ptr<Connection> CUploadDBSession::GetConnection(int which)
{
    if (which == 1) {
        if (isOpen(m_catalogConnection))
            return m_catalogConnection;
        if (!m_catalogConnection || m_catalogHeldByAnotherLoad) {
            if (!m_catalogHeldByAnotherLoad)
                g_uploadLog.LogId(logError, 113);
            return nullptr;
        }
        try {
            m_catalogConnection->Open(m_catalogConnectionString, "", "", -1);
        } catch (const platform::Error& e) {
            reportOpenFailure(113, "catalog", m_catalogConnectionString, e);
            return nullptr;
        }
        // Heard before the statement's own handler writes what it could not load, which
        // alone would never say why.
        m_catalogConnection->setTransactionEndedHandler([this](const platform::Error& e) {
            m_transactionEnded = true;
            g_uploadLog.Log(logError, "%s", e.description().c_str());
            g_uploadLog.LogId(logError, 1050);
        });
        // Without the locks and the transaction the upload could not be undone: such a
        // connection is not handed out.
        bool locking = false;
        try {
            for (const char* statement : TableLockStatements)
                m_catalogConnection->Execute(statement, nullptr, CommandOptions);
            // SQLite takes its write lock with the transaction's start, PostgreSQL with the
            // load lock: either waits for a load that holds the database.
            locking = true;
            m_catalogConnection->Execute("BEGIN  TRANSACTION", nullptr, CommandOptions);
            m_catalogConnection->Execute(LoadLockStatement, nullptr, CommandOptions);
        } catch (const platform::Error& e) {
            if (locking && e.number() == platform::ado::hr::Timeout) {
                // Asked again, it would only wait as long once more.
                m_catalogHeldByAnotherLoad = true;
                g_uploadLog.LogId(logError, 1041);
            } else {
                g_uploadLog.Log(logError, "%s", e.description().c_str());
                g_uploadLog.LogId(logError, 113);
            }
            closeQuietly(m_catalogConnection);
            return nullptr;
        }
        return m_catalogConnection;
    }
    if (which == 2) {
        if (isOpen(m_commonConnection))
            return m_commonConnection;
        if (!m_commonConnection) {
            g_uploadLog.LogId(logError, 114);
            return nullptr;
        }
        try {
            m_commonConnection->Open(m_commonConnectionString, "", "", -1);
        } catch (const platform::Error& e) {
            reportOpenFailure(114, "common", m_commonConnectionString, e);
            return nullptr;
        }
        return m_commonConnection;
    }
    return nullptr;
}

ColumnWidthMap CUploadDBSession::GetColumnWidths()
{
    ColumnWidthMap map;
    auto catalog = GetConnection(1);
    auto common = GetConnection(2);
    if (!catalog || !common) {
        g_uploadLog.LogId(logError, 121);
        return {};
    }
    // A table without columns is not there: an empty file, the other database, an older
    // schema. Widths of nothing would refuse every text, so the run stops here.
    auto missing = [](const char* which, const std::string& connectionString) {
        std::string where = describeConnection(connectionString);
        g_uploadLog.LogId(logError, 1048, which, where.c_str(), which, which, which);
        return ColumnWidthMap();
    };
    for (const char* table : CatalogWidthTables) {
        int32_t hr = ReadTableColumnWidths(table, catalog, map);
        if (FAILED(hr)) {
            g_uploadLog.LogId(logError, 122, table);
            return {};
        }
        if (hr == S_FALSE)
            return missing("catalog", m_catalogConnectionString);
    }
    for (const char* table : CommonWidthTables) {
        int32_t hr = ReadTableColumnWidths(table, common, map);
        if (FAILED(hr)) {
            g_uploadLog.LogId(logError, 123, table);
            return {};
        }
        if (hr == S_FALSE)
            return missing("common", m_commonConnectionString);
    }
    return map;
}

bool CUploadDBSession::CheckCatalogSeeded()
{
    // The seed's default icon is what every group without an icon of its own is given.
    auto catalog = GetConnection(1);
    if (!catalog)
        return false;
    try {
        if (QueryScalarId("SELECT TOP 1 ICONID FROM ICON", catalog) >= 0)
            return true;
    } catch (const platform::Error& e) {
        g_uploadLog.Log(logError, "%s", e.description().c_str());
        return false;
    }
    std::string where = describeConnection(m_catalogConnectionString);
    g_uploadLog.LogId(logError, 1049, "catalog", where.c_str(), "ICON", "catalog");
    return false;
}

int32_t CUploadDBSession::ReadTableColumnWidths(const std::string& table, std::shared_ptr<Connection> connection,
                                                ColumnWidthMap& map)
{
    // Table names come from the fixed lists above, never from the file.
    std::string statement = "sp_columns '" + table + "'";
    std::shared_ptr<Recordset> rs;
    std::string why;  // the database's own word, such as a lock waited for in vain
    try {
        rs = connection->Execute(statement, nullptr, platform::ado::adCmdText);
    } catch (const platform::Error& e) {
        rs.reset();
        why = e.description();
    }
    if (!rs || rs->State() != platform::ado::adStateOpen) {
        g_uploadLog.LogId(logError, 124, statement.c_str());
        if (!why.empty())
            g_uploadLog.Log(logError, "%s", why.c_str());
        return E_FAIL;
    }
    bool columns = false;
    try {
        while (!rs->AtEOF()) {
            columns = true;
            std::string type = platform::CStr(rs->GetFields()->Item(std::string_view("TYPE_NAME"))->Value());
            if (type.find("identity") == std::string::npos && (type == "nchar" || type == "nvarchar")) {
                std::string column = platform::CStr(rs->GetFields()->Item(std::string_view("COLUMN_NAME"))->Value());
                int32_t width = platform::CLng(rs->GetFields()->Item(std::string_view("PRECISION"))->Value());
                map.emplace(table + "." + column, width);
            }
            rs->MoveNext();
        }
        rs->Close();
    } catch (const platform::Error&) {
        return E_FAIL;
    }
    return columns ? S_OK : S_FALSE;
}

int32_t CUploadDBSession::CommitTransaction()
{
    try {
        if (!isOpen(m_catalogConnection)) {
            g_uploadLog.LogId(logWarning, 116);
            return E_FAIL;
        }
        m_catalogConnection->Execute("COMMIT TRANSACTION", nullptr, CommandOptions);
    } catch (const platform::Error& e) {
        // A commit that did not happen is a failed upload, not a success. When it was the
        // database's end of the transaction, its reason is written already.
        if (!m_transactionEnded)
            g_uploadLog.Log(logError, "%s", e.description().c_str());
        g_uploadLog.LogId(logError, 117);
        return e.number() < 0 ? e.number() : E_FAIL;
    }
    g_uploadLog.LogId(logInfo, 115);
    return S_OK;
}

int32_t CUploadDBSession::RollbackTransaction()
{
    if (!isOpen(m_catalogConnection)) {
        g_uploadLog.LogId(logWarning, 120);
        return E_FAIL;
    }
    try {
        m_catalogConnection->Execute("ROLLBACK TRANSACTION", nullptr, CommandOptions);
    } catch (const platform::Error& e) {
        g_uploadLog.Log(logError, "%s", e.description().c_str());
        g_uploadLog.LogId(logError, 119);
        return e.number() < 0 ? e.number() : E_FAIL;
    }
    g_uploadLog.LogId(logInfo, 118);
    return S_OK;
}

}  // namespace feldrix
