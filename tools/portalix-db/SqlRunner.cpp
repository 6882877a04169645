// Statement loop of the "sql" command.
#include "tools/portalix-db/SqlRunner.h"

#include <cstdio>

#include "platform/automation/Error.h"
#include "tools/portalix-db/ResultWriter.h"

namespace portalixdb {

std::string describeError(int32_t number, const std::string& description)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(number));
    return std::string("error 0x") + hex + ": " + description;
}

int runStatements(Database& db, const std::vector<Batch>& statements, const SqlRunOptions& options,
                  std::ostream& out, std::ostream& err)
{
    ResultWriter writer(out);
    int failures = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        const Batch& statement = statements[i];
        try {
            db.execute(statement.text, writer);
        } catch (const platform::Error& e) {
            ++failures;
            out.flush();
            err << "portalix-db: statement " << (i + 1) << " (line " << statement.firstLine
                << "): " << describeError(e.number(), e.description()) << '\n';
            if (!options.continueOnError)
                break;
        }
    }
    out.flush();
    return failures;
}

}  // namespace portalixdb
