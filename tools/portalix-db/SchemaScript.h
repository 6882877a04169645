// SchemaScript: what a DDL script declares. Reads the CREATE TABLE and CREATE INDEX
// batches of a schema file so that the tool can create only what a database lacks:
// each table with its columns in declared order, each index with its table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace portalixdb {

struct ColumnDecl {
    std::string name;
    std::string definition;  // the column's text as declared, name included
};

struct TableDecl {
    std::string name;
    std::vector<ColumnDecl> columns;
    std::string sql;  // the whole CREATE TABLE statement
};

struct IndexDecl {
    std::string name;
    std::string table;
    std::string sql;
};

struct SchemaScript {
    std::vector<TableDecl> tables;
    std::vector<IndexDecl> indexes;

    const TableDecl* table(std::string_view name) const;
};

// Parses a schema script. Every batch must be a CREATE TABLE or a CREATE INDEX; anything
// else, and an index on a table the script does not declare, raises platform::Error
// naming the batch's line.
SchemaScript parseSchema(std::string_view script);

// A table, column or index name as names are compared: ASCII letters upper-cased.
std::string upperName(std::string name);

}  // namespace portalixdb
