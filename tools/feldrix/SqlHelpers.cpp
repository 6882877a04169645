// The shared SQL helpers of the section handlers.
#include "tools/feldrix/SqlHelpers.h"

#include <strings.h>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "tools/feldrix/CBMECatDocumentProcessor.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"

namespace feldrix {

using platform::ado::Recordset;

// Bytes of the form 10xxxxxx continue a character and are skipped. A lead byte of 0xF0 or above
// starts a four-byte character outside the BMP and counts two; any other lead counts one. For
// example, "aé" (bytes 61 C3 A9) gives 2, and a single four-byte character gives 2.
size_t TextLength(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    return n;
}

std::string CutToWidth(const std::string& text, size_t units)
{
    size_t used = 0;
    size_t at = 0;
    // The loop charges each character by its lead byte and stops before one that would pass
    // `units`. It then skips that character's continuation bytes, so the cut never splits a
    // character. For example, "ab" followed by a four-byte character, with units 3, keeps "ab".
    while (at < text.size()) {
        auto lead = static_cast<unsigned char>(text[at]);
        size_t width = lead >= 0xF0 ? 2 : 1;
        if (used + width > units)
            break;
        used += width;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

bool AppendElementText(std::string* buffer, const char* text, uint32_t capacity, const std::string& tagName)
{
    if (!buffer || !text) {
        g_uploadLog.LogId(logError, 132);
        throw ElementTextError{2};
    }
    std::string piece(text);
    size_t used = TextLength(*buffer);
    // `used <= capacity` is tested first so the unsigned `capacity - used` cannot wrap when the
    // buffer is already over capacity. For example, with capacity 10, 8 units used and a 3-unit
    // piece, 3 > 2, so the text is reported and the buffer is left untouched.
    if (used <= capacity && TextLength(piece) <= capacity - used) {
        buffer->append(piece);
        return true;
    }
    ReportTooLong(piece, tagName, static_cast<int32_t>(capacity));
    throw ElementTextError{1};
}

void ReportTooLong(const std::string& text, const std::string& tagName, int32_t width)
{
    std::string message = FormatMessage(LoadMessage(233).c_str(), text.c_str(), tagName.c_str(), width);
    // NameArticle puts the current ARTICLE in front of the formatted message 233 before it is
    // logged as an error.
    g_uploadLog.Log(logError, "%s", g_documentProcessor.NameArticle(message).c_str());
}

std::string EscapeSqlQuotes(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\'')
            out.push_back('\'');
        out.push_back(c);
    }
    return out;
}

namespace {

// The first field of the first row, or nothing.
std::optional<platform::Variant> firstValue(const std::string& sql, const ConnectionRef& connection)
{
    // Execute may return no recordset, or a closed one (a statement that yields no rows). In that
    // case no value is returned and Close is not called.
    auto rs = connection->Execute(sql, nullptr, platform::ado::adCmdText);
    std::optional<platform::Variant> value;
    if (rs && rs->State() == platform::ado::adStateOpen) {
        if (!rs->AtEOF())
            value = rs->GetFields()->Item(int32_t(0))->Value();
        rs->Close();
    }
    return value;
}

}  // namespace

int32_t QueryScalarId(const std::string& sql, ConnectionRef connection)
{
    auto v = firstValue(sql, connection);
    return v ? platform::CLng(*v) : -1;
}

std::string QueryText(const std::string& sql, ConnectionRef connection)
{
    auto v = firstValue(sql, connection);
    return v && !v->isNull() ? platform::CStr(*v) : std::string();
}

int32_t GetIconId(const std::string& fileName, ConnectionRef connection)
{
    // Only a key above 0 counts as found, so both "no row" (-1) and a key of 0 lead to an insert.
    int32_t id = QueryScalarId("SELECT ICONID FROM ICON WHERE ICONFILENAME=" + SqlText(fileName), connection);
    if (id > 0)
        return id;
    auto rs = Recordset::create();
    rs->setActiveConnection(connection);
    // The WHERE 0=1 filter opens an empty, updatable keyset with ICON's columns, so AddNew can add
    // one row without reading any existing rows.
    rs->Open(platform::Variant("SELECT * FROM ICON WHERE 0=1"), platform::Variant::missing(),
             platform::ado::adOpenKeyset, platform::ado::adLockOptimistic, -1);
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("ICONFILENAME"))->setValue(platform::Variant(fileName));
    try {
        // A failing insert gives -1 instead of passing the error on.
        rs->Update();
    } catch (const platform::Error&) {
        return -1;
    }
    // After Update, the recordset holds the added row, so ICONID is the key the database assigned
    // to it.
    int32_t key = platform::CLng(rs->GetFields()->Item(std::string_view("ICONID"))->Value());
    rs->Close();
    return key;
}

int32_t GetDefaultIconId(ConnectionRef connection)
{
    // A value below 0 means no icon has been found yet. While ICON is empty the query gives -1, so
    // it runs again on every call until a row exists.
    if (g_nDefaultIconId < 0)
        g_nDefaultIconId = QueryScalarId("SELECT TOP 1 ICONID FROM ICON", connection);
    return g_nDefaultIconId;
}

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace feldrix
