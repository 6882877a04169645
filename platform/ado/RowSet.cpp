// The columns of a row set.
#include "platform/ado/RowSet.h"

namespace platform::ado {

namespace {
const std::shared_ptr<const ColumnSet>& noColumns()
{
    static const auto none = std::make_shared<const ColumnSet>();
    return none;
}
}  // namespace

RowSet::RowSet() : m_columns(noColumns()) {}

void RowSet::setColumns(std::shared_ptr<const ColumnSet> columns)
{
    m_columns = columns ? std::move(columns) : noColumns();
    m_own = nullptr;
}

std::vector<ColumnInfo>& RowSet::editColumns()
{
    if (!m_own) {
        auto copy = std::make_shared<ColumnSet>(*m_columns);
        m_own = copy.get();
        m_columns = std::move(copy);
    }
    return m_own->editColumns();
}

}  // namespace platform::ado
