// Dialect: the cached front of the translator.
#include "platform/ado/dialect/Dialect.h"

#include "platform/ado/dialect/DialectError.h"
#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/ado/dialect/TranslationCache.h"
#include "platform/ado/dialect/Translator.h"

namespace platform::ado::dialect {

namespace {

// A function-local static, so one cache is shared by every call and built on the first use.
TranslationCache& cache()
{
    static TranslationCache c(4096);
    return c;
}

}  // namespace

std::shared_ptr<const Translation> translateStatement(std::string_view sqlServerText, Target target)
{
    std::string key;
    key.reserve(sqlServerText.size() + 1);
    // The target letter is put before the text, so the same text is cached apart for SQLite and
    // for PostgreSQL.
    key += target == Target::SQLite ? 'S' : 'P';
    key += sqlServerText;
    if (auto hit = cache().find(key))
        return hit;
    // An error raised by translate leaves this function before insert, so a text that fails to
    // translate is never cached and fails again on each call.
    auto result = std::make_shared<const Translation>(Translator(target).translate(sqlServerText));
    cache().insert(key, result);
    return result;
}

std::shared_ptr<const Translation> translateCallerStatement(std::string_view sqlServerText, Target target)
{
    auto t = translateStatement(sqlServerText, target);
    // The test also runs on cache hits, so a multi-statement text raises an error on every call,
    // not only the first.
    if (t->statements > 1)
        raiseDialectError("The command text holds " + std::to_string(t->statements) +
                          " statements separated by \";\"; send one statement at a time.");
    return t;
}

bool isTransactionStatement(std::string_view sqlServerText)
{
    // Reads at most two tokens. "BEGIN;" counts as a transaction statement, but "BEGIN TRY" and a
    // BEGIN ... END block do not.
    Tokens words = SqlTokenizer::leading(sqlServerText, 2);
    if (words.empty())
        return false;
    const Token& first = words[0];
    if (first.isWord("COMMIT") || first.isWord("ROLLBACK") || first.isWord("SAVE"))
        return true;
    // BEGIN alone, BEGIN TRAN[SACTION], BEGIN DISTRIBUTED TRAN[SACTION]; not BEGIN ... END.
    return first.isWord("BEGIN") && (words.size() == 1 || words[1].kind == TokenKind::Semicolon ||
                                     words[1].isWord("TRAN") || words[1].isWord("TRANSACTION") ||
                                     words[1].isWord("DISTRIBUTED"));
}

std::string translate(std::string_view sqlServerText, Target target)
{
    return runnableSql(*translateStatement(sqlServerText, target));
}

std::string runnableSql(const Translation& t)
{
    switch (t.action) {
    case Action::SetIsolationLevel:
        // SQLite reads committed data whatever is asked, except that READ UNCOMMITTED may
        // read a shared cache's uncommitted rows.
        return t.detail == "READ UNCOMMITTED" ? "PRAGMA read_uncommitted = 1" : "PRAGMA read_uncommitted = 0";
    case Action::NoEffect:
        // Runs and changes nothing, inside a transaction or outside one.
        return "SAVEPOINT no_effect; RELEASE no_effect";
    // Execute and the begin, commit and rollback actions all run t.sql unchanged.
    default:
        return t.sql;
    }
}

void clearTranslationCache()
{
    cache().clear();
}

}  // namespace platform::ado::dialect
