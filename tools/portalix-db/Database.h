// Database: what the tool needs of a database connection. The program's connection
// goes through the database layer (platform::ado::Connection), so every statement is
// translated and compared exactly as a component's Connection.Execute would have it;
// tests may put a scripted stand-in in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/Variant.h"

namespace portalixdb {

// Receives what one statement gives back: either a row set (columns, then each row) or
// the number of rows it changed (-1 when the statement changes no rows, as SET does).
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void columns(const std::vector<std::string>& names) = 0;
    virtual void row(const std::vector<platform::Variant>& values) = 0;
    virtual void rowsAffected(int64_t count) = 0;
};

class Database {
public:
    virtual ~Database() = default;

    // Runs one statement of SQL Server text; failures raise platform::Error carrying the
    // database layer's number and description.
    virtual void execute(const std::string& sql, ResultSink& sink) = 0;

    // The columns of a table in their physical order, or nothing when there is no such
    // table.
    virtual std::optional<std::vector<std::string>> tableColumns(const std::string& table) = 0;
    virtual bool indexExists(const std::string& index) = 0;

    // Whether connections hear of a change of a definition made by another one, so that
    // what they keep of the schema follows it (PostgreSQL: the event trigger that only a
    // superuser may make exists).
    virtual bool announcesDefinitionChanges() = 0;

    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;
};

// Opens the database a connection string names through the database layer. With
// createIfMissing, an embedded database file that does not exist yet is made (unless
// the string says otherwise with its own Create key). Raises platform::Error with a
// description that names the problem (unknown provider, malformed string, a file that
// cannot be opened).
std::unique_ptr<Database> openDatabase(const std::string& connectionString, bool createIfMissing = false);

// The connection string with the values of Password and Pwd replaced by "***", for
// messages.
std::string maskedConnectionString(const std::string& connectionString);

}  // namespace portalixdb
