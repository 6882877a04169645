// Creation and seeding. Existence is asked of the database itself (a table by reading
// its columns, an index by name), so a database made by an older schema, or partly by
// hand, gets exactly what it lacks.
#include "tools/portalix-db/SchemaTool.h"

#include <set>

#include "platform/automation/Error.h"
#include "tools/portalix-db/EmbeddedScripts.h"
#include "tools/portalix-db/ResultWriter.h"
#include "tools/portalix-db/SchemaScript.h"
#include "tools/portalix-db/SqlScript.h"

namespace portalixdb {

namespace {

[[noreturn]] void failWith(const platform::Error& e, const std::string& what)
{
    throw platform::Error(e.number(), e.source(), what + ": " + e.description(), e.helpFile(), e.helpContext());
}

void run(Database& db, const std::string& sql, const std::string& what)
{
    CountingSink sink;
    try {
        db.execute(sql, sink);
    } catch (const platform::Error& e) {
        failWith(e, what);
    }
}

// Runs f inside one transaction; rolls back and raises again when it fails.
template <class F>
void inTransaction(Database& db, F&& f)
{
    db.beginTransaction();
    try {
        f();
    } catch (...) {
        try {
            db.rollbackTransaction();
        } catch (...) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
    db.commitTransaction();
}

// What a database lacks of a schema, found before anything is changed: a failed look-up
// inside a transaction would end the transaction on some servers.
struct Plan {
    CreateReport report;
    std::vector<std::pair<std::string, std::string>> steps;   // new tables and their indexes
    std::vector<std::pair<std::string, std::string>> extras;  // columns and indexes of existing tables
};

Plan planCreate(Database& db, const SchemaScript& schema)
{
    Plan plan;
    std::set<std::string> newTables;
    for (const TableDecl& table : schema.tables) {
        std::optional<std::vector<std::string>> present = db.tableColumns(table.name);
        if (!present) {
            plan.steps.emplace_back(table.sql, "cannot create table " + table.name);
            newTables.insert(upperName(table.name));
            ++plan.report.tablesCreated;
            continue;
        }
        ++plan.report.tablesPresent;
        std::set<std::string> have;
        for (const std::string& column : *present)
            have.insert(upperName(column));
        for (const ColumnDecl& column : table.columns) {
            if (have.count(upperName(column.name)))
                continue;
            plan.extras.emplace_back("ALTER TABLE " + table.name + " ADD " + column.definition,
                                     "table " + table.name + " lacks column " + column.name);
        }
    }
    for (const IndexDecl& index : schema.indexes) {
        if (newTables.count(upperName(index.table))) {
            plan.steps.emplace_back(index.sql, "cannot create index " + index.name + " on " + index.table);
            ++plan.report.indexesCreated;
        } else if (db.indexExists(index.name)) {
            ++plan.report.indexesPresent;
        } else {
            plan.extras.emplace_back(index.sql, "table " + index.table + " lacks index " + index.name);
        }
    }
    return plan;
}

void carryOut(Database& db, const Plan& plan)
{
    for (const auto& [sql, what] : plan.steps)
        run(db, sql, what);
}

// What an existing table lacks is added piece by piece: a server that cannot add a
// column (the dialect may not translate ALTER TABLE; a NOT NULL column needs a default on
// a table with rows), or an index over such a column, keeps the other pieces.
void addExtras(Database& db, Plan& plan)
{
    for (const auto& [sql, what] : plan.extras) {
        try {
            run(db, sql, what);
            if (sameWord(sql.substr(0, 5), "ALTER"))
                ++plan.report.columnsAdded;
            else
                ++plan.report.indexesCreated;
        } catch (const platform::Error& e) {
            plan.report.notAdded.push_back(e.description());
        }
    }
}

}  // namespace

const SchemaScript* schemaNamed(std::string_view database)
{
    static const SchemaScript catalog = parseSchema(embedded::catalogSchema());
    static const SchemaScript common = parseSchema(embedded::commonSchema());
    static const SchemaScript backend = parseSchema(embedded::backendSchema());
    if (database == "catalog")
        return &catalog;
    if (database == "common")
        return &common;
    if (database == "backend")
        return &backend;
    return nullptr;
}

const std::string* seedNamed(std::string_view database)
{
    static const std::string catalog(embedded::catalogSeed());
    static const std::string common(embedded::commonSeed());
    if (database == "catalog")
        return &catalog;
    if (database == "common")
        return &common;
    return nullptr;
}

CreateReport createSchema(Database& db, const SchemaScript& schema)
{
    Plan plan = planCreate(db, schema);
    if (!plan.steps.empty())
        inTransaction(db, [&] { carryOut(db, plan); });
    addExtras(db, plan);
    return plan.report;
}

SeedReport seedDatabase(Database& db, const SchemaScript& schema, std::string_view seedScript, CreateReport* created)
{
    SeedReport report;
    std::vector<Batch> batches = splitBatches(seedScript);
    Plan plan = planCreate(db, schema);
    addExtras(db, plan);
    if (created)
        *created = plan.report;
    inTransaction(db, [&] {
        carryOut(db, plan);
        for (const Batch& batch : batches) {
            CountingSink sink;
            try {
                db.execute(batch.text, sink);
            } catch (const platform::Error& e) {
                failWith(e, "seed statement at line " + std::to_string(batch.firstLine) + " failed");
            }
            ++report.statements;
            report.rowsWritten += sink.affected;
        }
    });
    return report;
}

std::string describe(std::string_view database, const CreateReport& r)
{
    std::string text = std::string(database) + ": created " + std::to_string(r.tablesCreated) + " tables and " +
                       std::to_string(r.indexesCreated) + " indexes";
    if (r.columnsAdded)
        text += ", added " + std::to_string(r.columnsAdded) + " columns";
    if (!r.notAdded.empty())
        text += ", could not add " + std::to_string(r.notAdded.size()) + " columns or indexes";
    text += "; " + std::to_string(r.tablesPresent) + " tables and " + std::to_string(r.indexesPresent) +
            " indexes were already there";
    return text;
}

std::string describe(std::string_view database, const SeedReport& r)
{
    return std::string(database) + ": seeded, " + std::to_string(r.rowsWritten) + " rows written by " +
           std::to_string(r.statements) + " statements";
}

}  // namespace portalixdb
