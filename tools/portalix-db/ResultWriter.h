// ResultWriter: prints what statements give back as the tool's output: a header line of
// column names and one line per row, fields separated by tabs; "(N rows affected)" for
// a statement without rows.
#pragma once

#include <ostream>
#include <string>

#include "tools/portalix-db/Database.h"

namespace portalixdb {

// The text of one field: NULL for Null, 1 or 0 for Booleans, dates in ISO form
// (yyyy-mm-dd hh:mm:ss), numbers with a point as decimal separator and no grouping,
// money with its four decimals. Tabs, line breaks and backslashes inside texts are
// written as \t, \n, \r and \\ so that every row stays one line of fields.
std::string formatField(const platform::Variant& value);

class ResultWriter : public ResultSink {
public:
    explicit ResultWriter(std::ostream& out) : m_out(out) {}

    void columns(const std::vector<std::string>& names) override;
    void row(const std::vector<platform::Variant>& values) override;
    void rowsAffected(int64_t count) override;

private:
    std::ostream& m_out;
};

// Counts rows and discards them; used where only the effect of a statement matters.
class CountingSink : public ResultSink {
public:
    void columns(const std::vector<std::string>&) override {}
    void row(const std::vector<platform::Variant>&) override { ++rows; }
    void rowsAffected(int64_t count) override
    {
        if (count > 0)
            affected += count;
    }
    int64_t rows = 0;
    int64_t affected = 0;
};

}  // namespace portalixdb
