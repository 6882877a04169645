// libportalix_sqlite: a loadable extension for the sqlite3 shell that registers on its
// connection what the database layer registers on its own: the collations SQLSERVER_CI and
// SQLSERVER_DATE, like() with SQL Server's patterns, GETDATE(), LEN(), UPPER(), LOWER() and
// the value normalisers of the tables' triggers. Without them the shell cannot read the
// tables whose columns name those collations.
//
//   sqlite3 -cmd ".load build/lib/libportalix_sqlite" demo-home/var/catalog.db
//
// The layer calls SQLite directly, so the shell must run on the same shared SQLite library
// (Debian's sqlite3 does); a shell with SQLite built in is refused with a message.
#include <sqlite3ext.h>

#include <exception>

#include "platform/ado/dialect/Dialect.h"
#include "platform/automation/Error.h"

SQLITE_EXTENSION_INIT1
// The function of the library this extension is linked with, not the shell's routine.
#undef sqlite3_libversion_number

namespace {

int registerOn(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    // The shell's routines must be the ones of the library the layer is linked with.
    if (api->libversion_number != &sqlite3_libversion_number) {
        *errorMessage = sqlite3_mprintf(
            "libportalix_sqlite needs a sqlite3 shell that uses the shared SQLite library (libsqlite3.so.0)");
        return SQLITE_ERROR;
    }
    try {
        platform::ado::dialect::registerSqlServerSemantics(db);
    } catch (const platform::Error& e) {
        *errorMessage = sqlite3_mprintf("%s", e.description().c_str());
        return SQLITE_ERROR;
    } catch (const std::exception& e) {
        *errorMessage = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

}  // namespace

// SQLite looks for the entry point named after the file first, then for the general one.
extern "C" __attribute__((visibility("default"))) int sqlite3_portalixsqlite_init(sqlite3* db, char** errorMessage,
                                                                                  const sqlite3_api_routines* api)
{
    return registerOn(db, errorMessage, api);
}

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** errorMessage,
                                                                             const sqlite3_api_routines* api)
{
    return registerOn(db, errorMessage, api);
}
