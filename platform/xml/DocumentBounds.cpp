#include "platform/xml/DocumentBounds.h"

#include <libxml/encoding.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/xml/InternalSubset.h"
#include "platform/xml/LibXml.h"
#include "platform/xml/MarkupScanner.h"
#include "platform/xml/TextDecoder.h"

namespace platform::xml {

namespace {

// The first bytes that may be held back to learn the encoding: an XML declaration is
// short, and no element over the bound fits in them.
constexpr size_t kDeclarationWindow = 1024;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

bool startsWithName(std::string_view name, std::string_view prefix)
{
    return name.size() >= prefix.size() && sameName(name.substr(0, prefix.size()), prefix);
}

// Encodings whose bytes below 0x80 are the ASCII characters and nothing else: markup reads
// the same in them as in UTF-8, so their bytes are read as they are.
bool keepsAscii(std::string_view name)
{
    for (std::string_view same : {"UTF-8", "UTF8", "ASCII", "US-ASCII"})
        if (sameName(name, same))
            return true;
    for (std::string_view family : {"ISO-8859-", "ISO8859-", "ISO_8859-", "ISO-LATIN-", "LATIN", "WINDOWS-125", "CP125"})
        if (startsWithName(name, family))
            return true;
    return false;
}

// The encoding an XML declaration names, read as libxml2 reads it: "<?xml", a blank, the
// version, then the encoding; libxml2 switches to it right after its closing quote.
struct Declaration {
    std::string encoding;  // empty: none named
    size_t switchAt = 0;
};

// Nothing while `text` may still be too short to tell.
std::optional<Declaration> readDeclaration(std::string_view text, bool final)
{
    final = final || text.size() >= kDeclarationWindow;
    size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    bool short_ = false;
    auto at = [&](size_t k) -> int {
        if (i + k < text.size())
            return static_cast<unsigned char>(text[i + k]);
        short_ = true;
        return -1;
    };
    auto word = [&](std::string_view w) {
        for (size_t k = 0; k < w.size(); ++k)
            if (at(k) != static_cast<unsigned char>(w[k]))
                return false;
        i += w.size();
        return true;
    };
    auto blanks = [&] {
        while (at(0) >= 0 && isBlank(static_cast<char>(at(0))))
            ++i;
    };
    auto result = [&](Declaration d) -> std::optional<Declaration> {
        if (short_ && !final)
            return std::nullopt;
        return d;
    };
    if (!word("<?xml") || at(0) < 0 || !isBlank(static_cast<char>(at(0))))
        return result({});
    blanks();
    if (word("version")) {
        blanks();
        if (at(0) == '=') {
            ++i;
            blanks();
            int quote = at(0);
            if (quote == '"' || quote == '\'') {
                ++i;
                while (at(0) >= 0 && (std::isdigit(at(0)) || at(0) == '.'))
                    ++i;
                if (at(0) == quote)
                    ++i;
            }
        }
    }
    if (at(0) < 0 || (!isBlank(static_cast<char>(at(0))) && at(0) == '?' && at(1) == '>'))
        return result({});
    blanks();
    if (!word("encoding"))
        return result({});
    blanks();
    if (at(0) != '=')
        return result({});
    ++i;
    blanks();
    int quote = at(0);
    if (quote != '"' && quote != '\'')
        return result({});
    ++i;
    size_t start = i;
    if (at(0) < 0 || !std::isalpha(at(0)))
        return result({});
    while (at(0) >= 0 && (std::isalnum(at(0)) || at(0) == '.' || at(0) == '_' || at(0) == '-'))
        ++i;
    if (at(0) != quote)
        return result({});
    return result({std::string(text.substr(start, i - start)), i + 1});
}

// The handler libxml2 switches to for a declared encoding; none where it keeps reading as
// it did (UTF-8 and UTF-16 are only checked, not switched to) or knows no such encoding.
xmlCharEncodingHandlerPtr declaredHandler(const std::string& name)
{
    for (std::string_view kept : {"UTF-16", "UTF16", "UTF-8", "UTF8"})
        if (sameName(name, kept))
            return nullptr;
    return xmlFindCharEncodingHandler(name.c_str());
}

bool isWide(xmlCharEncoding encoding)
{
    switch (encoding) {
    case XML_CHAR_ENCODING_UTF16LE:
    case XML_CHAR_ENCODING_UTF16BE:
    case XML_CHAR_ENCODING_UCS4LE:
    case XML_CHAR_ENCODING_UCS4BE:
    case XML_CHAR_ENCODING_UCS4_2143:
    case XML_CHAR_ENCODING_UCS4_3412:
    case XML_CHAR_ENCODING_EBCDIC:
        return true;
    default:
        return false;
    }
}

}  // namespace

// One reading of the document: its bytes as they are, or decoded to UTF-8 first.
class AttributeCounter::Reading {
public:
    Reading(size_t limit, std::unique_ptr<TextDecoder> decoder)
        : m_subset(limit), m_scanner(m_subset, limit), m_decoder(std::move(decoder))
    {
    }

    bool feed(std::string_view bytes)
    {
        size_t skipped = std::min<size_t>(m_skip, bytes.size());
        bytes.remove_prefix(skipped);
        m_skip -= skipped;
        if (!m_decoder)
            return m_scanner.feed(bytes);
        m_text.clear();
        m_decoder->decode(bytes, m_text);
        return m_scanner.feed(m_text);
    }
    // The document ends: what the decoder held back.
    bool finish()
    {
        if (!m_decoder)
            return true;
        m_text.clear();
        m_decoder->finish(m_text);
        return m_scanner.feed(m_text);
    }
    // The document's first bytes, which the parser reads before it switches to the
    // declared encoding; feed() then skips them.
    bool feedUndecoded(std::string_view bytes)
    {
        m_skip = bytes.size();
        return m_scanner.feed(bytes);
    }

    const MarkupScanner& scanner() const { return m_scanner; }

private:
    InternalSubset m_subset;
    MarkupScanner m_scanner;
    std::unique_ptr<TextDecoder> m_decoder;
    std::string m_text;
    size_t m_skip = 0;
};

AttributeCounter::AttributeCounter(size_t limit, Encoding encoding) : m_limit(limit), m_encoding(encoding) {}

AttributeCounter::~AttributeCounter() = default;

bool AttributeCounter::feed(std::string_view bytes)
{
    if (!m_refusal.empty())
        return false;
    if (!m_started) {
        m_pending.append(bytes);
        if (!start(false))
            return true;
        std::string first;
        first.swap(m_pending);
        feedReadings(first);
    } else {
        feedReadings(bytes);
    }
    return m_refusal.empty();
}

bool AttributeCounter::finish()
{
    if (!m_started && m_refusal.empty() && start(true)) {
        std::string first;
        first.swap(m_pending);
        feedReadings(first);
    }
    for (auto& reading : m_readings) {
        if (!m_refusal.empty())
            break;
        if (!reading->finish())
            m_refusal = reading->scanner().refusal();
    }
    return m_refusal.empty();
}

size_t AttributeCounter::mostAttributes() const
{
    size_t most = 0;
    for (const auto& reading : m_readings)
        most = std::max(most, reading->scanner().tally().most);
    return most;
}

// Decides from the first bytes how the parser will read the document; false while they
// do not tell yet. The readings it sets up are fed from the document's first byte.
bool AttributeCounter::start(bool final)
{
    const std::string& head = m_pending;
    if (head.size() < 4 && !final)
        return false;
    xmlCharEncoding detected = head.size() >= 4
                                   ? xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(head.data()), 4)
                                   : XML_CHAR_ENCODING_NONE;
    if (m_encoding == Encoding::Utf8 || !isWide(detected)) {
        // Bytes as they are, and, unless the parser is told UTF-8, what the XML
        // declaration switches to.
        std::optional<Declaration> declaration;
        if (m_encoding != Encoding::Utf8) {
            declaration = readDeclaration(head, final);
            if (!declaration)
                return false;
        }
        xmlCharEncodingHandlerPtr handler = nullptr;
        if (declaration && !declaration->encoding.empty() && !keepsAscii(declaration->encoding)) {
            detail::ensureInitialized();
            handler = declaredHandler(declaration->encoding);
        }
        m_started = true;
        if (!handler || m_encoding == Encoding::Either)
            m_readings.push_back(std::make_unique<Reading>(m_limit, nullptr));
        if (handler) {
            auto decoded = std::make_unique<Reading>(m_limit, std::make_unique<TextDecoder>(handler));
            decoded->feedUndecoded(std::string_view(head).substr(0, declaration->switchAt));
            m_readings.push_back(std::move(decoded));
        }
        return true;
    }

    // UTF-16, UTF-32 or EBCDIC: decoded from the first byte with libxml2's handler.
    detail::ensureInitialized();
    xmlCharEncodingHandlerPtr handler = xmlGetCharEncodingHandler(detected);
    if (!handler) {
        // libxml2 cannot read it either.
        m_started = true;
        m_readings.push_back(std::make_unique<Reading>(m_limit, nullptr));
        return true;
    }
    std::string text;
    TextDecoder(handler).decode(std::string_view(head).substr(0, kDeclarationWindow * 4), text);
    std::optional<Declaration> declaration = readDeclaration(text, final || head.size() >= kDeclarationWindow * 4);
    if (!declaration)
        return false;
    m_started = true;
    if (detected == XML_CHAR_ENCODING_EBCDIC) {
        // libxml2 reads an EBCDIC document in the code page its declaration names.
        handler = declaration->encoding.empty() ? nullptr : xmlFindCharEncodingHandler(declaration->encoding.c_str());
        if (!handler)
            handler = xmlGetCharEncodingHandler(detected);
    } else {
        handler = xmlGetCharEncodingHandler(detected);
        if (!declaration->encoding.empty()) {
            // libxml2 would switch encodings in mid-document, at a point its buffering
            // decides: such a document cannot be bounded, nor read as written.
            xmlCharEncodingHandlerPtr declared = declaredHandler(declaration->encoding);
            bool same = !declared || sameName(declared->name, handler->name);
            if (declared)
                xmlCharEncCloseFunc(declared);
            if (!same) {
                m_refusal = "The document is written in " + std::string(handler->name) + " but declares the encoding " +
                            declaration->encoding.substr(0, 40);
                xmlCharEncCloseFunc(handler);
                return true;
            }
        }
    }
    m_readings.push_back(std::make_unique<Reading>(m_limit, std::make_unique<TextDecoder>(handler)));
    return true;
}

void AttributeCounter::feedReadings(std::string_view bytes)
{
    for (auto& reading : m_readings) {
        if (!reading->feed(bytes)) {
            m_refusal = reading->scanner().refusal();
            return;
        }
    }
}

std::optional<std::string> exceedsBounds(std::string_view bytes, size_t limit, AttributeCounter::Encoding encoding)
{
    AttributeCounter counter(limit, encoding);
    if (counter.feed(bytes) && counter.finish())
        return std::nullopt;
    return counter.refusal();
}

}  // namespace platform::xml
