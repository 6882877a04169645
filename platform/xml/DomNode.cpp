#include "platform/xml/DomNode.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/xml/DomNodeList.h"
#include "platform/xml/LibXml.h"

namespace platform::xml {

using detail::str;
using detail::textArgument;
using detail::xc;

namespace {

const char* kNodeSource = "platform.xml";

[[noreturn]] void fail(const std::string& description) { throw Error(err::E_FAIL, kNodeSource, description); }

std::string qualifiedName(const xmlNode* node)
{
    std::string name = str(node->name);
    if (node->ns && node->ns->prefix)
        return str(node->ns->prefix) + ":" + name;
    return name;
}

bool isAncestorOrSelf(const xmlNode* candidate, const xmlNode* node)
{
    for (const xmlNode* n = node; n; n = n->parent)
        if (n == candidate)
            return true;
    return false;
}

// Links `child` under `parent` before `before` (or last). libxml2's own xmlAddChild
// merges adjacent text nodes and frees the one added, which would leave a handle to it
// dangling, so the links are set here.
void linkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before)
{
    child->parent = parent;
    if (before) {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

void collectByName(xmlNodePtr node, std::string_view name, const DomNode& owner, std::vector<xmlNodePtr>& out)
{
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (name == "*" || qualifiedName(c) == name)
            out.push_back(c);
        collectByName(c, name, owner, out);
    }
}

struct XPathErrors {
    std::string first;
};

void onXPathError(void* data, xmlErrorPtr error)
{
    auto* errors = static_cast<XPathErrors*>(data);
    if (errors->first.empty() && error)
        errors->first = detail::messageOf(*error);
}

std::vector<xmlNodePtr> evaluate(xmlNodePtr context, xmlDocPtr doc, std::string_view expression)
{
    detail::ensureInitialized();
    XPathErrors errors;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc),
                                                                         xmlXPathFreeContext);
    if (!ctx)
        throw Error(err::E_OUTOFMEMORY, kNodeSource, "Out of memory");
    ctx->node = context;
    ctx->error = onXPathError;
    ctx->userData = &errors;
    std::string expr(expression);
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(xmlXPathEval(xc(expr), ctx.get()),
                                                                          xmlXPathFreeObject);
    if (!result)
        fail("Invalid XPath expression " + expr + ": " + (errors.first.empty() ? "cannot evaluate" : errors.first));
    if (result->type != XPATH_NODESET)
        fail("The XPath expression " + expr + " does not select nodes");
    std::vector<xmlNodePtr> nodes;
    if (result->nodesetval)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = result->nodesetval->nodeTab[i];
            // Namespace nodes in a node set are copies owned by the result; they have no
            // place in the tree.
            if (n->type != XML_NAMESPACE_DECL)
                nodes.push_back(n);
        }
    return nodes;
}

}  // namespace

DomNode::DomNode(std::shared_ptr<detail::DocHandle> doc, xmlNodePtr node) : m_doc(std::move(doc)), m_node(node) {}

DomNodePtr DomNode::wrap(xmlNodePtr node) const
{
    if (!node)
        return nullptr;
    return std::make_shared<DomNode>(handle(), node);
}

NodeType DomNode::nodeType() const
{
    switch (raw()->type) {
    case XML_ELEMENT_NODE: return NodeType::Element;
    case XML_ATTRIBUTE_NODE: return NodeType::Attribute;
    case XML_TEXT_NODE: return NodeType::Text;
    case XML_CDATA_SECTION_NODE: return NodeType::CData;
    case XML_ENTITY_REF_NODE: return NodeType::EntityReference;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return NodeType::Entity;
    case XML_PI_NODE: return NodeType::ProcessingInstruction;
    case XML_COMMENT_NODE: return NodeType::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return NodeType::Document;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NodeType::DocumentType;
    case XML_DOCUMENT_FRAG_NODE: return NodeType::DocumentFragment;
    case XML_NOTATION_NODE: return NodeType::Notation;
    default: return NodeType::Element;
    }
}

std::string DomNode::nodeName() const
{
    xmlNodePtr n = raw();
    switch (n->type) {
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    default: return qualifiedName(n);
    }
}

std::optional<std::string> DomNode::nodeValue() const
{
    switch (nodeType()) {
    case NodeType::Attribute:
    case NodeType::Text:
    case NodeType::CData:
    case NodeType::Comment:
    case NodeType::ProcessingInstruction: return text();
    default: return std::nullopt;
    }
}

void DomNode::setNodeValue(std::string_view value)
{
    if (!nodeValue())
        fail("This operation can not be performed with a node of type " + nodeName());
    setText(value);
}

std::string DomNode::text() const { return detail::takeString(xmlNodeGetContent(raw())); }

void DomNode::setText(std::string_view value)
{
    xmlNodePtr n = raw();
    std::string v(value);
    if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_FRAG_NODE) {
        // Unlink the old children rather than free them: handles may still point at them.
        while (xmlNodePtr c = n->children) {
            xmlUnlinkNode(c);
            handle()->adopt(c);
        }
        if (!v.empty()) {
            xmlNodePtr t = xmlNewDocText(n->doc, xc(v));
            linkChild(n, t, nullptr);
        }
        return;
    }
    if (n->type == XML_DOCUMENT_NODE)
        fail("The text of a document cannot be set");
    xmlNodeSetContent(n, nullptr);
    xmlNodeAddContent(n, xc(v));
}

std::string DomNode::dataType() const
{
    xmlNodePtr n = raw();
    if (n->type != XML_ELEMENT_NODE)
        return {};
    for (xmlAttrPtr a = n->properties; a; a = a->next)
        if (a->ns && str(a->ns->href) == "urn:schemas-microsoft-com:datatypes" && str(a->name) == "dt")
            return detail::takeString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)));
    return {};
}

Variant DomNode::nodeTypedValue() const
{
    std::string type = dataType();
    std::string value = text();
    Variant v(value);
    if (type == "int" || type == "i4")
        return Variant(CLng(v));
    if (type == "i2" || type == "i1")
        return Variant(CInt(v));
    if (type == "ui1")
        return Variant(CByte(v));
    if (type == "r8" || type == "float" || type == "number")
        return Variant(CDbl(v));
    if (type == "r4")
        return Variant(CSng(v));
    if (type == "fixed.14.4")
        return Variant(CCur(v));
    if (type == "boolean") {
        if (value == "1" || value == "true")
            return Variant(true);
        if (value == "0" || value == "false")
            return Variant(false);
        raiseStandard(err::TypeMismatch, kNodeSource);
    }
    if (type == "date" || type == "dateTime" || type == "dateTime.tz" || type == "time") {
        auto date = parseDate(value);
        if (!date)
            raiseStandard(err::TypeMismatch, kNodeSource);
        return Variant(*date);
    }
    return v;
}

std::string DomNode::xml() const
{
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    xmlNodePtr n = raw();
    if (n->type == XML_ATTRIBUTE_NODE) {
        return qualifiedName(n) + "=\"" + text() + "\"";
    }
    xmlNodeDump(buffer.get(), n->doc, n, 0, 0);
    return str(xmlBufferContent(buffer.get()));
}

DomNodePtr DomNode::parentNode() const
{
    xmlNodePtr n = raw();
    return n->type == XML_ATTRIBUTE_NODE ? nullptr : wrap(n->parent);
}

DomNodePtr DomNode::firstChild() const { return nodeType() == NodeType::Attribute ? nullptr : wrap(raw()->children); }
DomNodePtr DomNode::lastChild() const { return nodeType() == NodeType::Attribute ? nullptr : wrap(raw()->last); }
DomNodePtr DomNode::previousSibling() const { return nodeType() == NodeType::Attribute ? nullptr : wrap(raw()->prev); }
DomNodePtr DomNode::nextSibling() const { return nodeType() == NodeType::Attribute ? nullptr : wrap(raw()->next); }
bool DomNode::hasChildNodes() const { return nodeType() != NodeType::Attribute && raw()->children != nullptr; }

DomNodeListPtr DomNode::childNodes() const
{
    std::vector<DomNodePtr> nodes;
    if (nodeType() != NodeType::Attribute)
        for (xmlNodePtr c = raw()->children; c; c = c->next)
            if (c->type != XML_DTD_NODE)
                nodes.push_back(wrap(c));
    return std::make_shared<DomNodeList>(std::move(nodes));
}

DomNodePtr DomNode::appendChild(const DomNodePtr& child) { return insertBefore(child, nullptr); }

DomNodePtr DomNode::insertBefore(const DomNodePtr& child, const DomNodePtr& reference)
{
    if (!child)
        throw Error(err::E_INVALIDARG, kNodeSource, standardErrorText(err::E_INVALIDARG));
    xmlNodePtr parent = raw();
    xmlNodePtr c = child->raw();
    if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE &&
        parent->type != XML_DOCUMENT_FRAG_NODE)
        fail("This node type cannot have children");
    if (c->type == XML_ATTRIBUTE_NODE || c->type == XML_DOCUMENT_NODE || c->type == XML_DTD_NODE)
        fail("This node type cannot be inserted as a child");
    if (c->doc != parent->doc && !(parent->type == XML_DOCUMENT_NODE && c->doc == reinterpret_cast<xmlDocPtr>(parent)))
        fail("Insert of a node from another document is not allowed");
    if (isAncestorOrSelf(c, parent))
        fail("Inserting this node here would make it its own ancestor");
    xmlNodePtr before = reference ? reference->raw() : nullptr;
    if (before && before->parent != parent)
        fail("The reference node is not a child of this node");
    if (parent->type == XML_DOCUMENT_NODE && c->type == XML_ELEMENT_NODE)
        for (xmlNodePtr x = parent->children; x; x = x->next)
            if (x->type == XML_ELEMENT_NODE && x != c)
                fail("Only one top level element is allowed in an XML document");
    if (before == c)
        return child;
    if (c->parent) {
        xmlUnlinkNode(c);
    }
    linkChild(parent, c, before);
    return child;
}

DomNodePtr DomNode::removeChild(const DomNodePtr& child)
{
    if (!child || child->raw()->parent != raw() || child->raw()->type == XML_ATTRIBUTE_NODE)
        fail("The node to remove is not a child of this node");
    xmlNodePtr c = child->raw();
    xmlUnlinkNode(c);
    handle()->adopt(c);
    return child;
}

std::optional<std::string> DomNode::getAttribute(std::string_view name) const
{
    xmlNodePtr n = raw();
    if (n->type != XML_ELEMENT_NODE)
        return std::nullopt;
    for (xmlAttrPtr a = n->properties; a; a = a->next)
        if (qualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name)
            return detail::takeString(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)));
    return std::nullopt;
}

void DomNode::setAttribute(std::string_view name, std::string_view value)
{
    xmlNodePtr n = raw();
    if (n->type != XML_ELEMENT_NODE)
        fail("Attributes can only be set on elements");
    std::string nm(name), v(value);
    if (xmlValidateName(xc(nm), 0) != 0)
        fail("The attribute name " + nm + " is not a valid XML name");
    for (xmlAttrPtr a = n->properties; a; a = a->next)
        if (qualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name) {
            DomNode(handle(), reinterpret_cast<xmlNodePtr>(a)).setText(v);
            return;
        }
    xmlNewProp(n, xc(nm), xc(v));
}

void DomNode::removeAttribute(std::string_view name)
{
    xmlNodePtr n = raw();
    if (n->type != XML_ELEMENT_NODE)
        return;
    for (xmlAttrPtr a = n->properties; a; a = a->next)
        if (qualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name) {
            xmlNodePtr node = reinterpret_cast<xmlNodePtr>(a);
            xmlUnlinkNode(node);
            handle()->adopt(node);
            return;
        }
}

DomNodeListPtr DomNode::attributes() const
{
    std::vector<DomNodePtr> nodes;
    xmlNodePtr n = raw();
    if (n->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = n->properties; a; a = a->next)
            nodes.push_back(wrap(reinterpret_cast<xmlNodePtr>(a)));
    return std::make_shared<DomNodeList>(std::move(nodes));
}

DomNodePtr DomNode::selectSingleNode(std::string_view xpath) const
{
    auto nodes = evaluate(raw(), handle()->doc(), xpath);
    return nodes.empty() ? nullptr : wrap(nodes.front());
}

DomNodeListPtr DomNode::selectNodes(std::string_view xpath) const
{
    std::vector<DomNodePtr> result;
    for (xmlNodePtr n : evaluate(raw(), handle()->doc(), xpath))
        result.push_back(wrap(n));
    return std::make_shared<DomNodeList>(std::move(result));
}

DomNodeListPtr DomNode::getElementsByTagName(std::string_view name) const
{
    std::vector<xmlNodePtr> found;
    collectByName(raw(), name, *this, found);
    std::vector<DomNodePtr> result;
    for (xmlNodePtr n : found)
        result.push_back(wrap(n));
    return std::make_shared<DomNodeList>(std::move(result));
}

// ---- late binding -------------------------------------------------------------------

namespace {

Variant nodeOrNothing(const DomNodePtr& node) { return node ? Variant(node) : Variant::nothing(); }

DomNodePtr nodeArg(const Args& args, size_t i)
{
    const Variant& v = args.required(i);
    if (v.isObject() && !v.asObject())
        return nullptr;
    auto node = v.as<DomNode>();
    if (!node)
        raiseStandard(err::TypeMismatch, kNodeSource);
    return node;
}

Variant optionalText(const std::optional<std::string>& s) { return s ? Variant(*s) : Variant::null(); }

}  // namespace

std::vector<Member> DomNode::nodeMembers()
{
    using E = DispatchTable::Entry<DomNode>;
    constexpr auto Get = InvokeKind::PropertyGet;
    constexpr auto Put = InvokeKind::PropertyPut;
    constexpr auto Call = InvokeKind::Method;
    return DispatchTable::of<DomNode>({
        E{"nodeName", Get, 0, [](DomNode& n, Args&) { return Variant(n.nodeName()); }},
        E{"nodeValue", Get, 0, [](DomNode& n, Args&) { return optionalText(n.nodeValue()); }},
        E{"nodeValue", Put, 1, [](DomNode& n, Args& a) { n.setNodeValue(textArgument(a.required(0))); return Variant(); }},
        E{"nodeType", Get, 0, [](DomNode& n, Args&) { return Variant(static_cast<int32_t>(n.nodeType())); }},
        E{"parentNode", Get, 0, [](DomNode& n, Args&) { return nodeOrNothing(n.parentNode()); }},
        E{"childNodes", Get, 0, [](DomNode& n, Args&) { return Variant(n.childNodes()); }},
        E{"firstChild", Get, 0, [](DomNode& n, Args&) { return nodeOrNothing(n.firstChild()); }},
        E{"lastChild", Get, 0, [](DomNode& n, Args&) { return nodeOrNothing(n.lastChild()); }},
        E{"previousSibling", Get, 0, [](DomNode& n, Args&) { return nodeOrNothing(n.previousSibling()); }},
        E{"nextSibling", Get, 0, [](DomNode& n, Args&) { return nodeOrNothing(n.nextSibling()); }},
        E{"attributes", Get, 0, [](DomNode& n, Args&) { return Variant(n.attributes()); }},
        E{"insertBefore", Call, 2,
          [](DomNode& n, Args& a) {
              return nodeOrNothing(n.insertBefore(nodeArg(a, 0), a.isMissing(1) ? nullptr : nodeArg(a, 1)));
          }},
        E{"removeChild", Call, 1, [](DomNode& n, Args& a) { return nodeOrNothing(n.removeChild(nodeArg(a, 0))); }},
        E{"appendChild", Call, 1, [](DomNode& n, Args& a) { return nodeOrNothing(n.appendChild(nodeArg(a, 0))); }},
        E{"hasChildNodes", Call, 0, [](DomNode& n, Args&) { return Variant(n.hasChildNodes()); }},
        E{"text", Get, 0, [](DomNode& n, Args&) { return Variant(n.text()); }},
        E{"text", Put, 1, [](DomNode& n, Args& a) { n.setText(textArgument(a.required(0))); return Variant(); }},
        E{"nodeTypedValue", Get, 0, [](DomNode& n, Args&) { return n.nodeTypedValue(); }},
        E{"dataType", Get, 0,
          [](DomNode& n, Args&) {
              std::string type = n.dataType();
              return type.empty() ? Variant::null() : Variant(type);
          }},
        E{"xml", Get, 0, [](DomNode& n, Args&) { return Variant(n.xml()); }},
        E{"selectNodes", Call, 1, [](DomNode& n, Args& a) { return Variant(n.selectNodes(textArgument(a.required(0)))); }},
        E{"selectSingleNode", Call, 1,
          [](DomNode& n, Args& a) { return nodeOrNothing(n.selectSingleNode(textArgument(a.required(0)))); }},
        E{"getAttribute", Call, 1,
          [](DomNode& n, Args& a) { return optionalText(n.getAttribute(textArgument(a.required(0)))); }},
        E{"setAttribute", Call, 2,
          [](DomNode& n, Args& a) {
              n.setAttribute(textArgument(a.required(0)), textArgument(a.required(1)));
              return Variant();
          }},
        E{"removeAttribute", Call, 1,
          [](DomNode& n, Args& a) {
              n.removeAttribute(textArgument(a.required(0)));
              return Variant();
          }},
        E{"getElementsByTagName", Call, 1,
          [](DomNode& n, Args& a) { return Variant(n.getElementsByTagName(textArgument(a.required(0)))); }},
    }).members();
}

const DispatchTable& DomNode::dispatchTable() const
{
    static const DispatchTable table(nodeMembers());
    return table;
}

}  // namespace platform::xml
