#include "platform/xml/TextDecoder.h"

#include <libxml/xmlerror.h>

#include <algorithm>
#include <new>

#include "platform/xml/LibXml.h"

namespace platform::xml {

namespace {

// libxml2 reports bytes it cannot decode to the thread's error handler; the parser
// reports them itself when it reads the document, so the decoder keeps quiet.
void quiet(void*, xmlErrorPtr) {}

// A block is at least kBlock bytes and ends after a space or a line break, which no
// character of an ASCII-based encoding holds, so no character is cut in two; bytes with
// neither for another kBlock are cut where they stand. Small, so that what waits for its
// block cannot hold enough attributes to slow the parser, which reads alongside.
constexpr size_t kBlock = 4096;

}  // namespace

TextDecoder::TextDecoder(xmlCharEncodingHandlerPtr handler)
    : m_handler(handler), m_in(xmlBufferCreate()), m_out(xmlBufferCreate())
{
#ifdef LIBXML_ICU_ENABLED
    m_inBlocks = handler->uconv_in != nullptr;
#endif
    if (!m_in || !m_out) {
        xmlBufferFree(m_in);
        xmlBufferFree(m_out);
        xmlCharEncCloseFunc(m_handler);
        throw std::bad_alloc();
    }
}

TextDecoder::~TextDecoder()
{
    xmlBufferFree(m_in);
    xmlBufferFree(m_out);
    xmlCharEncCloseFunc(m_handler);
}

void TextDecoder::decode(std::string_view bytes, std::string& out)
{
    if (m_failed)
        return;
    if (!m_inBlocks) {
        convert(bytes, out);
        return;
    }
    m_waiting.append(bytes);
    size_t at = 0;
    for (size_t end = blockEnd(at); end > 0 && !m_failed; end = blockEnd(at)) {
        convert(std::string_view(m_waiting).substr(at, end - at), out);
        at = end;
    }
    if (m_failed)
        m_waiting.clear();
    else
        m_waiting.erase(0, at);
}

size_t TextDecoder::blockEnd(size_t from)
{
    std::string_view rest = std::string_view(m_waiting).substr(from);
    if (rest.size() < kBlock)
        return 0;
    size_t blank = rest.substr(0, 2 * kBlock).find_first_of(" \n", std::max(kBlock - 1, m_searched));
    if (blank != std::string_view::npos || rest.size() >= 2 * kBlock) {
        m_searched = 0;
        return from + (blank != std::string_view::npos ? blank + 1 : 2 * kBlock);
    }
    m_searched = rest.size();  // bytes that arrive later are searched from here
    return 0;
}

void TextDecoder::finish(std::string& out)
{
    convert(m_waiting, out);
    m_waiting.clear();
}

void TextDecoder::convert(std::string_view block, std::string& out)
{
    if (m_failed || block.empty())
        return;
    if (xmlBufferAdd(m_in, reinterpret_cast<const xmlChar*>(block.data()), static_cast<int>(block.size())) != 0)
        throw std::bad_alloc();
    detail::ThreadErrorHandler quietErrors(nullptr, quiet);
    // Each call decodes as much as its output room takes; an incomplete character at the
    // end stays in the input for the next bytes.
    while (xmlBufferLength(m_in) > 0) {
        int before = xmlBufferLength(m_in);
        int result = xmlCharEncInFunc(m_handler, m_out, m_in);
        out.append(reinterpret_cast<const char*>(xmlBufferContent(m_out)), static_cast<size_t>(xmlBufferLength(m_out)));
        xmlBufferEmpty(m_out);
        if (xmlBufferLength(m_in) == before) {
            m_failed = result == -2 || result == -1;
            return;
        }
    }
}

}  // namespace platform::xml
