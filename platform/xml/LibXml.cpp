#include "platform/xml/LibXml.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <mutex>

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace platform::xml::detail {

void ensureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
}

std::string takeString(xmlChar* s)
{
    std::string result = str(s);
    if (s)
        xmlFree(s);
    return result;
}

int32_t errorNumber(int code) { return static_cast<int32_t>(0xC00C0000u + static_cast<uint32_t>(code & 0xFFFF)); }

std::string messageOf(const xmlError& error)
{
    std::string text = error.message ? error.message : "unknown XML error";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string sourceLine(std::string_view text, int line)
{
    if (line < 1)
        return {};
    size_t start = 0;
    for (int i = 1; i < line; ++i) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos)
            return {};
        start = nl + 1;
    }
    size_t end = text.find('\n', start);
    std::string_view result = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!result.empty() && result.back() == '\r')
        result.remove_suffix(1);
    return std::string(result);
}

std::string textArgument(const Variant& v)
{
    return v.isString() ? v.asString() : CStr(v);
}

DocHandle::~DocHandle()
{
    // Nodes still outside any tree are roots of their own subtrees; collect them before
    // freeing anything, since freeing one frees what hangs below it.
    std::vector<xmlNodePtr> roots;
    for (xmlNodePtr node : m_detached)
        if (node->parent == nullptr)
            roots.push_back(node);
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    for (xmlNodePtr node : roots)
        xmlFreeNode(node);
    if (m_doc)
        xmlFreeDoc(m_doc);
}

}  // namespace platform::xml::detail
