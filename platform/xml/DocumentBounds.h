// DocumentBounds: the limits a document must keep before it reaches the XML library.
//
// libxml2 bounds the depth of elements itself (256 levels) but checks the attributes of
// one element against each other pair by pair, so an element with hundreds of thousands
// of attributes costs minutes before any callback runs. AttributeCounter reads the raw
// bytes ahead of the parser (1-, 2- and 4-byte encodings, told by the first bytes) and
// counts the attributes of each start tag, outside comments, CDATA sections, processing
// instructions, declarations and quoted values. It only counts: a malformed document is
// left for the parser to refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::xml {

// The most attributes (namespace declarations included) one element may carry.
inline constexpr size_t kMaxAttributesPerElement = 1000;

class AttributeCounter {
public:
    explicit AttributeCounter(size_t limit = kMaxAttributesPerElement) : m_limit(limit) {}

    // Reads the next bytes of the document; false once an element has gone over the limit.
    bool feed(std::string_view bytes);
    // Why the document is refused ("" while it is within the limit).
    const std::string& refusal() const { return m_refusal; }

private:
    enum class State {
        Text, Open, Bang, Comment, CData, Declaration, Subset, SubsetComment, Instruction, EndTag, Tag, Value
    };
    void detectEncoding(std::string_view bytes);
    void step(char32_t c);

    size_t m_limit;
    bool m_encodingKnown = false;
    unsigned m_unit = 1;     // bytes per code unit
    bool m_bigEndian = false;
    std::string m_pending;   // bytes of a code unit split between two feeds
    State m_state = State::Text;
    std::string m_window;    // the last characters read in markup, for "<!--", "-->" and so on
    char32_t m_quote = 0;
    State m_afterValue = State::Tag;
    int m_brackets = 0;
    size_t m_attributes = 0;
    uint64_t m_line = 1;
    std::string m_refusal;
};

// The refusal of a document held whole in memory, or nothing when it keeps the bounds.
std::optional<std::string> exceedsBounds(std::string_view bytes, size_t limit = kMaxAttributesPerElement);

}  // namespace platform::xml
