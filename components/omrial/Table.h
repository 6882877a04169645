// Table: lays out an HTML table cell by cell on a grid of rows and columns, with spans,
// per-cell and per-column attributes, title and header cells, nested tables and the
// styles of the Application values, and gives the whole table as one string (GetHTML).
//
// Made by Page.Table, which runs Init; the style is taken once, then. In the older direct
// mode (Deprecated_TableCellBegin) every placed cell goes straight to the response.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/omrial/TableStyles.h"
#include "platform/automation/Object.h"

namespace platform::asp {
class Application;
class Response;
}  // namespace platform::asp

namespace omrial {

// The kinds a table can have; m_type starts at TableTypeProperty, and the four SetTableType
// methods shown choose Plain, Wizard, Property or Title.
enum TableType : int32_t { TableTypePlain = 0, TableTypeDataGrid = 1, TableTypeProperty = 2, TableTypeTitle = 3, TableTypeWizard = 4 };
// AlignDefault is -2 so that the plus-2 form TableCell stores turns it into 0, the "not set"
// value; AlignLeft is stored as 1 and AlignRight as 3.
enum AlignType : int16_t { AlignDefault = -2, AlignLeft = -1, AlignCenter = 0, AlignRight = 1 };
// Uses the same offset as AlignType: VAlignDefault is stored in TableCell as 0 and VAlignBottom as
// 3.
enum VAlignType : int16_t { VAlignDefault = -2, VAlignTop = -1, VAlignMiddle = 0, VAlignBottom = 1 };

class Table : public platform::Object {
public:
    static constexpr const char* ProgID = "Omrial.Table";
    static constexpr const char* ClassID = "{4B99E0C5-CBF2-4E2F-840C-7DE89E31A594}";

    // Each flag is a distinct power of two, so a cell's flags combine by OR: a header cell that
    // must not wrap holds CellHeader | CellNoWrap = 24.
    enum CellFlags : int16_t {
        CellOccupied = 1,
        CellCovered = 2,
        CellTitle = 4,
        CellHeader = 8,
        CellNoWrap = 16,
        CellDirectBegin = 32,
        CellHeaderInNormal = 64,
    };

    Table();
    std::string className() const override { return "Table"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Run by the page right after creation; needs the request the thread serves.
    void Init(platform::ObjectPtr page);
    std::string GetHTML();

    void SetTableTypePlain();
    void SetTableTypeWizard();
    void SetTableTypeProperty();
    void SetTableTypeTitle();
    // With no argument it skips one cell.
    void SkipCell(int16_t iNum = 1);
    void Cell(const platform::Variant& iData);
    void CellAt(int16_t iRow, int16_t iCol, const platform::Variant& iData);
    void HeaderCell(const platform::Variant& iData);
    void HeaderCellAt(int16_t iRow, int16_t iCol, const platform::Variant& iData);
    void TitleCell(const platform::Variant& iData);
    void Title(const platform::Variant& iData);
    void Deprecated_TableCellBegin();
    void Deprecated_TableCellEnd();
    void NewRow();
    void SetTableBgImage(const std::string& iBgImage) { m_bgImage = iBgImage; }
    void SetTableHeight(const std::string& iHeight) { m_height = iHeight; }
    void SetTableWidth(int16_t iWidth) { m_width = iWidth; }
    void IncreaseTitleFontSize();
    // These setters only store into m_next, the attributes kept for the next cell that is placed;
    // none of them touches the grid.
    void SetNextCellColSpan(int16_t iColSpan) { m_next.colSpan = iColSpan; }
    void SetNextCellRowSpan(int16_t iRowSpan) { m_next.rowSpan = iRowSpan; }
    void SetNextCellBgImage(const std::string& iBgImage) { m_next.bgImage = iBgImage; }
    void SetNextCellBgColor(const std::string& iBgColor) { m_next.bgColor = iBgColor; }
    void SetNextCellAlign(int16_t iAlign) { m_next.align = iAlign; }
    void SetNextCellVAlign(int16_t iVAlign) { m_next.valign = iVAlign; }
    void SetNextCellNoWrap() { m_next.flags |= CellNoWrap; }
    void SetNextCellHeight(int16_t iCellHeight) { m_next.height = iCellHeight; }
    // The column setters take a column number and, through columnFormat and growColumns, can
    // lengthen m_columns.
    void SetColWidth(int16_t iCol, int16_t iWidth);
    void SetColAlign(int16_t iCol, int16_t iAlign);
    void SetColVAlign(int16_t iCol, int16_t iVAlign);
    void SetAutoCellExtending(bool iAutoCellExtending) { m_autoExtending = iAutoCellExtending; }
    void SetAlternateColor(bool i_bAlternateColor) { m_alternateColor = i_bAlternateColor; }
    void HeaderCellInNormalCell(const platform::Variant& iData);

    // What the grid and tests read.
    int32_t tableType() const { return m_type; }
    const TableStyle& style() const { return m_style; }
    // Both capacities report the size of the grid's storage, not how many cells have been filled.
    int32_t rowCapacity() const { return static_cast<int32_t>(m_cells.size()); }
    // Only the length of row 0 is read, so the result holds for the whole grid only while every
    // row of m_cells has the same length.
    int32_t columnCapacity() const { return m_cells.empty() ? 0 : static_cast<int32_t>(m_cells[0].size()); }
    int32_t columnFormatCount() const { return static_cast<int32_t>(m_columns.size()); }

private:
    struct TableCell {
        int16_t flags = 0;
        platform::Variant data;
        int16_t colSpan = 1, rowSpan = 1;
        int32_t align = 0, valign = 0;  // the AlignType / VAlignType value plus 2; 0 = not set
        int16_t height = 0;
        std::string bgImage, bgColor;
    };
    struct ColumnFormat {
        int16_t width = 0;
        int32_t align = 0, valign = 0;
    };
    // Holds the raw enum values, so align starts at AlignDefault (-2), unlike TableCell, which
    // holds them plus 2.
    struct NextCell {
        int16_t flags = 0;
        int16_t colSpan = 1, rowSpan = 1;
        int16_t align = AlignDefault, valign = VAlignDefault;
        int16_t height = 0;
        std::string bgImage, bgColor;
    };

    void placeCellAt(int16_t row, int16_t col, const platform::Variant& data, int16_t kind);
    void placeCell(const platform::Variant& data, int16_t kind);
    void growGrid(int32_t neededRow, int32_t neededCol);
    void growColumns(int32_t neededCol);
    ColumnFormat& columnFormat(int16_t iCol);
    void extendCells();
    bool taken(int32_t r, int32_t c) const;
    void cover(int32_t r0, int32_t c0, int32_t r1, int32_t c1);
    bool hasFrame() const;
    std::string openTableHTML(bool frame) const;
    std::string cellHTML(int32_t r, int32_t c);
    std::string cellOpenTag(int32_t r, int32_t c) const;
    std::string cellCloseTags(int32_t r, int32_t c) const;
    const FontStyle& fontOf(const TableCell& cell) const;
    void startDirectMode();
    void writeDirect(const std::string& label, const std::string& html);
    // Gives -1 for an empty grid, and lastColumnIndex does the same because columnCapacity is then
    // 0.
    int32_t lastRowIndex() const { return static_cast<int32_t>(m_cells.size()) - 1; }
    int32_t lastColumnIndex() const { return columnCapacity() - 1; }

    platform::ObjectPtr m_page;
    std::shared_ptr<platform::asp::Application> m_application;
    std::shared_ptr<platform::asp::Response> m_response;
    int32_t m_type = TableTypeProperty;
    TableStyle m_style;
    // A width of 100 is used unless SetTableWidth is called.
    int16_t m_width = 100;
    bool m_autoExtending = true;
    std::vector<std::vector<TableCell>> m_cells;
    // -1 means that no row or column has been used yet.
    int32_t m_lastUsedRow = -1, m_lastUsedCol = -1;
    std::vector<ColumnFormat> m_columns;
    std::string m_bgImage, m_height;
    NextCell m_next;
    // These start at 1, while the used-cell markers above start at -1.
    int16_t m_currentCol = 1, m_currentRow = 1;
    bool m_directMode = false;
    int32_t m_directRow = -1, m_directCol = -1;  // the cell Deprecated_TableCellBegin placed
    // The line end written between pieces of HTML is CRLF.
    std::string m_lineEnd = "\r\n";
    bool m_alternateColor = false;
};

}  // namespace omrial
