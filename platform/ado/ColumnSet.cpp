// Shared column descriptions.
#include "platform/ado/ColumnSet.h"

namespace platform::ado {

namespace {
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

size_t ColumnSet::NoCaseHash::operator()(std::string_view name) const
{
    size_t h = 14695981039346656037ull;  // FNV-1a over the upper-case bytes
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(upper(c))) * 1099511628211ull;
    return h;
}

bool ColumnSet::NoCaseEqual::operator()(std::string_view a, std::string_view b) const
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

ColumnSet::ColumnSet(std::vector<ColumnInfo> columns) : m_columns(std::move(columns))
{
    m_byName.reserve(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_byName.emplace(m_columns[i].name, static_cast<int>(i));
}

ColumnSet::ColumnSet(const ColumnSet& other) : m_columns(other.m_columns), m_byName(other.m_byName) {}

int ColumnSet::find(std::string_view name) const
{
    auto it = m_byName.find(name);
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
