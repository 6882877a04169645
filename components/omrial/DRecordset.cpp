// DRecordset: reading one page, the turn-round after deletes, link states and URLs.
#include "components/omrial/DRecordset.h"

#include <algorithm>
#include <cstdio>

#include "components/support/ErrorHandling.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/dialect/SqlTokenizer.h"
#include "platform/asp/Request.h"
#include "platform/asp/Server.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/context/Intrinsics.h"
#include "platform/win/Settings.h"

namespace omrial {

using platform::Variant;
namespace ado = platform::ado;

namespace {

constexpr const char* kDRecordsetSource = "Omrial.DRecordset";

// Never returns: it raises an error record that carries this number and description under the
// DRecordset source, with no help file and a help context of 0.
[[noreturn]] void raise(int32_t number, const std::string& description)
{
    support::Err_RaiseRecord(support::ErrorRecord{number, kDRecordsetSource, description, "", 0});
}

// Formats the number as the uppercase hex of its unsigned 32-bit pattern, so -1 prints as FFFFFFFF
// rather than with a minus sign.
std::string hex(int32_t n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(n));
    return buf;
}

// Raises a failed statement or GetRows again with the connection's provider errors.
[[noreturn]] void raiseDatabase(const platform::Error& e, const std::string& message, const ado::Connection* cn)
{
    // The text is built from the caller's message, then the ADO error number in hex and its
    // description, then one numbered entry per provider error.
    std::string text = std::string(kDRecordsetSource) + ": " + message + " ADO Error: " + hex(e.number()) + ": " + e.description();
    // A null connection adds no provider errors; the text then holds only the ADO error.
    if (cn) {
        const auto& errors = cn->GetErrors();
        for (int32_t i = 0; i < errors->Count(); ++i) {
            auto item = errors->Item(i);
            text += " Provider error " + std::to_string(i + 1) + ": NativeError: " + std::to_string(item->NativeError()) +
                    ". SQLState: " + item->SQLState() + ". Number: " + hex(item->Number()) +
                    ". Source: " + item->Source() + ". Description: " + item->Description();
        }
    }
    // The original number, source, help file and help context are kept; only the description is
    // extended.
    support::Err_RaiseRecord(support::ErrorRecord{e.number(), e.source(), text, e.helpFile(), e.helpContext()});
}

// Strips one pair of outer parentheses from a UNION operand.
std::string unionOperand(std::string_view text)
{
    // The leading '(' is removed first, and a trailing ')' only after that, so just one pair goes:
    // "((SELECT a))" becomes "(SELECT a)", and "SELECT a)" stays as it is.
    std::string part = platform::Trim(text);
    if (!part.empty() && part.front() == '(') {
        part.erase(0, 1);
        if (!part.empty() && part.back() == ')')
            part.pop_back();
    }
    return part;
}

// Splits a statement at every UNION that is a word of the statement itself, not of a
// literal, a name, a comment or a subquery. Text the tokenizer refuses stays whole, for
// the database to report.
std::vector<std::string> unionParts(const std::string& query)
{
    platform::ado::dialect::Tokens tokens;
    try {
        // The tokenizer raises platform::Error on text it cannot read; the whole statement then
        // becomes the single operand.
        tokens = platform::ado::dialect::SqlTokenizer::tokenize(query);
    } catch (const platform::Error&) {
        return {unionOperand(query)};
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (const auto& token : tokens) {
        if (!token.isWord("UNION"))
            continue;
        // Each operand is the text from the end of the previous UNION token to the start of this
        // one, so "A UNION B" yields "A" and "B".
        parts.push_back(unionOperand(std::string_view(query).substr(start, token.begin - start)));
        start = token.end;
    }
    // The text after the last UNION is always added, so a statement without UNION gives one part
    // and the result is never empty.
    parts.push_back(unionOperand(std::string_view(query).substr(start)));
    return parts;
}

}  // namespace

// Error -2 marks a call that needs an open DRecordset; requireClosed below uses -1 for the
// opposite case.
void DRecordset::requireOpen(const char* operation) const
{
    if (!m_open)
        raise(-2, std::string(operation) + ": Operation not allowed when the DRecordset is not open.");
}

void DRecordset::requireClosed(const char* operation) const
{
    if (m_open)
        raise(-1, std::string(operation) + ": Operation not allowed when the DRecordset is open.");
}

// The machine setting is read on every call, and 100 is used when the value is absent. It caps how
// many pages one request may move in a jump.
int32_t DRecordset::maxJumpPages() const
{
    return static_cast<int32_t>(platform::win::Settings::instance().readDword(
        "HKLM\\SOFTWARE\\Nexaris\\Portalix\\Omrial", "MaxJumpPages", 100));
}

void DRecordset::Initialize(platform::ObjectPtr iPage, int16_t iRecordsetID, std::shared_ptr<ado::Connection> iConnection)
{
    // If no intrinsics are current, m_request keeps whatever value it had before.
    m_page = std::move(iPage);
    m_connection = std::move(iConnection);
    if (const auto* intrinsics = platform::context::currentIntrinsics())
        m_request = intrinsics->request.as<platform::asp::Request>();
    // Recordsets 10 and up: a character past "9" would make a name no form can carry.
    m_name = iRecordsetID >= 1 && iRecordsetID <= 9 ? "R_" + std::string(1, static_cast<char>('0' + iRecordsetID))
                                                    : "R_" + std::to_string(iRecordsetID) + "_";
    m_open = false;
    m_pageSize = 10;
    m_pageJump = false;
    m_windowSize = 0;
    m_movedLeft = m_movedRight = m_jumpApplied = m_jumpQuery = false;
    m_lastRow = -1;
    m_currentRow = 0;
    m_state = NavigationState{};
    // NavNone means no state has been given yet; OpenRS then reads it from the request.
    m_state.action = NavNone;
    m_recordCounting = false;
    m_defaultSortFields.clear();
    m_defaultSortReversed = false;
    m_queryStringMode = false;
}

void DRecordset::SetConnection(const std::string& i_sConnectionString)
{
    // A new server-side connection with 15 s connect and 30 s command timeouts replaces any
    // connection handed to Initialize.
    auto cn = ado::Connection::create();
    cn->setConnectionTimeout(15);
    cn->setCommandTimeout(30);
    cn->setCursorLocation(ado::adUseServer);
    cn->setIsolationLevel(ado::adXactReadCommitted);
    cn->Open(i_sConnectionString, "", "");
    // The isolation level is also set by a statement, so the server session itself runs read
    // committed.
    cn->Execute("set TRANSACTION ISOLATION LEVEL READ COMMITTED");
    m_connection = cn;
}

void DRecordset::applyDefaultSort()
{
    // The default applies only when the state names no sort fields; a sort carried in the state
    // always wins.
    if (m_state.sortFields.empty()) {
        m_state.sortFields = m_defaultSortFields;
        m_state.sortReversed = m_defaultSortReversed;
    }
}

void DRecordset::applyEmptyState()
{
    // A fresh state on page 1 that reads from the start. It keeps the default reversal, while its
    // sort fields are filled later by applyDefaultSort.
    m_state = NavigationState{};
    m_state.action = NavFirst;
    m_state.sortReversed = m_defaultSortReversed;
    m_lDisplayPage = 1;
}

int32_t DRecordset::pagesOf(int32_t total) const
{
    // An unknown total (-1) or a page size below 1 gives 0 pages.
    if (total < 0 || m_pageSize < 1)
        return 0;
    // Ceiling division is done in 64 bits, so a total near INT32_MAX does not overflow. For
    // example, total 25 with page size 10 gives (25+9)/10 = 3.
    return static_cast<int32_t>((static_cast<int64_t>(total) + m_pageSize - 1) / m_pageSize);
}

void DRecordset::SetState(const std::string& iPersistedStateInfo)
{
    requireClosed("SetState");
    if (iPersistedStateInfo.empty()) {
        applyEmptyState();
    } else {
        NavigationState decoded = NavigationState::decode(iPersistedStateInfo, m_queryStringMode);
        m_state = decoded;
        // In query-string mode a decoded target page selects the page directly. SetPageState then
        // keeps this decoded m_state instead of decoding it again.
        if (m_queryStringMode && decoded.targetPage != 0) {
            SetPageState(iPersistedStateInfo, decoded.targetPage);
        } else {
            switch (m_state.action) {
            case NavFirst: m_lDisplayPage = 1; break;
            case NavNext: m_lDisplayPage = m_state.pageNumber + 1; break;
            case NavPrevious: m_lDisplayPage = m_state.pageNumber - 1; break;
            // NavLast, and any other action, goes to the last page counted from the total: 25
            // records at 10 per page give page 3. An unknown total gives 0.
            default: m_lDisplayPage = pagesOf(m_state.total); break;
            }
        }
    }
    applyDefaultSort();
}

void DRecordset::SetPageState(const std::string& iPersistedStateInfo, int32_t lPosition)
{
    requireClosed("SetPageState");
    if (iPersistedStateInfo.empty()) {
        applyEmptyState();
        m_lTotalPages = m_leftPageNumber = m_rightPageNumber = 0;
        applyDefaultSort();
        return;
    }
    // Outside query-string mode the state is decoded here. In query-string mode SetState has
    // already decoded it, together with the target page.
    if (!m_queryStringMode)
        m_state = NavigationState::decode(iPersistedStateInfo, false);
    int32_t pages = pagesOf(m_state.total);
    m_lDisplayPage = lPosition;
    // Page 1 and the last page are read from an end of the ordering, so their first-record counter
    // restarts at 1.
    if (lPosition == 1) {
        m_state.action = NavFirst;
        m_state.firstRecord = 1;
    } else if (lPosition == pages) {
        m_state.action = NavLast;
        m_state.firstRecord = 1;
    }
    // A target before the current window marks a move left, and a negative target is clamped to
    // page 1.
    if (lPosition < m_state.windowFirst) {
        m_movedLeft = true;
        if (lPosition < 0)
            m_lDisplayPage = 1;
    } else {
        m_movedLeft = false;
    }
    // A target past the window marks a move right, and a target past the page count is clamped to
    // the window's last page.
    if (m_lDisplayPage > m_state.windowLast) {
        m_movedRight = true;
        if (m_lDisplayPage > pages)
            m_lDisplayPage = m_state.windowLast;
    } else {
        m_movedRight = false;
    }
    // d is the current page minus the target: negative when moving forward, positive when moving
    // back.
    int64_t d = static_cast<int64_t>(m_state.pageNumber) - m_lDisplayPage;
    // One request reads at most a bounded number of pages.
    if ((m_state.action == NavNext || m_state.action == NavPrevious) && (d > maxJumpPages() || -d > maxJumpPages()))
        throw platform::Error(platform::err::InvalidProcedureCall, kDRecordsetSource,
                              "Invalid procedure call or argument: page jump too far.");
    // Encoded next and previous states already point one page beyond the current one, so only
    // |d|-1 further pages are added. For example, a Next state from page 2 with firstRecord 21 and
    // a target of 5 gives d = -3, so first = 21 + 2*10 = 41.
    if (d != 1 && d != -1) {
        int64_t first = m_state.firstRecord;
        if (m_state.action == NavPrevious)
            first -= std::llabs(d - 1) * m_pageSize;
        else if (m_state.action == NavNext)
            first += std::llabs(d + 1) * m_pageSize;
        m_state.firstRecord = static_cast<int32_t>(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX));
    }
    // Tells OpenRS and computeWindow that a page jump was requested, not a single step.
    m_jumpApplied = true;
    applyDefaultSort();
}

void DRecordset::SetPageSize(int16_t iPageSize)
{
    requireClosed("SetPageSize");
    // The value is not checked here; pagesOf treats any size below 1 as zero pages.
    m_pageSize = iPageSize;
}

void DRecordset::SetDefaultSortFields(const std::string& iSortFields)
{
    requireClosed("SetDefaultSortFields");
    m_defaultSortFields = iSortFields;
}

void DRecordset::SetPageJump(bool bPageJump, int16_t lDisplayablePages)
{
    // Unlike the other setters, this may be called while the DRecordset is open, but computeWindow
    // reads these values only during OpenRS.
    m_pageJump = bPageJump;
    m_windowSize = lDisplayablePages;
}

int32_t DRecordset::GetTotalNumberOfRecords()
{
    requireOpen("GetTotalNumberOfRecords");
    return m_state.total;
}

int32_t DRecordset::GetRecordNumberForFirstRecordOnPage()
{
    requireOpen("GetRecordNumberForFirstRecordOnPage");
    return m_state.firstRecord;
}

int32_t DRecordset::GetRecordNumberForLastRecordOnPage()
{
    requireOpen("GetRecordNumberForLastRecordOnPage");
    // With firstRecord 21 and ten rows (m_lastRow 9) this gives 30. With no rows it gives
    // firstRecord.
    return m_lastRow < 0 ? m_state.firstRecord : m_state.firstRecord + m_lastRow;
}

std::shared_ptr<DField> DRecordset::GetDefault(const Variant& iIndexOrKey)
{
    // m_fields exists only after an OpenRS that returned at least one row.
    if (!m_fields)
        raise(-1, "No data available.");
    return m_fields->Item(iIndexOrKey);
}

bool DRecordset::EOF_()
{
    requireOpen("EOF");
    // With no rows m_lastRow is -1, so EOF is true straight after opening.
    return m_currentRow > m_lastRow;
}

void DRecordset::showRow(int32_t row)
{
    // Values are copied to the DFields in collection order, which matches the row arrays because
    // readColumns adds the fields in the recordset's column order.
    if (!m_fieldCollection)
        return;
    const auto& values = m_rows[static_cast<size_t>(row)];
    int k = 0;
    for (const auto& entry : m_fieldCollection->entries())
        entry.item.as<DField>()->Value = values[static_cast<size_t>(k++)];
}

void DRecordset::MoveNext()
{
    ++m_currentRow;
    // Moving past the end leaves the fields holding the last row's values.
    if (m_currentRow <= m_lastRow)
        showRow(m_currentRow);
}

void DRecordset::MoveFirst()
{
    m_currentRow = 0;
    if (m_lastRow >= 0)
        showRow(0);
}

void DRecordset::GetDataAsRecordSet(Variant& oRecordset)
{
    // With no rows, or no columns read yet, the output is set to Nothing and the caller's object
    // is not touched.
    if (m_lastRow < 0 || !m_fieldCollection) {
        oRecordset = Variant::nothing();
        return;
    }
    // The caller must pass an unopened ADO recordset; every column is appended as BSTR before it
    // is opened.
    auto rs = oRecordset.as<ado::Recordset>();
    if (!rs)
        platform::raiseStandard(platform::err::ObjectRequired, kDRecordsetSource);
    for (const auto& entry : m_fieldCollection->entries())
        rs->GetFields()->Append(entry.item.as<DField>()->Name, ado::adBSTR);
    rs->Open();
    for (int32_t r = 0; r <= m_lastRow; ++r) {
        rs->AddNew();
        const auto& values = m_rows[static_cast<size_t>(r)];
        for (size_t k = 0; k < values.size(); ++k)
            if (!values[k].isNull())
                rs->GetFields()->Item(static_cast<int32_t>(k))->setValue(values[k]);
    }
}

void DRecordset::readStateFromRequest()
{
    auto& rq = m_request;
    bool viaPost = false;
    // The page decides whether grids post their state (form mode); without a page the query string
    // is always used.
    if (m_page)
        viaPost = platform::CBool(m_page->call("GetDGridViaPost"));
    if (viaPost && rq) {
        std::string state;
        // The four image buttons name+'0' to name+'3' are checked in order; the first whose ".x"
        // coordinate was posted supplies its hidden field name+"d".
        for (char digit = '0'; digit <= '3' && state.empty(); ++digit) {
            std::string button = m_name + digit;
            if (rq->Form().contains(button + ".x"))
                state = rq->Form().text(button + "d");
        }
        if (state.empty()) {
            // On a POST the state comes from the form only when "CHOWC" trims to "1"; on other
            // requests any non-empty "CHOWC" in the query string is enough.
            if (rq->ServerVariables().text("REQUEST_METHOD") == "POST") {
                if (platform::Trim(rq->Form().text("CHOWC")) == "1")
                    state = rq->Form().text("CTATEC");
            } else if (!rq->QueryString().text("CHOWC").empty()) {
                state = rq->QueryString().text("CTATEC");
            }
        }
        if (state.empty())
            state = rq->QueryString().text(m_name);
        SetState(state);
        return;
    }
    // Link mode: query-string mode lets SetState take a target page from the encoded state.
    m_queryStringMode = true;
    SetState(rq ? rq->QueryString().text(m_name) : std::string());
}

void DRecordset::readColumns(ado::Recordset& rs)
{
    m_fieldCollection = platform::Collection::create();
    const auto& fields = rs.GetFields();
    for (int32_t k = 0; k < fields->Count(); ++k) {
        auto f = platform::makeObject<DField>();
        f->Name = fields->Item(k)->Name();
        f->Type_ = static_cast<int16_t>(fields->Item(k)->Type());
        // Hidden_Data_Index_ records the column position that indexes the row arrays, whatever key
        // the field ends up with.
        f->Hidden_Data_Index_ = static_cast<int16_t>(k);
        std::string key = f->Name;
        for (;;) {
            try {
                m_fieldCollection->Add(Variant(f), Variant(key));
                break;
            } catch (const platform::Error& e) {
                if (e.number() != platform::err::KeyAlreadyAssociated)
                    support::Err_RaiseRecord(support::ErrorRecord{
                        e.number(), e.source(),
                        std::string(kDRecordsetSource) + ": Database field '" + f->Name +
                            "' could not be added to the collection. Underlying error: " + std::to_string(e.number()) +
                            ": " + e.source() + ": " + e.description(),
                        e.helpFile(), e.helpContext()});
                // Duplicate column names get "_X" appended until the key is free: a second "Id"
                // becomes "Id_X" and a third "Id_X_X", while Name stays "Id".
                key += "_X";
            }
        }
    }
    m_fields = platform::makeObject<DFields>();
    m_fields->Initialize(m_fieldCollection);
}

void DRecordset::OpenRS(const std::string& iQuery, const std::string& iPrimaryKeyFields)
{
    requireClosed("OpenRS");
    std::string keys = platform::Trim(iPrimaryKeyFields);
    if (keys.empty())
        raise(-2, "OpenRS: No key field(s) specified.");
    // The request is read only when neither SetState nor SetPageState has run before.
    if (m_state.action == NavNone)
        readStateFromRequest();
    // A default order given after the state still counts.
    applyDefaultSort();
    if (!m_connection)
        platform::raiseStandard(platform::err::ObjectVariableNotSet, kDRecordsetSource);

    std::vector<std::string> parts = unionParts(iQuery);
    // One sort list per UNION operand: each compares its own expressions.
    std::vector<SortList> sortLists{BuildSortList(m_state, keys)};
    AdmitSortFields(sortLists.front(), SortFieldCount(m_state, keys), parts, m_defaultSortFields, keys);
    for (size_t i = 1; i < parts.size(); ++i)
        sortLists.push_back(OperandSortList(sortLists.front(), parts.front(), parts[i]));
    SortList& sortList = sortLists.front();
    // Next and Previous seek from the edge row of the last page, so they need exactly one edge
    // value per sort entry.
    if ((m_state.action == NavNext || m_state.action == NavPrevious) && m_state.edgeValues.size() != sortList.size())
        throw platform::Error(platform::err::InvalidProcedureCall, kDRecordsetSource,
                              "Invalid procedure call or argument: navigation state edge values.");

    auto rs = ado::Recordset::create();
    rs->setCursorType(ado::adOpenForwardOnly);
    rs->setCursorLocation(ado::adUseServer);
    rs->setLockType(ado::adLockReadOnly);
    // The cursor is limited to one page. A jump or a partial last page changes this limit per
    // pass, and each turn-round pass restores it.
    rs->setMaxRecords(m_pageSize);
    rs->setCacheSize(std::max<int32_t>(1, m_pageSize));

    // Records are counted only when the total is unknown (-1) and counting is on. The count is the
    // sum over all UNION operands. An error numbered -1 passes through unchanged; any other error
    // is raised again with the provider errors.
    if (m_state.total == -1 && m_recordCounting) {
        int64_t sum = 0;
        for (const auto& part : parts) {
            try {
                sum += CountRecords(m_connection, rs, part);
            } catch (const platform::Error& e) {
                if (e.number() == -1)
                    throw;
                raiseDatabase(e, "Parameter error: Unable to execute the SQL query: \"" + part + "\".", m_connection.get());
            }
        }
        m_state.total = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
    }

    bool shortPage = false;
    bool jumpUsed = false;
    std::vector<std::vector<Variant>> rows;
    // At most two passes. The second runs only when the first finds it has run past an end, and it
    // re-reads from the opposite end.
    for (int pass = 0; pass < 2; ++pass) {
        m_jumpQuery = false;
        int32_t top = m_pageSize;
        bool jump = false;
        int64_t d = std::llabs(static_cast<int64_t>(m_state.pageNumber) - m_lDisplayPage);
        if (m_pageJump && m_jumpApplied && (m_state.action == NavNext || m_state.action == NavPrevious) && d != 1) {
            if (d > maxJumpPages())
                throw platform::Error(platform::err::InvalidProcedureCall, kDRecordsetSource,
                                      "Invalid procedure call or argument: page jump too far.");
            // A jump reads every skipped page in one query: moving 3 pages at page size 10 sets
            // top to 30. If d is 0, the 1 keeps top at one page.
            top = static_cast<int32_t>(std::max<int64_t>(1, d) * m_pageSize);
            jump = true;
        }
        std::string statement;
        if (parts.size() == 1) {
            statement = BuildPageQuery(parts[0], m_state, sortList, top, m_pageSize, jump, jumpUsed);
            // ORDER BY is appended only when the jump form was not used; the union builder writes
            // its own ordering.
            if (!jumpUsed)
                statement += " ORDER BY " + SortListText(sortList);
        } else {
            statement = BuildUnionPageQuery(parts, m_state, sortLists, top, m_pageSize, jump, jumpUsed);
        }
        m_jumpQuery = jumpUsed;
        // A partial last page reads only the remainder: total 25 at 10 per page reads 5 rows.
        if (m_state.action == NavLast && m_state.total > 0 && m_pageSize > 0 && m_state.total % m_pageSize != 0) {
            rs->setMaxRecords(m_state.total % m_pageSize);
            rs->setCacheSize(m_state.total % m_pageSize);
        }
        // The recordset is opened with a client cursor and then detached from the connection
        // before its rows are read.
        rs->setCursorLocation(ado::adUseClient);
        try {
            rs->Open(Variant(statement), Variant(std::static_pointer_cast<platform::Object>(m_connection)));
            rs->setActiveConnection(Variant::nothing());
        } catch (const platform::Error& e) {
            raiseDatabase(e, "Parameter error: Unable to execute the SQL query: \"" + statement + "\".", m_connection.get());
        }
        m_lastRow = -1;
        rows.clear();
        if (!rs->AtEOF()) {
            // Columns are built once, from the first result that has rows; later passes and later
            // calls reuse them.
            if (!m_fields)
                readColumns(*rs);
            try {
                platform::SafeArray data = rs->GetRows();
                // GetRows returns columns in dimension 1 and rows in dimension 2, so each page row
                // is gathered across dimension 1.
                int32_t cols = data.ubound(1) + 1;
                for (int32_t r = 0; r <= data.ubound(2); ++r) {
                    std::vector<Variant> row;
                    for (int32_t c = 0; c < cols; ++c)
                        row.push_back(data.at(c, r));
                    rows.push_back(std::move(row));
                }
            } catch (const platform::Error& e) {
                raiseDatabase(e, "Parameter error: Unable to call GetRows() on the ADO recordset.", m_connection.get());
            }
            m_lastRow = static_cast<int32_t>(rows.size()) - 1;
        }
        rs->Close();

        bool full = m_lastRow == m_pageSize - 1;
        if (!full)
            shortPage = true;
        // Stop on a full page with a positive record counter, or always on the last page.
        if ((full && m_state.firstRecord > 0) || m_state.action == NavLast)
            break;
        int64_t total = m_state.total;
        if (m_state.action == NavPrevious) {
            int64_t oldFirst = m_state.firstRecord;
            m_state.firstRecord = 1;
            m_state.pageNumber = 1;
            m_lDisplayPage = 1;
            // A short Previous page means records before it are gone. For example, with total 100,
            // page size 10, oldFirst 11 and 4 rows read: 100 - 10 - 11 + 3 + 2 = 84.
            total = total - m_pageSize - oldFirst + m_lastRow + 2;
        } else if (m_state.action == NavFirst || m_state.action == NavNext) {
            // After First or Next the total becomes the last record actually seen: firstRecord 21
            // with 4 rows gives 24.
            total = static_cast<int64_t>(m_state.firstRecord) + m_lastRow;
        }
        total = std::clamp<int64_t>(total, INT32_MIN, INT32_MAX);
        if (total != m_state.total)
            m_state.total = static_cast<int32_t>(total);
        // Without a page, no turn-round pass is made.
        if (!m_page)
            break;
        // A turn-round happens only when Previous got a short page or Next got no rows.
        if (!((m_state.action == NavPrevious && !full) || (m_state.action == NavNext && m_lastRow < 0)))
            break;
        // Every operand's sort list is flipped, so the second pass reads the first page (after
        // Previous) or the last page (after Next) in reversed order.
        for (auto& list : sortLists)
            for (auto& e : list)
                e.Ascending = !e.Ascending;
        m_state.firstRecord = 1;
        m_state.pageNumber = 1;
        m_state.action = m_state.action == NavPrevious ? NavFirst : NavLast;
        m_state.edgeValues.clear();
        // Restores the one-page limits that a partial-last-page pass may have narrowed.
        rs->setMaxRecords(m_pageSize);
        rs->setCacheSize(std::max<int32_t>(1, m_pageSize));
    }

    if (m_state.action == NavLast) {
        // On the last page, the first record counts back from the total: total 25 with 5 rows
        // (m_lastRow 4) gives 21.
        m_state.firstRecord = m_state.total - m_lastRow;
    } else if (static_cast<int64_t>(m_state.firstRecord) + m_lastRow > m_state.total) {
        // Grows the total when the page reaches past it, capped at INT32_MAX.
        m_state.total = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_state.firstRecord) + m_lastRow, INT32_MAX));
    }

    bool backwards = m_state.action == NavPrevious || m_state.action == NavLast;
    // Rows read in reversed order are put back into sort order. Backward reads are reversed unless
    // the jump form was used, and forward jumps are reversed when it was.
    bool reverse = (backwards && !jumpUsed) || (m_state.action == NavNext && jumpUsed);
    if (reverse && rows.size() > 1)
        std::reverse(rows.begin(), rows.end());
    m_rows = std::move(rows);
    m_currentRow = 0;
    if (m_lastRow >= 0)
        showRow(0);

    if (m_pageJump)
        computeWindow();
    computeLinks(sortList, !shortPage || m_lastRow == m_pageSize - 1);
    computeUrlBase();
    m_open = true;
    // Without a page, a short page offers no Next link.
    if (!m_page && shortPage)
        m_linkNext.clear();
}

void DRecordset::computeWindow()
{
    m_lTotalPages = pagesOf(m_state.total);
    // With no records the page-jump bar is turned off.
    if (m_state.total == 0)
        m_pageJump = false;
    int32_t left = m_state.windowFirst, right = m_state.windowLast;
    int32_t w = m_windowSize;
    // A single step that crosses a window edge moves the window, just as a jump flagged by
    // SetPageState does.
    if (!m_jumpApplied) {
        if (m_state.action == NavPrevious && m_state.pageNumber - 1 < left)
            m_movedLeft = true;
        if (m_state.action == NavNext && m_state.pageNumber + 1 > right)
            m_movedRight = true;
    }
    switch (m_state.action) {
    case NavFirst:
        // First shows pages 1 to min(w, pages): with w 5 and 12 pages, 1 to 5.
        left = 1;
        right = std::min(static_cast<int32_t>(w), m_lTotalPages);
        break;
    case NavNext:
        if (m_movedRight) {
            // Next shifts the window by w only if its new left edge still exists: from 6 with 12
            // pages it becomes 11 to 12, and from 11 it stays there.
            if (left + w <= m_lTotalPages)
                left = left + w;
            right = std::min(left + w - 1, m_lTotalPages);
        }
        break;
    case NavPrevious:
        if (m_movedLeft) {
            // Previous shifts the window back by w, stopping at page 1.
            left = left - w > 0 ? left - w : 1;
            right = std::min(left + w - 1, m_lTotalPages);
        }
        break;
    case NavLast: {
        right = m_lTotalPages;
        int32_t r = w > 0 ? m_lTotalPages % w : 0;
        // Last aligns the window to a multiple of w: 12 pages with w 5 give 11 to 12, and 10 pages
        // give 6 to 10.
        left = r != 0 ? m_lTotalPages - r + 1 : m_lTotalPages - w + 1;
        break;
    }
    default: break;
    }
    m_leftPageNumber = left;
    m_rightPageNumber = right;
    // The window is written back into the state, so every link encoded afterwards carries it.
    m_state.windowFirst = left;
    m_state.windowLast = right;
}

void DRecordset::computeLinks(const SortList& sortList, bool)
{
    std::vector<std::optional<std::string>> firstEdge, lastEdge;
    // For each sort column, the values in the first and last rows become the edges that the
    // Previous and Next links seek from.
    if (m_lastRow >= 0) {
        for (const auto& e : sortList) {
            auto field = m_fields->Item(Variant(e.ColumnName));
            const Variant& a = m_rows.front()[static_cast<size_t>(field->Hidden_Data_Index_)];
            const Variant& b = m_rows.back()[static_cast<size_t>(field->Hidden_Data_Index_)];
            firstEdge.push_back(EdgeValueText(a, field->Type_));
            lastEdge.push_back(EdgeValueText(b, field->Type_));
        }
    }
    bool full = m_lastRow == m_pageSize - 1;
    const NavigationState& cur = m_state;
    // Each link starts from a fresh state that keeps only the total and the sort, with its record
    // counter at 1.
    auto base = [&](int16_t action) {
        NavigationState s;
        s.action = action;
        s.total = cur.total;
        s.firstRecord = 1;
        s.sortFields = cur.sortFields;
        s.sortReversed = cur.sortReversed;
        return s;
    };
    NavigationState first = base(NavFirst), prev = base(NavPrevious), next = base(NavNext), last = base(NavLast);
    // Previous seeks back from the first row, one page before; with no rows it becomes a First
    // link.
    if (m_lastRow >= 0) {
        prev.edgeValues = firstEdge;
        prev.firstRecord = cur.firstRecord - m_pageSize;
    } else {
        prev.action = NavFirst;
    }
    // On a short page, Next is a copy of the current state, so following it re-reads the same
    // position instead of advancing.
    bool nextIsCopy = !full;
    if (nextIsCopy) {
        next = cur;
    } else {
        next.edgeValues = lastEdge;
        next.firstRecord = cur.firstRecord + m_pageSize;
    }
    NavigationState current = cur;
    current.targetPage = 0;
    // Without page jump the current state always encodes page 1.
    int32_t copyPage = m_pageJump ? cur.pageNumber : 1;
    current.pageNumber = copyPage;
    if (nextIsCopy)
        next.pageNumber = copyPage;
    auto place = [&](NavigationState& s) {
        // Without page jump, links carry page 1 and no window.
        if (!m_pageJump) {
            s.pageNumber = 1;
            s.windowFirst = s.windowLast = 0;
            return;
        }
        s.windowFirst = cur.windowFirst;
        s.windowLast = cur.windowLast;
        int32_t p = 1;
        switch (cur.action) {
        case NavNext: p = m_lDisplayPage != 0 ? m_lDisplayPage : cur.pageNumber + 1; break;
        case NavPrevious: p = m_lDisplayPage != 0 ? m_lDisplayPage : cur.pageNumber - 1; break;
        case NavLast: p = m_lTotalPages; break;
        default: p = 1; break;
        }
        // Every link's page number is at least 1.
        s.pageNumber = std::max(1, p);
    };
    place(first);
    place(prev);
    if (!nextIsCopy)
        place(next);
    place(last);
    m_linkFirst = first.encode();
    m_linkPrev = prev.encode();
    m_linkNext = next.encode();
    m_linkLast = last.encode();
    m_linkCurrent = current.encode();
    // The page-jump bases are taken before the clearing below, so GetUrlForPage still works on the
    // first and last pages.
    m_linkPrevPage = m_pageJump ? m_linkPrev : "";
    m_linkNextPage = m_pageJump ? m_linkNext : "";
    // Links that lead nowhere are cleared: the first page has no First or Previous link, the last
    // page has no Next or Last link, and a short page also loses the links ahead of it.
    switch (cur.action) {
    case NavFirst:
        m_linkFirst.clear();
        m_linkPrev.clear();
        if (!full)
            m_linkNext.clear(), m_linkLast.clear();
        break;
    case NavLast:
        m_linkNext.clear();
        m_linkLast.clear();
        break;
    case NavNext:
        if (!full)
            m_linkLast.clear();
        break;
    default: break;
    }
}

std::string DRecordset::urlEncode(const std::string& text) const
{
    // The page's own URLEncode is used when a page is attached; otherwise the server's is used.
    if (m_page)
        return platform::CStr(m_page->call("URLEncode", text));
    return platform::asp::Server::URLEncode(text);
}

void DRecordset::computeUrlBase()
{
    m_urlBase.clear();
    // Without both a page and a request the base stays empty, and every Url getter then returns
    // only the encoded state or nothing.
    if (!m_page || !m_request)
        return;
    std::string url = m_request->ServerVariables().text("URL");
    auto& q = m_request->QueryString();
    bool firstArg = true;
    for (int32_t i = 1; i <= q.Count(); ++i) {
        const std::string& key = q.Key(i);
        // This recordset's own argument is dropped (compared case-insensitively) and then appended
        // last with an empty value. For example, "/list.asp?x=1&R_1=abc" becomes
        // "/list.asp?x=1&R_1=".
        if (platform::StrComp(key, m_name, platform::CompareMode::Text) == 0)
            continue;
        url += firstArg ? "?" : "&";
        firstArg = false;
        url += urlEncode(key) + "=" + urlEncode(q.text(key));
    }
    m_urlBase = url + (firstArg ? "?" : "&") + urlEncode(m_name) + "=";
}

std::string DRecordset::GetState()
{
    requireOpen("GetState");
    return m_state.encode();
}

int16_t DRecordset::GetCurrentSortOrder(const std::string& iSortFields)
{
    requireOpen("GetCurrentSortOrder");
    // 0 when sorted by other fields, 1 when ascending and -1 when reversed; the field lists are
    // compared as text, ignoring case.
    if (platform::StrComp(m_state.sortFields, iSortFields, platform::CompareMode::Text) != 0)
        return 0;
    return m_state.sortReversed ? -1 : 1;
}

std::string DRecordset::GetStateSorted(const std::string& iSortFields)
{
    requireOpen("GetStateSorted");
    NavigationState s;
    s.action = NavFirst;
    s.total = m_state.total;
    s.firstRecord = 1;
    s.sortFields = iSortFields;
    // Asking again for the current ascending sort reverses it, while any other choice starts
    // unreversed, so a column header toggles.
    s.sortReversed = GetCurrentSortOrder(iSortFields) == 1;
    return s.encode();
}

// Each state getter returns a string fixed at OpenRS; an empty string means that control is
// disabled.
std::string DRecordset::GetStateFirst() { requireOpen("GetStateFirst"); return m_linkFirst; }
std::string DRecordset::GetStatePrev() { requireOpen("GetStatePrev"); return m_linkPrev; }
std::string DRecordset::GetStateNext() { requireOpen("GetStateNext"); return m_linkNext; }
std::string DRecordset::GetStateLast() { requireOpen("GetStateLast"); return m_linkLast; }
std::string DRecordset::GetStatePrevPage() { requireOpen("GetStatePrevPage"); return m_linkPrevPage; }
std::string DRecordset::GetStateNextPage() { requireOpen("GetStateNextPage"); return m_linkNextPage; }
std::string DRecordset::GetCurrentState() { requireOpen("GetCurrentState"); return m_linkCurrent; }

std::string DRecordset::GetUrlSorted(const std::string& iSortFields)
{
    requireOpen("GetUrlSorted");
    return m_urlBase + urlEncode(GetStateSorted(iSortFields));
}

// An empty link yields an empty URL, so a disabled control gets no address.
#define OMRIAL_URL_GETTER(Name, Link)                                  \
    std::string DRecordset::Name()                                    \
    {                                                                 \
        requireOpen(#Name);                                           \
        return Link.empty() ? std::string() : m_urlBase + urlEncode(Link); \
    }
OMRIAL_URL_GETTER(GetUrlFirst, m_linkFirst)
OMRIAL_URL_GETTER(GetUrlPrev, m_linkPrev)
OMRIAL_URL_GETTER(GetUrlNext, m_linkNext)
OMRIAL_URL_GETTER(GetUrlLast, m_linkLast)
#undef OMRIAL_URL_GETTER

std::string DRecordset::GetUrlForPage(int32_t& lPosition)
{
    requireOpen("GetUrlForPage");
    std::string state;
    // A negative position means a page behind: it uses the previous-page state and writes the
    // positive page number back to the caller. INT32_MIN maps to INT32_MAX because negating it
    // would overflow.
    if (lPosition < 0) {
        state = m_linkPrevPage;
        lPosition = lPosition == INT32_MIN ? INT32_MAX : -lPosition;
    } else {
        state = m_linkNextPage;
    }
    if (state.empty())
        return {};
    // The page number is appended to the state with encodeInteger before the whole state is
    // URL-encoded.
    return m_urlBase + urlEncode(state + NavigationState::encodeInteger(lPosition));
}

}  // namespace omrial
