// Shared column descriptions.
#include "platform/ado/ColumnSet.h"

#include <cctype>

namespace platform::ado {

namespace {
std::string upper(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

ColumnSet::ColumnSet(std::vector<ColumnInfo> columns) : m_columns(std::move(columns))
{
    m_byName.reserve(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_byName.emplace(upper(m_columns[i].name), static_cast<int>(i));
}

ColumnSet::ColumnSet(const ColumnSet& other) : m_columns(other.m_columns), m_byName(other.m_byName) {}

int ColumnSet::find(std::string_view name) const
{
    auto it = m_byName.find(upper(name));
    return it == m_byName.end() ? -1 : it->second;
}

const std::string& ColumnSet::statement(const std::string& key, const std::function<std::string()>& make) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_statements.find(key);
    if (it == m_statements.end())
        it = m_statements.emplace(key, make()).first;
    return it->second;
}

std::shared_ptr<const ColumnSet> ProviderStatement::columnSet()
{
    return std::make_shared<const ColumnSet>(columns());
}

}  // namespace platform::ado
