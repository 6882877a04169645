// Recordset: the rows of a query, a table or a fabricated list, with a cursor over them.
//
// Server-side forward-only read-only recordsets stream from the open statement, one row
// at a time. Every other kind (client-side, keyset, static, updatable) reads all rows
// into memory when it opens, so it holds no statement and no lock afterwards: setting
// ActiveConnection to Nothing detaches it and it stays movable and readable after its
// connection closed; assigning a connection again re-attaches it for UpdateBatch.
//
// Updatable recordsets (any lock type but read-only) on a single table write their rows
// back through RowWriter: immediately on Update, or on UpdateBatch in batch-optimistic
// mode (and while detached). Rows are tracked by a hidden row identity, so a recordset
// that does not select the key can still be updated.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Provider.h"
#include "platform/ado/RowSet.h"
#include "platform/automation/Error.h"
#include "platform/automation/Object.h"

namespace platform::ado {

class Connection;
class Command;
class Criteria;

class Recordset : public Object {
public:
    static std::shared_ptr<Recordset> create();
    Recordset();
    ~Recordset() override;
    std::string className() const override { return "Recordset"; }
    const DispatchTable& dispatchTable() const override;

    // Source: SQL text, a table name (adCmdTable) or a Command; activeConnection: a
    // Connection or a connection string (the recordset then opens its own connection).
    // Missing arguments take the properties set before.
    void Open(const Variant& source = Variant::missing(), const Variant& activeConnection = Variant::missing(),
              CursorTypeEnum cursorType = adOpenUnspecified, LockTypeEnum lockType = adLockUnspecified,
              int32_t options = -1);
    void Close();
    ObjectStateEnum State() const { return m_state; }

    std::shared_ptr<Connection> ActiveConnection() const { return m_connection; }
    // Nothing detaches, a Connection attaches, a text opens a connection of its own.
    void setActiveConnection(const Variant& connection);
    void setActiveConnection(std::shared_ptr<Connection> connection);

    CursorTypeEnum CursorType() const { return m_cursorType; }
    void setCursorType(CursorTypeEnum v);
    LockTypeEnum LockType() const { return m_lockType; }
    void setLockType(LockTypeEnum v);
    CursorLocationEnum CursorLocation() const { return m_cursorLocation; }
    void setCursorLocation(CursorLocationEnum v);
    int32_t MaxRecords() const { return m_maxRecords; }
    void setMaxRecords(int32_t v);
    int32_t CacheSize() const { return m_cacheSize; }
    void setCacheSize(int32_t v);
    const std::string& Source() const { return m_source; }
    void setSource(const std::string& v);
    EditModeEnum EditMode() const;

    bool AtEOF() const;  // EOF
    bool AtBOF() const;  // BOF
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Move(int32_t numRecords, const Variant& start = Variant::missing());
    // -1 when the cursor cannot count (server-side forward-only).
    int32_t RecordCount() const;
    int32_t AbsolutePosition() const;
    void setAbsolutePosition(int32_t position);
    Variant Bookmark() const;
    void setBookmark(const Variant& bookmark);

    const std::shared_ptr<Fields>& GetFields() const { return m_fields; }  // Fields
    // Column-major two-dimensional array (field, row) of up to `rows` rows from `start`.
    SafeArray GetRows(int32_t rows = adGetRowsRest, const Variant& start = Variant::missing(),
                      const Variant& fields = Variant::missing());

    void AddNew(const Variant& fieldList = Variant::missing(), const Variant& values = Variant::missing());
    void Update(const Variant& fieldList = Variant::missing(), const Variant& values = Variant::missing());
    void CancelUpdate();
    void Delete(AffectEnum affect = adAffectCurrent);
    void UpdateBatch(AffectEnum affect = adAffectAll);
    void CancelBatch(AffectEnum affect = adAffectAll);
    // Reads the rows again with the same source and settings.
    void Requery();

    // A criteria text ("NAME = 'x' AND PRICE > 5"), a FilterGroupEnum value, or "".
    const Variant& Filter() const { return m_filter; }
    void setFilter(const Variant& filter);
    const std::string& Sort() const { return m_sort; }
    void setSort(const std::string& sort);
    void Find(const std::string& criteria, int32_t skipRecords = 0, SearchDirectionEnum direction = adSearchForward,
              const Variant& start = Variant::missing());
    // A second cursor over the same rows.
    std::shared_ptr<Recordset> Clone(LockTypeEnum lockType = adLockUnspecified);
    int32_t Status() const;

    // Used by Field, Fields, Connection and Command.
    const std::vector<ColumnInfo>& columns() const;
    int findColumn(std::string_view name) const;
    const Variant& value(int column) const;
    void setValue(int column, const Variant& value);
    const Variant& originalValue(int column) const;
    Variant underlyingValue(int column) const;
    std::vector<ColumnInfo>& appendedColumns() { return m_appended; }
    // Opens on a prepared statement of `connection` (Connection.Execute, Command.Execute).
    void openStatement(std::shared_ptr<Connection> connection, std::unique_ptr<ProviderStatement> statement,
                       int64_t* recordsAffected = nullptr);
    // The connection closes: a recordset still reading from it closes with it.
    void connectionClosing();

private:
    struct Backup {
        std::vector<Variant> values;
        std::vector<Variant> original;
        std::vector<bool> changed;
        RowState state = RowState::Unchanged;
    };

    void requireOpen() const;
    void requireClosed() const;
    void requireUpdatable() const;
    bool streaming() const { return m_isStream; }
    void assignList(const Variant& fieldList, const Variant& values);
    Row* currentRow() const;
    Row& requireCurrent() const;
    bool batchMode() const;
    void openText(const std::string& text, std::shared_ptr<Connection> connection, const Command* command);
    void openFabricated();
    void load(ProviderStatement& statement);
    void fetchStreamRow();
    void settleTypes(ProviderStatement& statement);
    void rebuildView(Row* keep);
    void purgeRemoved();
    bool leaveRemovedCurrent();
    void flushEdit();
    void beginEdit(Row& row);
    void writeRows(const std::vector<Row*>& rows);
    // Describes the columns again after a write failed on a table changed since a kept
    // description of them; false when the write cannot simply be sent again.
    bool describeAgain(const platform::Error& failure);
    void restoreBackup();
    void detachConnection();
    int columnIndex(const Variant& indexOrName) const;
    std::vector<Row*> pendingRows(AffectEnum affect) const;
    void afterOpen();
    ptrdiff_t positionOfBookmark(const Variant& bookmark) const;

    ObjectStateEnum m_state = adStateClosed;
    std::shared_ptr<Connection> m_connection;
    bool m_ownsConnection = false;
    CursorTypeEnum m_cursorType = adOpenForwardOnly;
    LockTypeEnum m_lockType = adLockReadOnly;
    CursorLocationEnum m_cursorLocation = adUseServer;
    int32_t m_maxRecords = 0;
    int32_t m_cacheSize = 1;
    std::string m_source;
    std::string m_openedText;  // the text opened without parameters, to describe again
    int32_t m_commandType = adCmdUnspecified;
    std::shared_ptr<Command> m_sourceCommand;

    std::shared_ptr<Fields> m_fields;
    std::vector<ColumnInfo> m_appended;
    std::shared_ptr<RowSet> m_rows;
    std::vector<Row*> m_view;
    ptrdiff_t m_pos = 0;  // -1: BOF, m_view.size(): EOF
    uint64_t m_seenRemovals = 0;

    std::unique_ptr<ProviderStatement> m_stream;
    Row m_streamRow;
    bool m_streamHasRow = false;
    bool m_streamStarted = false;  // moved past the first row
    int32_t m_streamCount = 0;

    EditModeEnum m_editMode = adEditNone;
    Row* m_editRow = nullptr;
    Backup m_backup;

    Variant m_filter = Variant(int32_t(adFilterNone));
    std::shared_ptr<Criteria> m_criteria;
    std::string m_sort;
    std::vector<std::pair<int, bool>> m_sortKeys;  // column, descending
    bool m_isStream = false;
    ptrdiff_t m_posBeforeAdd = 0;
};

}  // namespace platform::ado
