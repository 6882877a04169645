// The statement texts of the Lib_SQL table writers and existence test, built apart from
// running them so that their exact text can be checked.
//
// Table and column names go into the text unquoted, so each must be a plain identifier
// (ASCII letters, digits and underscore, optionally one dot for an owner prefix); any
// other name raises -1 before a statement exists.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/Dictionary.h"
#include "platform/automation/Variant.h"

namespace support::sqlstatement {

enum class Literals {
    Plain,    // Gen_SqlValue: null, N'text', 'date', 1/0, numbers
    Unicode,  // every value as text in N'...'; Null cannot be written
};

// The name itself, or error -1 naming what it was meant to be ("table", "column").
std::string requireIdentifier(std::string_view name, std::string_view what);

// "INSERT " table "(" columns ") VALUES (" values ")"
std::string insertStatement(std::string_view table, const platform::Dictionary& fields, Literals literals);
// "UPDATE " table " SET " assignments " WHERE " conditions
std::string updateStatement(std::string_view table, const platform::Dictionary& fields,
                            const platform::Dictionary& keys, Literals literals);
// "DELETE FROM " table " WHERE " conditions
std::string deleteStatement(std::string_view table, const platform::Dictionary& keys, Literals literals);
// "SELECT * FROM " table " WHERE (" column "=" literal ")"
std::string existsStatement(std::string_view table, std::string_view column, const platform::Variant& value);

}  // namespace support::sqlstatement
