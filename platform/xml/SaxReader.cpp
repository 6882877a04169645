#include "platform/xml/SaxReader.h"

#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include "platform/automation/Error.h"
#include "platform/xml/DocumentBounds.h"
#include "platform/xml/LibXml.h"
#include "platform/xml/ParseError.h"

namespace platform::xml {

using detail::str;

// What the reader has been given of its input so far: whether it came to the end, whether
// anything but blanks (and a UTF-8 byte-order mark) came, and where the last character that
// is no blank stands (line, and characters into that line).
class InputSeen {
public:
    // Pieces in the order the input gives them; counted in whole pieces, not byte by byte.
    void feed(std::string_view piece)
    {
        static constexpr unsigned char bom[] = {0xEF, 0xBB, 0xBF};
        while (m_bytes < 3 && m_bomBytes == m_bytes && !piece.empty() &&
               static_cast<unsigned char>(piece.front()) == bom[m_bytes]) {
            piece.remove_prefix(1);
            ++m_bytes;
            ++m_bomBytes;
        }
        m_bytes += piece.size();
        size_t last = piece.find_last_not_of(" \t\r\n");
        if (last != std::string_view::npos) {
            content = true;
            lastLine = m_line + static_cast<int>(std::count(piece.begin(), piece.begin() + last, '\n'));
            size_t newline = piece.rfind('\n', last);
            lastColumn = newline == std::string_view::npos
                             ? m_column + characters(piece.substr(0, last + 1))
                             : characters(piece.substr(newline + 1, last - newline));
        }
        m_line += static_cast<int>(std::count(piece.begin(), piece.end(), '\n'));
        size_t newline = piece.rfind('\n');
        m_column = newline == std::string_view::npos ? m_column + characters(piece)
                                                     : characters(piece.substr(newline + 1));
    }

    bool ended = false;
    bool content = false;
    int lastLine = 1, lastColumn = 0;

private:
    // Characters of UTF-8 text: the bytes that begin one.
    static int characters(std::string_view text)
    {
        return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    }

    size_t m_bytes = 0, m_bomBytes = 0;
    int m_line = 1, m_column = 0;
};

namespace {

const char* kSaxSource = "platform.xml.SAXXMLReader";

struct Attribute {
    std::string localName, qName, uri, value;
};

class AttributeList : public SaxAttributes {
public:
    std::vector<Attribute> items;
    int length() const override { return static_cast<int>(items.size()); }
    std::string localName(int i) const override { return at(i).localName; }
    std::string qName(int i) const override { return at(i).qName; }
    std::string uri(int i) const override { return at(i).uri; }
    std::string value(int i) const override { return at(i).value; }
    int indexOf(std::string_view qName) const override
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].qName == qName)
                return static_cast<int>(i);
        return -1;
    }

private:
    const Attribute& at(int i) const
    {
        if (i < 0 || static_cast<size_t>(i) >= items.size())
            throw Error(err::E_INVALIDARG, kSaxSource, "Attribute index out of range");
        return items[static_cast<size_t>(i)];
    }
};

// How a fatal error is reported when the input holds no complete document.
struct InputFault {
    int32_t code;
    std::string message;
    int line, column;
};

// A fatal error of the parser that only says the input stopped: raised after the reader
// came to its end, before the root element was closed, with nothing left to read that
// closes a tag (what is left is the piece of markup or text the input ended in). A tag
// that closes the wrong element is a fault of what is there, not of what is missing.
bool endsEarly(const InputSeen& input, const xmlError& e)
{
    if (!input.ended || e.domain != XML_FROM_PARSER || !e.ctxt || e.code == XML_ERR_TAG_NAME_MISMATCH)
        return false;
    // Inside an entity's text the parser reads no longer from the input itself.
    auto* parser = static_cast<xmlParserCtxtPtr>(e.ctxt);
    if (parser->instate == XML_PARSER_EPILOG || parser->inputNr != 1 || !parser->input || !parser->input->cur ||
        !parser->input->end)
        return false;
    std::string_view rest(reinterpret_cast<const char*>(parser->input->cur),
                          static_cast<size_t>(parser->input->end - parser->input->cur));
    return rest.find('>') == std::string_view::npos;
}

std::optional<InputFault> inputFault(const InputSeen& input, const xmlError& e)
{
    if (e.level != XML_ERR_FATAL)
        return std::nullopt;
    if (input.ended && !input.content)
        return InputFault{kDocumentEmpty, "Document is empty", 1, 1};
    // libxml2's word when it finds no '<' where the document begins.
    if (e.code == XML_ERR_DOCUMENT_EMPTY)
        return InputFault{kDocumentNotXml, "Start tag expected, '<' not found", e.line, e.int2};
    if (endsEarly(input, e)) {
        const xmlChar* open = static_cast<xmlParserCtxtPtr>(e.ctxt)->name;
        return InputFault{kDocumentEndsEarly, "Premature end of data" + (open ? " in tag " + str(open) : std::string()),
                          input.lastLine, input.lastColumn + 1};
    }
    return std::nullopt;
}

// The state of one parse; it is also the locator handed to the handlers.
class Run : public SaxLocator {
public:
    xmlTextReaderPtr reader = nullptr;
    const InputSeen* input = nullptr;
    SaxErrorHandler* errors = nullptr;
    bool exhaustive = false;
    bool stop = false;
    std::optional<Error> failure;      // the error that ended the parse
    std::exception_ptr thrown;         // what a handler threw
    std::string path;                  // element path
    std::vector<size_t> pathLengths;   // path length before each open element
    int errorLine = 0, errorColumn = 0;  // position of the error being reported

    int lineNumber() const override
    {
        if (errorLine > 0)
            return errorLine;
        if (xmlNodePtr node = xmlTextReaderCurrentNode(reader))
            if (long line = xmlGetLineNo(node); line > 0)
                return static_cast<int>(line);
        return xmlTextReaderGetParserLineNumber(reader);
    }
    int columnNumber() const override
    {
        return errorColumn > 0 ? errorColumn : xmlTextReaderGetParserColumnNumber(reader);
    }
    const std::string& elementPath() const override { return path; }

    void push(std::string_view name)
    {
        pathLengths.push_back(path.size());
        if (!path.empty())
            path += '/';
        path += name;
    }
    void pop()
    {
        if (!pathLengths.empty()) {
            path.resize(pathLengths.back());
            pathLengths.pop_back();
        }
    }
};

void onError(void* arg, xmlErrorPtr e)
{
    auto* run = static_cast<Run*>(arg);
    if (!e || run->stop)
        return;
    int32_t code = detail::errorNumber(e->code);
    std::string message = detail::messageOf(*e);
    run->errorLine = e->line;
    run->errorColumn = e->int2;
    if (auto fault = run->input ? inputFault(*run->input, *e) : std::nullopt) {
        code = fault->code;
        message = std::move(fault->message);
        run->errorLine = fault->line;
        run->errorColumn = fault->column;
    }
    bool goOn = e->level == XML_ERR_WARNING;
    try {
        if (run->errors) {
            if (e->level == XML_ERR_WARNING)
                goOn = run->errors->ignorableWarning(*run, message, code);
            else if (e->level == XML_ERR_ERROR)
                goOn = run->errors->error(*run, message, code);
            else
                goOn = run->errors->fatalError(*run, message, code);
        }
    } catch (...) {
        run->thrown = std::current_exception();
        goOn = false;
    }
    run->errorLine = run->errorColumn = 0;
    bool ends = e->level == XML_ERR_FATAL || !goOn || (e->level == XML_ERR_ERROR && !run->exhaustive);
    if (ends) {
        run->stop = true;
        if (!run->failure)
            run->failure = Error(code, kSaxSource, message);
    }
}

std::string readerString(const xmlChar* s) { return str(s); }

}  // namespace

// A file read for the parser piece by piece, each piece counted before the parser sees
// it: an element over the attribute bound ends the read there.
struct BoundedFile {
    std::FILE* file = nullptr;
    AttributeCounter counter;
    InputSeen seen;

    static int read(void* context, char* buffer, int length)
    {
        auto* self = static_cast<BoundedFile*>(context);
        size_t n = std::fread(buffer, 1, static_cast<size_t>(length), self->file);
        if (n == 0 && std::ferror(self->file))
            return -1;
        if (!self->counter.feed(std::string_view(buffer, n)) || (n == 0 && !self->counter.finish()))
            return -1;
        self->seen.feed(std::string_view(buffer, n));
        self->seen.ended = n == 0;
        return static_cast<int>(n);
    }
    static int close(void*) { return 0; }
};

void SaxReader::parseURL(const std::filesystem::path& file)
{
    detail::ensureInitialized();
    std::unique_ptr<std::FILE, decltype(&std::fclose)> handle(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!handle)
        throw Error(kFileNotFound, kSaxSource, "The file " + file.string() + " cannot be opened");
    BoundedFile input{handle.get(), AttributeCounter(kMaxAttributesPerElement, AttributeCounter::Encoding::Declared), {}};
    xmlTextReaderPtr reader =
        xmlReaderForIO(&BoundedFile::read, &BoundedFile::close, &input, file.c_str(), nullptr,
                       XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        throw Error(kFileNotFound, kSaxSource, "The file " + file.string() + " cannot be opened");
    try {
        run(reader, input.seen);
    } catch (const Error&) {
        if (!input.counter.refusal().empty())
            throw Error(detail::errorNumber(XML_ERR_USER_STOP), kSaxSource, input.counter.refusal());
        throw;
    }
    if (!input.counter.refusal().empty())
        throw Error(detail::errorNumber(XML_ERR_USER_STOP), kSaxSource, input.counter.refusal());
}

void SaxReader::parse(std::string_view text)
{
    detail::ensureInitialized();
    if (auto refusal = exceedsBounds(text, kMaxAttributesPerElement, AttributeCounter::Encoding::Utf8))
        throw Error(detail::errorNumber(XML_ERR_USER_STOP), kSaxSource, *refusal);
    xmlTextReaderPtr reader =
        xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        throw Error(err::E_OUTOFMEMORY, kSaxSource, "Out of memory");
    InputSeen seen;
    seen.feed(text);
    seen.ended = true;
    run(reader, seen);
}

void SaxReader::run(void* opaque, const InputSeen& input)
{
    Run state;
    state.input = &input;
    // Declared before the reader so it is freed after it: the reader uses it but does
    // not free it.
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validation(nullptr,
                                                                                      xmlSchemaFreeValidCtxt);
    std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(static_cast<xmlTextReaderPtr>(opaque),
                                                                        xmlFreeTextReader);
    state.reader = reader.get();
    state.errors = m_errors;
    state.exhaustive = m_exhaustive;
    // Parser errors go to the thread's structured handler: the reader's own relay
    // cannot be used, because schema validation puts itself between the reader and
    // its parser and the relay would then be called with the wrong context.
    detail::ThreadErrorHandler errorsToRun(&state, onError);
    if (m_schemas && m_schemas->length() > 0) {
        validation.reset(xmlSchemaNewValidCtxt(m_schemas->compiled()));
        if (!validation || xmlTextReaderSchemaValidateCtxt(reader.get(), validation.get(), 0) != 0)
            throw Error(err::E_FAIL, kSaxSource, "Schema validation cannot be started");
        xmlSchemaSetValidStructuredErrors(validation.get(), onError, &state);
    }

    try {
        if (m_content) {
            m_content->documentLocator(state);
            m_content->startDocument();
        }
        AttributeList attributes;
        while (!state.stop) {
            int rc = xmlTextReaderRead(state.reader);
            if (rc == 0)
                break;
            if (rc < 0) {
                if (!state.failure)
                    state.failure = Error(err::E_FAIL, kSaxSource, "The document cannot be read");
                break;
            }
            if (state.stop || !m_content)
                continue;
            int type = xmlTextReaderNodeType(state.reader);
            switch (type) {
            case XML_READER_TYPE_ELEMENT: {
                std::string uri = readerString(xmlTextReaderConstNamespaceUri(state.reader));
                std::string local = readerString(xmlTextReaderConstLocalName(state.reader));
                std::string qname = readerString(xmlTextReaderConstName(state.reader));
                bool empty = xmlTextReaderIsEmptyElement(state.reader) == 1;
                attributes.items.clear();
                if (xmlTextReaderMoveToFirstAttribute(state.reader) == 1) {
                    do {
                        if (xmlTextReaderIsNamespaceDecl(state.reader) == 1)
                            continue;
                        attributes.items.push_back(Attribute{readerString(xmlTextReaderConstLocalName(state.reader)),
                                                             readerString(xmlTextReaderConstName(state.reader)),
                                                             readerString(xmlTextReaderConstNamespaceUri(state.reader)),
                                                             readerString(xmlTextReaderConstValue(state.reader))});
                    } while (xmlTextReaderMoveToNextAttribute(state.reader) == 1);
                    xmlTextReaderMoveToElement(state.reader);
                }
                state.push(local);
                m_content->startElement(uri, local, qname, attributes);
                if (empty) {
                    m_content->endElement(uri, local, qname);
                    state.pop();
                }
                break;
            }
            case XML_READER_TYPE_END_ELEMENT:
                m_content->endElement(readerString(xmlTextReaderConstNamespaceUri(state.reader)),
                                      readerString(xmlTextReaderConstLocalName(state.reader)),
                                      readerString(xmlTextReaderConstName(state.reader)));
                state.pop();
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                m_content->characters(readerString(xmlTextReaderConstValue(state.reader)));
                break;
            case XML_READER_TYPE_WHITESPACE:
                if (xmlTextReaderDepth(state.reader) > 0)
                    m_content->characters(readerString(xmlTextReaderConstValue(state.reader)));
                break;
            case XML_READER_TYPE_PROCESSING_INSTRUCTION:
                m_content->processingInstruction(readerString(xmlTextReaderConstName(state.reader)),
                                                 readerString(xmlTextReaderConstValue(state.reader)));
                break;
            case XML_READER_TYPE_ENTITY_REFERENCE: {
                // Internal entities read as their text; external ones are never opened.
                xmlNodePtr node = xmlTextReaderCurrentNode(state.reader);
                auto* entity = node ? reinterpret_cast<xmlEntityPtr>(node->children) : nullptr;
                if (entity && entity->type == XML_ENTITY_DECL && entity->etype == XML_INTERNAL_GENERAL_ENTITY)
                    m_content->characters(detail::takeString(xmlNodeGetContent(node)));
                break;
            }
            default:
                break;
            }
        }
        if (!state.stop && !state.failure && m_content)
            m_content->endDocument();
    } catch (...) {
        state.thrown = std::current_exception();
    }
    if (state.thrown)
        std::rethrow_exception(state.thrown);
    if (state.failure)
        throw *state.failure;
}

}  // namespace platform::xml
