// Statement shapes: literals taken out as parameters.
#include "platform/ado/dialect/Shape.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ado/dialect/TranslationCache.h"
#include "platform/ado/dialect/Translator.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

namespace {

constexpr char Marker = '\x01';

// The scan looks at every character of every statement: a table, not a chain of tests.
constexpr auto wordChars = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                    c == '_' || c == '$' || c == '@' || c == '#' || c >= 0x80;
    return t;
}();

bool isWordChar(char c) { return wordChars[static_cast<unsigned char>(c)]; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The words the scan looks at; any other word is a name.
enum Word : int8_t {
    Name = -1, Select, Insert, Update, Delete, From, Where, Into, Union, Except, Intersect, Group, Order, Having, By,
    Top, Like, Escape, Values, In, And, Or, Not, On, Exists, When, Then, Else, Join, All, Any, Some, Between, Case, Set,
    WordCount
};
constexpr std::string_view words[WordCount] = {
    "SELECT", "INSERT", "UPDATE", "DELETE", "FROM", "WHERE", "INTO", "UNION", "EXCEPT", "INTERSECT", "GROUP", "ORDER",
    "HAVING", "BY", "TOP", "LIKE", "ESCAPE", "VALUES", "IN", "AND", "OR", "NOT", "ON", "EXISTS", "WHEN", "THEN",
    "ELSE", "JOIN", "ALL", "ANY", "SOME", "BETWEEN", "CASE", "SET"};

// By length and first letter, the words to compare with (at most three share both).
constexpr auto candidates = [] {
    std::array<std::array<std::array<int8_t, 3>, 26>, 10> t{};
    for (auto& byLetter : t)
        for (auto& list : byLetter)
            list.fill(-1);
    for (int i = 0; i < WordCount; ++i) {
        auto& list = t[words[i].size()][static_cast<size_t>(words[i][0] - 'A')];
        size_t k = 0;
        while (list[k] >= 0)
            ++k;  // a fourth word of the same length and letter fails the build here
        list[k] = static_cast<int8_t>(i);
    }
    return t;
}();

Word wordOf(std::string_view w)
{
    if (w.size() < 2 || w.size() > 9)
        return Name;
    char u[9];
    for (size_t i = 0; i < w.size(); ++i)
        u[i] = w[i] >= 'a' && w[i] <= 'z' ? static_cast<char>(w[i] - 'a' + 'A') : w[i];
    if (u[0] < 'A' || u[0] > 'Z')
        return Name;
    // Most words are names: only the words of the same length and first letter are compared.
    for (int8_t i : candidates[w.size()][static_cast<size_t>(u[0] - 'A')]) {
        if (i < 0)
            break;
        if (words[static_cast<size_t>(i)] == std::string_view(u, w.size()))
            return static_cast<Word>(i);
    }
    return Name;
}

// The token before the current one: a word, or a symbol ('\0' for a word or nothing yet).
struct Previous {
    Word word = Name;
    char symbol = '\0';
    bool any = false;
    bool is(Word w) const { return symbol == '\0' && any && word == w; }
};

// A parenthesis level: whether values inside it may become parameters.
struct Frame {
    bool verbatim = false;    // function arguments, or inside a select list or ORDER BY
    bool selectList = false;  // between SELECT and the end of its column list
    bool ordered = false;     // after ORDER BY or GROUP BY
    bool predicate = false;   // after WHERE, ON or HAVING
};

// Equal values of a predicate share one parameter: SQLite's planner sees that
// "A > x OR (A = x AND ...)" starts at x (and searches an index) only when both are one
// expression. The first values of the predicates are compared, so long IN lists stay cheap.
constexpr size_t SharedCandidates = 64;

bool sameValue(const ShapeValue& a, const ShapeValue& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case ShapeValue::Kind::Integer: return a.integer == b.integer;
    case ShapeValue::Kind::Real: return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    default: return a.text == b.text;
    }
}

// The texts a bit comparison converts: kept, so that the translation can see them.
bool booleanLike(std::string_view body)
{
    while (!body.empty() && body.back() == ' ')
        body.remove_suffix(1);
    auto same = [&](std::string_view w) {
        if (body.size() != w.size())
            return false;
        for (size_t i = 0; i < w.size(); ++i)
            if ((body[i] & ~0x20) != w[i])
                return false;
        return true;
    };
    return same("TRUE") || same("FALSE");
}

}  // namespace

std::optional<Shape> statementShape(std::string_view sql)
{
    Shape shape;
    shape.key.reserve(sql.size());
    // Kept for the thread's next statement: most shapes are made once per statement run.
    thread_local std::vector<Frame> frames;
    frames.assign(1, Frame{});
    Previous previous;
    thread_local std::vector<size_t> shared;  // the predicates' values that later ones may share
    shared.clear();
    bool first = true;
    const size_t n = sql.size();
    size_t i = 0;
    auto keep = [&]() {
        const Frame& f = frames.back();
        return f.verbatim || f.selectList || f.ordered || previous.is(Top) || previous.is(Like) || previous.is(Escape);
    };
    // A value's marker: its kind, or "=" and the index of the equal value it shares.
    auto addValue = [&](ShapeValue v, char kind) {
        if (frames.back().predicate) {
            for (size_t k : shared) {
                if (sameValue(shape.values[k], v)) {
                    shape.key += Marker;
                    shape.key += '=';
                    shape.key += std::to_string(k);
                    shape.key += ';';
                    return;
                }
            }
            if (shared.size() < SharedCandidates)
                shared.push_back(shape.values.size());
        }
        shape.key += Marker;
        shape.key += kind;
        shape.values.push_back(std::move(v));
    };
    auto word = [&](Word w) {
        previous.word = w;
        previous.symbol = '\0';
        previous.any = true;
    };
    auto symbol = [&](char c) {
        previous.word = Name;
        previous.symbol = c;
        previous.any = true;
    };

    while (i < n) {
        char c = sql[i];
        if (isBlank(c)) {
            size_t j = i + 1;
            while (j < n && isBlank(sql[j]))
                ++j;
            shape.key.append(sql.substr(i, j - i));
            i = j;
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
            word(Name);
            i = j + 1;
        } else if (c == '\'') {
            size_t j = i + 1;
            bool doubled = false;
            for (;; ++j) {
                if (j >= n)
                    return std::nullopt;
                if (sql[j] == '\'') {
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        doubled = true;
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            if (first)
                return std::nullopt;
            std::string_view raw = sql.substr(i + 1, j - i - 1);
            if (keep() || booleanLike(raw)) {
                shape.key.append(sql.substr(i, j + 1 - i));
            } else {
                ShapeValue v;
                v.kind = ShapeValue::Kind::Text;
                if (doubled) {
                    v.text.reserve(raw.size());
                    for (size_t k = 0; k < raw.size(); ++k) {
                        v.text += raw[k];
                        if (raw[k] == '\'')
                            ++k;
                    }
                } else {
                    v.text.assign(raw);
                }
                addValue(std::move(v), 't');
            }
            symbol('\'');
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
            std::string_view text = sql.substr(i, j - i);
            if (first)
                return std::nullopt;
            ShapeValue v;
            bool usable = !odd && !keep();
            if (usable && !real) {
                // Up to 18 digits always fit 64 bits; longer ones are reals to the engine.
                usable = text.size() <= 18;
                v.kind = ShapeValue::Kind::Integer;
                if (usable)
                    for (char d : text)
                        v.integer = v.integer * 10 + (d - '0');
            } else if (usable) {
                std::string copy(text);
                errno = 0;
                v.kind = ShapeValue::Kind::Real;
                v.real = std::strtod(copy.c_str(), nullptr);
                v.text = copy;
                usable = errno == 0 && text.size() <= 40;
            }
            if (usable) {
                addValue(std::move(v), real ? 'r' : 'i');
            } else {
                shape.key.append(text);
            }
            symbol('0');
            i = j;
        } else if (isWordChar(c)) {
            size_t j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            std::string_view text = sql.substr(i, j - i);
            if (text.front() == '@')
                return std::nullopt;  // variables
            // N'...': the prefix stays in the shape, the text is a value like any other.
            if (text.size() == 1 && (c == 'N' || c == 'n') && j < n && sql[j] == '\'') {
                shape.key += c;
                i = j;
                continue;
            }
            Word w = wordOf(text);
            if (first) {
                if (w != Select && w != Insert && w != Update && w != Delete)
                    return std::nullopt;
                first = false;
            }
            Frame& f = frames.back();
            switch (w) {
            case Select: f.selectList = true; f.predicate = false; break;
            case Where: case On: case Having: f.selectList = false; f.predicate = true; break;
            case From: case Into: case Union: case Except: case Intersect: case Group: case Order:
                f.selectList = false;
                f.predicate = false;
                break;
            case Set: case Values: f.predicate = false; break;
            case By:
                if (previous.is(Order) || previous.is(Group))
                    f.ordered = true;
                break;
            default: break;
            }
            shape.key.append(text);
            word(w);
            i = j;
        } else if (c == '(') {
            bool group;
            if (!previous.any)
                group = true;
            else if (previous.symbol != '\0')
                group = std::strchr("=<>,(+-*/%", previous.symbol) != nullptr;
            else
                group = previous.word != Name && previous.word != Top && previous.word != Like &&
                        previous.word != Escape && previous.word != By && previous.word != Group &&
                        previous.word != Order && previous.word != Into && previous.word != Insert &&
                        previous.word != Update && previous.word != Delete;
            Frame inner;
            inner.verbatim = keep() || !group;
            inner.predicate = frames.back().predicate;
            frames.push_back(inner);
            shape.key += c;
            symbol('(');
            ++i;
        } else if (c == ')') {
            if (frames.size() > 1)
                frames.pop_back();
            shape.key += c;
            symbol(')');
            ++i;
        } else if (c == '?' || c == '{' || c == '}' || c == Marker) {
            return std::nullopt;  // the caller's own parameters, ODBC escapes
        } else if (c == ';') {
            for (size_t k = i + 1; k < n; ++k)
                if (!(isBlank(sql[k]) || sql[k] == ';'))
                    return std::nullopt;  // a batch
            shape.key += c;
            ++i;
        } else {
            shape.key += c;
            // "<", ">=", "!=": the symbol that ends the operator decides.
            symbol(c);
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

// The translation with a parameter in place of each place of a stand-in, or empty when a
// stand-in is missing or glued to a neighbouring token. `order` gets the value of each
// place in turn. The translation may put a value in several places (a paging condition's
// range repeats its edge value): with `perPlace` each place is a "?" of its own; otherwise
// a value keeps one parameter, numbered ("?2") wherever the places are not one a value in
// the values' order.
std::string parameterised(const std::string& sql, const std::vector<std::string>& standIns, bool perPlace,
                          std::vector<size_t>& order)
{
    std::vector<std::pair<size_t, size_t>> places;  // position, value
    for (size_t k = 0; k < standIns.size(); ++k) {
        const std::string& s = standIns[k];
        size_t at = sql.find(s);
        if (at == std::string::npos)
            return {};
        for (; at != std::string::npos; at = sql.find(s, at + s.size())) {
            bool quoted = s.front() == '\'';
            char before = at > 0 ? sql[at - 1] : ' ';
            char after = at + s.size() < sql.size() ? sql[at + s.size()] : ' ';
            if (isWordChar(before) || before == '.' || (!quoted && (isWordChar(after) || after == '.')) ||
                (quoted && after == '\''))
                return {};
            places.emplace_back(at, k);
        }
    }
    std::sort(places.begin(), places.end());
    order.clear();
    bool numbered = !perPlace && places.size() != standIns.size();
    for (size_t p = 0; p < places.size() && !numbered && !perPlace; ++p)
        numbered = places[p].second != p;
    std::string out;
    size_t from = 0;
    for (auto [at, k] : places) {
        if (at < from)
            return {};  // overlapping stand-ins
        out.append(sql, from, at - from);
        out += '?';
        if (numbered)
            out += std::to_string(k + 1);
        order.push_back(k);
        from = at + standIns[k].size();
    }
    out.append(sql, from, std::string::npos);
    return out;
}

// A translation of a shape with the value of each of its "?"s.
struct ShapedTranslation : Translation {
    std::vector<size_t> order;
};

std::shared_ptr<const ShapedTranslation> shaped(const Shape& shape, Target target, bool perPlace)
{
    std::string cacheKey;
    cacheKey.reserve(shape.key.size() + 2);
    cacheKey += target == Target::SQLite ? 'S' : 'P';
    cacheKey += perPlace ? 'p' : 'v';
    cacheKey += shape.key;
    if (auto hit = shapeCache().find(cacheKey))
        return std::static_pointer_cast<const ShapedTranslation>(hit);

    std::string text;
    std::vector<std::string> standIns;
    text.reserve(shape.key.size() + 16 * shape.values.size());
    size_t next = 0;
    bool wellFormed = true;
    for (size_t i = 0; i < shape.key.size(); ++i) {
        if (shape.key[i] == Marker && i + 1 < shape.key.size() && shape.key[i + 1] == '=') {
            // A place of an earlier value: the same stand-in again, so the translation sees
            // the two as equal, as in the text.
            size_t end = shape.key.find(';', i + 2);
            size_t k = end == std::string::npos ? next : std::strtoul(shape.key.c_str() + i + 2, nullptr, 10);
            if (k >= next) {
                wellFormed = false;
                break;
            }
            text += standIns[k];
            i = end;
        } else if (shape.key[i] == Marker && i + 1 < shape.key.size() && next < shape.values.size()) {
            standIns.push_back(stand_in(shape.values[next], next));
            text += standIns.back();
            ++next;
            ++i;
        } else {
            text += shape.key[i];
        }
    }
    auto result = std::make_shared<ShapedTranslation>();
    result->action = Action::NoEffect;  // no shape: the text runs as it is
    try {
        Translation t = wellFormed ? Translator(target).translate(text) : Translation{};
        if (wellFormed && t.action == Action::Execute && t.single && next == shape.values.size()) {
            std::vector<size_t> order;
            std::string sql = parameterised(t.sql, standIns, perPlace, order);
            if (!sql.empty()) {
                result->action = Action::Execute;
                result->sql = std::move(sql);
                result->returnsRows = t.returnsRows;
                result->lockTables = t.lockTables;  // they name tables, never values
                result->order = std::move(order);
            }
        }
    } catch (const platform::Error&) {
        // The text itself gives the error with its own values.
    }
    shapeCache().insert(cacheKey, result);
    return result;
}

}  // namespace

std::shared_ptr<const std::string> shapeTranslation(const Shape& shape, Target target)
{
    auto t = shapeStatement(shape, target);
    if (!t || !t->lockTables.empty())
        return nullptr;
    return std::shared_ptr<const std::string>(t, &t->sql);
}

std::shared_ptr<const Translation> shapeStatement(const Shape& shape, Target target)
{
    auto t = shaped(shape, target, false);
    return t->action == Action::Execute ? t : nullptr;
}

std::shared_ptr<const Translation> shapeStatement(const Shape& shape, Target target, std::vector<size_t>& order)
{
    auto t = shaped(shape, target, true);
    if (t->action != Action::Execute)
        return nullptr;
    order = t->order;
    return t;
}

}  // namespace platform::ado::dialect
