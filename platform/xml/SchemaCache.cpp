#include "platform/xml/SchemaCache.h"

#include <libxml/schemasInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlschemas.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/xml/LibXml.h"
#include "platform/xml/SaxReader.h"

namespace platform::xml {

using detail::str;
using detail::textArgument;

namespace {

const char* kSchemaCacheSource = "platform.xml.XMLSchemaCache";

struct Messages {
    std::string first;
    int line = 0;
};

void onSchemaError(void* data, xmlErrorPtr e)
{
    auto* m = static_cast<Messages*>(data);
    if (e && e->level >= XML_ERR_ERROR && m->first.empty()) {
        m->first = detail::messageOf(*e);
        m->line = e->line;
    }
}

xmlSchemaPtr compile(xmlSchemaParserCtxtPtr parser, const std::string& what)
{
    if (!parser)
        throw Error(err::E_OUTOFMEMORY, kSchemaCacheSource, "Out of memory");
    Messages messages;
    xmlSchemaSetParserStructuredErrors(parser, onSchemaError, &messages);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (!schema) {
        std::string reason = messages.first.empty() ? "it is not a valid schema" : messages.first;
        if (messages.line > 0)
            reason += " (line " + std::to_string(messages.line) + ")";
        throw Error(err::E_FAIL, kSchemaCacheSource, "The schema " + what + " cannot be used: " + reason);
    }
    return schema;
}

std::string escapeAttribute(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string fileUri(const std::filesystem::path& file)
{
    xmlChar* escaped = xmlURIEscapeStr(detail::xc(file.string()), reinterpret_cast<const xmlChar*>("/"));
    return "file://" + detail::takeString(escaped);
}

}  // namespace

SchemaCache::~SchemaCache()
{
    dropCombined();
    for (auto& e : m_entries)
        xmlSchemaFree(e.schema);
}

void SchemaCache::dropCombined()
{
    if (m_combined)
        xmlSchemaFree(m_combined);
    m_combined = nullptr;
}

void SchemaCache::add(std::string_view namespaceURI, const std::filesystem::path& file)
{
    detail::ensureInitialized();
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::is_regular_file(absolute, ec))
        throw Error(err::E_FAIL, kSchemaCacheSource, "The schema file " + file.string() + " cannot be opened");
    xmlSchemaPtr schema = compile(xmlSchemaNewParserCtxt(absolute.c_str()), file.string());
    std::string target = str(schema->targetNamespace);
    if (target != namespaceURI) {
        xmlSchemaFree(schema);
        throw Error(err::E_FAIL, kSchemaCacheSource,
                    "The target namespace of the schema " + file.string() + " is '" + target + "', not '" +
                        std::string(namespaceURI) + "'");
    }
    dropCombined();
    for (auto& e : m_entries)
        if (e.ns == namespaceURI) {
            xmlSchemaFree(e.schema);
            e.schema = schema;
            e.file = absolute;
            return;
        }
    m_entries.push_back(Entry{std::string(namespaceURI), absolute, schema});
}

void SchemaCache::remove(std::string_view namespaceURI)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->ns == namespaceURI) {
            dropCombined();
            xmlSchemaFree(it->schema);
            m_entries.erase(it);
            return;
        }
}

std::string SchemaCache::namespaceURI(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        throw Error(err::E_INVALIDARG, kSchemaCacheSource, standardErrorText(err::E_INVALIDARG));
    return m_entries[static_cast<size_t>(index)].ns;
}

_xmlSchema* SchemaCache::compiled()
{
    if (m_entries.empty())
        return nullptr;
    if (m_entries.size() == 1)
        return m_entries.front().schema;
    if (!m_combined) {
        // One schema that brings in every namespace of the cache.
        std::string text = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">";
        for (const auto& e : m_entries)
            text += e.ns.empty() ? "<xs:include schemaLocation=\"" + escapeAttribute(fileUri(e.file)) + "\"/>"
                                 : "<xs:import namespace=\"" + escapeAttribute(e.ns) + "\" schemaLocation=\"" +
                                       escapeAttribute(fileUri(e.file)) + "\"/>";
        text += "</xs:schema>";
        m_combined = compile(xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size())),
                             "set of the cache");
    }
    return m_combined;
}

std::vector<ValidationError> SchemaCache::validateFile(const std::filesystem::path& file)
{
    struct Collector : SaxErrorHandler {
        std::vector<ValidationError> found;
        bool add(const SaxLocator& at, std::string_view message, int32_t code, bool fatal)
        {
            found.push_back(ValidationError{code, std::string(message), at.lineNumber(), at.columnNumber(), fatal});
            return true;
        }
        bool error(const SaxLocator& at, std::string_view message, int32_t code) override
        {
            return add(at, message, code, false);
        }
        bool fatalError(const SaxLocator& at, std::string_view message, int32_t code) override
        {
            return add(at, message, code, true);
        }
    } collector;
    SaxReader reader;
    reader.setErrorHandler(&collector);
    // Non-owning: the cache outlives the parse.
    reader.setSchemas(std::shared_ptr<SchemaCache>(std::shared_ptr<SchemaCache>(), this));
    reader.setExhaustiveErrors(true);
    try {
        reader.parseURL(file);
    } catch (const Error&) {
        if (collector.found.empty())
            throw;
    }
    return collector.found;
}

const DispatchTable& SchemaCache::dispatchTable() const
{
    using E = DispatchTable::Entry<SchemaCache>;
    static const DispatchTable table = DispatchTable::of<SchemaCache>({
        E{"add", InvokeKind::Method, 2,
          [](SchemaCache& c, Args& a) {
              c.add(textArgument(a.required(0)), textArgument(a.required(1)));
              return Variant();
          }},
        E{"length", InvokeKind::PropertyGet, 0, [](SchemaCache& c, Args&) { return Variant(c.length()); }},
        E{"namespaceURI", InvokeKind::PropertyGet, 1,
          [](SchemaCache& c, Args& a) {
              const Variant& v = a.required(0);
              int32_t i = v.type() == vbInteger ? v.asInteger() : v.type() == vbLong ? v.asLong() : -1;
              return Variant(c.namespaceURI(i));
          }},
        E{"remove", InvokeKind::Method, 1,
          [](SchemaCache& c, Args& a) {
              c.remove(textArgument(a.required(0)));
              return Variant();
          }},
    });
    return table;
}

namespace {
ClassRegistration schemaCache(ClassInfo{"MSXML2.XMLSchemaCache", "{2B7C9D4E-1F3A-4E6B-8C5D-7A9E0B1C2D3F}",
                                        TransactionAttribute::None, ThreadingModel::Both,
                                        [] { return std::make_shared<SchemaCache>(); }});
ClassRegistration schemaCache40(ClassInfo{"MSXML2.XMLSchemaCache.4.0", "{88D969C2-F192-11D4-A65F-0040963251E5}",
                                          TransactionAttribute::None, ThreadingModel::Both,
                                          [] { return std::make_shared<SchemaCache>(); }});
}  // namespace

}  // namespace platform::xml
