// The paged readers' shared steps and the id conditions.
#include "components/pellion/PagedList.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;

platform::ObjectPtr OpenPagedList(const Variant& page, const std::string& persistedState, const Variant& pageSize,
                                  const std::string& sortFields, const std::string& sql, const std::string& keyFields,
                                  const std::string& connectionString)
{
    // A page that is not an object, or whose object is null, takes the standalone path.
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
        // With a page, the connection and state belong to the page, so connectionString and
        // persistedState are not used on this path.
        thePage->call("OpenDatabaseConnection", std::string("PellionConnection"));
        recordset = thePage->call("DRecordset").asObject();
        if (!sortFields.empty())
            recordset->call("SetDefaultSortFields", sortFields);
    }
    // The page size is set on both paths, after the sort order and before OpenRS.
    recordset->call("SetPageSize", platform::CInt(pageSize));
    if (thePage) {
        // Both entries are read back after the call: the page fills in the target page and whether
        // a jump is wanted; with false, neither record counting nor a jump is set.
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

std::string IdListCondition(const std::string& column, const Variant& ids)
{
    std::string joined;
    auto add = [&](const Variant& id) {
        // CLng reads each id as a whole number, so a non-numeric id raises instead of reaching the
        // SQL text; for example {4, 9} gives "col IN (4,9)".
        joined += (joined.empty() ? "" : ",") + std::to_string(platform::CLng(id));
    };
    if (ids.isArray()) {
        const platform::SafeArray& array = ids.asArray();
        // Bounds are inclusive and taken from the array, so arrays that do not start at 0 are
        // covered; an empty array yields "column IN ()".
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
    // Text shorter than two characters or not wrapped in parentheses is refused before any piece
    // is read.
    if (inner.size() < 2 || inner.front() != '(' || inner.back() != ')')
        throw platform::Error(platform::err::TypeMismatch, "Pellion", "An id list is written (id,id,...): '" + text + "'");
    inner = inner.substr(1, inner.size() - 2);
    std::string rebuilt;
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        std::string item = platform::Trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Example: " ( 3 , 12 ) " becomes "(3,12)"; each piece is trimmed and passed through CLng,
        // so a piece that is no number raises.
        rebuilt += (rebuilt.empty() ? "" : ",") + std::to_string(platform::CLng(Variant(item)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return "(" + rebuilt + ")";
}

std::string AppendCondition(const std::string& sql, const std::string& condition)
{
    // The test is a plain, case-sensitive search for "WHERE" anywhere in the statement text.
    if (sql.find("WHERE") != std::string::npos)
        return sql + " AND (" + condition + ")";
    return sql + " WHERE (" + condition + ")";
}

}  // namespace pellion
