// The dialect layer's corpus of statement templates (every statement form the components
// send, with sample values), run through the database layer on a database that
// portalix-db created from the real schema files and seeded. Each template runs, or is
// refused as SQL Server refuses it, or is listed in the corpus with its reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/automation/Error.h"
#include "tools/portalix-db/Database.h"
#include "tools/portalix-db/ResultWriter.h"
#include "tools/portalix-db/SchemaTool.h"
#include "tools/portalix-db/SqlScript.h"

namespace fs = std::filesystem;
using namespace portalixdb;

namespace {

constexpr int32_t DB_E_ERRORSINCOMMAND = static_cast<int32_t>(0x80040E14);
constexpr int32_t DB_E_INTEGRITYVIOLATION = static_cast<int32_t>(0x80040E2F);

// The corpus marks parameters with "?"; run without a Command they are Nulls, which is
// what an unbound parameter is.
std::string withNullParameters(const std::string& text)
{
    std::string out;
    size_t last = 0;
    for (const Token& t : tokenize(text)) {
        if (t.kind == Token::Punct && t.text == "?") {
            out.append(text, last, t.begin - last);
            out += "NULL";
            last = t.end;
        }
    }
    out.append(text, last, std::string::npos);
    return out;
}

}  // namespace

TEST(Corpus, EveryTemplateRunsOnTheRealSchema)
{
    fs::path corpus = fs::path(PORTALIX_SOURCE_DIR) / "platform/ado/dialect/tests/statements.txt";
    ASSERT_TRUE(fs::exists(corpus)) << "no statement corpus at " << corpus;
    fs::path dir = fs::temp_directory_path() / ("portalix-corpus-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::unique_ptr<Database> db =
            openDatabase("Provider=SQLite;Data Source=" + (dir / "all.db").string(), true);
        // One database with all three layouts: templates of every subsystem meet here.
        for (const char* name : {"catalog", "common", "backend"})
            createSchema(*db, *schemaNamed(name));
        for (const char* name : {"catalog", "common"})
            seedDatabase(*db, *schemaNamed(name), *seedNamed(name));

        std::ifstream in(corpus);
        std::string line;
        int number = 0, ran = 0;
        bool inTransaction = false;
        std::vector<std::string> failures;
        while (std::getline(in, line)) {
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#' || line.rfind("!skipped", 0) == 0)
                continue;
            bool refused = line.rfind("!refused | ", 0) == 0;
            std::string text = refused ? line.substr(11) : line;
            std::string where = "line " + std::to_string(number) + ": " + text;
            CountingSink sink;
            // The transaction templates stand one after the other; each COMMIT and ROLLBACK
            // gets a transaction of its own to end, as it has where the loader sends it.
            std::vector<Token> words = tokenize(text);
            bool begins = !words.empty() && sameWord(words[0].text, "BEGIN");
            bool ends = !words.empty() && (sameWord(words[0].text, "COMMIT") || sameWord(words[0].text, "ROLLBACK"));
            if (ends && !inTransaction)
                db->execute("BEGIN TRANSACTION", sink);
            try {
                db->execute(withNullParameters(text), sink);
                if (begins || ends)
                    inTransaction = begins;
                if (refused)
                    failures.push_back(where + "\n    ran, but SQL Server refuses it");
                else
                    ++ran;
            } catch (const platform::Error& e) {
                if (refused ? e.number() != DB_E_ERRORSINCOMMAND : e.number() != DB_E_INTEGRITYVIOLATION)
                    failures.push_back(where + "\n    -> " + e.description());
                else if (!refused)
                    ++ran;  // a key or constraint refused the sample values: the statement ran
            }
        }
        if (inTransaction)
            db->rollbackTransaction();
        std::string all;
        for (const std::string& f : failures)
            all += f + "\n";
        EXPECT_TRUE(failures.empty()) << failures.size() << " of the corpus's statements failed:\n" << all;
        EXPECT_GT(ran, 300);
    }
    fs::remove_all(dir);
}
