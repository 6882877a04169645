// DialectError: the single place that builds the dialect layer's errors.
#include "platform/ado/dialect/DialectError.h"

#include "platform/ado/dialect/Dialect.h"
#include "platform/automation/Error.h"

namespace platform::ado::dialect {

void raiseDialectError(const std::string& description)
{
    throw platform::Error(DB_E_ERRORSINCOMMAND, ErrorSource, description);
}

void raiseUntranslatable(const std::string& construct)
{
    raiseDialectError("The statement uses " + construct + ", which cannot be translated.");
}

}  // namespace platform::ado::dialect
