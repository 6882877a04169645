// The check of caller-given column names and the column names of a statement.
#include "components/support/ColumnNames.h"

#include <sstream>

#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace support {

ColumnNames Sql_GetColumnNames(const std::string& statement, const std::string& connectionString)
{
    auto sample = Sql_GetDisconnectedRecordset(statement + " WHERE 0=1", connectionString);
    ColumnNames names;
    for (int32_t i = 0; i < sample->GetFields()->Count(); ++i)
        names.push_back(platform::UCase(sample->GetFields()->Item(i)->Name()));
    return names;
}

bool IsColumnOf(std::string_view name, std::string_view table, const ColumnNames& columns)
{
    std::string upper = platform::UCase(platform::Trim(name));
    std::string prefix = platform::UCase(table) + ".";
    if (!table.empty() && upper.rfind(prefix, 0) == 0)
        upper = upper.substr(prefix.size());
    if (upper.size() > 2 && upper.front() == '[' && upper.back() == ']')
        upper = upper.substr(1, upper.size() - 2);
    for (const auto& column : columns)
        if (upper == column)
            return true;
    return false;
}

void CheckColumnList(const std::string& list, std::string_view table, const ColumnNames& columns, bool sortList,
                     bool allowStar, const std::string& source, const std::string& what)
{
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An item is one name, in a sort list optionally followed by ASC or DESC.
        std::istringstream words(item);
        std::string name, direction, extra;
        words >> name >> direction >> extra;
        bool ok = !name.empty() && extra.empty() &&
                  (direction.empty() ||
                   (sortList && (platform::UCase(direction) == "ASC" || platform::UCase(direction) == "DESC")));
        if (ok && !(allowStar && name == "*" && direction.empty()))
            ok = IsColumnOf(name, table, columns);
        if (!ok)
            throw platform::Error(platform::err::InvalidProcedureCall, source,
                                  "The " + what + " may name only columns of " + std::string(table) + ": '" + list +
                                      "'");
        if (comma == std::string::npos)
            return;
        start = comma + 1;
    }
}

}  // namespace support
