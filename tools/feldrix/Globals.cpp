// Definitions of the process-wide state, in one place so their construction order is fixed:
// the protocol writer first, so the objects after it may write to it until they go.
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/CBMECatArticleHandler.h"
#include "tools/feldrix/CBMECatArticleToCatalogGroupMapHandler.h"

#include "platform/ado/Connection.h"
#include "tools/feldrix/CBMECatDocumentProcessor.h"
#include "tools/feldrix/CBMECatFeatureSystemHandler.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/RunCache.h"

namespace feldrix {

CUploadLog g_uploadLog;
ColumnWidthMap g_columnWidths;
std::shared_ptr<platform::ado::Connection> g_catalogConnection;
std::shared_ptr<platform::ado::Connection> g_commonConnection;
CBMECatHandlerRegistry g_handlerRegistry;
CBMECatDocumentProcessor g_documentProcessor;
bool g_bValidateMode = false;
bool g_bUploadError = false;
bool g_bValidationError = false;
bool g_bCatalogExists = false;
bool g_bCommitAllowed = true;
int32_t g_nTransactionType = 0;
int32_t g_nDefaultIconId = -1;
int32_t g_nCatalogCommandTimeout = 30;

void ResetProcessState()
{
    g_handlerRegistry.ReleaseAll();
    g_deferredReferences.clear();
    g_articlesInFile.clear();
    g_documentProcessor.Reset();
    g_columnWidths.clear();
    g_catalogConnection.reset();
    g_commonConnection.reset();
    g_bValidateMode = false;
    g_bUploadError = false;
    g_bValidationError = false;
    g_bCatalogExists = false;
    g_bCommitAllowed = true;
    g_nTransactionType = 0;
    g_nDefaultIconId = -1;
    g_nCatalogCommandTimeout = 30;
    g_enumPropertySequences.clear();
    g_knownCurrencies.clear();
    g_runCache.Forget();
    g_nMapSequence = 1;
}

}  // namespace feldrix
