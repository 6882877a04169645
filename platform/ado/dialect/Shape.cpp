// Statement shapes: literals taken out as parameters.
#include "platform/ado/dialect/Shape.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ado/dialect/TranslationCache.h"
#include "platform/ado/dialect/Translator.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

namespace {

constexpr char Marker = '\x01';

bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '@' || c == '#' || static_cast<unsigned char>(c) >= 0x80;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

bool oneOf(const std::string& word, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// A parenthesis level: whether values inside it may become parameters.
struct Frame {
    bool verbatim = false;    // function arguments, or inside a select list or ORDER BY
    bool selectList = false;  // between SELECT and the end of its column list
    bool ordered = false;     // after ORDER BY or GROUP BY
};

// The texts a bit comparison converts: kept, so that the translation can see them.
bool booleanLike(std::string_view body)
{
    size_t end = body.size();
    while (end > 0 && body[end - 1] == ' ')
        --end;
    std::string u = upper(body.substr(0, end));
    return u == "TRUE" || u == "FALSE";
}

}  // namespace

std::optional<Shape> statementShape(std::string_view sql)
{
    Shape shape;
    shape.key.reserve(sql.size());
    std::vector<Frame> frames(1);
    std::string previous;  // the last word (upper case) or symbol
    bool first = true;
    const size_t n = sql.size();
    size_t i = 0;
    auto frame = [&]() -> Frame& { return frames.back(); };
    auto keep = [&]() { return frame().verbatim || frame().selectList || frame().ordered; };
    auto setPrevious = [&](std::string token) { previous = std::move(token); };

    while (i < n) {
        char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            shape.key += c;
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            end = end == std::string_view::npos ? n : end;
            shape.key.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            if (end == std::string_view::npos)
                return std::nullopt;
            shape.key.append(sql.substr(i, end + 2 - i));
            i = end + 2;
        } else if (c == '"' || c == '[') {
            char close = c == '"' ? '"' : ']';
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return std::nullopt;
                if (sql[j] == close) {
                    if (j + 1 < n && sql[j + 1] == close) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            shape.key.append(sql.substr(i, j + 1 - i));
            setPrevious("name");
            i = j + 1;
        } else if (c == '\'') {
            std::string body;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return std::nullopt;
                if (sql[j] == '\'') {
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        body += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                body += sql[j];
            }
            if (first)
                return std::nullopt;
            if (keep() || oneOf(previous, {"TOP", "LIKE", "ESCAPE"}) || booleanLike(body)) {
                shape.key.append(sql.substr(i, j + 1 - i));
            } else {
                shape.key += Marker;
                shape.key += 't';
                ShapeValue v;
                v.kind = ShapeValue::Kind::Text;
                v.text = std::move(body);
                shape.values.push_back(std::move(v));
            }
            setPrevious("'");
            i = j + 1;
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(sql[i + 1]))) {
            size_t j = i;
            bool real = false;
            while (j < n && isDigit(sql[j]))
                ++j;
            if (j < n && sql[j] == '.') {
                real = true;
                ++j;
                while (j < n && isDigit(sql[j]))
                    ++j;
            }
            if (j < n && (sql[j] == 'e' || sql[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (sql[k] == '+' || sql[k] == '-'))
                    ++k;
                if (k < n && isDigit(sql[k])) {
                    real = true;
                    j = k;
                    while (j < n && isDigit(sql[j]))
                        ++j;
                }
            }
            bool odd = j < n && (isWordChar(sql[j]) || sql[j] == '.');  // 0x1F, 1.2.3: as written
            while (j < n && (isWordChar(sql[j]) || sql[j] == '.'))
                ++j;
            std::string text(sql.substr(i, j - i));
            if (first)
                return std::nullopt;
            ShapeValue v;
            bool usable = !odd && !keep() && !oneOf(previous, {"TOP", "LIKE", "ESCAPE"});
            if (usable && !real) {
                // Up to 18 digits always fit 64 bits; longer ones are reals to the engine.
                usable = text.size() <= 18;
                v.kind = ShapeValue::Kind::Integer;
                v.integer = usable ? std::strtoll(text.c_str(), nullptr, 10) : 0;
            } else if (usable) {
                errno = 0;
                v.kind = ShapeValue::Kind::Real;
                v.real = std::strtod(text.c_str(), nullptr);
                usable = errno == 0 && text.size() <= 40;
            }
            if (usable) {
                shape.key += Marker;
                shape.key += real ? 'r' : 'i';
                shape.values.push_back(std::move(v));
            } else {
                shape.key += text;
            }
            setPrevious("0");
            i = j;
        } else if (isWordChar(c)) {
            size_t j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            std::string_view word = sql.substr(i, j - i);
            if (word.front() == '@')
                return std::nullopt;  // variables
            std::string u = upper(word);
            // N'...': the prefix stays in the shape, the text is a value like any other.
            if ((u == "N") && j < n && sql[j] == '\'') {
                shape.key += word;
                i = j;
                continue;
            }
            if (first) {
                if (!oneOf(u, {"SELECT", "INSERT", "UPDATE", "DELETE"}))
                    return std::nullopt;
                first = false;
            }
            if (u == "SELECT")
                frame().selectList = true;
            else if (oneOf(u, {"FROM", "WHERE", "INTO", "UNION", "EXCEPT", "INTERSECT", "GROUP", "ORDER", "HAVING"}))
                frame().selectList = false;
            if (u == "BY" && oneOf(previous, {"ORDER", "GROUP"}))
                frame().ordered = true;
            shape.key.append(word);
            setPrevious(std::move(u));
            i = j;
        } else if (c == '(') {
            Frame inner;
            bool group = previous.empty() || oneOf(previous, {"VALUES", "IN", "AND", "OR", "NOT", "WHERE", "ON", "EXISTS",
                                                              "WHEN", "THEN", "ELSE", "FROM", "JOIN", "HAVING", "SELECT",
                                                              "UNION", "ALL", "ANY", "SOME", "BETWEEN", "CASE", "SET",
                                                              "=", "<", ">", ",", "(", "+", "-", "*", "/", "%"});
            inner.verbatim = keep() || !group;
            frames.push_back(inner);
            shape.key += c;
            setPrevious("(");
            ++i;
        } else if (c == ')') {
            if (frames.size() > 1)
                frames.pop_back();
            shape.key += c;
            setPrevious(")");
            ++i;
        } else if (c == '?' || c == '{' || c == '}' || c == Marker) {
            return std::nullopt;  // the caller's own parameters, ODBC escapes
        } else if (c == ';') {
            for (size_t k = i + 1; k < n; ++k)
                if (!(sql[k] == ' ' || sql[k] == '\t' || sql[k] == '\r' || sql[k] == '\n' || sql[k] == ';'))
                    return std::nullopt;  // a batch
            shape.key += c;
            ++i;
        } else {
            shape.key += c;
            // "<", ">=", "!=": the symbol that ends the operator decides.
            setPrevious(std::string(1, c));
            ++i;
        }
    }
    if (shape.values.empty())
        return std::nullopt;
    return shape;
}

namespace {

TranslationCache& shapeCache()
{
    static TranslationCache c(2048);
    return c;
}

// Stand-ins that the translator treats as it treats the values (same token kinds) and that
// can be found again in its output.
std::string stand_in(const ShapeValue& v, size_t index)
{
    std::string number = std::to_string(7340019000000LL + static_cast<long long>(index));
    switch (v.kind) {
    case ShapeValue::Kind::Integer: return number;
    case ShapeValue::Kind::Real: return number + ".25";
    default: return "'\xE2\x93\x85" + number + "\xE2\x93\x85'";
    }
}

// The translation with a "?" in place of each stand-in, or empty when one is missing,
// repeated, out of order or glued to a neighbouring token.
std::string parameterised(const std::string& sql, const std::vector<std::string>& standIns)
{
    std::string out;
    size_t from = 0;
    for (const auto& s : standIns) {
        size_t at = sql.find(s, from);
        if (at == std::string::npos || sql.find(s, at + 1) != std::string::npos)
            return {};
        bool quoted = s.front() == '\'';
        char before = at > 0 ? sql[at - 1] : ' ';
        char after = at + s.size() < sql.size() ? sql[at + s.size()] : ' ';
        if (isWordChar(before) || before == '.' || (!quoted && (isWordChar(after) || after == '.')) ||
            (quoted && after == '\''))
            return {};
        out.append(sql, from, at - from);
        out += '?';
        from = at + s.size();
    }
    out.append(sql, from, std::string::npos);
    return out;
}

}  // namespace

std::shared_ptr<const std::string> shapeTranslation(const Shape& shape, Target target)
{
    std::string cacheKey;
    cacheKey.reserve(shape.key.size() + 1);
    cacheKey += target == Target::SQLite ? 'S' : 'P';
    cacheKey += shape.key;
    if (auto hit = shapeCache().find(cacheKey))
        return hit->action == Action::Execute ? std::shared_ptr<const std::string>(hit, &hit->sql) : nullptr;

    std::string text;
    std::vector<std::string> standIns;
    text.reserve(shape.key.size() + 16 * shape.values.size());
    size_t next = 0;
    for (size_t i = 0; i < shape.key.size(); ++i) {
        if (shape.key[i] == Marker && i + 1 < shape.key.size() && next < shape.values.size()) {
            standIns.push_back(stand_in(shape.values[next], next));
            text += standIns.back();
            ++next;
            ++i;
        } else {
            text += shape.key[i];
        }
    }
    auto result = std::make_shared<Translation>();
    result->action = Action::NoEffect;  // no shape: the text runs as it is
    try {
        Translation t = Translator(target).translate(text);
        if (t.action == Action::Execute && t.lockTables.empty() && next == shape.values.size()) {
            std::string sql = parameterised(t.sql, standIns);
            if (!sql.empty()) {
                result->action = Action::Execute;
                result->sql = std::move(sql);
            }
        }
    } catch (const platform::Error&) {
        // The text itself gives the error with its own values.
    }
    shapeCache().insert(cacheKey, result);
    return result->action == Action::Execute ? std::shared_ptr<const std::string>(result, &result->sql) : nullptr;
}

}  // namespace platform::ado::dialect
