// Text preparation and handle setup of the SQLite provider. The SQL Server dialect and
// the case-insensitive collation and LIKE come in here.
#include "platform/ado/providers/sqlite/SqliteSetup.h"

#include <sqlite3.h>

#include "platform/ado/dialect/Dialect.h"

namespace platform::ado::sqlite {

std::string prepareText(std::string_view sql)
{
    // Translated once (a long text's translation is not cached): a text of several
    // statements is refused here.
    return dialect::runnableSql(*dialect::translateCallerStatement(sql));
}

void setupHandle(sqlite3* db)
{
    // WAL lets readers go on while one writer works; a read-only file keeps its journal mode.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 30000);
    dialect::registerSqlServerSemantics(db);
}

}  // namespace platform::ado::sqlite
