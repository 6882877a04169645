// A scripted stand-in for a database: remembers tables, columns and indexes that its
// statements create, answers SELECTs from canned results and fails the statements it
// is told to fail. Only for the tool's own logic; the real layer is tested in
// ProgramTest and db/tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/Error.h"
#include "tools/portalix-db/Database.h"
#include "tools/portalix-db/SchemaScript.h"
#include "tools/portalix-db/SqlScript.h"

namespace portalixdb::testing {

// Statements change an in-memory model of tables and indexes instead of running. While a
// transaction is open, changes go to pending and reach the committed maps only at commit.
class FakeDatabase : public Database {
public:
    // When columns is not empty, the rows are sent as a result set; otherwise affected is reported
    // as the row count.
    struct Canned {
        std::vector<std::string> columns;
        std::vector<std::vector<platform::Variant>> rows;
        int64_t affected = -1;
    };

    std::map<std::string, std::vector<std::string>> tables;  // committed state
    std::set<std::string> indexes;
    // Looked up by the whole statement text, so a canned answer fits only a statement spelled
    // exactly the same.
    std::map<std::string, Canned> answers;                  // by statement text
    // Matched as substrings: a statement fails when it contains any of these texts.
    std::set<std::string> failing;                          // statement texts that fail
    std::vector<std::string> log;                           // statements run
    bool inTransaction = false;
    int rollbacks = 0;

    void execute(const std::string& sql, ResultSink& sink) override
    {
        // The statement is logged before the failure check, so failed statements appear in the log
        // too.
        log.push_back(sql);
        for (const std::string& f : failing)
            if (sql.find(f) != std::string::npos)
                throw platform::Error(static_cast<int32_t>(0x80040E14), "Fake", "refused: " + f);
        // tokenize throws platform::Error for an unterminated literal, and that error also leaves
        // execute.
        auto tokens = tokenize(sql);
        // CREATE TABLE goes through parseSchema and records its column names. Any other CREATE is
        // taken as an index named by the third token, or by the fourth after UNIQUE: CREATE UNIQUE
        // INDEX IX ON T (A) records IX.
        if (tokens.size() > 2 && sameWord(tokens[0].text, "CREATE")) {
            if (sameWord(tokens[1].text, "TABLE")) {
                TableDecl t = parseSchema(sql).tables.at(0);
                std::vector<std::string> cols;
                for (const ColumnDecl& c : t.columns)
                    cols.push_back(c.name);
                target().tables[t.name] = cols;
            } else {
                target().indexes.insert(tokens[sameWord(tokens[1].text, "UNIQUE") ? 3 : 2].text);
            }
            sink.rowsAffected(-1);
            return;
        }
        // For ALTER TABLE T ADD C ..., the table is the third token and the new column the fifth;
        // the column is appended to that table in the target.
        if (tokens.size() > 4 && sameWord(tokens[0].text, "ALTER")) {
            target().tables[tokens[2].text].push_back(tokens[4].text);
            sink.rowsAffected(-1);
            return;
        }
        auto it = answers.find(sql);
        // A statement that is neither CREATE nor ALTER, and has no canned answer, reports 0 rows
        // affected.
        if (it == answers.end()) {
            sink.rowsAffected(0);
            return;
        }
        if (!it->second.columns.empty()) {
            sink.columns(it->second.columns);
            for (const auto& r : it->second.rows)
                sink.row(r);
        } else {
            sink.rowsAffected(it->second.affected);
        }
    }

    // Tables of an open transaction are seen first, then committed ones; an unknown table gives
    // nullopt.
    std::optional<std::vector<std::string>> tableColumns(const std::string& table) override
    {
        auto p = pending.tables.find(table);
        if (p != pending.tables.end())
            return p->second;
        auto t = tables.find(table);
        if (t == tables.end())
            return std::nullopt;
        return t->second;
    }

    bool indexExists(const std::string& index) override { return indexes.count(index) || pending.indexes.count(index); }

    // Always true, so code that checks for the event trigger never takes its warning path against
    // this fake.
    bool announcesDefinitionChanges() override { return true; }

    void beginTransaction() override
    {
        inTransaction = true;
        pending = {};
    }
    // A pending table replaces the committed table of the same name as a whole, while pending
    // indexes are added to the committed ones.
    void commitTransaction() override
    {
        for (auto& [name, cols] : pending.tables)
            tables[name] = cols;
        indexes.insert(pending.indexes.begin(), pending.indexes.end());
        pending = {};
        inTransaction = false;
    }
    void rollbackTransaction() override
    {
        pending = {};
        inTransaction = false;
        // Counted so that a test can check that a failure was rolled back.
        ++rollbacks;
    }

private:
    struct Pending {
        std::map<std::string, std::vector<std::string>> tables;
        std::set<std::string> indexes;
    } pending;
    // Outside a transaction every statement commits at once.
    struct Target {
        std::map<std::string, std::vector<std::string>>& tables;
        std::set<std::string>& indexes;
    };
    // Returns references to either the pending maps or the committed ones, following inTransaction
    // at the moment of the call.
    Target target()
    {
        if (inTransaction)
            return {pending.tables, pending.indexes};
        return {tables, indexes};
    }
};

}  // namespace portalixdb::testing
