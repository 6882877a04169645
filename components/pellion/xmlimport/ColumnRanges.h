// ColumnRanges: whether a supplier's value fits the catalog column it is written to, so
// the checks refuse what the database would refuse in the middle of a run.
#pragma once

#include <optional>
#include <string>

#include "platform/automation/Variant.h"

namespace pellion::xmlimport {

// A number that an INT column holds (CLng accepts it).
bool fitsInt(const platform::Variant& value);
// A number that a MONEY column holds (the Currency range).
bool fitsMoney(const platform::Variant& value);
// A date in the United States form (month first) that a DATETIME column holds:
// 1 January 1753 to 31 December 9999.
bool fitsDateTime(const std::string& usDate);
// A GTIN as the column keeps it: the blanks around it trimmed, then digits only, at least
// one, at most the column's 20; nullopt for any other value.
std::optional<std::string> gtinOf(const platform::Variant& value);
bool isGtin(const platform::Variant& value);

}  // namespace pellion::xmlimport
