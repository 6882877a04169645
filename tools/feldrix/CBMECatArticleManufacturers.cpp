// The manufacturers of articles: found by name, or added under a key of their own.
#include "tools/feldrix/CBMECatArticleHandler.h"

#include "platform/ado/Connection.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/CBMECatHeaderHandler.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/RunCache.h"

namespace feldrix {

namespace {

// The first `count` characters (code points) of a UTF-8 text.
std::string leading(const std::string& text, size_t count)
{
    size_t at = 0;
    for (size_t n = 0; at < text.size() && n < count; ++n) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

size_t codePoints(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

}  // namespace

int32_t CBMECatArticleHandler::GetManufacturerID(std::string& id, const std::string& name, ConnectionRef catalog)
{
    if (auto known = g_runCache.manufacturers.find(name); known != g_runCache.manufacturers.end()) {
        id = known->second;
        return S_OK;
    }
    id = QueryText("SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERNAME = '" + EscapeSqlQuotes(name) + "'",
                   catalog);
    if (!id.empty()) {
        g_runCache.manufacturers.emplace(name, id);
        return S_OK;
    }
    // The key is the first letters of both names; a manufacturer of another name that
    // already holds it (Northfield Tools and Northfield Toys) gets a numbered key instead,
    // so no article is filed under the wrong manufacturer.
    const std::string base = leading(name, 6) + leading(HeaderBefore("articles").GetSupplierName(), 4);
    std::string key = base;
    for (int n = 2; !QueryText("SELECT MANUFACTURERID FROM  MANUFACTURER WHERE MANUFACTURERID ='" +
                                   EscapeSqlQuotes(key) + "' ORDER BY MANUFACTURERID",
                               catalog)
                         .empty();
         ++n) {
        std::string suffix = "-" + std::to_string(n);
        std::string stem = base;
        while (!stem.empty() && TextLength(stem + suffix) > m_manufacturerIdWidth)
            stem = leading(stem, codePoints(stem) - 1);
        key = stem + suffix;
    }
    try {
        catalog->Execute("INSERT INTO MANUFACTURER WITH(TABLOCKX, HOLDLOCK)  (MANUFACTURERID,MANUFACTURERNAME) VALUES('" +
                         EscapeSqlQuotes(key) + "','" + EscapeSqlQuotes(name) + "')");
        id = key;
    } catch (const platform::Error&) {
        g_uploadLog.LogId(logError, 162, name.c_str());
        g_bUploadError = true;
    }
    return S_OK;
}

}  // namespace feldrix
