// DomDocument: an XML document in memory, loaded from a file or a text, changed through
// its nodes, selected with XPath, validated against a schema cache and saved to a file.
//
// Loading never touches the network and never reads external entities or DTDs; a
// failed load leaves the document empty and tells why in parseError(). Whitespace-only
// text between elements is dropped on load unless preserveWhiteSpace is set, and then
// a save indents the elements again so the file stays readable. A save keeps the
// encoding that the loaded file declared (UTF-8 when it declared none) and replaces the
// file only once the new content is written completely; it also removes the temporary
// files that earlier saves of the same file left when their process died.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xml/DomNode.h"
#include "platform/xml/DomNodeList.h"
#include "platform/xml/ParseError.h"

namespace platform::xml {

class SchemaCache;

class DomDocument : public DomNode {
public:
    DomDocument();
    static std::shared_ptr<DomDocument> create() { return std::make_shared<DomDocument>(); }

    std::string className() const override { return "DOMDocument"; }
    const DispatchTable& dispatchTable() const override;

    // Loads a file (a path or a file: URL). False on failure, with parseError() set.
    bool load(std::string_view url);
    // Parses a text; any encoding it declares is ignored, the text is UTF-8.
    bool loadXML(std::string_view text);
    // Writes the document to `path`; raises on failure and leaves the file as it was. A
    // symbolic link at `path` is followed (the file it names is replaced), or with
    // Replace the link itself gives way to the new file.
    enum class LinkHandling { Follow, Replace };
    void save(const std::filesystem::path& path, LinkHandling links = LinkHandling::Follow) const;
    // The document as text (UTF-8; an XML declaration only when the source had one).
    std::string xml() const override;

    DomNodePtr documentElement() const;
    // New nodes belong to this document and stay outside the tree until appended.
    DomNodePtr createElement(std::string_view name);
    DomNodePtr createTextNode(std::string_view text);

    std::shared_ptr<ParseError> parseError() const { return m_parseError; }
    // The encoding the loaded source declared ("" when none).
    std::string encoding() const;
    bool hadDeclaration() const;

    bool async = false;  // loads are always synchronous; kept for callers that set it
    bool preserveWhiteSpace = false;

    // Document properties: "SelectionLanguage" (only "XPath" is evaluated),
    // "SelectionNamespaces", "ServerHTTPRequest", "ProhibitDTD", "ProhibitInternalSubset",
    // "NewParser" are accepted; other names raise E_INVALIDARG. With "ProhibitDTD" True a
    // document that declares a document type fails to load; with "ProhibitInternalSubset"
    // True one whose document type declares anything itself (entities above all) fails,
    // while one that only names its DTD loads. An element with more attributes than
    // kMaxAttributesPerElement fails to load whatever the properties.
    void setProperty(std::string_view name, const Variant& value);
    Variant getProperty(std::string_view name) const;

    std::shared_ptr<SchemaCache> schemas() const { return m_schemas; }
    void setSchemas(std::shared_ptr<SchemaCache> schemas) { m_schemas = std::move(schemas); }
    // Validates the document against schemas(); the result's errorCode is 0 when valid,
    // otherwise it describes the first error.
    std::shared_ptr<ParseError> validate();

    _xmlNode* raw() const override;
    std::shared_ptr<detail::DocHandle> handle() const override { return m_handle; }

private:
    bool parse(std::string_view bytes, const std::string& url, const char* encoding);
    void reset();

    std::shared_ptr<detail::DocHandle> m_handle;
    std::shared_ptr<ParseError> m_parseError;
    std::shared_ptr<SchemaCache> m_schemas;
    std::map<std::string, Variant> m_properties;
};

using DomDocumentPtr = std::shared_ptr<DomDocument>;

}  // namespace platform::xml
