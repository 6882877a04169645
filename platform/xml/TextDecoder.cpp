#include "platform/xml/TextDecoder.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <new>

namespace platform::xml {

namespace {

// libxml2 reports bytes it cannot decode to the thread's error handler; the parser
// reports them itself when it reads the document, so the decoder keeps quiet.
class QuietErrors {
public:
    QuietErrors() : m_handler(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    }
    ~QuietErrors() { xmlSetStructuredErrorFunc(m_context, m_handler); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc m_handler;
    void* m_context;
};

}  // namespace

TextDecoder::TextDecoder(xmlCharEncodingHandlerPtr handler)
    : m_handler(handler), m_in(xmlBufferCreate()), m_out(xmlBufferCreate())
{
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
    if (m_failed || bytes.empty())
        return;
    if (xmlBufferAdd(m_in, reinterpret_cast<const xmlChar*>(bytes.data()), static_cast<int>(bytes.size())) != 0)
        throw std::bad_alloc();
    QuietErrors quiet;
    // Each call decodes as much as its output room takes; an incomplete character at the
    // end stays in the input.
    while (xmlBufferLength(m_in) > 0) {
        int before = xmlBufferLength(m_in);
        int result = xmlCharEncInFunc(m_handler, m_out, m_in);
        out.append(reinterpret_cast<const char*>(xmlBufferContent(m_out)), static_cast<size_t>(xmlBufferLength(m_out)));
        xmlBufferEmpty(m_out);
        if (result == -2 || result == -1) {
            m_failed = true;
            return;
        }
        if (xmlBufferLength(m_in) == before)
            return;
    }
}

}  // namespace platform::xml
