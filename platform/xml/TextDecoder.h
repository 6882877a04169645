// TextDecoder: a document's bytes turned into UTF-8 piece by piece with the encoding
// handler libxml2 itself would use, so that what the attribute bound reads is what the
// parser reads. Bytes of a character split between two pieces wait for the next one;
// after bytes that cannot be decoded, nothing more comes out (the parser stops there
// too). Internal to platform/xml.
#pragma once

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace platform::xml {

class TextDecoder {
public:
    // Takes the handler over; it is closed with the decoder.
    explicit TextDecoder(xmlCharEncodingHandlerPtr handler);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Appends the UTF-8 of the next bytes to `out`.
    void decode(std::string_view bytes, std::string& out);
    const char* name() const { return m_handler->name; }

private:
    xmlCharEncodingHandlerPtr m_handler;
    xmlBufferPtr m_in;
    xmlBufferPtr m_out;
    bool m_failed = false;
};

}  // namespace platform::xml
