// TextDecoder: a document's bytes turned into UTF-8 piece by piece with the encoding
// handler libxml2 itself would use, so that what the attribute bound reads is what the
// parser reads. Internal to platform/xml.
//
// What comes out never depends on how the bytes arrive. libxml2 ends each conversion as
// if the input ended there, and its ICU converters then drop a character cut in two, so
// their bytes are converted in blocks cut at the same places every time; the other
// converters keep an incomplete character for the next bytes. Bytes a converter skips as
// undecodable are passed over, as the parser does unless they start one of its
// conversions (reading on is the safe side of a bound); where a converter stops at them,
// nothing more comes out (the parser stops there too).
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

    // Appends the UTF-8 of the next bytes to `out` (with an ICU converter, as far as whole
    // blocks reach).
    void decode(std::string_view bytes, std::string& out);
    // The bytes end here: appends the UTF-8 of what is left.
    void finish(std::string& out);
    const char* name() const { return m_handler->name; }

private:
    // The end of the block that starts at `from` in m_waiting; 0 while it is not whole.
    size_t blockEnd(size_t from);
    void convert(std::string_view block, std::string& out);

    xmlCharEncodingHandlerPtr m_handler;
    std::string m_waiting;  // bytes not yet in a block (ICU converters)
    size_t m_searched = 0;  // how far the waiting block was searched for its end
    xmlBufferPtr m_in;      // a block, after what the last one held back
    xmlBufferPtr m_out;
    bool m_inBlocks = false;
    bool m_failed = false;
};

}  // namespace platform::xml
