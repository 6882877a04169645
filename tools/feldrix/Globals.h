// The process-wide state that the runs share with the parse and the section handlers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform::ado {
class Connection;
}

namespace feldrix {

class CUploadLog;
class CBMECatHandlerRegistry;
class CBMECatDocumentProcessor;

// Declared widths of the nchar/nvarchar columns by "TABLE.COLUMN"; compared by code unit.
using ColumnWidthMap = std::map<std::string, int32_t>;

extern CUploadLog g_uploadLog;
extern CBMECatHandlerRegistry g_handlerRegistry;
extern CBMECatDocumentProcessor g_documentProcessor;
extern ColumnWidthMap g_columnWidths;
extern std::shared_ptr<platform::ado::Connection> g_catalogConnection;
extern std::shared_ptr<platform::ado::Connection> g_commonConnection;
extern bool g_bValidateMode;
extern bool g_bUploadError;
extern bool g_bValidationError;
extern bool g_bCatalogExists;
extern bool g_bCommitAllowed;
extern int32_t g_nTransactionType;
extern int32_t g_nDefaultIconId;
// The catalog connection's command timeout in seconds: how long a load waits for a lock,
// and so for another load that holds the catalog database (ADO's default, 30).
extern int32_t g_nCatalogCommandTimeout;

// Puts every flag and value back to its program-start state (tests run several parses).
void ResetProcessState();

}  // namespace feldrix
