// SchemaTool: the "create" and "seed" commands. Creates the tables and indexes of a
// schema that a database lacks, adds the columns that an existing table lacks, and
// loads the demonstration data. Tables, indexes and seed rows are written in one
// transaction, so a failure there leaves the database as it was; a column or an index
// that an existing table lacks is added on its own, and one that cannot be added is
// named in the report while the rest stands.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/portalix-db/Database.h"
#include "tools/portalix-db/SchemaScript.h"

namespace portalixdb {

struct CreateReport {
    int tablesCreated = 0;
    int tablesPresent = 0;
    int indexesCreated = 0;
    int indexesPresent = 0;
    int columnsAdded = 0;
    // Columns and indexes of existing tables that could not be added, with the reason.
    std::vector<std::string> notAdded;
};

struct SeedReport {
    int statements = 0;
    int64_t rowsWritten = 0;
};

// The DDL of catalog, common or backend; nothing for any other name.
const SchemaScript* schemaNamed(std::string_view database);
// The demonstration data of catalog or common, as SQL Server text; nothing otherwise.
const std::string* seedNamed(std::string_view database);

// Creates what is missing. Raises platform::Error (after rolling back) when a statement
// fails; the description names the object.
CreateReport createSchema(Database& db, const SchemaScript& schema);

// Creates what is missing, then runs the seed script. Raises as createSchema.
SeedReport seedDatabase(Database& db, const SchemaScript& schema, std::string_view seedScript,
                        CreateReport* created = nullptr);

std::string describe(std::string_view database, const CreateReport& report);
std::string describe(std::string_view database, const SeedReport& report);

}  // namespace portalixdb
