// Column lookup of a row set.
#include "platform/ado/RowSet.h"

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

int RowSet::find(std::string_view name) const
{
    auto it = m_byName.find(upper(name));
    return it == m_byName.end() ? -1 : it->second;
}

void RowSet::indexColumns()
{
    m_byName.clear();
    for (size_t i = 0; i < columns.size(); ++i)
        m_byName.emplace(upper(columns[i].name), static_cast<int>(i));
}

}  // namespace platform::ado
