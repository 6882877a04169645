// The order units of articles: a unit the catalog database lacks is added.
#include "tools/feldrix/CBMECatArticleHandler.h"

#include "platform/ado/Connection.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"

namespace feldrix {

// Adds one order unit with its description to the UNIT table. An empty code is refused with
// message 154 and E_FAIL before any SQL runs.
int32_t CBMECatArticleHandler::InsertUnitCode(const std::string& code, const std::string& description,
                                              ConnectionRef catalog)
{
    if (code.empty()) {
        g_uploadLog.LogId(logError, 154);
        return E_FAIL;
    }
    try {
        catalog->Execute("INSERT INTO UNIT WITH(TABLOCKX, HOLDLOCK)  (UNITCODE,UNITDESCRIPTION) VALUES('" +
                         EscapeSqlQuotes(code) + "','" + EscapeSqlQuotes(description) + "')");
    } catch (const platform::Error&) {
        // A failed insert is logged with message 155 and marks the whole upload as failed, yet
        // S_OK is still returned so the article goes on.
        g_uploadLog.LogId(logError, 155, code.c_str());
        g_bUploadError = true;
    }
    return S_OK;
}

}  // namespace feldrix
