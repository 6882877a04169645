// The paged readers' shared steps and the column-name checks.
#include "components/pellion/PagedList.h"

#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;

namespace {

std::vector<std::string> listItems(const std::string& list)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        items.push_back(platform::Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

bool endsWithNoCase(const std::string& upper, std::string_view suffix)
{
    return upper.size() > suffix.size() && upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

platform::ObjectPtr OpenPagedList(const Variant& page, const std::string& persistedState, const Variant& pageSize,
                                  const std::string& sortFields, const std::string& sql, const std::string& keyFields,
                                  const std::string& connectionString)
{
    platform::ObjectPtr thePage = page.isObject() ? page.asObject() : nullptr;
    platform::ObjectPtr recordset;
    if (!thePage) {
        recordset = platform::CreateObject("Omrial.DRecordset");
        recordset->call("SetConnection", connectionString);
        // The recordset takes its default order when it reads the state, so the order
        // must be known first or the first page would come unsorted.
        if (!sortFields.empty())
            recordset->call("SetDefaultSortFields", sortFields);
        recordset->call("SetState", persistedState);
    } else {
        thePage->call("OpenDatabaseConnection", std::string("PellionConnection"));
        recordset = thePage->call("DRecordset").asObject();
        if (!sortFields.empty())
            recordset->call("SetDefaultSortFields", sortFields);
    }
    recordset->call("SetPageSize", platform::CInt(pageSize));
    if (thePage) {
        Variant jump[] = {Variant(int16_t(0)), Variant(false)};
        thePage->invoke("GetPageJump", jump);
        if (platform::CBool(jump[1])) {
            recordset->call("SetRecCountON");
            Variant args[] = {Variant(true), Variant(platform::CInt(jump[0]))};
            recordset->invoke("SetPageJump", args);
        }
    }
    recordset->call("OpenRS", sql, keyFields);
    return recordset;
}

bool IsColumnOf(std::string_view name, std::string_view table, std::initializer_list<const char*> columns)
{
    std::string n = platform::Trim(name);
    if (n.size() > 2 && n.front() == '[' && n.back() == ']')
        n = n.substr(1, n.size() - 2);
    std::string upper = platform::UCase(n);
    std::string prefix = platform::UCase(table) + ".";
    if (upper.rfind(prefix, 0) == 0)
        upper = upper.substr(prefix.size());
    for (const char* column : columns)
        if (upper == column)
            return true;
    return false;
}

void CheckColumnList(const std::string& list, std::string_view table, std::initializer_list<const char*> columns,
                     bool sortList, bool allowStar, const std::string& source, const std::string& what)
{
    for (std::string item : listItems(list)) {
        if (allowStar && item == "*")
            continue;
        if (sortList) {
            std::string upper = platform::UCase(item);
            if (endsWithNoCase(upper, " DESC"))
                item.resize(item.size() - 5);
            else if (endsWithNoCase(upper, " ASC"))
                item.resize(item.size() - 4);
        }
        if (!IsColumnOf(item, table, columns))
            throw platform::Error(platform::err::InvalidProcedureCall, source,
                                  "The " + what + " may name only columns of " + std::string(table) + ": '" + list + "'");
    }
}

std::string IdListCondition(const std::string& column, const Variant& ids)
{
    std::string joined;
    auto add = [&](const Variant& id) {
        joined += (joined.empty() ? "" : ",") + std::to_string(platform::CLng(id));
    };
    if (ids.isArray()) {
        const platform::SafeArray& array = ids.asArray();
        for (int32_t i = array.lbound(); i <= array.ubound(); ++i)
            add(array.at(i));
    } else {
        add(ids);
    }
    return column + " IN (" + joined + ")";
}

std::string NumberList(const std::string& text)
{
    std::string inner = platform::Trim(text);
    if (inner.size() < 2 || inner.front() != '(' || inner.back() != ')')
        throw platform::Error(platform::err::TypeMismatch, "Pellion", "An id list is written (id,id,...): '" + text + "'");
    inner = inner.substr(1, inner.size() - 2);
    std::string rebuilt;
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        std::string item = platform::Trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        rebuilt += (rebuilt.empty() ? "" : ",") + std::to_string(platform::CLng(Variant(item)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return "(" + rebuilt + ")";
}

std::string AppendCondition(const std::string& sql, const std::string& condition)
{
    if (sql.find("WHERE") != std::string::npos)
        return sql + " AND (" + condition + ")";
    return sql + " WHERE (" + condition + ")";
}

}  // namespace pellion
