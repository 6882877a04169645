#include "platform/xml/InternalSubset.h"

#include <limits>

#include "platform/automation/Text.h"

namespace platform::xml {

namespace {

// libxml2 refuses entity references nested deeper than this.
constexpr int kMaxEntityDepth = 40;

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

bool isDelimiter(char c)
{
    switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '<': case '>': case '&': case '%': case ';':
    case '"': case '\'':
        return true;
    default:
        return false;
    }
}

// The character of a reference "&#...;" starting at text[at]; `length` gets its length.
// Nothing for a malformed reference or one to a character XML does not allow.
std::optional<char32_t> characterReference(std::string_view text, size_t at, size_t& length)
{
    size_t i = at + 2;
    unsigned base = 10;
    if (i < text.size() && text[i] == 'x') {
        base = 16;
        ++i;
    }
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] != ';'; ++i, ++digits) {
        char c = text[i];
        unsigned d = c >= '0' && c <= '9'                 ? unsigned(c - '0')
                     : base == 16 && c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                     : base == 16 && c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                          : 99;
        if (d >= base)
            return std::nullopt;
        value = value * base + d;
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    if (i == text.size() || digits == 0)
        return std::nullopt;
    length = i + 1 - at;
    bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                   (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
    if (!allowed)
        return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace

void InternalSubset::Tally::add(const Tally& other)
{
    most = std::max(most, other.most);
    work = saturatingAdd(work, other.work);
}

void InternalSubset::Tally::addElement(size_t attributes)
{
    most = std::max(most, attributes);
    work = saturatingAdd(work, static_cast<uint64_t>(attributes) * attributes);
}

void InternalSubset::declareEntity(bool parameter, const std::string& name, std::optional<std::string> text)
{
    (parameter ? m_parameter : m_general).try_emplace(name, Entity{std::move(text)});
}

const InternalSubset::Entity* InternalSubset::entity(bool parameter, const std::string& name) const
{
    const auto& table = parameter ? m_parameter : m_general;
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

InternalSubset::Declared InternalSubset::declareAttribute(const std::string& element, const std::string& attribute,
                                                          bool defaulted)
{
    ElementType& type = m_types[element];
    if (!type.declared.insert(attribute).second)
        return Declared::Fine;
    if (type.declared.size() > m_limit)
        return Declared::TooManyOfType;
    if (!defaulted)
        return Declared::Fine;
    if (attribute == "xmlns" || attribute.compare(0, 6, "xmlns:") == 0)
        ++type.namespaceDefaults;
    else
        type.defaults.push_back(attribute);
    return ++m_defaults > m_limit ? Declared::TooManyDefaults : Declared::Fine;
}

const InternalSubset::ElementType* InternalSubset::elementType(const std::string& name) const
{
    auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : &it->second;
}

bool InternalSubset::spend(size_t bytes)
{
    m_spent = saturatingAdd(m_spent, bytes);
    if (m_spent > m_allowance)
        m_overspent = true;
    return !m_overspent;
}

std::string InternalSubset::replacementText(std::string_view literal)
{
    std::string out;
    appendReplacement(literal, out, 0);
    return out;
}

// A parameter entity's text is read again where it is referenced in a literal, so its
// references are resolved once more (libxml2 does the same).
void InternalSubset::appendReplacement(std::string_view text, std::string& out, int depth)
{
    if (!spend(text.size()))
        return;
    for (size_t i = 0; i < text.size() && !m_overspent; ++i) {
        char c = text[i];
        if (c == '&' && i + 1 < text.size() && text[i + 1] == '#') {
            size_t length = 0;
            if (auto value = characterReference(text, i, length)) {
                appendUtf8(out, *value);
                i += length - 1;
            }
            continue;
        }
        if (c == '%') {
            size_t end = i + 1;
            while (end < text.size() && !isDelimiter(text[end]))
                ++end;
            if (end < text.size() && text[end] == ';' && end > i + 1) {
                std::string name(text.substr(i + 1, end - i - 1));
                const Entity* pe = entity(true, name);
                if (pe && pe->text && depth < kMaxEntityDepth && m_expanding.insert(name).second) {
                    appendReplacement(*pe->text, out, depth + 1);
                    m_expanding.erase(name);
                }
                i = end;
                continue;
            }
        }
        out += c;
    }
}

}  // namespace platform::xml
