#include "platform/xml/MarkupScanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>
#include <unordered_set>

namespace platform::xml {

namespace {

// libxml2 refuses entity references nested deeper than this.
constexpr int kMaxDepth = 40;
// libxml2 checks the attributes of an element pairwise, written ones and defaults alike:
// the squares of the counts may sum to this much per byte read, and this much besides. A
// written attribute takes at least five bytes, so only defaults and entities repeated
// many times come near it.
constexpr uint64_t kWorkPerByte = 256;
constexpr uint64_t kWorkAllowance = uint64_t(1) << 27;
// Bytes that entity references and parameter-entity literals may expand to.
constexpr uint64_t kExpansionPerByte = 16;
constexpr uint64_t kExpansionAllowance = uint64_t(1) << 20;

enum : uint8_t {
    kSpace = 1,
    kTagDelimiter = 2,   // ends an element or attribute name in a tag
    kNameDelimiter = 4,  // ends a name or keyword in a reference or declaration
    kPublicId = 8,       // may stand in a public identifier
    kAngle = 16,         // '<' or '>'
};

constexpr std::array<uint8_t, 256> kClasses = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        t[c] |= kSpace | kTagDelimiter | kNameDelimiter | kPublicId;
    for (unsigned char c : {'<', '>', '=', '/', '"', '\''})
        t[c] |= kTagDelimiter;
    t['<'] |= kAngle;
    t['>'] |= kAngle;
    for (unsigned char c : {'<', '>', '"', '\'', '&', '%', ';', '(', ')', '|', '[', ']', '#', ',', '=', '?', '/'})
        t[c] |= kNameDelimiter;
    for (unsigned c = 'a'; c <= 'z'; ++c)
        t[c] |= kPublicId;
    for (unsigned c = 'A'; c <= 'Z'; ++c)
        t[c] |= kPublicId;
    for (unsigned c = '0'; c <= '9'; ++c)
        t[c] |= kPublicId;
    for (unsigned char c : {'-', '\'', '(', ')', '+', ',', '.', '/', ':', '=', '?', ';', '!', '*', '#', '@', '$', '_', '%'})
        t[c] |= kPublicId;
    return t;
}();

bool is(char c, uint8_t what) { return (kClasses[static_cast<unsigned char>(c)] & what) != 0; }

const char* find(const char* p, const char* end, char c)
{
    return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

// The first `a` or `b` in [p, end), or nothing. The text and tags between two '<' are
// mostly short: their first bytes are searched inline, 16 at a time, and only a longer
// stretch is left to memchr.
[[gnu::always_inline]] inline const char* findEither(const char* p, const char* end, char a, char b)
{
    const char* inlineEnd = end - p > 64 ? p + 64 : end;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(a);
    const __m128i wantB = _mm_set1_epi8(b);
    for (; inlineEnd - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, wantA), _mm_cmpeq_epi8(bytes, wantB)));
        if (hits)
            return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    for (; p < inlineEnd; ++p)
        if (*p == a || *p == b)
            return p;
    if (p == end)
        return nullptr;
    const char* first = find(p, end, a);
    if (a == b)
        return first;
    const char* second = find(p, first ? first : end, b);
    return second ? second : first;
}

// Newlines in [p, end), the bulk in blocks the compiler turns into vector code.
uint64_t newlines(const char* p, const char* end)
{
    uint64_t n = 0;
    for (; end - p >= 128; p += 128) {
        unsigned char block = 0;
        for (int i = 0; i < 128; ++i)
            block = static_cast<unsigned char>(block + (p[i] == '\n'));
        n += block;
    }
    return n + static_cast<uint64_t>(std::count(p, end, '\n'));
}

bool isPredefined(const std::string& name)
{
    return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

}  // namespace

// Reads a complete declaration's text after its keyword.
struct MarkupScanner::Cursor {
    std::string_view text;
    size_t at = 0;

    bool done() const { return at >= text.size(); }
    char peek() const { return text[at]; }
    void skipSpaces()
    {
        while (!done() && is(peek(), kSpace))
            ++at;
    }
    std::string_view name()
    {
        size_t start = at;
        while (!done() && !is(peek(), kNameDelimiter))
            ++at;
        return text.substr(start, at - start);
    }
    // A quoted literal's content; `stopAtLessThan` for an attribute value, which libxml2
    // ends at a '<'. Nothing when no literal starts here.
    std::optional<std::string_view> literal(bool stopAtLessThan = false)
    {
        if (done() || (peek() != '"' && peek() != '\''))
            return std::nullopt;
        char quote = text[at++];
        size_t start = at;
        while (!done() && peek() != quote && !(stopAtLessThan && peek() == '<'))
            ++at;
        std::string_view content = text.substr(start, at - start);
        if (!done() && peek() == quote)
            ++at;
        return content;
    }
    // Skips an enumeration "( ... )".
    bool group()
    {
        size_t close = text.find(')', at);
        if (close == std::string_view::npos)
            return false;
        at = close + 1;
        return true;
    }
};

MarkupScanner::MarkupScanner(InternalSubset& subset, size_t limit, Context context, int depth)
    : m_subset(subset), m_limit(limit), m_depth(depth),
      m_state(context == Context::Subset ? State::Subset : State::Text), m_context(context)
{
}

bool MarkupScanner::feed(std::string_view bytes)
{
    if (m_breach != Breach::None)
        return false;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    m_feedBegin = p;
    m_markInFeed = false;
    m_lessThan = nullptr;
    m_bytes += bytes.size();
    if (m_depth == 0)
        m_subset.allow(kExpansionAllowance + kExpansionPerByte * m_bytes);
    while (p < end && m_breach == Breach::None)
        p = step(p, end);
    if (m_depth == 0 && m_breach == Breach::None) {
        // Lines are counted once a piece is read; a construct still open keeps its own.
        const char* split = m_markInFeed ? m_mark : end;
        uint64_t before = m_line + newlines(m_feedBegin, split);
        if (m_markInFeed)
            m_markLine = before;
        m_line = before + newlines(split, end);
    }
    return m_breach == Breach::None;
}

void MarkupScanner::finish()
{
    switch (m_state) {
    case State::ElementName:
        if (m_subset.hasDefaults())
            m_type = m_subset.elementType(m_element);
        endTag();
        break;
    case State::InTag:
    case State::AttributeName:
    case State::AfterName:
    case State::AfterEquals:
    case State::Value:
    case State::AfterValue:
        endTag();
        break;
    default:
        break;
    }
}

void MarkupScanner::setMark(const char* at)
{
    m_mark = at;
    m_markInFeed = true;
}

const char* MarkupScanner::step(const char* p, const char* end)
{
    switch (m_state) {
    case State::Text:
        return text(p, end);
    case State::Ampersand:
        for (; p < end; ++p) {
            if (*p == ';') {
                if (!m_name.empty() && m_name[0] != '#')
                    reference(m_name);
                m_state = State::Text;
                return p + 1;
            }
            if (is(*p, kNameDelimiter) && *p != '#') {
                m_state = State::Text;
                return p;
            }
            m_name += *p;
        }
        return end;
    case State::Open:
        switch (*p) {
        case '!':
            m_word.clear();
            m_state = State::Bang;
            return p + 1;
        case '?':
            m_run = 0;
            m_after = State::Text;
            m_state = State::Instruction;
            return p + 1;
        case '/':
            m_state = State::EndTag;
            return p + 1;
        default:
            if (is(*p, kTagDelimiter)) {
                m_state = State::Text;
                return p;
            }
            beginTag();
            m_state = State::ElementName;
            return p;
        }
    case State::Bang: {
        static constexpr std::string_view kMarkup[] = {"--", "[CDATA[", "DOCTYPE"};
        m_word += *p;
        if (m_word == kMarkup[0]) {
            m_run = 0;
            m_after = State::Text;
            m_state = State::Comment;
        } else if (m_word == kMarkup[1]) {
            m_run = 0;
            m_state = State::CData;
        } else if (m_word == kMarkup[2]) {
            beginDeclaration(DeclarationKind::DocumentType);
        } else if (std::none_of(std::begin(kMarkup), std::end(kMarkup),
                                [&](std::string_view m) { return m.substr(0, m_word.size()) == m_word; })) {
            // Nothing libxml2 reads on from: the character is text again.
            m_state = State::Text;
            return p;
        }
        return p + 1;
    }
    case State::Comment:
        return skipTo(p, end, '-', 2, m_after);
    case State::CData:
        return skipTo(p, end, ']', 2, State::Text);
    case State::Instruction:
        return skipTo(p, end, '?', 1, m_after);
    case State::EndTag: {
        // A '<' before the '>' is where libxml2 reads on after the broken end tag.
        const char* close = find(p, end, '>');
        const char* stop = close ? close : end;
        if (const char* open = find(p, stop, '<')) {
            m_state = State::Text;
            return open;
        }
        if (!close)
            return end;
        m_state = State::Text;
        return close + 1;
    }
    case State::ElementName: {
        const char* q = p;
        while (q < end && !is(*q, kTagDelimiter))
            ++q;
        if (m_subset.hasDefaults())
            m_element.append(p, q);
        if (q == end)
            return end;
        if (m_subset.hasDefaults())
            m_type = m_subset.elementType(m_element);
        m_state = State::InTag;
        return q;
    }
    case State::InTag:
        while (p < end && is(*p, kSpace))
            ++p;
        if (p == end)
            return end;
        if (*p == '>' || *p == '/') {
            endTag();
            m_state = State::Text;
            return p + 1;
        }
        if (is(*p, kTagDelimiter)) {
            endTag();
            m_state = State::Text;
            return p;
        }
        m_name.clear();
        m_state = State::AttributeName;
        return p;
    case State::AttributeName: {
        const char* q = p;
        while (q < end && !is(*q, kTagDelimiter))
            ++q;
        m_name.append(p, q);
        if (q < end)
            m_state = State::AfterName;
        return q;
    }
    case State::AfterName:
        while (p < end && is(*p, kSpace))
            ++p;
        if (p == end)
            return end;
        if (*p == '=') {
            m_state = State::AfterEquals;
            return p + 1;
        }
        // An attribute without a value ends what libxml2 reads of the tag.
        endTag();
        m_state = State::Text;
        return *p == '>' || *p == '/' ? p + 1 : p;
    case State::AfterEquals:
        while (p < end && is(*p, kSpace))
            ++p;
        if (p == end)
            return end;
        if (*p == '"' || *p == '\'') {
            m_quote = *p;
            writtenAttribute();
            m_state = State::Value;
            return p + 1;
        }
        endTag();
        m_state = State::Text;
        return p;
    case State::Value: {
        // libxml2 ends a value at a '<' and reads on from there.
        const char* stop = findEither(p, end, m_quote, '<');
        if (!stop)
            return end;
        if (*stop == '<') {
            endTag();
            m_state = State::Text;
            return stop;
        }
        m_state = State::AfterValue;
        return stop + 1;
    }
    case State::AfterValue:
        if (is(*p, kSpace)) {
            m_state = State::InTag;
            return p + 1;
        }
        // Without a blank before it, libxml2 reads no further attribute.
        endTag();
        m_state = State::Text;
        return *p == '>' || *p == '/' ? p + 1 : p;
    case State::Subset:
        return subsetLevel(p, end);
    case State::SubsetPercent:
        for (; p < end; ++p) {
            if (*p == ';') {
                if (!m_name.empty())
                    parameterReference(m_name);
                m_state = State::Subset;
                return p + 1;
            }
            if (is(*p, kNameDelimiter)) {
                m_state = State::Subset;
                return p;
            }
            m_name += *p;
        }
        return end;
    case State::SubsetOpen:
        if (*p == '!') {
            m_word.clear();
            m_state = State::SubsetBang;
            return p + 1;
        }
        if (*p == '?') {
            m_run = 0;
            m_after = State::Subset;
            m_state = State::Instruction;
            return p + 1;
        }
        // libxml2 leaves the subset at any other markup and reads an element from here.
        m_state = State::Open;
        return p;
    case State::SubsetBang:
        if (m_word.empty() && *p == '[') {
            m_declaration.clear();
            m_state = State::SectionKeyword;
            return p + 1;
        }
        if (*p == '-' && (m_word.empty() || m_word == "-")) {
            m_word += '-';
            if (m_word == "--") {
                m_run = 0;
                m_after = State::Subset;
                m_state = State::Comment;
            }
            return p + 1;
        }
        if (!is(*p, kNameDelimiter) && m_word != "-") {
            if (m_word.size() < 9)
                m_word += *p;
            return p + 1;
        }
        beginDeclaration(m_word == "ENTITY"    ? DeclarationKind::Entity
                         : m_word == "ATTLIST" ? DeclarationKind::AttributeList
                                               : DeclarationKind::Other);
        return p;
    case State::SectionKeyword:
        return sectionKeyword(p, end);
    case State::IgnoredSection:
        return ignoredSection(p, end);
    case State::SectionEnd:
        if (*p == ']' && m_run == 1) {
            m_run = 2;
            return p + 1;
        }
        m_state = State::Subset;
        if (*p == '>' && m_run == 2) {
            --m_includes;
            return p + 1;
        }
        return p;
    case State::Declaration:
        return declarationText(p, end);
    case State::Literal:
        return literal(p, end);
    case State::AfterSubset:
        while (p < end && is(*p, kSpace))
            ++p;
        if (p == end)
            return end;
        m_state = State::Text;
        return *p == '>' ? p + 1 : p;
    }
    return end;
}

// Text, and the tags that need no counting, which is most of a document. Without
// entities and defaults declared, a tag counts nothing when no '=' stands between its '<'
// and the next one: every attribute has its '=' before its value and before any '>' that
// could end the tag. End tags count nothing at all; what libxml2 reads after a broken one
// is text up to the next '<' anyway.
const char* MarkupScanner::text(const char* p, const char* end)
{
    if (m_subset.hasGeneralEntities() || m_subset.hasDefaults())
        return textWithDeclarations(p, end);
    const char* open = findEither(p, end, '<', '<');
    while (open) {
        setMark(open);
        p = open + 1;
        if (p == end) {
            m_state = State::Open;
            return end;
        }
        if (*p == '/') {
            open = findEither(p, end, '<', '<');
            continue;
        }
        if (*p == '!' || *p == '?' || is(*p, kTagDelimiter))
            break;
        const char* next = findEither(p, end, '<', '=');
        if (next && *next == '=') {
            const char* after = wellFormedTag(p, end);
            if (!after)
                break;
            next = findEither(after, end, '<', '<');
            if (!next)
                return end;
        }
        if (!next)
            break;
        open = next;
    }
    if (!open)
        return end;
    m_state = State::Open;
    return p;
}

// A start tag from its name on, when it is written as the grammar has it and ends within
// the piece: its attributes are counted here, and what follows it is returned. Anything
// else (a piece that ends inside it, a broken attribute) returns nothing, and the tag
// states read it from its name again.
const char* MarkupScanner::wellFormedTag(const char* p, const char* end)
{
    while (p < end && !is(*p, kTagDelimiter))
        ++p;
    size_t written = 0;
    while (p < end) {
        if (!is(*p, kSpace))
            break;
        while (p < end && is(*p, kSpace))
            ++p;
        if (p == end || is(*p, kTagDelimiter))
            break;
        const char* name = p;
        while (p < end && !is(*p, kTagDelimiter))
            ++p;
        std::string_view attribute(name, static_cast<size_t>(p - name));
        while (p < end && is(*p, kSpace))
            ++p;
        if (p == end || *p != '=')
            return nullptr;
        ++p;
        while (p < end && is(*p, kSpace))
            ++p;
        if (p == end || (*p != '"' && *p != '\''))
            return nullptr;
        const char* close = findEither(p + 1, end, *p, '<');
        if (!close || *close == '<')
            return nullptr;
        p = close + 1;
        written += attribute == "xmlns:xml" ? 0 : 1;
    }
    if (p == end || (*p != '>' && *p != '/'))
        return nullptr;
    if (written > 0) {
        InternalSubset::Tally element;
        element.addElement(written);
        note(element);
    }
    return p + 1;
}

// Text where references may bring in elements and where element types have defaults:
// each '&' is read, and every start tag goes through the tag states.
const char* MarkupScanner::textWithDeclarations(const char* p, const char* end)
{
    // Many references may stand before one '<': it is searched for once.
    if (!m_lessThan || m_lessThan < p) {
        m_lessThan = find(p, end, '<');
        if (!m_lessThan)
            m_lessThan = end;
    }
    if (m_subset.hasGeneralEntities()) {
        if (const char* ampersand = find(p, m_lessThan, '&')) {
            setMark(ampersand);
            m_name.clear();
            m_state = State::Ampersand;
            return ampersand + 1;
        }
    }
    if (m_lessThan == end)
        return end;
    setMark(m_lessThan);
    m_state = State::Open;
    return m_lessThan + 1;
}

// Skips to the end of a comment ("-->"), CDATA section ("]]>") or instruction ("?>"):
// `need` times `mark`, then '>'. m_run carries a partial end across pieces.
const char* MarkupScanner::skipTo(const char* p, const char* end, char mark, unsigned need, State after)
{
    while (p < end) {
        if (m_run == 0) {
            p = find(p, end, mark);
            if (!p)
                return end;
            m_run = 1;
            ++p;
            continue;
        }
        char c = *p++;
        if (c == mark) {
            m_run = std::min(m_run + 1, need);
        } else if (c == '>' && m_run >= need) {
            m_run = 0;
            m_state = after;
            return p;
        } else {
            m_run = 0;
        }
    }
    return end;
}

const char* MarkupScanner::subsetLevel(const char* p, const char* end)
{
    for (; p < end; ++p) {
        switch (*p) {
        case '<':
            setMark(p);
            m_state = State::SubsetOpen;
            return p + 1;
        case '%':
            setMark(p);
            m_name.clear();
            m_state = State::SubsetPercent;
            return p + 1;
        case ']':
            if (m_includes > 0) {
                m_run = 1;
                m_state = State::SectionEnd;
                return p + 1;
            }
            // The text of a parameter entity cannot close the subset.
            if (m_context == Context::Subset)
                break;
            m_state = State::AfterSubset;
            return p + 1;
        default:
            // Blanks, and what libxml2 stops at.
            break;
        }
    }
    return end;
}

const char* MarkupScanner::sectionKeyword(const char* p, const char* end)
{
    for (; p < end; ++p) {
        char c = *p;
        if (c == '<' || c == '>' || c == ']') {
            m_state = State::Subset;
            return p;
        }
        if (c != '[') {
            m_declaration += c;
            continue;
        }
        std::string keyword = std::move(m_declaration);
        expandParameterReferences(keyword);
        Cursor cursor{keyword};
        cursor.skipSpaces();
        if (cursor.name() == "IGNORE") {
            m_ignores = 1;
            m_ignoreOpen = 0;
            m_run = 0;
            m_state = State::IgnoredSection;
        } else {
            // INCLUDE, and what libxml2 would refuse, is read as declarations.
            ++m_includes;
            m_state = State::Subset;
        }
        return p + 1;
    }
    return end;
}

// An IGNORE section ends at its "]]>", counting the sections opened inside it.
const char* MarkupScanner::ignoredSection(const char* p, const char* end)
{
    for (; p < end; ++p) {
        char c = *p;
        if (m_ignoreOpen == 2 && c == '[') {
            ++m_ignores;
            m_ignoreOpen = 0;
            m_run = 0;
            continue;
        }
        m_ignoreOpen = c == '<' ? 1 : (m_ignoreOpen == 1 && c == '!') ? 2 : 0;
        if (c == ']') {
            m_run = std::min(m_run + 1, 2u);
        } else if (c == '>' && m_run == 2) {
            m_run = 0;
            if (--m_ignores == 0) {
                m_state = State::Subset;
                return p + 1;
            }
        } else {
            m_run = 0;
        }
    }
    return end;
}

void MarkupScanner::beginDeclaration(DeclarationKind kind)
{
    m_kind = kind;
    m_declaration.clear();
    m_word.clear();
    m_publicIdNext = false;
    m_state = State::Declaration;
}

bool MarkupScanner::keepsText() const
{
    return m_kind == DeclarationKind::Entity || m_kind == DeclarationKind::AttributeList;
}

// A declaration outside its literals: it ends at '>', or at a '<', where libxml2 goes on
// after the broken declaration; the document type opens its subset at '['.
const char* MarkupScanner::declarationText(const char* p, const char* end)
{
    for (; p < end; ++p) {
        char c = *p;
        if (!is(c, kNameDelimiter)) {
            if (m_word.size() < 7)
                m_word += c;
            if (keepsText())
                m_declaration += c;
            continue;
        }
        // After PUBLIC comes a public identifier, whose literal libxml2 ends at the
        // first character a public identifier cannot hold.
        if (m_word == "PUBLIC")
            m_publicIdNext = true;
        else if (!m_word.empty())
            m_publicIdNext = false;
        m_word.clear();
        if (c == '"' || c == '\'') {
            m_quote = c;
            m_literal = m_kind == DeclarationKind::AttributeList ? LiteralKind::AttributeValue
                        : m_publicIdNext                         ? LiteralKind::PublicId
                                                                 : LiteralKind::Plain;
            m_publicIdNext = false;
            if (keepsText())
                m_declaration += c;
            m_state = State::Literal;
            return p + 1;
        }
        if (c == '[' && m_kind == DeclarationKind::DocumentType) {
            m_state = State::Subset;
            return p + 1;
        }
        if (c == '>' || c == '<') {
            bool documentType = m_kind == DeclarationKind::DocumentType;
            endDeclaration();
            if (m_breach == Breach::None)
                m_state = documentType ? State::Text : State::Subset;
            return c == '>' ? p + 1 : p;
        }
        if (keepsText())
            m_declaration += c;
    }
    return end;
}

const char* MarkupScanner::literal(const char* p, const char* end)
{
    const char* q = p;
    switch (m_literal) {
    case LiteralKind::Plain:
        q = find(p, end, m_quote);
        break;
    case LiteralKind::AttributeValue: {
        const char* close = find(p, end, m_quote);
        const char* open = find(p, close ? close : end, '<');
        q = open ? open : close;
        break;
    }
    case LiteralKind::PublicId:
        while (q < end && *q != m_quote && is(*q, kPublicId))
            ++q;
        if (q == end)
            q = nullptr;
        break;
    }
    const char* stop = q ? q : end;
    if (keepsText())
        m_declaration.append(p, stop);
    if (!q)
        return end;
    m_state = State::Declaration;
    if (*q != m_quote)
        return q;  // the literal ends here for libxml2; the declaration goes on reading it
    if (keepsText())
        m_declaration += *q;
    return q + 1;
}

void MarkupScanner::beginTag()
{
    m_written = 0;
    m_type = nullptr;
    m_element.clear();
    m_writtenNames.clear();
}

void MarkupScanner::writtenAttribute()
{
    // libxml2 keeps no declaration of the xml prefix, and checks none.
    if (m_name == "xmlns:xml")
        return;
    ++m_written;
    if (m_type)
        m_writtenNames.push_back(m_name);
    if (m_depth == 0 && m_written > m_limit)
        breach(Breach::Attributes);
}

void MarkupScanner::endTag()
{
    size_t count = m_written;
    if (m_type) {
        count += m_type->namespaceDefaults;
        if (m_writtenNames.empty()) {
            count += m_type->defaults.size();
        } else {
            std::unordered_set<std::string_view> written(m_writtenNames.begin(), m_writtenNames.end());
            for (const std::string& name : m_type->defaults)
                count += written.count(name) == 0 ? 1 : 0;
        }
    }
    m_type = nullptr;
    InternalSubset::Tally element;
    element.addElement(count);
    note(element);
}

void MarkupScanner::note(const InternalSubset::Tally& found)
{
    m_tally.add(found);
    if (m_depth > 0)
        return;
    if (found.most > m_limit)
        breach(Breach::Attributes);
    else if (m_tally.work > kWorkAllowance + kWorkPerByte * m_bytes)
        breach(Breach::Work);
}

void MarkupScanner::reference(const std::string& name)
{
    if (isPredefined(name))
        return;
    const InternalSubset::Entity* entity = m_subset.entity(false, name);
    if (!entity || !entity->text)
        return;
    InternalSubset::Tally found;
    if (auto known = m_subset.tallies.find(name); known != m_subset.tallies.end()) {
        found = known->second;
    } else if (m_depth < kMaxDepth && m_subset.reading.insert(name).second) {
        // Read once, and counted again at each reference.
        found = scanNested(*entity->text, Context::Content);
        m_subset.reading.erase(name);
        m_subset.tallies.emplace(name, found);
    }
    if (m_breach == Breach::None)
        note(found);
}

void MarkupScanner::parameterReference(const std::string& name)
{
    const InternalSubset::Entity* entity = m_subset.entity(true, name);
    if (!entity || !entity->text || m_depth >= kMaxDepth)
        return;
    std::string key = "%" + name;
    if (!m_subset.reading.insert(key).second)
        return;
    InternalSubset::Tally found = scanNested(*entity->text, Context::Subset);
    m_subset.reading.erase(key);
    if (m_breach == Breach::None)
        note(found);
}

InternalSubset::Tally MarkupScanner::scanNested(const std::string& text, Context context)
{
    // libxml2 stops at entities nested deeper, as the scanner does at this many.
    if (m_depth >= kMaxDepth)
        return {};
    if (!m_subset.spend(text.size())) {
        breach(Breach::Expansion);
        return {};
    }
    MarkupScanner nested(m_subset, m_limit, context, m_depth + 1);
    nested.feed(text);
    nested.finish();
    if (nested.m_breach != Breach::None)
        breach(nested.m_breach);
    else if (m_subset.overspent())
        breach(Breach::Expansion);
    return nested.m_tally;
}

void MarkupScanner::endDeclaration()
{
    if (!keepsText())
        return;
    std::string text = std::move(m_declaration);
    m_declaration.clear();
    expandParameterReferences(text);
    if (m_breach != Breach::None)
        return;
    Cursor cursor{text};
    if (m_kind == DeclarationKind::Entity)
        declareEntity(cursor);
    else
        declareAttributes(cursor);
    // What follows the declaration's end in the expanded text is read as the subset.
    if (m_breach == Breach::None && !cursor.done())
        note(scanNested(std::string(text.substr(cursor.at)), Context::Subset));
}

// Parameter-entity references between the tokens of a declaration, replaced by their
// text with a blank on either side; literals keep theirs.
void MarkupScanner::expandParameterReferences(std::string& text)
{
    if (text.find('%') == std::string::npos)
        return;
    std::string out;
    char quote = 0;
    appendExpanded(text, out, quote, 0);
    text = std::move(out);
}

void MarkupScanner::appendExpanded(std::string_view text, std::string& out, char& quote, int depth)
{
    if (!m_subset.spend(text.size())) {
        breach(Breach::Expansion);
        return;
    }
    for (size_t i = 0; i < text.size() && m_breach == Breach::None; ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '%') {
            size_t semicolon = i + 1;
            while (semicolon < text.size() && !is(text[semicolon], kNameDelimiter))
                ++semicolon;
            if (semicolon > i + 1 && semicolon < text.size() && text[semicolon] == ';') {
                std::string name(text.substr(i + 1, semicolon - i - 1));
                const InternalSubset::Entity* entity = m_subset.entity(true, name);
                std::string key = "%" + name;
                out += ' ';
                if (entity && entity->text && depth < kMaxDepth && m_subset.reading.insert(key).second) {
                    appendExpanded(*entity->text, out, quote, depth + 1);
                    m_subset.reading.erase(key);
                }
                out += ' ';
                i = semicolon;
                continue;
            }
        }
        out += c;
    }
}

void MarkupScanner::declareEntity(Cursor& cursor)
{
    cursor.skipSpaces();
    bool parameter = !cursor.done() && cursor.peek() == '%';
    if (parameter) {
        ++cursor.at;
        cursor.skipSpaces();
    }
    std::string name(cursor.name());
    if (name.empty())
        return;
    cursor.skipSpaces();
    if (auto value = cursor.literal()) {
        std::string text = m_subset.replacementText(*value);
        if (m_subset.overspent()) {
            breach(Breach::Expansion);
            return;
        }
        m_subset.declareEntity(parameter, name, std::move(text));
    } else {
        std::string_view kind = cursor.name();
        cursor.skipSpaces();
        if (kind == "PUBLIC") {
            if (!cursor.literal())
                return;
            cursor.skipSpaces();
        } else if (kind != "SYSTEM") {
            return;
        }
        if (!cursor.literal())
            return;
        m_subset.declareEntity(parameter, name, std::nullopt);
        cursor.skipSpaces();
        if (cursor.name() == "NDATA") {
            cursor.skipSpaces();
            cursor.name();
        }
    }
    cursor.skipSpaces();
    if (!cursor.done() && cursor.peek() == '>')
        ++cursor.at;
}

void MarkupScanner::declareAttributes(Cursor& cursor)
{
    cursor.skipSpaces();
    std::string element(cursor.name());
    if (element.empty())
        return;
    while (true) {
        cursor.skipSpaces();
        if (cursor.done())
            return;
        if (cursor.peek() == '>') {
            ++cursor.at;
            return;
        }
        std::string attribute(cursor.name());
        if (attribute.empty())
            return;
        cursor.skipSpaces();
        if (cursor.done())
            return;
        if (cursor.peek() == '(') {
            if (!cursor.group())
                return;
        } else {
            std::string_view type = cursor.name();
            if (type.empty())
                return;
            if (type == "NOTATION") {
                cursor.skipSpaces();
                if (cursor.done() || cursor.peek() != '(' || !cursor.group())
                    return;
            }
        }
        cursor.skipSpaces();
        if (cursor.done())
            return;
        bool defaulted = false;
        if (cursor.peek() == '#') {
            ++cursor.at;
            std::string_view keyword = cursor.name();
            if (keyword == "FIXED") {
                cursor.skipSpaces();
                defaulted = cursor.literal(true).has_value();
                if (!defaulted)
                    return;
            } else if (keyword != "REQUIRED" && keyword != "IMPLIED") {
                return;
            }
        } else {
            defaulted = cursor.literal(true).has_value();
            if (!defaulted)
                return;
        }
        switch (m_subset.declareAttribute(element, attribute, defaulted)) {
        case InternalSubset::Declared::Fine:
            break;
        case InternalSubset::Declared::TooManyOfType:
            breach(Breach::DeclaredAttributes);
            return;
        case InternalSubset::Declared::TooManyDefaults:
            breach(Breach::Defaults);
            return;
        }
    }
}

void MarkupScanner::breach(Breach why)
{
    if (m_breach != Breach::None)
        return;
    m_breach = why;
    if (m_depth > 0)
        return;
    std::string line = std::to_string(lineOfMark());
    std::string limit = std::to_string(m_limit);
    switch (why) {
    case Breach::None:
        break;
    case Breach::Attributes:
        m_refusal = "An element on line " + line + " has more than " + limit + " attributes";
        break;
    case Breach::Work:
        m_refusal = "The elements up to line " + line + " carry more attributes in all than the document's size allows";
        break;
    case Breach::Expansion:
        m_refusal = "The entities referenced up to line " + line + " expand to more text than the document's size allows";
        break;
    case Breach::DeclaredAttributes:
        m_refusal = "An attribute-list declaration on line " + line + " gives one element type more than " + limit +
                    " attributes";
        break;
    case Breach::Defaults:
        m_refusal = "The attribute-list declarations up to line " + line + " give more than " + limit +
                    " attributes a default value";
        break;
    }
}

uint64_t MarkupScanner::lineOfMark() const
{
    if (!m_markInFeed)
        return m_markLine;
    return m_line + newlines(m_feedBegin, m_mark);
}

}  // namespace platform::xml
