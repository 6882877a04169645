// DomNode: one node of a DOM document (element, attribute, text, comment, processing
// instruction or the document itself), in the shape of the MSXML node the components
// script against: name, type, text, children, attributes, XPath selection, and changes
// to the tree.
//
// A DomNode is a light handle: it holds the document it belongs to, so the node stays
// valid as long as the handle lives, even after it is removed from the tree. Two handles
// may stand for the same node; sameNode tells.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/Object.h"

struct _xmlNode;

namespace platform::xml {

namespace detail {
class DocHandle;
}

class DomNode;
class DomNodeList;
using DomNodePtr = std::shared_ptr<DomNode>;
using DomNodeListPtr = std::shared_ptr<DomNodeList>;

// The node type numbers of the DOM.
enum class NodeType {
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    EntityReference = 5,
    Entity = 6,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
    DocumentFragment = 11,
    Notation = 12,
};

class DomNode : public Object {
public:
    DomNode(std::shared_ptr<detail::DocHandle> doc, _xmlNode* node);

    std::string className() const override { return "IXMLDOMNode"; }
    const DispatchTable& dispatchTable() const override;

    NodeType nodeType() const;
    // Qualified name for elements and attributes; "#text", "#comment", "#cdata-section",
    // "#document" for the others, the target for processing instructions.
    std::string nodeName() const;
    // The value of attributes, text, comments and processing instructions; nullopt for
    // elements and the document (Null in script).
    std::optional<std::string> nodeValue() const;
    void setNodeValue(std::string_view value);
    // The text of the node and everything below it.
    std::string text() const;
    // Replaces the node's content by one text node (elements) or sets its value.
    void setText(std::string_view value);
    // The element's data type: the "dt" attribute of the namespace
    // "urn:schemas-microsoft-com:datatypes" ("" when it has none).
    std::string dataType() const;
    // The text read as the element's data type: Long for "int"/"i4", Integer for "i2",
    // Byte for "ui1", Double for "r8"/"float"/"number", Single for "r4", Boolean for
    // "boolean" ("1"/"0"), Currency for "fixed.14.4", Date for "date", "dateTime",
    // "dateTime.tz" and "time"; other types and untyped nodes give the text. Text that
    // does not fit the type raises type mismatch (13) or overflow (6).
    Variant nodeTypedValue() const;
    // The node as XML text.
    virtual std::string xml() const;

    DomNodePtr parentNode() const;
    DomNodePtr firstChild() const;
    DomNodePtr lastChild() const;
    DomNodePtr previousSibling() const;
    DomNodePtr nextSibling() const;
    bool hasChildNodes() const;
    // The children at the time of the call, in document order.
    DomNodeListPtr childNodes() const;

    // Appends `child` as the last child (moving it when it is in the tree already) and
    // returns it. A node of another document, an attribute, a document, or a node that
    // would become its own ancestor is refused with E_FAIL.
    DomNodePtr appendChild(const DomNodePtr& child);
    // Inserts `child` before `reference` (appends when reference is null).
    DomNodePtr insertBefore(const DomNodePtr& child, const DomNodePtr& reference);
    // Takes `child` out of this node; it stays usable and may be appended again.
    DomNodePtr removeChild(const DomNodePtr& child);

    // Attributes of an element; other node types have none (nullopt, and setting
    // fails).
    std::optional<std::string> getAttribute(std::string_view name) const;
    void setAttribute(std::string_view name, std::string_view value);
    void removeAttribute(std::string_view name);
    // The attribute nodes of an element in document order (empty for other nodes).
    DomNodeListPtr attributes() const;

    // XPath 1.0 evaluated with this node as context. An expression that does not parse
    // or does not give nodes raises E_FAIL with the XPath library's reason.
    DomNodePtr selectSingleNode(std::string_view xpath) const;
    DomNodeListPtr selectNodes(std::string_view xpath) const;
    // Descendant elements with that qualified name ("*" for all), in document order.
    DomNodeListPtr getElementsByTagName(std::string_view name) const;

    bool sameNode(const DomNode& other) const { return raw() == other.raw(); }

    // The libxml2 node and its document, for the other parts of the stand-in.
    virtual _xmlNode* raw() const { return m_node; }
    virtual std::shared_ptr<detail::DocHandle> handle() const { return m_doc; }

protected:
    DomNode() = default;
    DomNodePtr wrap(_xmlNode* node) const;
    static std::vector<Member> nodeMembers();

private:
    std::shared_ptr<detail::DocHandle> m_doc;
    _xmlNode* m_node = nullptr;
};

}  // namespace platform::xml
