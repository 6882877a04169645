// Every row of every catalog table after whole loads, compared with the dumps kept in
// tests/data/dump-<case>.txt: a change to how the loader or the database layer writes
// must leave the database in exactly the same state, value types and row order included.
// Today's date is written as TODAY. FELDRIX_WRITE_DUMPS=1 writes the dumps anew.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/feldrix/tests/LoaderTest.h"

using namespace feldrix::test;

namespace {

const std::filesystem::path kSamples = SAMPLES_DIR;

std::string today()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each table by name, its rows in row id order, each value with its storage class.
std::string dump(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    std::ostringstream out;
    for (const auto& table : tables) {
        out << "[" << table << "]\n";
        std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY _rowid_";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
                out << (i ? "|" : "");
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_NULL: out << "NULL"; break;
                case SQLITE_INTEGER: out << "i:" << sqlite3_column_int64(st, i); break;
                case SQLITE_FLOAT: {
                    char text[40];
                    std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(st, i));
                    out << "r:" << text;
                    break;
                }
                default:
                    out << (sqlite3_column_type(st, i) == SQLITE_TEXT ? "t:" : "b:")
                        << std::string(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)),
                                       static_cast<size_t>(sqlite3_column_bytes(st, i)));
                    break;
                }
            }
            out << "\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return replaceAll(out.str(), today(), "TODAY");
}

class LoadDumpTest : public LoaderTest {
protected:
    // Loads the files in turn, the catalog dumped after each, and compares with the kept dump.
    void check(const std::string& name, const std::vector<std::filesystem::path>& files)
    {
        std::string actual;
        for (const auto& file : files) {
            std::string log = upload(file);
            actual += "## " + file.filename().string() + "\n";
            actual += log.find("Catalog commit successful.") != std::string::npos ? "committed\n" : "not committed\n";
            actual += dump(dbs.file("catalog"));
        }
        auto kept = kData / ("dump-" + name + ".txt");
        if (const char* write = std::getenv("FELDRIX_WRITE_DUMPS"); write && std::string(write) == "1") {
            std::ofstream(kept, std::ios::binary) << actual;
            return;
        }
        std::string expected = TestDatabases::read(kept);
        ASSERT_FALSE(expected.empty()) << kept;
        if (actual == expected)
            return;
        // The first line that differs, not two megabytes of text.
        std::istringstream a(actual), e(expected);
        std::string la, le;
        for (int line = 1;; ++line) {
            bool moreA = static_cast<bool>(std::getline(a, la)), moreE = static_cast<bool>(std::getline(e, le));
            if (!moreA && !moreE)
                break;
            if (la != le || moreA != moreE) {
                ADD_FAILURE() << name << " line " << line << ":\n  expected: " << le << "\n  actual:   " << la;
                return;
            }
        }
    }
};

}  // namespace

TEST_F(LoadDumpTest, SampleCatalogs)
{
    check("catalog", {kSamples / "catalog.xml"});
    check("small", {kSamples / "bmecat-small.xml"});
}

TEST_F(LoadDumpTest, NewCatalogThenUpdates)
{
    check("updates", {kData / "e2e-1-new-catalog.xml", kData / "e2e-2-update-products.xml",
                      kData / "e2e-3-update-prices.xml"});
}

TEST_F(LoadDumpTest, GeneratedCatalogWithManyFeatureValues)
{
    auto file = dbs.home / "generated.xml";
    std::string command = std::string(FELDRIX_GENERATOR) + " 400 " + file.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    check("generated", {file});
}
