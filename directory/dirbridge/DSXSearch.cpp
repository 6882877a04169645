// The search object: one-level search into an in-memory recordset.
#include "directory/dirbridge/DSXSearch.h"

#include <strings.h>

#include <algorithm>

#include "directory/dirbridge/DirbridgeReporting.h"
#include "directory/dirbridge/DirectoryText.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "directory/dirbridge/OperationFrame.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace dirbridge {

using platform::Variant;
using profacet::BStr;

namespace {

constexpr const char* recordsetClsid = "{00000535-0000-0010-8000-00AA006D2EA4}";  // ADODB.Recordset
// A client-side cursor, wide-text fields with unspecified attributes, and a starting field size of
// 255 characters.
constexpr int32_t adUseClient = 3;
constexpr int32_t adVarWChar = 202;
constexpr int32_t adFldUnspecified = -1;
constexpr int32_t definedSize = 255;

// Length in UTF-16 code units, as the recordset counts a field's size.
int32_t utf16Length(const std::string& text)
{
    // Counts each lead byte as one unit and each four-byte lead (11110xxx) as two, because it
    // encodes a surrogate pair; continuation bytes count as zero. "é😀" gives 1 + 2 = 3.
    int32_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80 ? ((c & 0xF8) == 0xF0 ? 2 : 1) : 0;
    return n;
}

}  // namespace

void DSXSearch::Init(BStr* iHost, BStr* iContainer, BStr* iUsername, BStr* iPassword)
{
    ErrorContext context(DirbridgeReporting(), "CDSXSearch::Init");
    if (!iHost || !iContainer || !iUsername || !iPassword)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    // Only stores the texts; each Search borrows a pooled connection with them.
    m_hostText = ToUtf8(*iHost);
    m_container = ToUtf8(*iContainer);
    m_userName = ToUtf8(*iUsername);
    m_password = ToUtf8(*iPassword);
}

platform::ObjectPtr DSXSearch::Search(BStr* iQuery, Variant* iAttrs, int16_t* iSize)
{
    ErrorContext context(DirbridgeReporting(), "CDSXSearch::Search");
    if (!iQuery || !iSize)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    platform::ObjectPtr result;
    RunOperation(context, __LINE__, [&] {
        // A query with no text gives an empty filter string.
        std::string filter = ToUtf8(*iQuery).value_or(std::string());
        context.SetLine(__LINE__, true);
        // iAttrs is checked here rather than at entry, so a null or non-array value is reported as
        // an invalid argument.
        if (!iAttrs || !iAttrs->isArray())
            context.CheckHR(platform::err::E_INVALIDARG);
        std::vector<std::string> attributes;
        // Elements that are not text are dropped without error, and the fields follow the order of
        // the remaining names.
        for (const Variant& element : iAttrs->asArray().items())
            if (element.isString())
                attributes.push_back(element.asString());
        context.SetLine(__LINE__, true);
        context.CheckHR(0);

        std::optional<std::string> host;
        if (m_hostText)
            host = HostPart(*m_hostText);
        int32_t port = m_hostText ? LeadingNumber(PortPart(*m_hostText)) : 0;
        PooledConnection pooled;
        LdapSession& ld = pooled.open(host, port, m_userName, m_password);
        std::vector<LdapEntry> entries;
        // A one-level search returns only the container's immediate children, not the container
        // itself.
        int rc = ld.Search(m_container.value_or(std::string()), LdapScope::OneLevel, filter, &attributes, entries);
        if (rc != 0) {
            context.SetError(__LINE__, "ldap_search_s() failed.", rc);
            Raise(rc);
        }

        // A value longer than the usual field size widens its field rather than being cut.
        std::vector<int32_t> sizes(attributes.size(), definedSize);
        // Only each attribute's first value is measured, matching what is stored below; a 300-unit
        // value widens that field from 255 to 300.
        for (const auto& entry : entries)
            for (const auto& attribute : entry.attributes)
                for (size_t i = 0; i < attributes.size(); ++i)
                    if (!attribute.values.empty() && strcasecmp(attribute.name.c_str(), attributes[i].c_str()) == 0)
                        sizes[i] = std::max(sizes[i], utf16Length(attribute.values.front()));

        context.SetLine(__LINE__, true);
        platform::ObjectPtr recordset = platform::CreateObject(recordsetClsid);
        context.CheckHR(0);
        recordset->put("CursorLocation", Variant(adUseClient));
        platform::ObjectPtr fields = recordset->get("Fields").asObject();
        for (size_t i = 0; i < attributes.size(); ++i)
            fields->call("Append", attributes[i], adVarWChar, sizes[i], adFldUnspecified);
        recordset->call("Open");
        // One record is added per entry, holding only the first value of each attribute.
        for (const auto& entry : entries) {
            recordset->call("AddNew");
            for (const auto& attribute : entry.attributes) {
                if (attribute.values.empty())
                    continue;
                platform::ObjectPtr field = fields->call("Item", attribute.name).asObject();
                field->put("Value", Variant(FromUtf8(attribute.values.front())));
            }
            recordset->call("Update");
        }
        // The recordset is returned positioned on its first record only when it has records; a
        // search with no results gives a null object.
        if (recordset->get("RecordCount").asLong() > 0) {
            recordset->call("MoveFirst");
            result = recordset;
        }
    });
    context.Finish();
    return result;
}

}  // namespace dirbridge
