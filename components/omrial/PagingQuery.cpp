// PagingQuery: count and page queries of the key-paged recordset.
#include "components/omrial/PagingQuery.h"

#include "components/omrial/SqlUtilities.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace omrial {

using platform::CompareMode;
using platform::foldCase;
using platform::Trim;

namespace {

// Case-insensitive comparison through StrComp's text mode; every keyword and name match in this
// file uses it.
bool iequals(std::string_view a, std::string_view b)
{
    return platform::StrComp(a, b, CompareMode::Text) == 0;
}

// Every separator yields a piece, empty ones included: "a,,b" gives {"a","","b"}, "a," gives
// {"a",""} and "" gives {""}.
std::vector<std::string> splitAt(const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        size_t j = s.find(sep, i);
        out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            return out;
        i = j + 1;
    }
}

// Makes a Unicode SQL literal with each single quote doubled: O'Neil becomes N'O''Neil'. Every
// edge value is compared as such a text literal.
std::string quoted(const std::string& v)
{
    return "N'" + platform::Replace(v, "'", "''") + "'";
}

// A bracketed name needs at least one character inside and no inner bracket, so "[]" fails. A
// plain name must start with a letter or underscore and may then use digits too, so "2x" and "a b"
// fail.
bool isIdentifier(std::string_view s)
{
    if (s.empty())
        return false;
    if (s.front() == '[')
        return s.size() > 2 && s.back() == ']' && s.substr(1, s.size() - 2).find_first_of("[]") == s.npos;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
        if (!ok)
            return false;
    }
    return true;
}

// A column name as SQL may write it: a name, optionally qualified once.
bool isColumnName(std::string_view s)
{
    // Only the first dot splits, so "s.t.c" is checked as "s" and "t.c", and the second half
    // fails.
    size_t dot = s.find('.');
    if (dot == s.npos)
        return isIdentifier(s);
    return isIdentifier(s.substr(0, dot)) && isIdentifier(s.substr(dot + 1));
}

std::string unbracket(std::string s)
{
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']')
        return s.substr(1, s.size() - 2);
    return s;
}

// Takes the last dot-separated segment without its brackets: "[t].[Name]" gives "Name".
std::string afterLastDot(const std::string& s)
{
    size_t dot = s.rfind('.');
    return unbracket(dot == std::string::npos ? s : s.substr(dot + 1));
}

// One item of a select list: expression is its text without any alias, and star marks "*" or "t.*"
// items, which later matching skips or treats as covering any column.
struct SelectItem {
    std::string expression;
    std::string outputName;  // alias, or the column name without its qualifier
    bool aliased = false;
    bool star = false;
};

// The items of the select list, split at top-level commas of the tokenized text.
std::vector<SelectItem> selectItems(const std::string& statement)
{
    QueryParts parts = SplitQueryParts(statement);
    std::string text = statement;
    std::vector<std::string> tokens = TokenizeSql(text);
    std::vector<SelectItem> items;
    // Token 0 is taken to be SELECT; DISTINCT and TOP with its count ("TOP 10" is two tokens) are
    // skipped so they don't become part of the first item.
    size_t i = 1;
    if (i < tokens.size() && iequals(tokens[i], "DISTINCT"))
        ++i;
    if (i + 1 < tokens.size() && iequals(tokens[i], "TOP"))
        i += 2;
    int depth = 0;
    std::vector<std::string> current;
    auto finish = [&]() {
        if (current.empty())
            return;
        SelectItem item;
        size_t n = current.size();
        size_t exprEnd = n;
        // "a + b AS total" gives expression "a + b" and output name "total".
        if (n >= 3 && iequals(current[n - 2], "AS")) {
            item.outputName = unbracket(current[n - 1]);
            item.aliased = true;
            exprEnd = n - 2;
        } else if (n >= 2 && isIdentifier(current[n - 1]) && current[n - 2] != "(" &&
                   current[n - 2].find_last_of("+-*/=<>,") != current[n - 2].size() - 1) {
            item.outputName = unbracket(current[n - 1]);
            item.aliased = true;
            exprEnd = n - 1;
        }
        std::string expr;
        for (size_t k = 0; k < exprEnd; ++k)
            expr += (k ? " " : "") + current[k];
        item.expression = expr;
        // An unaliased item is named by its last segment: "t.Name" gives "Name".
        if (item.outputName.empty())
            item.outputName = afterLastDot(expr);
        // Also catches a star tokenized apart from its qualifier, as in "t." followed by "*".
        item.star = expr == "*" || (expr.size() > 2 && expr.compare(expr.size() - 2, 2, ".*") == 0) ||
                    (n >= 2 && current[n - 1] == "*" && current[n - 2].back() == '.');
        items.push_back(item);
        current.clear();
    };
    for (; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        // Depth follows parentheses so FROM and commas inside subqueries or function calls don't
        // end an item or the list.
        if (t == "(")
            ++depth;
        else if (t == ")")
            --depth;
        if (depth == 0 && iequals(t, "FROM"))
            break;
        // Commas live inside tokens: split them off at depth 0.
        if (depth == 0 && t.find(',') != std::string::npos && t.front() != '\'') {
            std::vector<std::string> pieces = splitAt(t, ',');
            for (size_t p = 0; p < pieces.size(); ++p) {
                if (!pieces[p].empty())
                    current.push_back(pieces[p]);
                if (p + 1 < pieces.size())
                    finish();
            }
            continue;
        }
        current.push_back(t);
    }
    finish();
    (void)parts;
    return items;
}

// The elements of the declared sort fields, as BuildSortList reads them.
SortList declaredElements(const std::string& sortFields)
{
    // NavFirst with no keys keeps the declared directions and adds no keys, so the list matches
    // the developer's text.
    NavigationState s;
    s.action = NavFirst;
    s.sortFields = sortFields;
    return BuildSortList(s, "");
}

}  // namespace

// Routes each top-level token into the select, where, group, order or compute part. "SELECT a FROM
// t WHERE x=1 ORDER BY a" gives select " SELECT a FROM t", where " x=1" and order " ORDER BY a".
// Every token is appended with a leading space, and HAVING continues the group part.
QueryParts SplitQueryParts(std::string text)
{
    std::vector<std::string> tokens = TokenizeSql(text);
    QueryParts parts;
    std::string* current = &parts.selectPart;
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string token = tokens[i];
        if (token == "(")
            ++depth;
        else if (token == ")")
            --depth;
        if (depth == 0) {
            bool nextBy = i + 1 < tokens.size() && iequals(tokens[i + 1], "BY");
            if (iequals(token, "WHERE")) {
                current = &parts.wherePart;
                // The WHERE keyword itself is dropped so wherePart holds only the condition, which
                // the page query wraps in parentheses.
                token.clear();
            } else if ((iequals(token, "GROUP") && nextBy) || iequals(token, "HAVING")) {
                current = &parts.groupPart;
            } else if (iequals(token, "ORDER") && nextBy) {
                current = &parts.orderPart;
            } else if (iequals(token, "COMPUTE")) {
                current = &parts.computePart;
            }
        }
        *current += " " + token;
    }
    return parts;
}

// Reads the comma-separated sort fields with an optional trailing ASC or DESC and an optional " AS
// " name, appends every key not already listed as an ascending element, and then inverts all
// directions when needed. "Name DESC" with keys "Id" and NavLast gives Name ASC, Id DESC.
SortList BuildSortList(const NavigationState& state, const std::string& keys)
{
    SortList list;
    if (!Trim(state.sortFields).empty()) {
        for (std::string element : splitAt(state.sortFields, ',')) {
            element = platform::RTrim(element);
            bool ascending = true;
            std::string upper = platform::UCase(element);
            // The suffix is checked on an upper-case copy and includes the space, so "NameDESC"
            // keeps its text and stays ascending.
            if (upper.size() >= 5 && upper.compare(upper.size() - 5, 5, " DESC") == 0) {
                element.resize(element.size() - 5);
                ascending = false;
            } else if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, " ASC") == 0) {
                element.resize(element.size() - 4);
            }
            element = Trim(element);
            SortElement e;
            e.Ascending = ascending;
            // InStr is 1-based: in "UPPER(n) AS un", " AS " is at 9, so Left(8) gives "UPPER(n)"
            // and Mid(13) gives "un".
            int32_t as = platform::InStr(element, " AS ", CompareMode::Text);
            if (as > 0) {
                e.Expression = platform::Left(element, as - 1);
                e.ColumnName = platform::Mid(element, as + 4);
            } else {
                e.ColumnName = element;
                e.Expression = element;
            }
            list.push_back(e);
        }
    }
    // Appending the keys makes the order total, so key-paging predicates never skip or repeat rows
    // with equal sort values.
    for (const std::string& raw : splitAt(keys, ',')) {
        std::string key = Trim(raw);
        if (key.empty())
            continue;
        bool present = false;
        for (const auto& e : list)
            present = present || iequals(e.ColumnName, key);
        if (!present)
            list.push_back(SortElement{key, "", true});
    }
    // Previous and Last pages are read backwards from the edge, so each direction is inverted; a
    // reversed sort flips them again, and both together cancel.
    bool invert = state.sortReversed;
    if (state.action == NavPrevious || state.action == NavLast)
        invert = !invert;
    if (invert)
        for (auto& e : list)
            e.Ascending = !e.Ascending;
    return list;
}

// Counts the elements read from the sort fields, split the same way as BuildSortList, so the
// appended keys start at this index; a blank text gives 0.
size_t SortFieldCount(const NavigationState& state, const std::string& keys)
{
    if (Trim(state.sortFields).empty())
        return 0;
    return splitAt(state.sortFields, ',').size();
}

// Checks each of the first fromState elements against the first statement part's select list, then
// the declared sort fields, then the keys, and finally a star select, rewriting ColumnName and
// Expression to the matched text. An element matching none raises RaiseFieldNotFound; elements
// from fromState on are not checked.
void AdmitSortFields(SortList& sortList, size_t fromState, const std::vector<std::string>& statementParts,
                     const std::string& declaredSortFields, const std::string& keys)
{
    SortList declared = declaredElements(declaredSortFields);
    std::vector<std::vector<SelectItem>> lists;
    for (const auto& part : statementParts)
        lists.push_back(selectItems(part));
    for (size_t i = 0; i < fromState && i < sortList.size(); ++i) {
        SortElement& e = sortList[i];
        bool admitted = false;
        // The statement's own column, by output name or by its expression.
        if (!lists.empty()) {
            for (const auto& item : lists.front()) {
                if (item.star)
                    continue;
                if (iequals(e.ColumnName, item.expression) || iequals(e.ColumnName, item.outputName)) {
                    // An aliased column is ordered and found in the result by its alias.
                    bool byExpression = iequals(e.ColumnName, item.expression) && !item.aliased;
                    e.ColumnName = byExpression ? item.expression : item.outputName;
                    e.Expression = item.expression;
                    admitted = true;
                    break;
                }
            }
        }
        // A declared sort field or key is the developer's own text.
        if (!admitted) {
            for (const auto& d : declared) {
                // A declared field is admitted only when both its name and its expression match.
                if (iequals(d.ColumnName, e.ColumnName) && iequals(d.Expression, e.Expression)) {
                    e.ColumnName = d.ColumnName;
                    e.Expression = d.Expression;
                    admitted = true;
                    break;
                }
            }
        }
        if (!admitted) {
            for (const std::string& raw : splitAt(keys, ',')) {
                if (!Trim(raw).empty() && iequals(Trim(raw), e.ColumnName)) {
                    e.ColumnName = Trim(raw);
                    e.Expression = e.ColumnName;
                    admitted = true;
                    break;
                }
            }
        }
        // SELECT *: any plain column name may be a column of the result.
        if (!admitted && isColumnName(e.ColumnName)) {
            for (const auto& item : lists.empty() ? std::vector<SelectItem>{} : lists.front())
                admitted = admitted || item.star;
            if (admitted)
                e.Expression = e.ColumnName;
        }
        if (!admitted)
            RaiseFieldNotFound(e.ColumnName);
    }
}

// Gives a union operand the first part's sort list, with each expression replaced by the operand's
// item at the same select-list position: an element x from "SELECT a AS x" paired with "SELECT b
// AS y" gets Expression "b". Unmatched elements keep their expression, and every ColumnName stays
// that of the first part.
SortList OperandSortList(const SortList& first, const std::string& firstPart, const std::string& operand)
{
    std::vector<SelectItem> mine = selectItems(firstPart);
    std::vector<SelectItem> theirs = selectItems(operand);
    SortList list = first;
    for (auto& e : list) {
        const std::string& p = e.Expression.empty() ? e.ColumnName : e.Expression;
        for (size_t k = 0; k < mine.size() && k < theirs.size(); ++k) {
            if (!mine[k].star && !theirs[k].star && (iequals(p, mine[k].expression) || iequals(p, mine[k].outputName))) {
                e.Expression = theirs[k].expression;
                break;
            }
        }
    }
    return list;
}

// Writes column names with directions, such as "Name ASC,Id DESC".
std::string SortListText(const SortList& sortList)
{
    std::string s;
    for (size_t i = 0; i < sortList.size(); ++i)
        s += (i ? "," : "") + sortList[i].ColumnName + (sortList[i].Ascending ? " ASC" : " DESC");
    return s;
}

// With DISTINCT or GROUP BY, the whole statement is opened and RecordCount is read; otherwise
// COUNT(*) is run over the FROM and WHERE text. The recordset is closed again either way.
int32_t CountRecords(const std::shared_ptr<platform::ado::Connection>& connection,
                     const std::shared_ptr<platform::ado::Recordset>& recordset, std::string statement)
{
    std::string original = statement;
    std::vector<std::string> tokens = TokenizeSql(statement);
    bool distinct = tokens.size() > 1 && iequals(tokens[1], "DISTINCT");
    bool grouped = false, collecting = false;
    std::string collected;
    int depth = 0;
    for (size_t i = distinct ? 2 : 1; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t == "(")
            ++depth;
        else if (t == ")")
            --depth;
        if (depth == 0) {
            bool nextBy = i + 1 < tokens.size() && iequals(tokens[i + 1], "BY");
            if (iequals(t, "FROM")) {
                // Collecting runs from FROM, the keyword included, until GROUP BY, HAVING, ORDER
                // BY or COMPUTE, so "SELECT a FROM t WHERE x=1 ORDER BY a" counts with "SELECT
                // COUNT(*) FROM t WHERE x=1".
                collecting = true;
            } else if (iequals(t, "GROUP") && nextBy) {
                collecting = false;
                grouped = true;
            } else if (iequals(t, "HAVING") || (iequals(t, "ORDER") && nextBy) || iequals(t, "COMPUTE")) {
                collecting = false;
            }
        }
        if (collecting)
            collected += " " + t;
    }
    platform::Variant cn(std::static_pointer_cast<platform::Object>(connection));
    if (distinct || grouped) {
        auto cursorType = recordset->CursorType();
        auto maxRecords = recordset->MaxRecords();
        auto location = recordset->CursorLocation();
        // A static client cursor with no record limit gives a full RecordCount; the three saved
        // settings are restored after Close.
        recordset->setCursorType(platform::ado::adOpenStatic);
        recordset->setCursorLocation(platform::ado::adUseClient);
        recordset->setMaxRecords(0);
        recordset->Open(platform::Variant(original), cn);
        int32_t count = recordset->RecordCount();
        recordset->Close();
        recordset->setCursorType(cursorType);
        recordset->setMaxRecords(maxRecords);
        recordset->setCursorLocation(location);
        return count;
    }
    std::string countSql = "SELECT COUNT(*)" + collected;
    recordset->Open(platform::Variant(countSql), cn);
    std::optional<int32_t> count;
    try {
        // Exactly one field and one row are accepted; any other shape, or a value CLng can't
        // convert, ends in the -1 error below.
        if (!recordset->AtEOF() && recordset->GetFields()->Count() == 1) {
            count = platform::CLng(recordset->GetFields()->Item(0)->Value());
            recordset->MoveNext();
            if (!recordset->AtEOF())
                count.reset();
        }
    } catch (const platform::Error&) {
        count.reset();
    }
    recordset->Close();
    if (!count)
        throw platform::Error(-1, "Omrial.DRecordset",
                              "Parameter error: Incorect number of fields and/or records from executing the SQL query: " +
                                  countSql + ".");
    return *count;
}

// Selects the rows after the edge row in sort order, with nulls placed first in ascending order.
// For an element, an ascending value v gives p > v and a descending one gives p < v or p is null;
// a null edge gives "p is not null" ascending and "0=1" descending, since nothing lies past it.
// Two ascending elements Name='A', Id=5 give "(Name > N'A' or (Name = N'A' and Id > N'5'))".
std::string BuildKeyPredicate(const NavigationState& state, size_t i, size_t last, const SortList& sortList)
{
    const SortElement& e = sortList[i];
    const std::string& p = e.Expression.empty() ? e.ColumnName : e.Expression;
    // at() throws if edgeValues is shorter than the sort list.
    const std::optional<std::string>& v = state.edgeValues.at(i);
    std::string c;
    if (!v)
        c = e.Ascending ? p + " is not null" : "0=1";
    else
        c = e.Ascending ? p + " > " + quoted(*v) : "(" + p + " < " + quoted(*v) + " or " + p + " is null)";
    if (i == last)
        return c;
    std::string rest = BuildKeyPredicate(state, i + 1, last, sortList);
    if (!v)
        return "(" + c + " or (" + p + " is null and " + rest + "))";
    return "(" + c + " or (" + p + " = " + quoted(*v) + " and " + rest + "))";
}

namespace {

// The page query of one part without ORDER BY.
std::string pageQueryBody(std::string statement, const NavigationState& state, const SortList& sortList, int32_t top)
{
    // The trimmed select part starts "SELECT " or "SELECT DISTINCT ", and Mid from 8 or 17 removes
    // exactly that prefix before TOP is inserted. The original ORDER BY is dropped.
    QueryParts parts = SplitQueryParts(std::move(statement));
    std::string select = Trim(parts.selectPart);
    std::string sql;
    if (platform::StrComp(platform::Left(select, 15), "SELECT DISTINCT", CompareMode::Text) == 0)
        sql = "SELECT DISTINCT TOP " + std::to_string(top) + " " + platform::Mid(select, 17);
    else
        sql = "SELECT TOP " + std::to_string(top) + " " + platform::Mid(select, 8);
    if (!parts.wherePart.empty())
        sql += " WHERE (" + parts.wherePart + ")";
    if (state.action == NavNext || state.action == NavPrevious) {
        // Paging from an edge needs one value per sort element.
        if (state.edgeValues.size() != sortList.size())
            throw platform::Error(platform::err::InvalidProcedureCall, "Omrial.DRecordset",
                                  "Invalid procedure call or argument: navigation state edge values.");
        sql += parts.wherePart.empty() ? " WHERE " : " AND ";
        sql += BuildKeyPredicate(state, 0, sortList.size() - 1, sortList);
    }
    return sql + parts.groupPart + parts.computePart;
}

// Outside the derived table only bare column names exist, so qualifiers are cut: "t.Name" with
// reverse gives "Name DESC".
std::string outerOrder(const SortList& sortList, bool reverse)
{
    std::string s = " ORDER BY ";
    for (size_t i = 0; i < sortList.size(); ++i) {
        const std::string& name = sortList[i].ColumnName;
        size_t dot = name.find('.');
        bool asc = sortList[i].Ascending != reverse;
        s += (i ? "," : "") + (dot == std::string::npos ? name : name.substr(dot + 1)) + (asc ? " ASC" : " DESC");
    }
    return s;
}

// The operand's own ORDER BY: its expressions, as its names may differ from the union's.
std::string expressionOrder(const SortList& sortList)
{
    std::string s;
    for (size_t i = 0; i < sortList.size(); ++i) {
        const SortElement& e = sortList[i];
        s += (i ? "," : "") + (e.Expression.empty() ? e.ColumnName : e.Expression) + (e.Ascending ? " ASC" : " DESC");
    }
    return s;
}

}  // namespace

// With jump, the inner query takes the first top rows in sort order, and the outer one keeps the
// last pageSize of them by reading in reverse: top 30 and pageSize 10 give rows 21 to 30 in
// reverse order.
std::string BuildPageQuery(std::string statement, const NavigationState& state, const SortList& sortList, int32_t top,
                           int32_t pageSize, bool jump, bool& jumpUsed)
{
    std::string sql = pageQueryBody(std::move(statement), state, sortList, top);
    jumpUsed = false;
    if (!jump)
        return sql;
    sql += " ORDER BY " + SortListText(sortList);
    // The outer query repeats DISTINCT only when the inner query has it.
    bool distinct = platform::StrComp(platform::Left(sql, 15), "SELECT DISTINCT", CompareMode::Text) == 0;
    jumpUsed = true;
    return std::string(distinct ? "SELECT DISTINCT TOP  " : "SELECT TOP  ") + std::to_string(pageSize) + " * FROM (" +
           sql + ") as OUTPUT " + outerOrder(sortList, true);
}

// Each operand is built with its own sort list at the same index, so parts and sortLists are read
// pairwise. The union is limited to top rows by the first list's order, and with jump it is
// wrapped again to keep the last pageSize rows in reverse.
std::string BuildUnionPageQuery(const std::vector<std::string>& parts, const NavigationState& state,
                                const std::vector<SortList>& sortLists, int32_t top, int32_t pageSize, bool jump,
                                bool& jumpUsed)
{
    const SortList& sortList = sortLists.front();
    // Each operand keeps its own order and limit inside a derived table, so its TOP picks
    // the rows that follow the edge row, not arbitrary ones.
    std::string unionText;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string operand =
            pageQueryBody(parts[i], state, sortLists[i], top) + " ORDER BY " + expressionOrder(sortLists[i]);
        unionText += (i ? " UNION " : "") + std::string("SELECT * FROM (") + operand + ") AS U" + std::to_string(i + 1);
    }
    jumpUsed = jump;
    if (!jump)
        return "SELECT TOP " + std::to_string(top) + " * FROM (" + unionText + ") AS U" + outerOrder(sortList, false);
    return "SELECT TOP  " + std::to_string(pageSize) + " * FROM (SELECT TOP " + std::to_string(top) + " * FROM (" +
           unionText + ") AS U" + outerOrder(sortList, false) + ") as OUTPUT " + outerOrder(sortList, true);
}

// A Null value gives no text, which BuildKeyPredicate turns into an is-null comparison. Dates use
// the SQL date-time format, and Double and Single values use formatDouble, a Single with 7 as its
// second argument.
std::optional<std::string> EdgeValueText(const platform::Variant& value, int32_t adoType)
{
    if (value.isNull())
        return std::nullopt;
    if (value.type() == platform::vbDate)
        return FormatSqlDateTime(value.asDate());
    if (value.type() == platform::vbDouble)
        return platform::formatDouble(value.asDouble());
    if (value.type() == platform::vbSingle)
        return platform::formatDouble(value.asSingle(), 7);
    return platform::CStr(value);
}

// Always throws the ADODB.Fields error for the key. Its message carries the underlying error's
// number, source and description, along with its help file and context; without an underlying
// error, an InvalidProcedureCall from Omrial.DFields is reported instead.
void RaiseFieldNotFound(const std::string& key, const platform::Error* underlying)
{
    platform::Error fallback(platform::err::InvalidProcedureCall, "Omrial.DFields",
                             platform::standardErrorText(platform::err::InvalidProcedureCall));
    const platform::Error& u = underlying ? *underlying : fallback;
    throw platform::Error(static_cast<int32_t>(0x800A0CC1), "ADODB.Fields",
                          "Database field with index or name '" + key + "' not found. Underlying error: " +
                              std::to_string(u.number()) + ": " + u.source() + ": " + u.description(),
                          u.helpFile(), u.helpContext());
}

}  // namespace omrial
