// MarkupScanner: one reading of a document, in UTF-8 or another encoding whose ASCII bytes
// are ASCII characters, that finds how many attributes libxml2 gives each element. It
// follows XML's lexical structure wherever markup can stand: start and end tags, quoted
// values, comments, processing instructions, CDATA sections, character and entity
// references, and the internal subset with its declarations, literals, parameter-entity
// references and conditional sections. Text, values and literals are skipped with a
// search for the next byte that matters, so a document costs little more than one pass
// of memchr.
//
// An element's count is what libxml2 checks pairwise: its written attributes and
// namespace declarations (xmlns:xml apart, which libxml2 drops), the defaults of its
// type that it does not write, and so, through entity references, the elements of
// entity replacement text. Where a document is malformed the scanner picks the reading
// that counts more: after an error libxml2 goes on from the '<' that ends a broken tag,
// value or declaration, and so does the scanner. It only counts; the parser refuses what
// is malformed.
//
// The scanner is fed pieces of any size. A document scanner (depth 0) refuses once an
// element goes over the limit, once the document's attribute checks would cost more than
// its size allows, or once its entities expand too far; scanners of entity replacement
// text (depth above 0) only tally what they find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/InternalSubset.h"

namespace platform::xml {

class MarkupScanner {
public:
    enum class Context { Content, Subset };

    MarkupScanner(InternalSubset& subset, size_t limit, Context context = Context::Content, int depth = 0);

    // Reads the next bytes; false once the document is refused.
    bool feed(std::string_view bytes);
    // Ends a text read whole: a tag still open counts as libxml2 counts it at the end.
    void finish();
    // Why the document is refused ("" while it is not).
    const std::string& refusal() const { return m_refusal; }
    const InternalSubset::Tally& tally() const { return m_tally; }

private:
    enum class State {
        Text, Ampersand, Open, Bang, Comment, CData, Instruction, EndTag,
        ElementName, InTag, AttributeName, AfterName, AfterEquals, Value, AfterValue,
        Subset, SubsetPercent, SubsetOpen, SubsetBang, SectionKeyword, IgnoredSection, SectionEnd,
        Declaration, Literal, AfterSubset
    };
    enum class DeclarationKind { DocumentType, Entity, AttributeList, Other };
    enum class LiteralKind { Plain, AttributeValue, PublicId };
    enum class Breach { None, Attributes, Work, Expansion, DeclaredAttributes, Defaults };
    struct Cursor;

    const char* step(const char* p, const char* end);
    const char* text(const char* p, const char* end);
    const char* textWithDeclarations(const char* p, const char* end);
    const char* wellFormedTag(const char* p, const char* end);
    const char* skipTo(const char* p, const char* end, char mark, unsigned need, State after);
    const char* subsetLevel(const char* p, const char* end);
    const char* sectionKeyword(const char* p, const char* end);
    const char* ignoredSection(const char* p, const char* end);
    const char* declarationText(const char* p, const char* end);
    const char* literal(const char* p, const char* end);

    void setMark(const char* at);
    void beginTag();
    void writtenAttribute();
    void endTag();
    void reference(const std::string& name);
    void parameterReference(const std::string& name);
    InternalSubset::Tally scanNested(const std::string& text, Context context);
    void beginDeclaration(DeclarationKind kind);
    bool keepsText() const;
    void endDeclaration();
    void expandParameterReferences(std::string& text);
    void appendExpanded(std::string_view text, std::string& out, char& quote, int depth);
    void declareEntity(Cursor& cursor);
    void declareAttributes(Cursor& cursor);
    void note(const InternalSubset::Tally& found);
    void breach(Breach why);
    uint64_t lineOfMark() const;

    InternalSubset& m_subset;
    size_t m_limit;
    int m_depth;
    State m_state;
    Context m_context;
    State m_after = State::Text;  // where a comment or instruction returns to
    Breach m_breach = Breach::None;

    // the start tag being read
    size_t m_written = 0;
    const InternalSubset::ElementType* m_type = nullptr;  // its type, when that has defaults
    std::string m_element;
    std::string m_name;
    std::vector<std::string> m_writtenNames;
    char m_quote = 0;

    // markup being recognised, and the declaration being read
    std::string m_word;
    unsigned m_run = 0;  // characters of an end mark seen so far
    DeclarationKind m_kind = DeclarationKind::Other;
    LiteralKind m_literal = LiteralKind::Plain;
    bool m_publicIdNext = false;
    std::string m_declaration;
    int m_includes = 0;         // open INCLUDE sections
    int m_ignores = 0;          // sections open inside an IGNORE section
    unsigned m_ignoreOpen = 0;  // characters of "<![" seen inside one

    InternalSubset::Tally m_tally;
    std::string m_refusal;

    // the piece being read, and where the construct being read began
    const char* m_feedBegin = nullptr;
    const char* m_lessThan = nullptr;  // the next '<' in text, or the piece's end
    const char* m_mark = nullptr;
    bool m_markInFeed = false;
    uint64_t m_markLine = 1;
    uint64_t m_line = 1;
    uint64_t m_bytes = 0;
};

}  // namespace platform::xml
