#include "platform/xml/DomDocument.h"

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/DocumentBounds.h"
#include "platform/xml/LibXml.h"
#include "platform/xml/SchemaCache.h"

namespace platform::xml {

using detail::str;
using detail::textArgument;
using detail::xc;

namespace {

const char* kDocumentSource = "platform.xml.DOMDocument";

// The first error of a parse or validation, as libxml2 reports it.
struct FirstError {
    bool set = false;
    int code = 0;
    std::string message;
    int line = 0;
    int column = 0;

    void take(const xmlError& e)
    {
        if (set || e.level < XML_ERR_ERROR)
            return;
        set = true;
        code = e.code;
        message = detail::messageOf(e);
        line = e.line;
        column = e.int2;
    }
};

void onParserError(void* data, xmlErrorPtr error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    if (ctxt && ctxt->_private && error)
        static_cast<FirstError*>(ctxt->_private)->take(*error);
}

void onValidityError(void* data, xmlErrorPtr error)
{
    if (error)
        static_cast<FirstError*>(data)->take(*error);
}

// Ends the parse with `message` as its first error.
void stopWith(xmlParserCtxtPtr ctxt, const char* message)
{
    if (ctxt->_private) {
        auto* first = static_cast<FirstError*>(ctxt->_private);
        if (!first->set) {
            first->set = true;
            first->code = XML_ERR_USER_STOP;
            first->message = message;
            first->line = xmlSAX2GetLineNumber(ctxt);
            first->column = xmlSAX2GetColumnNumber(ctxt);
        }
    }
    xmlStopParser(ctxt);
}

// With ProhibitDTD set, a document type declaration ends the parse before any of its
// entities is declared, so neither external nor nested internal entities are expanded.
void refuseDocumentType(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    if (auto* ctxt = static_cast<xmlParserCtxtPtr>(data))
        stopWith(ctxt, "DTD is prohibited");
}

// With ProhibitInternalSubset set, a document type that only names its DTD is kept (the
// DTD is never read); one with declarations of its own ends the parse before any of them
// is read. The parser stands on the "[" of an internal subset when it reports the name.
void refuseInternalSubset(void* data, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    if (!ctxt)
        return;
    if (ctxt->input && ctxt->input->cur && *ctxt->input->cur == '[') {
        stopWith(ctxt, "An internal DTD subset is prohibited");
        return;
    }
    xmlSAX2InternalSubset(data, name, externalId, systemId);
}

void refuseEntityDeclaration(void* data, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    if (auto* ctxt = static_cast<xmlParserCtxtPtr>(data))
        stopWith(ctxt, "Entity declarations are prohibited");
}

void skipExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

bool startsWithDeclaration(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return bytes.size() > 5 && bytes.starts_with("<?xml") &&
           (bytes[5] == ' ' || bytes[5] == '\t' || bytes[5] == '\r' || bytes[5] == '\n');
}

int32_t offsetOf(std::string_view text, int line, int column)
{
    size_t pos = 0;
    for (int i = 1; i < line && pos != std::string_view::npos; ++i) {
        pos = text.find('\n', pos);
        if (pos != std::string_view::npos)
            ++pos;
    }
    if (pos == std::string_view::npos)
        return 0;
    return static_cast<int32_t>(pos) + std::max(column - 1, 0);
}

// A save writes "NAME.saving-PID-XXXXXX" beside the file NAME, holding an exclusive lock
// on it until it is renamed over NAME. One whose process died on the way stays behind.
std::string temporaryPrefix(const std::filesystem::path& path) { return path.filename().string() + ".saving-"; }

// Removes what earlier saves of `path` left behind: temporary files whose process is gone
// and whose lock nobody holds (the lock also keeps the files of a live saver whose process
// id means another process here, as in another PID namespace on a shared folder).
void removeAbandonedSaves(const std::filesystem::path& path)
{
    const std::string prefix = temporaryPrefix(path);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        // PID, "-", six characters of mkstemp.
        std::string_view rest = std::string_view(name).substr(prefix.size());
        size_t dash = rest.find('-');
        if (dash == std::string_view::npos || rest.size() - dash - 1 != 6)
            continue;
        pid_t pid = 0;
        auto parsed = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (parsed.ec != std::errc() || parsed.ptr != rest.data() + dash || pid <= 0)
            continue;
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

// Writes `data` to a new file beside `target` and renames it over the target, so a
// failure at any point leaves the old file whole. A symbolic link at `target` is
// written through (its file replaced) or, with LinkHandling::Replace, replaced itself.
void replaceFile(const std::filesystem::path& target, std::string_view data, DomDocument::LinkHandling links)
{
    std::error_code ec;
    const bool replaceLink = links == DomDocument::LinkHandling::Replace;
    std::filesystem::path path = replaceLink ? std::filesystem::weakly_canonical(target.parent_path(), ec) /
                                                   target.filename()
                                             : std::filesystem::weakly_canonical(target, ec);
    if (ec)
        path = target;
    removeAbandonedSaves(path);
    std::string tmp = (path.parent_path() / (temporaryPrefix(path) + std::to_string(::getpid()) + "-XXXXXX")).string();
    auto raise = [&](int error) -> void {
        int32_t number = error == EACCES || error == EPERM ? static_cast<int32_t>(0x80070005)
                         : error == ENOENT || error == ENOTDIR ? static_cast<int32_t>(0x80070003)
                         : error == ENOSPC                     ? static_cast<int32_t>(0x80070070)
                                                               : err::E_FAIL;
        throw Error(number, kDocumentSource, "Cannot save " + target.string() + ": " + std::strerror(error));
    };
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        raise(errno);
    ::flock(fd, LOCK_EX);
    struct stat old {};
    // A link being replaced lends the new file nothing of what it points to.
    bool existed = (replaceLink ? ::lstat(path.c_str(), &old) : ::stat(path.c_str(), &old)) == 0 &&
                   S_ISREG(old.st_mode);
    size_t written = 0;
    int error = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (!error && existed && fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    if (!error && existed && geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0)
        error = errno;
    if (!error && fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && std::rename(tmp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(tmp.c_str());
        raise(error);
    }
}

}  // namespace

DomDocument::DomDocument() : m_parseError(std::make_shared<ParseError>()) { reset(); }

void DomDocument::reset()
{
    detail::ensureInitialized();
    m_handle = std::make_shared<detail::DocHandle>(xmlNewDoc(xc("1.0")));
}

_xmlNode* DomDocument::raw() const { return reinterpret_cast<xmlNodePtr>(m_handle->doc()); }

bool DomDocument::load(std::string_view url)
{
    std::string path(url);
    if (path.starts_with("file://"))
        path.erase(0, 7);
    m_parseError = std::make_shared<ParseError>();
    m_parseError->url = std::string(url);
    if (path.find("://") != std::string::npos) {
        reset();
        m_parseError->errorCode = kFileNotFound;
        m_parseError->reason = "Only local files can be loaded: " + std::string(url);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int error = errno;
        reset();
        m_parseError->errorCode = kFileNotFound;
        m_parseError->reason = "The file cannot be opened: " + std::string(std::strerror(error));
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return parse(content.str(), path, nullptr);
}

bool DomDocument::loadXML(std::string_view text)
{
    m_parseError = std::make_shared<ParseError>();
    return parse(text, "", "UTF-8");
}

bool DomDocument::parse(std::string_view bytes, const std::string& url, const char* encoding)
{
    detail::ensureInitialized();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt)
        throw Error(err::E_OUTOFMEMORY, kDocumentSource, "Out of memory");
    FirstError first;
    ctxt->_private = &first;
    ctxt->sax->serror = onParserError;
    if (auto it = m_properties.find("ProhibitDTD"); it != m_properties.end() && CBool(it->second)) {
        ctxt->sax->internalSubset = refuseDocumentType;
    } else if (auto subset = m_properties.find("ProhibitInternalSubset");
               subset != m_properties.end() && CBool(subset->second)) {
        ctxt->sax->internalSubset = refuseInternalSubset;
        ctxt->sax->entityDecl = refuseEntityDeclaration;
        ctxt->sax->externalSubset = skipExternalSubset;
    }
    // Counted as the parser will decode it: text as UTF-8, a file as it declares.
    const auto reading = encoding ? AttributeCounter::Encoding::Utf8 : AttributeCounter::Encoding::Declared;
    if (auto refusal = exceedsBounds(bytes, kMaxAttributesPerElement, reading)) {
        // Refused before the parser sees it: its attribute check would take minutes.
        reset();
        m_parseError->errorCode = detail::errorNumber(XML_ERR_USER_STOP);
        m_parseError->reason = *refusal;
        return false;
    }
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
    if (!preserveWhiteSpace)
        options |= XML_PARSE_NOBLANKS;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
                                      url.empty() ? nullptr : url.c_str(), encoding, options);
    if (doc && ctxt->wellFormed && !first.set) {
        m_handle = std::make_shared<detail::DocHandle>(doc);
        m_handle->hadDeclaration = startsWithDeclaration(bytes);
        return true;
    }
    if (doc)
        xmlFreeDoc(doc);
    reset();
    if (!first.set) {
        first.code = XML_ERR_INTERNAL_ERROR;
        first.message = "The document cannot be parsed";
    }
    m_parseError->errorCode = detail::errorNumber(first.code);
    m_parseError->reason = first.message;
    m_parseError->line = first.line;
    m_parseError->linepos = first.column;
    m_parseError->srcText = detail::sourceLine(bytes, first.line);
    m_parseError->filepos = offsetOf(bytes, first.line, first.column);
    return false;
}

void DomDocument::save(const std::filesystem::path& path, LinkHandling links) const
{
    xmlDocPtr doc = m_handle->doc();
    std::string encoding = doc->encoding ? str(doc->encoding) : "UTF-8";
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &memory, &size, encoding.c_str(), preserveWhiteSpace ? 0 : 1);
    if (!memory || size < 0) {
        if (memory)
            xmlFree(memory);
        throw Error(err::E_FAIL, kDocumentSource, "Cannot save " + path.string() + " in the encoding " + encoding);
    }
    std::string text(reinterpret_cast<const char*>(memory), static_cast<size_t>(size));
    xmlFree(memory);
    replaceFile(path, text, links);
}

std::string DomDocument::xml() const
{
    std::string result = hadDeclaration() ? "<?xml version=\"1.0\"?>\n" : "";
    for (xmlNodePtr c = raw()->children; c; c = c->next) {
        if (c->type == XML_DTD_NODE)
            continue;
        result += DomNode(m_handle, c).xml();
        result += "\n";
    }
    return result;
}

DomNodePtr DomDocument::documentElement() const
{
    xmlNodePtr root = xmlDocGetRootElement(m_handle->doc());
    return root ? std::make_shared<DomNode>(m_handle, root) : nullptr;
}

DomNodePtr DomDocument::createElement(std::string_view name)
{
    std::string n(name);
    if (xmlValidateQName(xc(n), 0) != 0)
        throw Error(err::E_FAIL, kDocumentSource, "The name " + n + " is not a valid element name");
    xmlNodePtr node = xmlNewDocNode(m_handle->doc(), nullptr, xc(n), nullptr);
    m_handle->adopt(node);
    return std::make_shared<DomNode>(m_handle, node);
}

DomNodePtr DomDocument::createTextNode(std::string_view text)
{
    std::string t(text);
    xmlNodePtr node = xmlNewDocText(m_handle->doc(), xc(t));
    m_handle->adopt(node);
    return std::make_shared<DomNode>(m_handle, node);
}

std::string DomDocument::encoding() const { return str(m_handle->doc()->encoding); }

bool DomDocument::hadDeclaration() const { return m_handle->hadDeclaration; }

namespace {
bool knownProperty(std::string_view name)
{
    for (auto known : {"SelectionLanguage", "SelectionNamespaces", "ServerHTTPRequest", "ProhibitDTD",
                       "ProhibitInternalSubset", "NewParser"})
        if (name == known)
            return true;
    return false;
}
}  // namespace

void DomDocument::setProperty(std::string_view name, const Variant& value)
{
    if (!knownProperty(name))
        throw Error(err::E_INVALIDARG, kDocumentSource, "Unknown document property " + std::string(name));
    if (name == "SelectionLanguage" && !(value.isString() && value.asString() == "XPath"))
        throw Error(err::E_INVALIDARG, kDocumentSource, "Only XPath is supported as SelectionLanguage");
    m_properties[std::string(name)] = value;
}

Variant DomDocument::getProperty(std::string_view name) const
{
    if (!knownProperty(name))
        throw Error(err::E_INVALIDARG, kDocumentSource, "Unknown document property " + std::string(name));
    auto it = m_properties.find(std::string(name));
    if (it != m_properties.end())
        return it->second;
    if (name == "SelectionLanguage")
        return Variant("XPath");
    return Variant();
}

std::shared_ptr<ParseError> DomDocument::validate()
{
    auto result = std::make_shared<ParseError>();
    if (!m_schemas || m_schemas->length() == 0)
        throw Error(err::E_FAIL, kDocumentSource, "No schema is set for validation");
    if (!documentElement()) {
        result->errorCode = detail::errorNumber(XML_SCHEMAV_DOCUMENT_ELEMENT_MISSING);
        result->reason = "The document has no document element";
        return result;
    }
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> vctxt(
        xmlSchemaNewValidCtxt(m_schemas->compiled()), xmlSchemaFreeValidCtxt);
    if (!vctxt)
        throw Error(err::E_OUTOFMEMORY, kDocumentSource, "Out of memory");
    FirstError first;
    xmlSchemaSetValidStructuredErrors(vctxt.get(), onValidityError, &first);
    int rc = xmlSchemaValidateDoc(vctxt.get(), m_handle->doc());
    if (rc == 0)
        return result;
    if (!first.set) {
        first.code = rc > 0 ? rc : XML_ERR_INTERNAL_ERROR;
        first.message = "The document cannot be validated";
    }
    result->errorCode = detail::errorNumber(first.code);
    result->reason = first.message;
    result->line = first.line;
    result->linepos = first.column;
    return result;
}

// ---- late binding -------------------------------------------------------------------

const DispatchTable& DomDocument::dispatchTable() const
{
    using E = DispatchTable::Entry<DomDocument>;
    constexpr auto Get = InvokeKind::PropertyGet;
    constexpr auto Put = InvokeKind::PropertyPut;
    constexpr auto Call = InvokeKind::Method;
    static const DispatchTable table = [] {
        auto members = nodeMembers();
        auto own = DispatchTable::of<DomDocument>({
            E{"documentElement", Get, 0,
              [](DomDocument& d, Args&) {
                  auto root = d.documentElement();
                  return root ? Variant(root) : Variant::nothing();
              }},
            E{"createElement", Call, 1,
              [](DomDocument& d, Args& a) { return Variant(d.createElement(textArgument(a.required(0)))); }},
            E{"createTextNode", Call, 1,
              [](DomDocument& d, Args& a) { return Variant(d.createTextNode(textArgument(a.required(0)))); }},
            E{"async", Get, 0, [](DomDocument& d, Args&) { return Variant(d.async); }},
            E{"async", Put, 1,
              [](DomDocument& d, Args& a) {
                  d.async = a.required(0).type() == vbBoolean ? a.required(0).asBool() : true;
                  return Variant();
              }},
            E{"parseError", Get, 0, [](DomDocument& d, Args&) { return Variant(d.parseError()); }},
            E{"load", Call, 1, [](DomDocument& d, Args& a) { return Variant(d.load(textArgument(a.required(0)))); }},
            E{"loadXML", Call, 1,
              [](DomDocument& d, Args& a) { return Variant(d.loadXML(textArgument(a.required(0)))); }},
            E{"save", Call, 1,
              [](DomDocument& d, Args& a) {
                  d.save(textArgument(a.required(0)));
                  return Variant();
              }},
            E{"preserveWhiteSpace", Get, 0, [](DomDocument& d, Args&) { return Variant(d.preserveWhiteSpace); }},
            E{"preserveWhiteSpace", Put, 1,
              [](DomDocument& d, Args& a) {
                  d.preserveWhiteSpace = a.required(0).asBool();
                  return Variant();
              }},
            E{"setProperty", Call, 2,
              [](DomDocument& d, Args& a) {
                  d.setProperty(textArgument(a.required(0)), a.required(1));
                  return Variant();
              }},
            E{"getProperty", Call, 1,
              [](DomDocument& d, Args& a) { return d.getProperty(textArgument(a.required(0))); }},
            E{"schemas", Get, 0,
              [](DomDocument& d, Args&) { return d.schemas() ? Variant(d.schemas()) : Variant::nothing(); }},
            E{"schemas", InvokeKind::PropertyPutRef, 1,
              [](DomDocument& d, Args& a) {
                  auto cache = a.required(0).as<SchemaCache>();
                  if (!cache && !(a[0].isObject() && !a[0].asObject()))
                      raiseStandard(err::TypeMismatch, kDocumentSource);
                  d.setSchemas(cache);
                  return Variant();
              }},
            E{"validate", Call, 0, [](DomDocument& d, Args&) { return Variant(d.validate()); }},
        });
        for (const auto& m : own.members()) {
            Member copy = m;
            copy.dispid = -1;
            members.push_back(copy);
        }
        for (auto& m : members)
            m.dispid = -1;
        return DispatchTable(std::move(members));
    }();
    return table;
}

namespace {
ClassRegistration domDocument(ClassInfo{"MSXML2.DOMDocument", "{F6D90F11-9C73-11D3-B32E-00C04F990BB4}",
                                        TransactionAttribute::None, ThreadingModel::Both,
                                        [] { return std::make_shared<DomDocument>(); }});
ClassRegistration freeThreadedDomDocument(ClassInfo{"MSXML2.FreeThreadedDOMDocument",
                                                    "{6D3C4F5B-2E8A-4B1D-9C07-5A1E3F8B2D64}",
                                                    TransactionAttribute::None, ThreadingModel::Both,
                                                    [] { return std::make_shared<DomDocument>(); }});
}  // namespace

}  // namespace platform::xml
