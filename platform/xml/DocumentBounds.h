// DocumentBounds: the limits a document must keep before it reaches the XML library.
//
// libxml2 bounds the depth of elements itself (256 levels) but checks the attributes of
// one element against each other pair by pair, written ones and defaults alike, so an
// element with hundreds of thousands of attributes costs minutes before any callback
// runs. AttributeCounter reads the raw bytes ahead of the parser and finds how many
// attributes libxml2 gives each element (MarkupScanner), in the encoding the parser will
// read: UTF-16 and UTF-32 told by the first bytes, EBCDIC, and any other encoding a
// document declares, decoded with libxml2's own handlers. It also refuses what would make
// those checks cost more than the document's size: attribute-list declarations that give
// an element type more attributes than the limit, or defaults to more attributes in all,
// elements whose attributes together cost more than the document's size allows, and
// entities that expand too far. It only counts: a malformed document is left for the
// parser to refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml {

// The most attributes (namespace declarations and defaults included) one element may carry.
inline constexpr size_t kMaxAttributesPerElement = 1000;

class AttributeCounter {
public:
    // How the parser decodes the document.
    enum class Encoding {
        Declared,  // as its first bytes and its XML declaration tell (no encoding given)
        Utf8,      // as UTF-8, whatever it declares (the parser is given "UTF-8")
        Either,    // either way: the bound holds for both readings
    };

    explicit AttributeCounter(size_t limit = kMaxAttributesPerElement, Encoding encoding = Encoding::Either);
    ~AttributeCounter();
    AttributeCounter(const AttributeCounter&) = delete;
    AttributeCounter& operator=(const AttributeCounter&) = delete;

    // Reads the next bytes of the document; false once it is refused.
    bool feed(std::string_view bytes);
    // The document ends here: reads what was held back (its first bytes, the last block of
    // a decoded reading); false once it is refused.
    bool finish();
    // Why the document is refused ("" while it is within the bounds).
    const std::string& refusal() const { return m_refusal; }
    // The most attributes one element carries in what was read so far.
    size_t mostAttributes() const;

private:
    class Reading;

    bool start(bool final);
    void feedReadings(std::string_view bytes);

    size_t m_limit;
    Encoding m_encoding;
    bool m_started = false;
    std::string m_pending;  // the first bytes, until they tell how to read the document
    std::vector<std::unique_ptr<Reading>> m_readings;
    std::string m_refusal;
};

// The refusal of a document held whole in memory, or nothing when it keeps the bounds.
std::optional<std::string> exceedsBounds(std::string_view bytes, size_t limit = kMaxAttributesPerElement,
                                         AttributeCounter::Encoding encoding = AttributeCounter::Encoding::Either);

}  // namespace platform::xml
