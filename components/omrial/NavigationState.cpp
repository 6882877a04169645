// NavigationState: encoder and hardened decoder of the state text.
#include "components/omrial/NavigationState.h"

#include <charconv>

#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace omrial {

namespace {

// Record and page numbers stay far enough from the 32-bit limits that the page arithmetic
// cannot overflow.
constexpr int32_t kLimit = 1 << 30;

// Raises error 5 under the DRecordset source and names the field that failed, so the message tells
// which part of the state was bad.
[[noreturn]] void invalid(const char* why)
{
    throw platform::Error(platform::err::InvalidProcedureCall, "Omrial.DRecordset",
                          std::string("Invalid procedure call or argument: navigation state ") + why + ".");
}

// Maps z back to a minus and also accepts a literal minus. Any other character, an empty text,
// trailing text or a value beyond 64 bits raises. Example: z12 gives -12, while 1-2 raises because
// from_chars stops at the minus.
int64_t parseNumber(std::u16string_view digits, const char* what)
{
    std::string ascii;
    for (char16_t c : digits) {
        if (c == u'z')
            ascii += '-';
        else if ((c >= u'0' && c <= u'9') || c == u'-')
            ascii += static_cast<char>(c);
        else
            invalid(what);
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ascii.empty() || ec != std::errc() || end != ascii.data() + ascii.size())
        invalid(what);
    return value;
}

// The decoder's cursor over the text as UTF-16 code units.
struct Reader {
    std::u16string text;
    size_t pos = 0;

    int32_t integer(const char* what)
    {
        // Reads the digits up to the next x and moves past it. Example: at z3x25x the first call
        // gives -3 and leaves pos at 25x. Values outside 32 bits raise.
        size_t x = text.find(u'x', pos);
        if (x == std::u16string::npos)
            invalid(what);
        int64_t v = parseNumber(std::u16string_view(text).substr(pos, x - pos), what);
        if (v < INT32_MIN || v > INT32_MAX)
            invalid(what);
        pos = x + 1;
        return static_cast<int32_t>(v);
    }

    std::optional<std::string> textValue(const char* what)
    {
        // The header is exactly three units, right-aligned with spaces. A length of -1 (" z1") is
        // Null, and a length beyond the remaining text raises.
        if (text.size() - pos < 3)
            invalid(what);
        std::u16string_view header = std::u16string_view(text).substr(pos, 3);
        size_t lead = header.find_first_not_of(u' ');
        if (lead == std::u16string_view::npos)
            invalid(what);
        int64_t length = parseNumber(header.substr(lead), what);
        pos += 3;
        if (length == -1)
            return std::nullopt;
        if (length < 0 || static_cast<size_t>(length) > text.size() - pos)
            invalid(what);
        std::u16string_view body = std::u16string_view(text).substr(pos, static_cast<size_t>(length));
        pos += static_cast<size_t>(length);
        std::u16string units;
        if (!body.empty()) {
            size_t i = 0;
            for (;;) {
                size_t plus = body.find(u'+', i);
                std::u16string_view code = body.substr(i, plus == std::u16string_view::npos ? body.npos : plus - i);
                // Each code is a signed 16-bit number, and the casts turn it back into its unit,
                // for example -10179 into 55357, so surrogate halves come through unchanged.
                int64_t v = parseNumber(code, what);
                if (v < -32768 || v > 32767)
                    invalid(what);
                units += static_cast<char16_t>(static_cast<uint16_t>(static_cast<int16_t>(v)));
                if (plus == std::u16string_view::npos)
                    break;
                i = plus + 1;
            }
        }
        return platform::toUtf8(units);
    }
};

}  // namespace

std::string NavigationState::encodeInteger(int32_t value)
{
    // Example: -5 gives z5x and 25 gives 25x.
    std::string s = std::to_string(value);
    for (char& c : s)
        if (c == '-')
            c = 'z';
    return s + "x";
}

std::string NavigationState::encodeText(const std::optional<std::string>& value)
{
    if (!value)
        return " z1";
    std::u16string units = platform::toUtf16(*value);
    std::string body;
    for (size_t i = 0; i < units.size(); ++i) {
        // Each unit is written as a signed 16-bit number, so A is 65 and a high surrogate is
        // negative. The header is the body's length right-aligned in three characters; for
        // example, body 65+66 gives header "  5".
        std::string code = std::to_string(static_cast<int16_t>(units[i]));
        // The header has three characters: a longer body cannot be written. An edge value
        // is cut to a prefix, which sorts no later than the value, so paging may show a
        // row again but never skips one.
        size_t extra = (body.empty() ? 0 : 1) + code.size();
        if (body.size() + extra > 999)
            break;
        if (!body.empty())
            body += '+';
        body += code;
    }
    std::string header = std::to_string(body.size());
    return std::string(3 - header.size(), ' ') + header + body;
}

std::string NavigationState::encode() const
{
    // The field order here must match decode exactly. Edge values are written only for Next and
    // Previous, after their count less one, so an empty list is written as z1x.
    std::string s = encodeInteger(action) + encodeInteger(total) + encodeInteger(firstRecord) +
                    encodeText(sortFields) + encodeInteger(sortReversed ? -1 : 0);
    if (action == NavNext || action == NavPrevious) {
        s += encodeInteger(static_cast<int32_t>(edgeValues.size()) - 1);
        for (const auto& v : edgeValues)
            s += encodeText(v);
    }
    return s + encodeInteger(pageNumber) + encodeInteger(windowFirst) + encodeInteger(windowLast);
}

NavigationState NavigationState::decode(std::string_view text, bool withTarget)
{
    Reader r{platform::toUtf16(text)};
    // The length is counted in UTF-16 units before any field is read.
    if (r.text.size() > 32767)
        invalid("too long");
    NavigationState s;
    int32_t action = r.integer("action");
    // NavNone (-1) is never accepted from text; only First through Last.
    if (action < NavFirst || action > NavLast)
        invalid("action");
    s.action = static_cast<int16_t>(action);
    s.total = r.integer("total");
    if (s.total < -1)
        invalid("total");
    s.firstRecord = r.integer("first record");
    if (s.firstRecord < -kLimit || s.firstRecord > kLimit)
        invalid("first record");
    auto sort = r.textValue("sort fields");
    // A Null sort text decodes as an empty text.
    s.sortFields = sort.value_or("");
    s.sortReversed = r.integer("sort reversed") != 0;
    if (s.action == NavNext || s.action == NavPrevious) {
        int32_t upper = r.integer("edge values");
        // upper is the count less one, so -1 means no edge values and 63 means the most allowed.
        if (upper < -1 || upper >= maxEdgeValues)
            invalid("edge values");
        for (int32_t i = 0; i <= upper; ++i)
            s.edgeValues.push_back(r.textValue("edge value"));
    }
    s.pageNumber = r.integer("page number");
    s.windowFirst = r.integer("window");
    s.windowLast = r.integer("window");
    for (int32_t v : {s.pageNumber, s.windowFirst, s.windowLast})
        if (v < 0 || v > kLimit)
            invalid("page number");
    // Text after the window fields is ignored unless a target page is asked for. Then the digits
    // up to the next x are read: blanks alone mean page 0, and no x, or an x right at the cursor,
    // leaves targetPage at 0.
    if (withTarget) {
        size_t x = r.text.find(u'x', r.pos);
        if (x != std::u16string::npos && x > r.pos) {
            std::u16string_view digits = std::u16string_view(r.text).substr(r.pos, x - r.pos);
            if (digits.find_first_not_of(u' ') == std::u16string_view::npos) {
                s.targetPage = 0;
            } else {
                s.targetPage = r.integer("target page");
                if (s.targetPage < -kLimit || s.targetPage > kLimit)
                    invalid("target page");
            }
        }
    }
    return s;
}

}  // namespace omrial
