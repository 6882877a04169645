// Statement shapes: literals taken out as parameters, found by the dialect's tokenizer.
#include "platform/ado/dialect/Shape.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/ado/dialect/TranslationCache.h"
#include "platform/ado/dialect/Translator.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

namespace {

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

// A decimal as compared for sharing: its leading zeros do not count (0.5 and .5 are one
// value); every other digit does, so two values are one only when they are digit for digit.
std::string_view decimalDigits(std::string_view d)
{
    while (d.size() > 1 && d[0] == '0' && ((d[1] >= '0' && d[1] <= '9') || d[1] == '.'))
        d.remove_prefix(1);
    return d;
}

bool sameValue(std::string_view text, const ShapeValue& a, const ShapeValue& b)
{
    if (a.kind != b.kind || a.national != b.national)
        return false;
    std::string_view x = text.substr(a.begin, a.end - a.begin), y = text.substr(b.begin, b.end - b.begin);
    switch (a.kind) {
    case ShapeValue::Kind::Integer: return a.integer == b.integer;
    case ShapeValue::Kind::Decimal: return decimalDigits(x) == decimalDigits(y);
    default: return x == y;  // a text's quotes are always doubled, so equal texts are equal bytes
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


char kindCode(const ShapeValue& v)
{
    switch (v.kind) {
    case ShapeValue::Kind::Integer: return 'i';
    case ShapeValue::Kind::Decimal: return 'd';
    case ShapeValue::Kind::Float: return 'f';
    default: return v.national ? 'n' : 't';
    }
}

}  // namespace

std::string_view Shape::value(size_t i, std::string& scratch) const
{
    const ShapeValue& v = values[i];
    std::string_view literal = text.substr(v.begin, v.end - v.begin);
    if (v.kind != ShapeValue::Kind::Text)
        return literal;
    std::string_view body = literal.substr(v.national ? 2 : 1, literal.size() - (v.national ? 3 : 2));
    if (body.find('\'') == std::string_view::npos)
        return body;
    scratch.clear();
    scratch.reserve(body.size());
    for (size_t k = 0; k < body.size(); ++k) {
        scratch += body[k];
        if (body[k] == '\'')
            ++k;  // the second quote of a doubled one
    }
    return scratch;
}

std::optional<Shape> statementShape(std::string_view sql)
{
    // Scratch of the thread, kept for its next statement: most statements are read once
    // per run.
    thread_local std::vector<Frame> frames;
    thread_local std::vector<uint32_t> shared;  // the predicates' values that later ones may share
    frames.assign(1, Frame{});
    shared.clear();
    SqlLexer lexer(sql);
    Lexeme l, ahead;
    bool more = false, hasAhead = false;
    try {
        more = lexer.next(l);
    } catch (const platform::Error&) {
        return std::nullopt;  // the text reports its own error
    }
    if (!more || l.kind != TokenKind::Word)
        return std::nullopt;
    Shape shape;
    shape.text = sql;
    shape.values.reserve(8);
    Previous previous;
    size_t copied = 0;             // the text up to here is in the key
    auto keep = [&]() {
        const Frame& f = frames.back();
        return f.verbatim || f.selectList || f.ordered || previous.is(Top) || previous.is(Like) || previous.is(Escape);
    };
    auto addPlace = [&](ShapeValue v) {
        shape.key.append(sql, copied, v.begin - copied);
        copied = v.end;
        uint32_t index = static_cast<uint32_t>(shape.values.size());
        bool repeated = false;
        if (frames.back().predicate) {
            for (uint32_t k : shared) {
                if (sameValue(sql, shape.values[k], v)) {
                    index = k;
                    repeated = true;
                    break;
                }
            }
            if (!repeated && shared.size() < SharedCandidates)
                shared.push_back(index);
        }
        shape.key += '?';
        if (repeated) {
            shape.key += '=';
            shape.key += std::to_string(index);
            shape.key += ';';
        } else {
            shape.key += kindCode(v);
            shape.values.push_back(v);
        }
        if (repeated)
            shape.repeats.push_back(ShapePlace{v.begin, index});
        ++shape.placeCount;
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
    auto glued = [&]() {
        // 5AND, 1.2.3: a number that runs into the next token stays as it is written.
        if (!hasAhead || ahead.begin != l.end)
            return false;
        TokenKind k = ahead.kind;
        return k == TokenKind::Word || k == TokenKind::Number || k == TokenKind::Dot || k == TokenKind::QuotedName ||
               k == TokenKind::String || k == TokenKind::Variable;
    };

    shape.key.reserve(sql.size() + 8);  // room for a caller's prefix without copying the key
    bool first = true, ended = false;
    TokenKind before = TokenKind::Semicolon;  // the kind of the token before, and where it ended
    size_t beforeEnd = 0;
    for (; more; first = false, before = l.kind, beforeEnd = l.end, l = ahead, more = hasAhead) {
        try {
            hasAhead = lexer.next(ahead);
        } catch (const platform::Error&) {
            return std::nullopt;
        }
        if (ended && l.kind != TokenKind::Semicolon)
            return std::nullopt;  // a batch
        std::string_view bytes = sql.substr(l.begin, l.end - l.begin);
        switch (l.kind) {
        case TokenKind::Param:
        case TokenKind::Variable:
            return std::nullopt;  // the caller's own parameters, variables
        case TokenKind::Semicolon:
            ended = true;
            break;
        case TokenKind::String: {
            if (l.escape)
                return std::nullopt;  // ODBC escapes
            std::string_view raw = bytes.substr(l.national ? 2 : 1, bytes.size() - (l.national ? 3 : 2));
            if (!keep() && !booleanLike(raw)) {
                ShapeValue v;
                v.kind = ShapeValue::Kind::Text;
                v.national = l.national;
                v.begin = l.begin;
                v.end = l.end;
                addPlace(v);
            }
            symbol('\'');
            break;
        }
        case TokenKind::Number: {
            bool fraction = bytes.find('.') != std::string_view::npos;
            bool exponent = bytes.find_first_of("eE") != std::string_view::npos;
            ShapeValue v;
            v.begin = l.begin;
            v.end = l.end;
            bool usable = !glued() && !keep() && !(!first && before == TokenKind::Dot && beforeEnd == l.begin);
            if (usable && !fraction && !exponent) {
                // Up to 18 digits always fit 64 bits; longer ones are reals to the engine.
                usable = bytes.size() <= 18;
                v.kind = ShapeValue::Kind::Integer;
                for (size_t k = 0; usable && k < bytes.size(); ++k)
                    v.integer = v.integer * 10 + (bytes[k] - '0');
            } else if (usable) {
                v.kind = exponent ? ShapeValue::Kind::Float : ShapeValue::Kind::Decimal;
                usable = bytes.size() <= 40;
            }
            if (usable)
                addPlace(v);
            symbol('0');
            break;
        }
        case TokenKind::Word: {
            Word w = wordOf(bytes);
            if (first && w != Select && w != Insert && w != Update && w != Delete)
                return std::nullopt;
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
            word(w);
            break;
        }
        case TokenKind::QuotedName: word(Name); break;
        case TokenKind::Group:
            if (l.closes) {
                if (frames.size() > 1)
                    frames.pop_back();
                symbol(')');
            } else {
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
                symbol('(');
            }
            break;
        default:
            // "<", ">=", "!=": the symbol that ends the operator decides.
            symbol(bytes.back());
            break;
        }
        if (shape.placeCount > MaxShapePlaces)
            return std::nullopt;
    }
    if (shape.values.empty())
        return std::nullopt;
    shape.key.append(sql, copied, std::string_view::npos);
    return shape;
}

namespace {

TranslationCache& shapeCache()
{
    static TranslationCache c(2048);
    return c;
}

// Marks the tokens of the places (in the order of the text); false when a place is not
// the start of a literal token.
bool markPlaces(Tokens& seq, const std::vector<ShapePlace>& places, size_t& next)
{
    for (Token& t : seq) {
        if (next < places.size() && t.begin == places[next].begin && t.end > t.begin &&
            (t.kind == TokenKind::String || t.kind == TokenKind::Number)) {
            t.place = static_cast<int32_t>(places[next].value);
            t.text.clear();  // the translation must not depend on the value
            ++next;
        }
        if (t.kind == TokenKind::Group && !markPlaces(t.children, places, next))
            return false;
    }
    return true;
}

std::shared_ptr<const ShapedTranslation> shaped(const Shape& shape, Target target)
{
    std::string cacheKey;
    cacheKey.reserve(shape.key.size() + 1);
    cacheKey += target == Target::SQLite ? 'S' : 'P';
    cacheKey += shape.key;
    if (auto hit = shapeCache().find(cacheKey))
        return std::static_pointer_cast<const ShapedTranslation>(hit);

    auto result = std::make_shared<ShapedTranslation>();
    result->action = Action::NoEffect;  // no shape: the text runs as it is
    try {
        Tokens tokens = SqlTokenizer::tokenize(shape.text);
        // Every place in the order of the text: the values' own literals and the repeats.
        std::vector<ShapePlace> places;
        places.reserve(shape.placeCount);
        size_t r = 0;
        for (uint32_t k = 0; k < shape.values.size(); ++k) {
            for (; r < shape.repeats.size() && shape.repeats[r].begin < shape.values[k].begin; ++r)
                places.push_back(shape.repeats[r]);
            places.push_back(ShapePlace{shape.values[k].begin, k});
        }
        places.insert(places.end(), shape.repeats.begin() + static_cast<long>(r), shape.repeats.end());
        size_t marked = 0;
        if (markPlaces(tokens, places, marked) && marked == places.size()) {
            PlaceWriter places{target, {}};
            Translation t = Translator(target).translate(std::move(tokens), &places);
            std::vector<bool> used(shape.values.size());
            for (uint32_t v : places.values)
                used[v] = true;
            bool every = std::find(used.begin(), used.end(), false) == used.end();
            if (t.action == Action::Execute && t.single && every) {
                result->action = Action::Execute;
                result->sql = std::move(t.sql);
                result->returnsRows = t.returnsRows;
                result->lockTables = std::move(t.lockTables);  // they name tables, never values
                result->keyLock = std::move(t.keyLock);        // its values are places or literals of the shape
                result->order = std::move(places.values);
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
    auto t = shaped(shape, target);
    if (t->action != Action::Execute || !t->lockTables.empty() || t->keyLock)
        return nullptr;
    return std::shared_ptr<const std::string>(t, &t->sql);
}

std::shared_ptr<const ShapedTranslation> shapeStatement(const Shape& shape, Target target)
{
    auto t = shaped(shape, target);
    return t->action == Action::Execute ? t : nullptr;
}

}  // namespace platform::ado::dialect
