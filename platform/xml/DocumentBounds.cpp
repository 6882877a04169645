#include "platform/xml/DocumentBounds.h"

namespace platform::xml {

namespace {

bool endsWith(const std::string& window, std::string_view tail)
{
    return window.size() >= tail.size() && window.compare(window.size() - tail.size(), tail.size(), tail) == 0;
}

bool isPrefixOf(const std::string& window, std::string_view whole)
{
    return window.size() <= whole.size() && whole.compare(0, window.size(), window) == 0;
}

unsigned char byteAt(std::string_view bytes, size_t i) { return static_cast<unsigned char>(bytes[i]); }

}  // namespace

void AttributeCounter::detectEncoding(std::string_view b)
{
    m_encodingKnown = true;
    auto starts = [&](std::initializer_list<unsigned char> prefix) {
        if (b.size() < prefix.size())
            return false;
        size_t i = 0;
        for (unsigned char c : prefix)
            if (byteAt(b, i++) != c)
                return false;
        return true;
    };
    if (starts({0xFF, 0xFE, 0x00, 0x00}) || starts({0x3C, 0x00, 0x00, 0x00}))
        m_unit = 4;
    else if (starts({0x00, 0x00, 0xFE, 0xFF}) || starts({0x00, 0x00, 0x00, 0x3C}))
        m_unit = 4, m_bigEndian = true;
    else if (starts({0xFF, 0xFE}) || starts({0x3C, 0x00}))
        m_unit = 2;
    else if (starts({0xFE, 0xFF}) || starts({0x00, 0x3C}))
        m_unit = 2, m_bigEndian = true;
}

bool AttributeCounter::feed(std::string_view bytes)
{
    if (!m_refusal.empty())
        return false;
    if (!m_encodingKnown) {
        // Four bytes tell the encoding; a shorter first piece waits for the next.
        m_pending.append(bytes);
        if (m_pending.size() < 4)
            return true;
        detectEncoding(m_pending);
        std::string first;
        first.swap(m_pending);
        return feed(first);
    }
    size_t i = 0;
    if (!m_pending.empty()) {
        while (m_pending.size() < m_unit && i < bytes.size())
            m_pending.push_back(bytes[i++]);
        if (m_pending.size() < m_unit)
            return true;
        std::string unit;
        unit.swap(m_pending);
        feed(unit);
    }
    for (; i + m_unit <= bytes.size() && m_refusal.empty(); i += m_unit) {
        uint32_t value = 0;
        for (unsigned k = 0; k < m_unit; ++k) {
            unsigned shift = 8 * (m_bigEndian ? m_unit - 1 - k : k);
            value |= static_cast<uint32_t>(byteAt(bytes, i + k)) << shift;
        }
        // Only ASCII characters shape markup; every other one reads as a letter.
        step(value < 0x80 ? static_cast<char32_t>(value) : U'x');
    }
    if (m_refusal.empty() && i < bytes.size())
        m_pending.assign(bytes.substr(i));
    return m_refusal.empty();
}

void AttributeCounter::step(char32_t c)
{
    if (c == U'\n')
        ++m_line;
    auto remember = [&] {
        m_window.push_back(static_cast<char>(c));
        if (m_window.size() > 9)
            m_window.erase(0, m_window.size() - 9);
    };
    auto enter = [&](State next) {
        m_state = next;
        m_window.clear();
    };
    switch (m_state) {
    case State::Text:
        if (c == U'<')
            enter(State::Open);
        return;
    case State::Open:
        if (c == U'!') {
            enter(State::Bang);
            remember();
        } else if (c == U'?') {
            enter(State::Instruction);
        } else if (c == U'/') {
            enter(State::EndTag);
        } else {
            m_attributes = 0;
            enter(State::Tag);
            step(c);
        }
        return;
    case State::Bang:
        remember();
        if (m_window == "!--")
            enter(State::Comment);
        else if (m_window == "![CDATA[")
            enter(State::CData);
        else if (!isPrefixOf(m_window, "!--") && !isPrefixOf(m_window, "![CDATA[")) {
            enter(State::Declaration);
            step(c);
        }
        return;
    case State::Comment:
        remember();
        if (endsWith(m_window, "-->"))
            enter(State::Text);
        return;
    case State::CData:
        remember();
        if (endsWith(m_window, "]]>"))
            enter(State::Text);
        return;
    case State::Instruction:
        remember();
        if (endsWith(m_window, "?>"))
            enter(State::Text);
        return;
    case State::Declaration:
    case State::Subset:
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
            return;
        }
        if (c == U'"' || c == U'\'') {
            m_quote = c;
        } else if (m_state == State::Declaration && c == U'[') {
            enter(State::Subset);
        } else if (m_state == State::Declaration && c == U'>') {
            enter(State::Text);
        } else if (m_state == State::Subset && c == U']') {
            enter(State::Declaration);
        } else if (m_state == State::Subset) {
            remember();
            if (endsWith(m_window, "<!--"))
                enter(State::SubsetComment);
        }
        return;
    case State::SubsetComment:
        remember();
        if (endsWith(m_window, "-->"))
            enter(State::Subset);
        return;
    case State::EndTag:
        if (c == U'>')
            enter(State::Text);
        return;
    case State::Tag:
        if (c == U'"' || c == U'\'') {
            m_quote = c;
            m_state = State::Value;
        } else if (c == U'=') {
            if (++m_attributes > m_limit)
                m_refusal = "An element on line " + std::to_string(m_line) + " has more than " +
                            std::to_string(m_limit) + " attributes";
        } else if (c == U'>') {
            enter(State::Text);
        }
        return;
    case State::Value:
        if (c == m_quote) {
            m_quote = 0;
            m_state = State::Tag;
        }
        return;
    }
}

std::optional<std::string> exceedsBounds(std::string_view bytes, size_t limit)
{
    AttributeCounter counter(limit);
    if (counter.feed(bytes))
        return std::nullopt;
    return counter.refusal();
}

}  // namespace platform::xml
