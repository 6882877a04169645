// The recordset: opening, the cursor, editing and writing back.
#include "platform/ado/Recordset.h"

#include <algorithm>
#include <strings.h>

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Criteria.h"
#include "platform/ado/Raise.h"
#include "platform/ado/RowWriter.h"
#include "platform/ado/ValueConversion.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"

namespace platform::ado {

namespace {
const char* source = "ADODB.Recordset";

[[noreturn]] void noCurrentRecord()
{
    raise(hr::NoCurrentRecord, source,
          "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
          "current record.");
}

[[noreturn]] void cannotFetchBackward()
{
    raise(static_cast<int32_t>(0x80040E24), source,
          "Rowset does not support fetching backward: the recordset is forward-only.");
}

// Orders two values for Sort: Null first, then by the comparison rules, texts without case.
int compareValues(const Variant& a, const Variant& b)
{
    bool an = a.isNull() || a.isEmpty(), bn = b.isNull() || b.isEmpty();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    try {
        if (auto c = Compare(a, b, CompareMode::Text))
            return *c;
    } catch (const platform::Error&) {
    }
    auto c = Compare(Variant(CStr(a)), Variant(CStr(b)), CompareMode::Text);
    return c ? *c : 0;
}

void settle(ColumnInfo& c, const StoredView& v)
{
    switch (v.kind) {
    case StoredKind::Integer: c.type = adInteger; c.definedSize = 4; c.precision = 10; break;
    case StoredKind::Real: c.type = adDouble; c.definedSize = 8; c.precision = 15; break;
    case StoredKind::Text: c.type = adVarWChar; c.definedSize = 4000; break;
    case StoredKind::Blob: c.type = adLongVarBinary; c.definedSize = 1073741823; break;
    case StoredKind::Null: break;
    }
}
}  // namespace

std::shared_ptr<Recordset> Recordset::create() { return std::make_shared<Recordset>(); }

Recordset::Recordset() : m_fields(std::make_shared<Fields>(this)) {}

Recordset::~Recordset()
{
    m_fields->orphan();
    m_stream.reset();
    if (m_connection) {
        m_connection->detach(this);
        if (m_ownsConnection && m_connection->State() == adStateOpen)
            try {
                m_connection->Close();
            } catch (...) {
            }
    }
}

// ---- state checks ------------------------------------------------------------------

void Recordset::requireOpen() const
{
    if (m_state != adStateOpen)
        raise(hr::ObjectClosed, source, "Operation is not allowed when the object is closed.");
}

void Recordset::requireClosed() const
{
    if (m_state == adStateOpen)
        raise(hr::ObjectOpen, source, "Operation is not allowed when the object is open.");
}

void Recordset::requireUpdatable() const
{
    requireOpen();
    if (m_isStream || (m_lockType == adLockReadOnly && !m_rows->fabricated))
        raise(hr::FeatureNotAvailable, source,
              "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
              "selected locktype.");
}

Row* Recordset::currentRow() const
{
    if (m_state != adStateOpen)
        return nullptr;
    if (m_isStream)
        return m_streamHasRow ? const_cast<Row*>(&m_streamRow) : nullptr;
    if (m_pos < 0 || m_pos >= static_cast<ptrdiff_t>(m_view.size()))
        return nullptr;
    return m_view[static_cast<size_t>(m_pos)];
}

Row& Recordset::requireCurrent() const
{
    requireOpen();
    Row* row = currentRow();
    if (!row)
        noCurrentRecord();
    if (!row->visible())
        raise(hr::DeletedRow, source, "A given HROW referred to a hard- or soft-deleted row.");
    return *row;
}

bool Recordset::batchMode() const
{
    return m_lockType == adLockBatchOptimistic || !m_connection || (m_rows && m_rows->fabricated);
}

// ---- properties --------------------------------------------------------------------

void Recordset::setCursorType(CursorTypeEnum v)
{
    requireClosed();
    m_cursorType = v;
}

void Recordset::setLockType(LockTypeEnum v)
{
    requireClosed();
    m_lockType = v;
}

void Recordset::setCursorLocation(CursorLocationEnum v)
{
    requireClosed();
    if (v != adUseClient && v != adUseServer && v != adUseNone)
        raise(hr::InvalidArgument, source, "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
    m_cursorLocation = v == adUseNone ? adUseServer : v;
}

void Recordset::setMaxRecords(int32_t v)
{
    requireClosed();
    if (v < 0)
        raise(hr::InvalidArgument, source, "MaxRecords cannot be negative.");
    m_maxRecords = v;
}

void Recordset::setCacheSize(int32_t v)
{
    if (v <= 0)
        raise(hr::InvalidArgument, source, "CacheSize must be greater than 0.");
    m_cacheSize = v;
}

void Recordset::setSource(const std::string& v)
{
    requireClosed();
    m_source = v;
    m_sourceCommand.reset();
}

EditModeEnum Recordset::EditMode() const
{
    requireOpen();
    if (Row* row = currentRow(); row && !row->visible())
        return adEditDelete;
    return m_editMode;
}

const std::vector<ColumnInfo>& Recordset::columns() const { return m_rows ? m_rows->columns() : m_appended; }

int Recordset::findColumn(std::string_view name) const
{
    if (m_rows)
        return m_rows->find(name);
    for (size_t i = 0; i < m_appended.size(); ++i)
        if (m_appended[i].name.size() == name.size() &&
            strncasecmp(m_appended[i].name.data(), name.data(), name.size()) == 0)
            return static_cast<int>(i);
    return -1;
}

int Recordset::columnIndex(const Variant& indexOrName) const
{
    int i = indexOrName.isString() ? findColumn(indexOrName.asString()) : CLng(indexOrName);
    if (i < 0 || static_cast<size_t>(i) >= columns().size())
        raise(hr::ItemNotFound, source,
              "Item cannot be found in the collection corresponding to the requested name or ordinal: " +
                  CStr(indexOrName) + ".");
    return i;
}

// ---- connection --------------------------------------------------------------------

void Recordset::detachConnection()
{
    if (!m_connection)
        return;
    auto old = std::move(m_connection);
    m_connection.reset();
    old->detach(this);
    if (m_ownsConnection && old->State() == adStateOpen)
        old->Close();
    m_ownsConnection = false;
}

void Recordset::setActiveConnection(std::shared_ptr<Connection> connection)
{
    if (connection == m_connection)
        return;
    if (m_state == adStateOpen && m_isStream)
        raise(hr::ObjectOpen, source,
              "Operation is not allowed when the object is open: a forward-only server-side recordset cannot change "
              "its connection.");
    detachConnection();
    m_connection = std::move(connection);
    if (m_connection && m_state == adStateOpen)
        m_connection->attach(std::static_pointer_cast<Recordset>(shared_from_this()));
}

void Recordset::setActiveConnection(const Variant& connection)
{
    if (connection.isObject()) {
        auto c = connection.as<Connection>();
        if (!c && connection.asObject())
            raise(hr::InvalidArgument, source, "ActiveConnection must be a Connection, a connection string or Nothing.");
        setActiveConnection(c);
    } else if (connection.isString()) {
        if (m_state == adStateOpen)
            raise(hr::ObjectOpen, source, "Operation is not allowed when the object is open.");
        auto c = Connection::create();
        c->Open(connection.asString());
        setActiveConnection(c);
        m_ownsConnection = true;
    } else if (connection.isNull() || connection.isEmpty()) {
        setActiveConnection(std::shared_ptr<Connection>());
    } else {
        raise(hr::InvalidArgument, source, "ActiveConnection must be a Connection, a connection string or Nothing.");
    }
}

void Recordset::connectionClosing()
{
    m_ownsConnection = false;
    if (m_state == adStateOpen)
        Close();
}

// ---- opening -----------------------------------------------------------------------

void Recordset::Open(const Variant& src, const Variant& activeConnection, CursorTypeEnum cursorType,
                     LockTypeEnum lockType, int32_t options)
{
    requireClosed();
    if (cursorType != adOpenUnspecified)
        m_cursorType = cursorType;
    if (lockType != adLockUnspecified)
        m_lockType = lockType;
    m_commandType = options == -1 ? adCmdUnspecified : (options & ~(adAsyncExecute | adAsyncFetch | adExecuteNoRecords | 0x40));
    std::shared_ptr<Command> command;
    if (!src.isMissing() && !src.isEmpty() && !src.isNull()) {
        if (src.isObject()) {
            command = src.as<Command>();
            if (!command)
                raise(hr::InvalidArgument, source, "The source of a recordset must be a text or a Command.");
            m_source = command->statementText();
        } else {
            m_source = CStr(src);
        }
        m_sourceCommand = command;
    } else {
        command = m_sourceCommand;
    }
    if (!activeConnection.isMissing())
        setActiveConnection(activeConnection);
    else if (command && !m_connection)
        setActiveConnection(command->ActiveConnection());

    if (m_source.empty() && !m_connection) {
        if (m_appended.empty())
            raise(hr::InvalidConnection, source,
                  "The connection cannot be used to perform this operation. It is either closed or invalid in this "
                  "context.");
        openFabricated();
        return;
    }
    if (!m_connection)
        raise(hr::InvalidConnection, source,
              "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
    if (m_source.empty())
        raise(static_cast<int32_t>(0x80040E0C), source, "Command text was not set for the command object.");
    std::string text = m_source;
    if (m_commandType == adCmdTable || m_commandType == adCmdTableDirect)
        text = "SELECT * FROM " + text;
    openText(text, m_connection, command.get());
}

void Recordset::openText(const std::string& text, std::shared_ptr<Connection> connection, const Command* command)
{
    std::unique_ptr<ProviderStatement> st;
    m_openedText = command ? std::string() : text;
    try {
        st = connection->prepare(text, m_lockType != adLockReadOnly);
        if (command)
            command->bind(*st);
    } catch (const platform::Error& e) {
        connection->record(e);
        throw;
    }
    openStatement(std::move(connection), std::move(st));
}

void Recordset::openStatement(std::shared_ptr<Connection> connection, std::unique_ptr<ProviderStatement> st,
                              int64_t* recordsAffected)
{
    if (connection != m_connection) {
        detachConnection();
        m_connection = connection;
    }
    bool client = m_cursorLocation == adUseClient;
    if (client)
        m_cursorType = adOpenStatic;
    m_isStream = !client && m_cursorType == adOpenForwardOnly && m_lockType == adLockReadOnly;
    try {
        if (!st->returnsRows()) {
            while (st->next()) {
            }
            if (recordsAffected)
                *recordsAffected = st->changes();
            return;  // a statement without rows leaves the recordset closed
        }
        m_rows = std::make_shared<RowSet>();
        m_rows->setColumns(st->columnSet());
        m_rows->keptColumns = st->describedFromKept();
        if (m_lockType != adLockReadOnly) {
            std::string table;
            bool single = true;
            for (const auto& c : m_rows->columns()) {
                if (c.baseTable.empty())
                    continue;
                if (table.empty())
                    table = c.baseTable;
                else if (strcasecmp(table.c_str(), c.baseTable.c_str()) != 0)
                    single = false;
            }
            if (single && !table.empty()) {
                m_rows->baseTable = table;
                m_rows->keepStored = true;
            }
        }
        m_streamRow = Row();
        m_streamHasRow = false;
        m_streamStarted = false;
        m_streamCount = 0;
        if (m_isStream) {
            m_stream = std::move(st);
            fetchStreamRow();
        } else {
            load(*st);
        }
        if (recordsAffected)
            *recordsAffected = -1;
    } catch (const platform::Error& e) {
        connection->record(e);
        m_rows.reset();
        m_stream.reset();
        throw;
    }
    afterOpen();
}

void Recordset::openFabricated()
{
    m_rows = std::make_shared<RowSet>();
    m_rows->setColumns(std::make_shared<const ColumnSet>(m_appended));
    m_rows->fabricated = true;
    m_isStream = false;
    if (m_cursorLocation == adUseClient)
        m_cursorType = adOpenStatic;
    afterOpen();
}

void Recordset::afterOpen()
{
    m_state = adStateOpen;
    m_editMode = adEditNone;
    m_editRow = nullptr;
    m_filter = Variant(int32_t(adFilterNone));
    m_criteria.reset();
    m_sort.clear();
    m_sortKeys.clear();
    m_fields->rebuild(m_rows->columns().size());
    if (m_connection)
        m_connection->attach(std::static_pointer_cast<Recordset>(shared_from_this()));
    if (!m_isStream)
        rebuildView(nullptr);
}

void Recordset::load(ProviderStatement& st)
{
    size_t n = m_rows->columns().size();
    bool keep = m_rows->keepStored;
    std::vector<bool> unsettled(n);
    bool settles = false;
    for (size_t i = 0; i < n; ++i)
        settles = (unsettled[i] = m_rows->columns()[i].typedByValue) || settles;
    // Only columns without a declared type change, in this row set's own copy of them.
    std::vector<ColumnInfo>* own = settles ? &m_rows->editColumns() : nullptr;
    const auto& cols = m_rows->columns();
    int32_t count = 0;
    while ((m_maxRecords <= 0 || count < m_maxRecords) && st.next()) {
        auto row = std::make_unique<Row>();
        row->values.reserve(n);
        if (keep)
            row->stored.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            StoredView v = st.column(static_cast<int>(i));
            if (unsettled[i] && v.kind != StoredKind::Null) {
                settle((*own)[i], v);
                unsettled[i] = false;
            }
            row->values.push_back(typedValue(cols[i], v));
            if (keep)
                row->stored.push_back(StoredValue::of(v));
        }
        if (keep)
            row->identity = st.rowIdentity();
        m_rows->add(std::move(row));
        ++count;
    }
    for (size_t i = 0; i < n; ++i)
        if (unsettled[i])
            settle((*own)[i], StoredView{StoredKind::Text, 0, 0, {}});
}

void Recordset::fetchStreamRow()
{
    if (!m_stream || (m_maxRecords > 0 && m_streamCount >= m_maxRecords) || !m_stream->next()) {
        m_streamHasRow = false;
        m_stream.reset();  // the statement ends here and releases its locks
        return;
    }
    ++m_streamCount;
    m_streamHasRow = true;
    size_t n = m_rows->columns().size();
    m_streamRow.values.resize(n);
    for (size_t i = 0; i < n; ++i) {
        StoredView v = m_stream->column(static_cast<int>(i));
        const ColumnInfo& c = m_rows->columns()[i];
        if (c.typedByValue && c.type == adVariant && v.kind != StoredKind::Null)
            settle(m_rows->editColumns()[i], v);
        assignTypedValue(m_streamRow.values[i], m_rows->columns()[i], v);
    }
}

void Recordset::Close()
{
    requireOpen();
    if (m_editMode == adEditAdd && m_editRow)
        m_editRow->state = RowState::Removed;
    else if (m_editMode == adEditInProgress)
        restoreBackup();
    m_editMode = adEditNone;
    m_editRow = nullptr;
    m_stream.reset();
    m_rows.reset();
    m_view.clear();
    m_streamRow = Row();
    m_streamHasRow = false;
    m_fields->rebuild(0);
    m_state = adStateClosed;
    m_filter = Variant(int32_t(adFilterNone));
    m_criteria.reset();
    m_sort.clear();
    m_sortKeys.clear();
    if (m_connection) {
        m_connection->detach(this);
        if (m_ownsConnection && m_connection->State() == adStateOpen)
            m_connection->Close();
    }
}

void Recordset::Requery()
{
    requireOpen();
    if (!m_connection || m_rows->fabricated)
        raise(hr::IllegalOperation, source, "Requery needs a recordset opened on a connection.");
    auto connection = m_connection;
    bool owns = m_ownsConnection;
    m_ownsConnection = false;
    Close();
    m_ownsConnection = owns;
    std::string text = m_source;
    if (m_commandType == adCmdTable || m_commandType == adCmdTableDirect)
        text = "SELECT * FROM " + text;
    openText(text, connection, m_sourceCommand.get());
}

// ---- the view: filter, sort, removed rows ------------------------------------------

void Recordset::rebuildView(Row* keep)
{
    m_view.clear();
    int32_t group = m_filter.isString() ? 0 : CLng(m_filter);
    for (auto& r : m_rows->rows) {
        if (!r->visible())
            continue;
        if (m_criteria && !m_criteria->matches(*r))
            continue;
        if ((group == adFilterPendingRecords || group == adFilterAffectedRecords ||
             group == adFilterConflictingRecords) &&
            !r->pending())
            continue;
        m_view.push_back(r.get());
    }
    if (!m_sortKeys.empty())
        std::stable_sort(m_view.begin(), m_view.end(), [this](const Row* a, const Row* b) {
            for (auto [col, desc] : m_sortKeys) {
                int c = compareValues(a->values[static_cast<size_t>(col)], b->values[static_cast<size_t>(col)]);
                if (c != 0)
                    return desc ? c > 0 : c < 0;
            }
            return false;
        });
    m_pos = 0;
    if (keep) {
        auto it = std::find(m_view.begin(), m_view.end(), keep);
        if (it != m_view.end())
            m_pos = it - m_view.begin();
    }
    m_seenRemovals = m_rows->removals;
}

void Recordset::purgeRemoved()
{
    if (m_isStream || m_rows->removals == m_seenRemovals)
        return;
    Row* cur = currentRow();
    bool atEnd = m_pos >= static_cast<ptrdiff_t>(m_view.size());
    std::erase_if(m_view, [cur](Row* r) { return r != cur && !r->visible(); });
    if (cur)
        m_pos = std::find(m_view.begin(), m_view.end(), cur) - m_view.begin();
    else if (atEnd)
        m_pos = static_cast<ptrdiff_t>(m_view.size());
    m_seenRemovals = m_rows->removals;
}

bool Recordset::leaveRemovedCurrent()
{
    Row* cur = currentRow();
    if (!cur || cur->visible())
        return false;
    m_view.erase(m_view.begin() + m_pos);
    return true;
}

// ---- moving ------------------------------------------------------------------------

bool Recordset::AtEOF() const
{
    requireOpen();
    if (m_isStream)
        return !m_streamHasRow;
    return m_view.empty() || m_pos >= static_cast<ptrdiff_t>(m_view.size());
}

bool Recordset::AtBOF() const
{
    requireOpen();
    if (m_isStream)
        return !m_streamHasRow && m_streamCount == 0;
    return m_view.empty() || m_pos < 0;
}

void Recordset::MoveNext()
{
    requireOpen();
    flushEdit();
    if (m_isStream) {
        if (!m_streamHasRow)
            noCurrentRecord();
        m_streamStarted = true;
        fetchStreamRow();
        return;
    }
    purgeRemoved();
    if (m_pos >= static_cast<ptrdiff_t>(m_view.size()))
        noCurrentRecord();
    if (!leaveRemovedCurrent())
        ++m_pos;
}

void Recordset::MovePrevious()
{
    requireOpen();
    if (m_isStream)
        cannotFetchBackward();
    flushEdit();
    purgeRemoved();
    if (m_pos < 0 || m_view.empty())
        noCurrentRecord();
    leaveRemovedCurrent();
    m_pos = std::max<ptrdiff_t>(-1, std::min<ptrdiff_t>(m_pos, static_cast<ptrdiff_t>(m_view.size())) - 1);
}

void Recordset::MoveFirst()
{
    requireOpen();
    flushEdit();
    if (m_isStream) {
        if (m_streamStarted)
            cannotFetchBackward();
        return;
    }
    purgeRemoved();
    leaveRemovedCurrent();
    m_pos = 0;
}

void Recordset::MoveLast()
{
    requireOpen();
    if (m_isStream)
        cannotFetchBackward();
    flushEdit();
    purgeRemoved();
    leaveRemovedCurrent();
    m_pos = m_view.empty() ? 0 : static_cast<ptrdiff_t>(m_view.size()) - 1;
}

void Recordset::Move(int32_t n, const Variant& start)
{
    requireOpen();
    flushEdit();
    if (m_isStream) {
        if (n < 0 || !start.isMissing())
            cannotFetchBackward();
        for (int32_t i = 0; i < n; ++i)
            MoveNext();
        return;
    }
    purgeRemoved();
    ptrdiff_t base = m_pos;
    if (!start.isMissing()) {
        base = positionOfBookmark(start);
    } else {
        if (n != 0 && currentRow() == nullptr)
            noCurrentRecord();
        if (leaveRemovedCurrent() && n > 0)
            --base;
    }
    ptrdiff_t target = base + n;
    m_pos = std::clamp<ptrdiff_t>(target, -1, static_cast<ptrdiff_t>(m_view.size()));
}

int32_t Recordset::RecordCount() const
{
    requireOpen();
    if (m_isStream)
        return -1;
    return static_cast<int32_t>(std::count_if(m_view.begin(), m_view.end(), [](const Row* r) { return r->visible(); }));
}

int32_t Recordset::AbsolutePosition() const
{
    requireOpen();
    if (m_isStream)
        return adPosUnknown;
    if (m_view.empty())
        return adPosUnknown;
    if (m_pos < 0)
        return adPosBOF;
    if (m_pos >= static_cast<ptrdiff_t>(m_view.size()))
        return adPosEOF;
    return static_cast<int32_t>(m_pos + 1);
}

void Recordset::setAbsolutePosition(int32_t position)
{
    requireOpen();
    if (m_isStream)
        cannotFetchBackward();
    flushEdit();
    purgeRemoved();
    if (position < 1 || position > static_cast<int32_t>(m_view.size()))
        raise(hr::InvalidArgument, source, "AbsolutePosition " + std::to_string(position) + " is out of range.");
    m_pos = position - 1;
}

Variant Recordset::Bookmark() const
{
    if (m_isStream)
        raise(hr::FeatureNotAvailable, source, "Current Recordset does not support bookmarks.");
    return Variant(static_cast<double>(requireCurrent().ordinal + 1));
}

ptrdiff_t Recordset::positionOfBookmark(const Variant& bookmark) const
{
    // Integers are the BookmarkEnum values, Doubles the bookmarks this recordset hands out.
    if (bookmark.type() != vbDouble) {
        int32_t which = CLng(bookmark);
        if (which == adBookmarkFirst)
            return 0;
        if (which == adBookmarkLast)
            return static_cast<ptrdiff_t>(m_view.size()) - 1;
        if (which == adBookmarkCurrent)
            return m_pos;
    }
    double b = CDbl(bookmark);
    for (size_t i = 0; i < m_view.size(); ++i)
        if (static_cast<double>(m_view[i]->ordinal + 1) == b)
            return static_cast<ptrdiff_t>(i);
    raise(hr::InvalidArgument, source, "The bookmark is invalid for this recordset.");
}

void Recordset::setBookmark(const Variant& bookmark)
{
    requireOpen();
    if (m_isStream)
        raise(hr::FeatureNotAvailable, source, "Current Recordset does not support bookmarks.");
    flushEdit();
    purgeRemoved();
    m_pos = positionOfBookmark(bookmark);
}

// ---- reading -----------------------------------------------------------------------

const Variant& Recordset::value(int column) const { return requireCurrent().values[static_cast<size_t>(column)]; }

const Variant& Recordset::originalValue(int column) const
{
    return requireCurrent().originalValue(static_cast<size_t>(column));
}

Variant Recordset::underlyingValue(int column) const
{
    const Row& row = requireCurrent();
    const ColumnInfo& c = m_rows->columns()[static_cast<size_t>(column)];
    if (!m_connection || m_connection->State() != adStateOpen || !row.identity || c.baseColumn.empty() ||
        strcasecmp(c.baseTable.c_str(), m_rows->baseTable.c_str()) != 0)
        return row.originalValue(static_cast<size_t>(column));
    auto& p = m_connection->provider();
    auto st = p.prepareOwn("SELECT " + p.quoteName(c.baseColumn) + " FROM " + p.quoteName(c.baseTable) + " WHERE " +
                           p.rowIdentityName() + " = ?");
    st->bind(1, StoredValue::ofInteger(*row.identity));
    if (!st->next())
        return Variant::null();
    return typedValue(c, st->column(0));
}

SafeArray Recordset::GetRows(int32_t rows, const Variant& start, const Variant& fields)
{
    requireOpen();
    flushEdit();
    if (!start.isMissing()) {
        if (m_isStream) {
            if (CLng(start) != adBookmarkCurrent)
                cannotFetchBackward();
        } else {
            purgeRemoved();
            m_pos = positionOfBookmark(start);
        }
    }
    std::vector<int> cols;
    if (fields.isMissing()) {
        for (size_t i = 0; i < columns().size(); ++i)
            cols.push_back(static_cast<int>(i));
    } else if (fields.isArray()) {
        for (const auto& f : fields.asArray().items())
            cols.push_back(columnIndex(f));
    } else {
        cols.push_back(columnIndex(fields));
    }
    if (!m_isStream) {
        purgeRemoved();
        leaveRemovedCurrent();
    }
    if (!currentRow())
        noCurrentRecord();
    std::vector<Variant> items;
    int32_t count = 0;
    while (rows < 0 || count < rows) {
        Row* row = currentRow();
        if (!row)
            break;
        if (row->visible()) {
            for (int c : cols)
                items.push_back(row->values[static_cast<size_t>(c)]);
            ++count;
        }
        if (m_isStream) {
            m_streamStarted = true;
            fetchStreamRow();
        } else {
            ++m_pos;
        }
    }
    SafeArray a({SafeArray::Bound{0, static_cast<int32_t>(cols.size())}, SafeArray::Bound{0, count}});
    a.items() = std::move(items);
    return a;
}

// ---- editing -----------------------------------------------------------------------

void Recordset::beginEdit(Row& row)
{
    m_backup = Backup{row.values, row.original, row.changed, row.state};
    m_editMode = adEditInProgress;
    m_editRow = &row;
}

void Recordset::restoreBackup()
{
    if (!m_editRow)
        return;
    m_editRow->values = std::move(m_backup.values);
    m_editRow->original = std::move(m_backup.original);
    m_editRow->changed = std::move(m_backup.changed);
    m_editRow->state = m_backup.state;
    m_backup = Backup();
}

void Recordset::setValue(int column, const Variant& value)
{
    Row& row = requireCurrent();
    requireUpdatable();
    const ColumnInfo& c = m_rows->columns()[static_cast<size_t>(column)];
    Variant coerced = coerceForColumn(value, c);
    if (m_editMode == adEditNone)
        beginEdit(row);
    if (row.original.empty() && row.state != RowState::Added)
        row.original = row.values;
    row.values[static_cast<size_t>(column)] = std::move(coerced);
    if (row.changed.empty())
        row.changed.assign(m_rows->columns().size(), false);
    row.changed[static_cast<size_t>(column)] = true;
}

void Recordset::assignList(const Variant& fieldList, const Variant& values)
{
    if (fieldList.isArray()) {
        const auto& names = fieldList.asArray().items();
        if (!values.isArray() || values.asArray().size() != names.size())
            raise(hr::InvalidArgument, source, "The field list and the value list differ in length.");
        const auto& vals = values.asArray().items();
        for (size_t i = 0; i < names.size(); ++i)
            setValue(columnIndex(names[i]), vals[i]);
    } else {
        setValue(columnIndex(fieldList), values);
    }
}

void Recordset::AddNew(const Variant& fieldList, const Variant& values)
{
    requireUpdatable();
    flushEdit();
    purgeRemoved();
    auto row = std::make_unique<Row>();
    row->values.assign(m_rows->columns().size(), Variant::null());
    row->changed.assign(m_rows->columns().size(), false);
    row->state = RowState::Added;
    Row& r = m_rows->add(std::move(row));
    m_posBeforeAdd = m_pos;
    m_view.push_back(&r);
    m_pos = static_cast<ptrdiff_t>(m_view.size()) - 1;
    m_backup = Backup();
    m_editMode = adEditAdd;
    m_editRow = &r;
    if (!fieldList.isMissing()) {
        assignList(fieldList, values);
        Update();
    }
}

void Recordset::Update(const Variant& fieldList, const Variant& values)
{
    requireOpen();
    if (!fieldList.isMissing())
        assignList(fieldList, values);
    if (m_editMode == adEditNone)
        return;
    Row& row = *m_editRow;
    RowState before = row.state;
    bool anyChange = std::find(row.changed.begin(), row.changed.end(), true) != row.changed.end();
    if (before == RowState::Unchanged && !anyChange) {
        m_editMode = adEditNone;
        m_editRow = nullptr;
        return;
    }
    if (row.state == RowState::Unchanged)
        row.state = RowState::Modified;
    if (!batchMode()) {
        try {
            writeRows({&row});
        } catch (...) {
            row.state = before;  // the edit stays open: fix it and Update again, or CancelUpdate
            throw;
        }
    }
    m_editMode = adEditNone;
    m_editRow = nullptr;
    m_backup = Backup();
}

void Recordset::flushEdit()
{
    if (m_editMode != adEditNone)
        Update();
}

void Recordset::CancelUpdate()
{
    requireOpen();
    if (m_editMode == adEditAdd && m_editRow) {
        m_editRow->state = RowState::Removed;
        ++m_rows->removals;
        std::erase(m_view, m_editRow);
        m_pos = std::min<ptrdiff_t>(m_posBeforeAdd, static_cast<ptrdiff_t>(m_view.size()));
        m_seenRemovals = m_rows->removals;
    } else if (m_editMode == adEditInProgress) {
        restoreBackup();
    }
    m_editMode = adEditNone;
    m_editRow = nullptr;
}

void Recordset::writeRows(const std::vector<Row*>& rows)
{
    if (!m_connection)
        raise(hr::InvalidConnection, source,
              "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
    auto connection = m_connection;
    try {
        try {
            RowWriter(connection->provider(), *m_rows).write(rows);
        } catch (const platform::Error& e) {
            // Nothing was written: with the table as it is now, the rows go once more.
            if (!describeAgain(e))
                throw;
            RowWriter(connection->provider(), *m_rows).write(rows);
        }
    } catch (const platform::Error& e) {
        connection->record(e);
        throw;
    }
    for (Row* r : rows)
        if (r->state == RowState::Removed) {
            ++m_rows->removals;
            break;
        }
}

bool Recordset::describeAgain(const platform::Error& failure)
{
    // A column or table the server does not know, under columns described by a kept
    // description: another connection changed the table since that was made.
    auto* provider = dynamic_cast<const ProviderError*>(&failure);
    if (!provider || (provider->sqlState() != "42703" && provider->sqlState() != "42P01") || !m_rows ||
        !m_rows->keptColumns || m_openedText.empty() || m_criteria || !m_sortKeys.empty())
        return false;
    // Only rows added here, which are all this recordset holds, are carried over.
    for (const auto& r : m_rows->rows)
        if (r->state != RowState::Added && r->state != RowState::Removed)
            return false;
    std::shared_ptr<const ColumnSet> columns;
    try {
        auto st = m_connection->provider().prepare(m_openedText, true);
        if (!st->returnsRows())
            return false;
        columns = st->columnSet();
        while (st->next()) {
        }
    } catch (const platform::Error&) {
        return false;  // the table is gone: the write's own failure says so
    }
    const auto& now = columns->columns();
    const auto& before = m_rows->columns();
    std::vector<int> from(now.size(), -1);
    std::vector<bool> kept(before.size());
    for (size_t i = 0; i < now.size(); ++i) {
        int old = m_rows->find(now[i].name);
        if (old >= 0 && !kept[static_cast<size_t>(old)] && strcasecmp(before[static_cast<size_t>(old)].baseTable.c_str(), now[i].baseTable.c_str()) == 0) {
            from[i] = old;
            kept[static_cast<size_t>(old)] = true;
        }
    }
    for (const auto& r : m_rows->rows)
        for (size_t i = 0; i < r->changed.size(); ++i)
            if (r->changed[i] && !kept[i])
                return false;  // a value for a column that is gone: the failure stands
    for (auto& r : m_rows->rows) {
        std::vector<Variant> values(now.size(), Variant::null());
        std::vector<bool> changed(r->changed.empty() ? 0 : now.size(), false);
        for (size_t i = 0; i < now.size(); ++i) {
            if (from[i] < 0)
                continue;
            auto old = static_cast<size_t>(from[i]);
            values[i] = std::move(r->values[old]);
            if (!changed.empty())
                changed[i] = r->changed[old];
        }
        r->values = std::move(values);
        r->changed = std::move(changed);
        r->original.clear();
        r->stored.clear();
    }
    m_rows->setColumns(std::move(columns));
    m_rows->keptColumns = false;
    m_fields->remap(from);
    return true;
}

void Recordset::Delete(AffectEnum affect)
{
    requireUpdatable();
    std::vector<Row*> targets;
    if (affect == adAffectCurrent) {
        Row& row = requireCurrent();
        if (m_editMode == adEditAdd && m_editRow == &row) {
            CancelUpdate();
            return;
        }
        if (m_editMode == adEditInProgress)
            restoreBackup();
        m_editMode = adEditNone;
        m_editRow = nullptr;
        targets.push_back(&row);
    } else {
        flushEdit();
        for (Row* r : m_view)
            if (r->visible())
                targets.push_back(r);
    }
    std::vector<RowState> before;
    std::vector<Row*> toSend;
    for (Row* r : targets) {
        before.push_back(r->state);
        if (r->state == RowState::Added) {
            r->state = RowState::Removed;
        } else {
            r->state = RowState::Deleted;
            toSend.push_back(r);
        }
    }
    if (!batchMode() && !toSend.empty()) {
        try {
            writeRows(toSend);
        } catch (...) {
            for (size_t i = 0; i < targets.size(); ++i)
                targets[i]->state = before[i];
            throw;
        }
    }
    ++m_rows->removals;
}

std::vector<Row*> Recordset::pendingRows(AffectEnum affect) const
{
    std::vector<Row*> rows;
    if (affect == adAffectCurrent) {
        if (Row* r = currentRow(); r && r->pending())
            rows.push_back(r);
    } else if (affect == adAffectGroup) {
        for (Row* r : m_view)
            if (r->pending())
                rows.push_back(r);
    } else {
        for (auto& r : m_rows->rows)
            if (r->pending())
                rows.push_back(r.get());
    }
    return rows;
}

void Recordset::UpdateBatch(AffectEnum affect)
{
    requireOpen();
    flushEdit();
    if (m_isStream)
        return;
    if (!m_connection)
        raise(hr::InvalidConnection, source,
              "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
    auto rows = pendingRows(affect);
    if (!rows.empty())
        writeRows(rows);
}

void Recordset::CancelBatch(AffectEnum affect)
{
    requireOpen();
    if (m_editMode != adEditNone)
        CancelUpdate();
    if (m_isStream)
        return;
    Row* keep = currentRow();
    for (Row* r : pendingRows(affect)) {
        if (r->state == RowState::Added) {
            r->state = RowState::Removed;
            continue;
        }
        if (!r->original.empty())
            r->values = std::move(r->original);
        r->original.clear();
        r->changed.clear();
        r->state = RowState::Unchanged;
    }
    ++m_rows->removals;
    rebuildView(keep && keep->visible() ? keep : nullptr);
}

int32_t Recordset::Status() const
{
    requireOpen();
    Row* r = currentRow();
    if (!r)
        noCurrentRecord();
    switch (r->state) {
    case RowState::Added: return adRecNew;
    case RowState::Modified: return adRecModified;
    case RowState::Deleted:
    case RowState::Removed: return adRecDeleted;
    default: return adRecUnmodified;
    }
}

// ---- filter, sort, find, clone -----------------------------------------------------

void Recordset::setFilter(const Variant& filter)
{
    requireOpen();
    if (m_isStream)
        raise(hr::FeatureNotAvailable, source, "Filter needs a recordset that can move backward.");
    flushEdit();
    if (filter.isString()) {
        std::string text = filter.asString();
        if (text.find_first_not_of(" \t") == std::string::npos) {
            m_criteria.reset();
            m_filter = Variant(int32_t(adFilterNone));
        } else {
            m_criteria = Criteria::parse(text, *m_rows);
            m_filter = filter;
        }
    } else {
        int32_t group = CLng(filter);
        if (group != adFilterNone && group != adFilterPendingRecords && group != adFilterAffectedRecords &&
            group != adFilterFetchedRecords && group != adFilterConflictingRecords)
            raise(hr::InvalidArgument, source, "Filter " + std::to_string(group) + " is not a FilterGroupEnum value.");
        m_criteria.reset();
        m_filter = Variant(group);
    }
    rebuildView(nullptr);
}

void Recordset::setSort(const std::string& sort)
{
    requireOpen();
    if (m_isStream)
        raise(hr::FeatureNotAvailable, source, "Sort needs a client-side or keyset recordset.");
    flushEdit();
    std::vector<std::pair<int, bool>> keys;
    size_t i = 0;
    while (i <= sort.size()) {
        size_t comma = sort.find(',', i);
        std::string part = sort.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        i = comma == std::string::npos ? sort.size() + 1 : comma + 1;
        size_t b = part.find_first_not_of(" \t"), e = part.find_last_not_of(" \t");
        if (b == std::string::npos)
            continue;
        part = part.substr(b, e - b + 1);
        bool desc = false;
        size_t sp = part.find_last_of(" \t");
        if (sp != std::string::npos) {
            std::string dir = part.substr(sp + 1);
            if (strcasecmp(dir.c_str(), "DESC") == 0 || strcasecmp(dir.c_str(), "ASC") == 0) {
                desc = strcasecmp(dir.c_str(), "DESC") == 0;
                part = part.substr(0, part.find_last_not_of(" \t", sp) + 1);
            }
        }
        if (part.size() > 1 && part.front() == '[' && part.back() == ']')
            part = part.substr(1, part.size() - 2);
        int col = findColumn(part);
        if (col < 0)
            raise(hr::ItemNotFound, source, "Sort names the unknown field '" + part + "'.");
        keys.emplace_back(col, desc);
    }
    m_sortKeys = std::move(keys);
    m_sort = sort;
    rebuildView(currentRow());
}

void Recordset::Find(const std::string& criteria, int32_t skipRecords, SearchDirectionEnum direction,
                     const Variant& start)
{
    requireOpen();
    if (m_isStream)
        raise(hr::FeatureNotAvailable, source, "Find needs a recordset that can move backward.");
    flushEdit();
    auto c = Criteria::parse(criteria, *m_rows);
    if (c->clauseCount() != 1)
        raise(hr::InvalidArgument, source, "Find takes exactly one condition: '" + criteria + "'.");
    purgeRemoved();
    ptrdiff_t p = start.isMissing() ? m_pos : positionOfBookmark(start);
    ptrdiff_t step = direction == adSearchBackward ? -1 : 1;
    p += step * skipRecords;
    ptrdiff_t size = static_cast<ptrdiff_t>(m_view.size());
    for (; p >= 0 && p < size; p += step)
        if (m_view[static_cast<size_t>(p)]->visible() && c->matches(*m_view[static_cast<size_t>(p)])) {
            m_pos = p;
            return;
        }
    m_pos = step > 0 ? size : -1;
}

std::shared_ptr<Recordset> Recordset::Clone(LockTypeEnum lockType)
{
    requireOpen();
    if (m_isStream)
        raise(hr::FeatureNotAvailable, source, "Clone needs a recordset that supports bookmarks.");
    auto c = create();
    c->m_cursorType = m_cursorType;
    c->m_cursorLocation = m_cursorLocation;
    c->m_lockType = lockType == adLockUnspecified ? m_lockType : lockType;
    c->m_maxRecords = m_maxRecords;
    c->m_cacheSize = m_cacheSize;
    c->m_source = m_source;
    c->m_commandType = m_commandType;
    c->m_connection = m_connection;
    c->m_rows = m_rows;
    c->m_isStream = false;
    c->afterOpen();
    return c;
}

// ---- late binding ------------------------------------------------------------------

const DispatchTable& Recordset::dispatchTable() const
{
    using E = DispatchTable::Entry<Recordset>;
    using K = InvokeKind;
    auto last = [](Args& a) -> const Variant& { return a.required(a.count() - 1); };
    auto none = [](auto&& f) {
        return [f](Recordset& r, Args& a) {
            f(r, a);
            return Variant();
        };
    };
    static const DispatchTable table = DispatchTable::of<Recordset>({
        E{"AbsolutePosition", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.AbsolutePosition()); }},
        E{"AbsolutePosition", K::PropertyPut, 1,
          none([last](Recordset& r, Args& a) { r.setAbsolutePosition(CLng(last(a))); })},
        E{"ActiveConnection", K::PropertyGet, 0,
          [](Recordset& r, Args&) { return r.ActiveConnection() ? Variant(r.ActiveConnection()) : Variant::nothing(); }},
        E{"ActiveConnection", K::PropertyPut, 1,
          none([last](Recordset& r, Args& a) { r.setActiveConnection(last(a)); })},
        E{"ActiveConnection", K::PropertyPutRef, 1,
          none([last](Recordset& r, Args& a) { r.setActiveConnection(last(a)); })},
        E{"BOF", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.AtBOF()); }},
        E{"Bookmark", K::PropertyGet, 0, [](Recordset& r, Args&) { return r.Bookmark(); }},
        E{"Bookmark", K::PropertyPut, 1, none([last](Recordset& r, Args& a) { r.setBookmark(last(a)); })},
        E{"CacheSize", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.CacheSize()); }},
        E{"CacheSize", K::PropertyPut, 1, none([last](Recordset& r, Args& a) { r.setCacheSize(CLng(last(a))); })},
        E{"CursorType", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(int32_t(r.CursorType())); }},
        E{"CursorType", K::PropertyPut, 1,
          none([last](Recordset& r, Args& a) { r.setCursorType(static_cast<CursorTypeEnum>(CLng(last(a)))); })},
        E{"EOF", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.AtEOF()); }},
        E{"Fields", K::PropertyGet, 1,
          [](Recordset& r, Args& a) {
              return a.isMissing(0) ? Variant(r.GetFields()) : Variant(r.GetFields()->Item(a[0]));
          },
          0},
        E{"LockType", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(int32_t(r.LockType())); }},
        E{"LockType", K::PropertyPut, 1,
          none([last](Recordset& r, Args& a) { r.setLockType(static_cast<LockTypeEnum>(CLng(last(a)))); })},
        E{"MaxRecords", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.MaxRecords()); }},
        E{"MaxRecords", K::PropertyPut, 1, none([last](Recordset& r, Args& a) { r.setMaxRecords(CLng(last(a))); })},
        E{"RecordCount", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.RecordCount()); }},
        E{"Source", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.Source()); }},
        E{"Source", K::PropertyPut, 1, none([last](Recordset& r, Args& a) {
              if (auto c = last(a).as<Command>()) {
                  r.setSource(c->statementText());
                  r.m_sourceCommand = c;
              } else {
                  r.setSource(CStr(last(a)));
              }
          })},
        E{"AddNew", K::Method, 2, none([](Recordset& r, Args& a) { r.AddNew(a[0], a[1]); })},
        E{"CancelUpdate", K::Method, 0, none([](Recordset& r, Args&) { r.CancelUpdate(); })},
        E{"Close", K::Method, 0, none([](Recordset& r, Args&) { r.Close(); })},
        E{"Delete", K::Method, 1, none([](Recordset& r, Args& a) {
              r.Delete(a.isMissing(0) ? adAffectCurrent : static_cast<AffectEnum>(CLng(a[0])));
          })},
        E{"GetRows", K::Method, 3,
          [](Recordset& r, Args& a) {
              return Variant(r.GetRows(a.isMissing(0) ? adGetRowsRest : CLng(a[0]), a[1], a[2]));
          }},
        E{"Move", K::Method, 2, none([](Recordset& r, Args& a) { r.Move(CLng(a.required(0)), a[1]); })},
        E{"MoveNext", K::Method, 0, none([](Recordset& r, Args&) { r.MoveNext(); })},
        E{"MovePrevious", K::Method, 0, none([](Recordset& r, Args&) { r.MovePrevious(); })},
        E{"MoveFirst", K::Method, 0, none([](Recordset& r, Args&) { r.MoveFirst(); })},
        E{"MoveLast", K::Method, 0, none([](Recordset& r, Args&) { r.MoveLast(); })},
        E{"Open", K::Method, 5, none([](Recordset& r, Args& a) {
              r.Open(a[0], a[1], a.isMissing(2) ? adOpenUnspecified : static_cast<CursorTypeEnum>(CLng(a[2])),
                     a.isMissing(3) ? adLockUnspecified : static_cast<LockTypeEnum>(CLng(a[3])),
                     a.isMissing(4) ? -1 : CLng(a[4]));
          })},
        E{"Requery", K::Method, 1, none([](Recordset& r, Args&) { r.Requery(); })},
        E{"Update", K::Method, 2, none([](Recordset& r, Args& a) { r.Update(a[0], a[1]); })},
        E{"EditMode", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(int32_t(r.EditMode())); }},
        E{"Filter", K::PropertyGet, 0, [](Recordset& r, Args&) { return r.Filter(); }},
        E{"Filter", K::PropertyPut, 1, none([last](Recordset& r, Args& a) { r.setFilter(last(a)); })},
        E{"Sort", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.Sort()); }},
        E{"Sort", K::PropertyPut, 1, none([last](Recordset& r, Args& a) { r.setSort(CStr(last(a))); })},
        E{"Status", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(r.Status()); }},
        E{"State", K::PropertyGet, 0, [](Recordset& r, Args&) { return Variant(int32_t(r.State())); }},
        E{"Clone", K::Method, 1,
          [](Recordset& r, Args& a) {
              return Variant(r.Clone(a.isMissing(0) ? adLockUnspecified : static_cast<LockTypeEnum>(CLng(a[0]))));
          }},
        E{"UpdateBatch", K::Method, 1, none([](Recordset& r, Args& a) {
              r.UpdateBatch(a.isMissing(0) ? adAffectAll : static_cast<AffectEnum>(CLng(a[0])));
          })},
        E{"CancelBatch", K::Method, 1, none([](Recordset& r, Args& a) {
              r.CancelBatch(a.isMissing(0) ? adAffectAll : static_cast<AffectEnum>(CLng(a[0])));
          })},
        E{"CursorLocation", K::PropertyGet, 0,
          [](Recordset& r, Args&) { return Variant(int32_t(r.CursorLocation())); }},
        E{"CursorLocation", K::PropertyPut, 1, none([last](Recordset& r, Args& a) {
              r.setCursorLocation(static_cast<CursorLocationEnum>(CLng(last(a))));
          })},
        E{"Collect", K::PropertyGet, 1,
          [](Recordset& r, Args& a) { return r.value(r.columnIndex(a.required(0))); }},
        E{"Collect", K::PropertyPut, 2, none([last](Recordset& r, Args& a) {
              r.setValue(r.columnIndex(a.required(0)), last(a));
          })},
        E{"Find", K::Method, 4, none([](Recordset& r, Args& a) {
              r.Find(CStr(a.required(0)), a.isMissing(1) ? 0 : CLng(a[1]),
                     a.isMissing(2) ? adSearchForward : static_cast<SearchDirectionEnum>(CLng(a[2])), a[3]);
          })},
    });
    return table;
}

}  // namespace platform::ado
