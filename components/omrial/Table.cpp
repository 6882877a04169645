// Table: placing cells on the grid, growth, automatic extension and the HTML.
#include "components/omrial/Table.h"

#include <algorithm>

#include "components/omrial/DField.h"
#include "components/omrial/DGrid.h"
#include "components/omrial/Utillities.h"
#include "components/support/ErrorHandling.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/context/Intrinsics.h"

namespace omrial {

using platform::Variant;
namespace err = platform::err;

namespace {

// Source name of every error raised here.
constexpr const char* kTableSource = "Omrial.Table";
// The grid grows in whole steps of 20 rows and 10 columns, and Init starts it at exactly one step
// of each.
constexpr int32_t kRowStep = 20;
constexpr int32_t kColumnStep = 10;

// A span as it is visited: -1 (to the last row or column) is resolved by the caller, and
// a span below 1 covers the one position the cell stands on.
int32_t extentOf(int16_t span) { return span < 1 ? 1 : span; }

// Align codes as stored, that is the set value plus 2 (see placeCellAt and SetColAlign). Right
// alignment also forbids wrapping, and any other code adds no attribute.
std::string alignAttr(int32_t align)
{
    switch (align) {
    case 1: return " align=\"left\"";
    case 2: return " align=\"center\"";
    case 3: return " nowrap align=\"right\"";
    default: return {};
    }
}

// Same coding as alignAttr.
std::string valignAttr(int32_t valign)
{
    switch (valign) {
    case 1: return " valign=\"top\"";
    case 2: return " valign=\"middle\"";
    case 3: return " valign=\"bottom\"";
    default: return {};
    }
}

// The text of placed data for the overwrite message; objects by their type name.
std::string dataText(const Variant& data)
{
    // Null shows as nothing, objects and arrays by their type name, and anything else by its text.
    if (data.isObject() || data.isNull() || data.isArray())
        return data.isNull() ? std::string() : platform::TypeName(data);
    return platform::CStr(data);
}

}  // namespace

Table::Table() = default;

// Must run before any cell is placed. It binds to the request of the calling thread, raising
// ObjectVariableNotSet when there is none. It then resets the grid to 20 by 10, the column
// formats, the pending cell settings, the cursor to row 1, column 1, and the style, giving a
// Property table.
void Table::Init(platform::ObjectPtr page)
{
    m_page = std::move(page);
    const platform::context::Intrinsics* in = platform::context::currentIntrinsics();
    if (!in)
        throw platform::Error(err::ObjectVariableNotSet, kTableSource,
                              platform::standardErrorText(err::ObjectVariableNotSet) + ": no ASP request on this thread");
    m_application = in->application.as<platform::asp::Application>();
    m_response = in->response.as<platform::asp::Response>();
    m_cells.assign(kRowStep, std::vector<TableCell>(kColumnStep));
    m_columns.assign(kColumnStep, ColumnFormat{});
    m_lastUsedRow = m_lastUsedCol = -1;
    m_next = NextCell{};
    m_currentCol = m_currentRow = 1;
    m_bgImage.clear();
    m_height.clear();
    m_style = GetTableStyle(m_application.get());
    m_width = 100;
    m_autoExtending = true;
    m_directMode = false;
    m_lineEnd = "\r\n";
    SetTableTypeProperty();
    m_alternateColor = false;
}

// Plain: no border or backgrounds, and title and heading text take the row font colour.
void Table::SetTableTypePlain()
{
    m_type = TableTypePlain;
    m_style.borderWidth = 0;
    m_style.titleBorderWidth = -1;
    m_style.titleFont.color = m_style.rowFont.color;
    m_style.headingFont.color = m_style.rowFont.color;
    m_style.titleBgColor.clear();
    m_style.headingBgColor.clear();
    m_style.rowBgColor.clear();
    m_style.rowBgColor2.clear();
    m_style.rowBorderColor.clear();
}

void Table::SetTableTypeWizard()
{
    m_type = TableTypeWizard;
    m_style.borderWidth = 0;
    m_style.cellSpacing = 0;
}

void Table::SetTableTypeProperty() { m_type = TableTypeProperty; }

// A title table takes its border from the title border width and folds spacing into padding, with
// -1 (not set) counted as 0. For example, spacing 2 and padding 3 give padding 5 and spacing 0.
// Headings and rows take the title colours.
void Table::SetTableTypeTitle()
{
    m_type = TableTypeTitle;
    m_style.borderWidth = m_style.titleBorderWidth;
    m_width = 100;
    auto notSetAsZero = [](int16_t n) { return n == -1 ? 0 : n; };
    m_style.cellPadding = static_cast<int16_t>(notSetAsZero(m_style.cellSpacing) + notSetAsZero(m_style.cellPadding));
    m_style.cellSpacing = 0;
    m_style.headingBgColor = m_style.titleBgColor;
    m_style.rowBgColor = m_style.titleBgColor;
    m_style.headingFont.color = m_style.titleFont.color;
    m_style.rowFont.color = m_style.titleFont.color;
}

// Moves the cursor iNum columns without placing anything. placeCell later also skips positions
// that are already taken.
void Table::SkipCell(int16_t iNum) { m_currentCol = static_cast<int16_t>(m_currentCol + iNum); }

void Table::Cell(const Variant& iData) { placeCell(iData, 0); }

void Table::CellAt(int16_t iRow, int16_t iCol, const Variant& iData) { placeCellAt(iRow, iCol, iData, 0); }

void Table::HeaderCell(const Variant& iData) { placeCell(iData, CellHeader); }

void Table::HeaderCellAt(int16_t iRow, int16_t iCol, const Variant& iData) { placeCellAt(iRow, iCol, iData, CellHeader); }

void Table::HeaderCellInNormalCell(const Variant& iData) { placeCell(iData, CellHeaderInNormal); }

// Title cells default to left and top only where the next cell's alignment is still unset.
void Table::TitleCell(const Variant& iData)
{
    if (m_next.align == AlignDefault)
        m_next.align = AlignLeft;
    if (m_next.valign == VAlignDefault)
        m_next.valign = VAlignTop;
    placeCell(iData, CellTitle);
}

// Renders a title as a table of its own. A new table from the page gets the data in one title
// cell, with a larger font on wizard tables. That table is then placed here on a row of its own,
// spanning to the last column, as a heading-in-normal cell so alternate row colour does not touch
// it.
void Table::Title(const Variant& iData)
{
    if (!m_page)
        platform::raiseStandard(err::ObjectVariableNotSet, kTableSource);
    platform::ObjectPtr title = m_page->call("Table").asObject();
    title->call("SetTableTypeTitle");
    if (m_type == TableTypeWizard)
        title->call("IncreaseTitleFontSize");
    // The pending background image goes to the title table. Since m_next is only cleared on
    // placement, the outer cell placed below carries it too.
    title->call("SetNextCellBgImage", m_next.bgImage);
    title->call("TitleCell", iData);
    NewRow();
    SetNextCellColSpan(-1);
    SetNextCellAlign(AlignLeft);
    HeaderCellInNormalCell(Variant(title));
    NewRow();
}

void Table::NewRow()
{
    // A cursor still at column 1 means nothing was placed on this row, so repeated calls add no
    // empty rows.
    if (m_currentCol < 2)
        return;
    ++m_currentRow;
    m_currentCol = 1;
    if (m_directMode)
        writeDirect("Row End", "</tr>");
}

void Table::IncreaseTitleFontSize()
{
    // The font size is kept as text: "3" becomes "4".
    int16_t size = platform::CInt(Variant(m_style.titleFont.size));
    m_style.titleFont.size = std::to_string(size + 1);
}

// Adds whole steps of 10 until index neededCol exists: 10 formats and index 14 give 20.
void Table::growColumns(int32_t neededCol)
{
    size_t count = m_columns.size();
    while (static_cast<int32_t>(count) - 1 < neededCol)
        count += kColumnStep;
    m_columns.resize(count);
}

// Columns are 1-based. Below 1 raises SubscriptOutOfRange, and beyond the end grows the formats.
Table::ColumnFormat& Table::columnFormat(int16_t iCol)
{
    if (iCol < 1)
        platform::raiseStandard(err::SubscriptOutOfRange, kTableSource);
    if (iCol - 1 >= static_cast<int32_t>(m_columns.size()))
        growColumns(iCol - 1);
    return m_columns[static_cast<size_t>(iCol - 1)];
}

void Table::SetColWidth(int16_t iCol, int16_t iWidth) { columnFormat(iCol).width = iWidth; }
// Stored plus 2, the same coding as cell alignment, so alignAttr and valignAttr read both.
void Table::SetColAlign(int16_t iCol, int16_t iAlign) { columnFormat(iCol).align = iAlign + 2; }
void Table::SetColVAlign(int16_t iCol, int16_t iVAlign) { columnFormat(iCol).valign = iVAlign + 2; }

// Keeps the grid rectangular: rows grow by steps of 20 and every row is widened by whole steps of
// 10. For example, last row index 19 and needed row 25 give last index 39. Column formats are
// widened first so that each grid column has one.
void Table::growGrid(int32_t neededRow, int32_t neededCol)
{
    if (neededCol > static_cast<int32_t>(m_columns.size()) - 1)
        growColumns(neededCol);
    int32_t lastRow = lastRowIndex(), lastCol = lastColumnIndex();
    while (lastRow < neededRow)
        lastRow += kRowStep;
    while (lastCol < neededCol)
        lastCol += kColumnStep;
    m_cells.resize(static_cast<size_t>(lastRow + 1));
    for (auto& row : m_cells)
        row.resize(static_cast<size_t>(lastCol + 1));
    // Spans to the last row or column now reach the new edge.
    for (int32_t r = 0; r <= lastRow; ++r)
        for (int32_t c = 0; c <= lastCol; ++c) {
            const TableCell& cell = m_cells[r][c];
            // Only occupied cells that span to the last row or column (-1) need more coverage
            // after growth; fixed spans already cover their area.
            if (!(cell.flags & CellOccupied) || (cell.rowSpan != -1 && cell.colSpan != -1))
                continue;
            // For example, colSpan -1 at column index 3 with last column index 19 covers columns 3
            // to 19.
            int32_t r1 = cell.rowSpan == -1 ? lastRow : r + extentOf(cell.rowSpan) - 1;
            int32_t c1 = cell.colSpan == -1 ? lastCol : c + extentOf(cell.colSpan) - 1;
            cover(r, c, std::min(r1, lastRow), std::min(c1, lastCol));
        }
}

// Marks the positions of a span as covered, all but its top-left one.
void Table::cover(int32_t r0, int32_t c0, int32_t r1, int32_t c1)
{
    // Covered positions get exactly CellCovered, replacing any flags they had; the anchor is left
    // for the caller to fill.
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            if (r != r0 || c != c0)
                m_cells[r][c].flags = CellCovered;
}

// True for a cell's anchor and for every position one of its spans covers.
bool Table::taken(int32_t r, int32_t c) const { return (m_cells[r][c].flags & (CellOccupied | CellCovered)) != 0; }

void Table::placeCellAt(int16_t row, int16_t col, const Variant& data, int16_t kind)
{
    // -1 means the cursor's row or column; from here on indices are 0-based.
    int32_t r0 = (row == -1 ? m_currentRow : row) - 1;
    int32_t c0 = (col == -1 ? m_currentCol : col) - 1;
    if (r0 < 0 || c0 < 0)
        platform::raiseStandard(err::SubscriptOutOfRange, kTableSource);
    if (m_cells.empty())
        platform::raiseStandard(err::ObjectVariableNotSet, kTableSource);  // never initialised by a page
    // For growth a -1 span counts as 1; after growth it is stretched to the current edge. For
    // example, rowSpan -1 at row index 5 with last row index 19 gives h = 15.
    int32_t h = extentOf(m_next.rowSpan), w = extentOf(m_next.colSpan);
    if (r0 + h - 1 > lastRowIndex() || c0 + w - 1 > lastColumnIndex())
        growGrid(r0 + h - 1, c0 + w - 1);
    if (m_next.rowSpan == -1)
        h = lastRowIndex() - r0 + 1;
    if (m_next.colSpan == -1)
        w = lastColumnIndex() - c0 + 1;

    // The content first: data that cannot be shown is refused before anything changes.
    Variant content;
    // Tables and grids are kept as objects and rendered only when the HTML is built. Null shows as
    // &nbsp;, and any other value is stored as its text exactly as given, markup included.
    if (auto object = CastToTable(data))
        content = Variant(object);
    else if (auto grid = CastToDGrid(data))
        content = Variant(grid);
    else if (data.isNull())
        content = Variant("&nbsp;");
    else if (auto field = data.as<DField>())
        // A recordset field is data from the database: shown as text, never as markup.
        content = field->Value.isNull() ? Variant("&nbsp;")
                                        : Variant(platform::asp::Server::HTMLEncode(platform::CStr(field->Value)));
    else
        content = Variant(platform::CStr(data));

    // A refused placement leaves the grid as it was.
    for (int32_t r = r0; r < r0 + h; ++r)
        for (int32_t c = c0; c < c0 + w; ++c)
            if (m_cells[r][c].flags != 0)
                support::Err_RaiseRecord(support::ErrorRecord{
                    -1, kTableSource,
                    "Trying to overwrite data at row " + std::to_string(r + 1) + " colunmn " + std::to_string(c + 1) +
                        ". Data: " + dataText(data),
                    "", 0});
    // The loop above raises at the first taken position, so covering happens only when the whole
    // area is free.
    cover(r0, c0, r0 + h - 1, c0 + w - 1);

    TableCell& cell = m_cells[r0][c0];
    // The cell's kind, the pending flags such as no-wrap, and CellOccupied.
    cell.flags = static_cast<int16_t>(kind | m_next.flags | CellOccupied);
    cell.data = std::move(content);
    // Spans are stored as given, -1 included, so growGrid and cellOpenTag resolve them against
    // whatever edge is current at that time.
    cell.colSpan = m_next.colSpan;
    cell.rowSpan = m_next.rowSpan;
    // Stored plus 2, the coding read by alignAttr and valignAttr.
    cell.align = m_next.align + 2;
    cell.valign = m_next.valign + 2;
    cell.height = m_next.height;
    cell.bgImage = m_next.bgImage;
    cell.bgColor = m_next.bgColor;
    // The used area includes the far end of a fixed span: row index 3 with rowSpan 4 gives 6. A -1
    // span adds only its first row or column.
    m_lastUsedRow = std::max(m_lastUsedRow, cell.rowSpan < 2 ? r0 : r0 + cell.rowSpan - 1);
    m_lastUsedCol = std::max(m_lastUsedCol, cell.colSpan < 2 ? c0 : c0 + cell.colSpan - 1);
    // Pending settings apply to one cell only.
    m_next = NextCell{};

    // Direct mode streams each cell as it is placed, opening a row at the first column. A
    // CellDirectBegin cell is left open for Deprecated_TableCellEnd to close.
    if (m_directMode) {
        if (c0 == 0)
            writeDirect("Row Begin", "<tr>");
        std::string html = cellHTML(r0, c0);
        if (!html.empty()) {
            if (cell.flags & CellDirectBegin)
                writeDirect("Cell Begin", html);
            else
                writeDirect("Cell", html + cellCloseTags(r0, c0));
        }
    }
}

void Table::placeCell(const Variant& data, int16_t kind)
{
    // Read before placing, since placeCellAt clears m_next.
    int16_t span = m_next.colSpan;
    int32_t r0 = m_currentRow - 1;
    // Moves the cursor past positions on this row that are already taken, for example by a row
    // span from above.
    if (r0 >= 0 && r0 <= lastRowIndex())
        while (m_currentCol >= 1 && m_currentCol - 1 <= lastColumnIndex() && m_cells[r0][m_currentCol - 1].flags != 0)
            ++m_currentCol;
    placeCellAt(m_currentRow, m_currentCol, data, kind);
    // A span to the last column ends the row. Stepping the column first lets NewRow pass its
    // column-1 check when the cell stood at column 1.
    if (span == -1) {
        ++m_currentCol;
        NewRow();
    } else {
        // A span of 0 leaves the cursor in place; the skip loop moves past the cell on the next
        // call.
        m_currentCol = static_cast<int16_t>(m_currentCol + span);
    }
}

void Table::extendCells()
{
    // Only the used area is extended, and -1 spans are left as they are.
    const int32_t lastRow = m_lastUsedRow, lastCol = m_lastUsedCol;
    // Widen each cell up to the next taken position in its rows, or the right edge.
    for (int32_t i = 0; i <= lastRow; ++i)
        for (int32_t j = 0; j <= lastCol; ++j) {
            TableCell& cell = m_cells[i][j];
            if (!(cell.flags & CellOccupied) || cell.colSpan == -1)
                continue;
            int32_t rEnd = cell.rowSpan == -1 ? lastRow : i + extentOf(cell.rowSpan) - 1;
            // h becomes the first column right of the cell with a taken position in any of its
            // rows, or one past the last used column. For example, a cell at column 0 with colSpan
            // 1 and the next taken position at column 3 gets colSpan 3.
            int32_t h = lastCol + 1;
            for (int32_t c = j + 1; c <= lastCol && h == lastCol + 1; ++c)
                for (int32_t r = i; r <= std::min(rEnd, lastRowIndex()); ++r)
                    if (taken(r, c)) {
                        h = c;
                        break;
                    }
            // Spans only grow. The cover then claims the new positions, so later cells in this
            // pass stop at them.
            if (h - j > cell.colSpan) {
                cell.colSpan = static_cast<int16_t>(h - j);
                cover(i, j, std::min(rEnd, lastRowIndex()), h - 1);
            }
        }
    // Then lengthen each cell down to the next taken position in its columns, or the bottom.
    for (int32_t j = 0; j <= lastCol; ++j)
        for (int32_t i = 0; i <= lastRow; ++i) {
            TableCell& cell = m_cells[i][j];
            if (!(cell.flags & CellOccupied) || cell.rowSpan == -1)
                continue;
            int32_t cEnd = cell.colSpan == -1 ? lastCol : j + extentOf(cell.colSpan) - 1;
            // The same search downwards, using the widths from the first pass, so cells widen
            // before they lengthen.
            int32_t g = lastRow + 1;
            for (int32_t r = i + 1; r <= lastRow && g == lastRow + 1; ++r)
                for (int32_t c = j; c <= std::min(cEnd, lastColumnIndex()); ++c)
                    if (taken(r, c)) {
                        g = r;
                        break;
                    }
            if (g - i > cell.rowSpan) {
                cell.rowSpan = static_cast<int16_t>(g - i);
                cover(i, j, g - 1, std::min(cEnd, lastColumnIndex()));
            }
        }
}

bool Table::hasFrame() const
{
    // A border, or a border colour together with cell spacing, calls for the outer wrapper table
    // whose background shows between the cells.
    return m_style.borderWidth != 0 || (!m_style.rowBorderColor.empty() && m_style.cellSpacing != 0);
}

std::string Table::openTableHTML(bool frame) const
{
    // Width is in percent; 0 leaves the attribute out.
    std::string width = m_width != 0 ? " width=\"" + std::to_string(m_width) + "%\" " : "";
    std::string inner = HtmlNumAttr("cellspacing", m_style.cellSpacing) + HtmlNumAttr("cellpadding", m_style.cellPadding) +
                        HtmlAttr("background", m_bgImage) + HtmlAttr("height", m_height) + " border=\"0\" >";
    std::string html = m_lineEnd + "<!-- Begin Omrial.Table Object -->" + m_lineEnd;
    // The frame is a one-cell outer table that carries the border and border colour and holds the
    // real table at full width.
    if (frame)
        html += "<table " + width + " cellspacing=\"0\" cellpadding=\"0\"" + HtmlNumAttr("border", m_style.borderWidth) +
                "><tr><td" + HtmlAttr("bgcolor", m_style.rowBorderColor) + ">" + m_lineEnd + "<table width=\"100%\"" + inner;
    else
        html += "<table " + width + inner;
    return html + m_lineEnd;
}

const FontStyle& Table::fontOf(const TableCell& cell) const
{
    // Title wins over heading, and heading over row.
    if (cell.flags & CellTitle)
        return m_style.titleFont;
    if (cell.flags & CellHeader)
        return m_style.headingFont;
    return m_style.rowFont;
}

std::string Table::cellOpenTag(int32_t r, int32_t c) const
{
    const TableCell& cell = m_cells[r][c];
    // A covered position yields no td at all. A free position (flags 0) still gets a td, which
    // cellHTML fills with &nbsp;.
    if (cell.flags != 0 && !(cell.flags & CellOccupied))
        return {};
    const ColumnFormat& column = m_columns[static_cast<size_t>(c)];
    std::string color;
    // Background colour in order: title, heading, then the second row colour on rows with an even
    // 0-based index when alternation is on and the cell is not heading-in-normal, then the row
    // colour. A colour set on the cell overrides them all.
    if (cell.flags & CellTitle)
        color = m_style.titleBgColor;
    else if (cell.flags & CellHeader)
        color = m_style.headingBgColor;
    else if (m_alternateColor && !(cell.flags & CellHeaderInNormal) && r % 2 == 0)
        color = m_style.rowBgColor2;
    else
        color = m_style.rowBgColor;
    if (!cell.bgColor.empty())
        color = cell.bgColor;
    std::string height;
    // Positive heights are percent and negative ones pixels: -40 gives height="40".
    if (cell.height > 0)
        height = " height=\"" + std::to_string(cell.height) + "%\"";
    else if (cell.height < 0)
        height = " height=\"" + std::to_string(-cell.height) + "\"";
    // -1 spans resolve to the last used row or column: colSpan -1 at column index 2 with
    // m_lastUsedCol 5 gives colspan 4.
    int32_t rowSpan = cell.rowSpan == -1 ? m_lastUsedRow - r + 1 : cell.rowSpan;
    int32_t colSpan = cell.colSpan == -1 ? m_lastUsedCol - c + 1 : cell.colSpan;
    std::string tag = "<td " + alignAttr(cell.align ? cell.align : column.align) +
                      valignAttr(cell.valign ? cell.valign : column.valign) +
                      (column.width > 0 ? " width=\"" + std::to_string(column.width) + "%\"" : "") +
                      HtmlAttr("bgcolor", color) + HtmlAttr("background", cell.bgImage) +
                      ((cell.flags & CellNoWrap) ? " nowrap" : "") + height +
                      (rowSpan > 1 ? " rowspan=\"" + std::to_string(rowSpan) + "\"" : "") +
                      (colSpan > 1 ? " colspan=\"" + std::to_string(colSpan) + "\"" : "");
    // Trim drops the blank after "<td" when no attribute is set, giving "<td>".
    return platform::Trim(tag) + ">" + FontOpenTag(fontOf(cell));
}

std::string Table::cellCloseTags(int32_t r, int32_t c) const
{
    const TableCell& cell = m_cells[r][c];
    // Mirrors cellOpenTag, so covered positions produce no closing tags either.
    if (cell.flags != 0 && !(cell.flags & CellOccupied))
        return {};
    return FontCloseTag(fontOf(cell)) + "</td>";
}

std::string Table::cellHTML(int32_t r, int32_t c)
{
    std::string tag = cellOpenTag(r, c);
    if (tag.empty())
        return {};
    const Variant& data = m_cells[r][c].data;
    std::string content;
    // Nested tables and grids are rendered now, each by its own GetHTML.
    if (auto table = std::dynamic_pointer_cast<Table>(CastToTable(data)))
        content = table->GetHTML();
    else if (auto grid = std::dynamic_pointer_cast<DGrid>(CastToDGrid(data)))
        content = grid->GetHTML();
    else
        content = data.isString() ? data.asString() : std::string();
    // Blank content becomes &nbsp;.
    if (platform::Trim(content).empty())
        content = "&nbsp;";
    return tag + content;
}

std::string Table::GetHTML()
{
    bool frame = hasFrame();
    std::string html;
    // In direct mode the rows have already been written, so only the closing tags are returned.
    if (!m_directMode) {
        // Extension changes spans in place, before any row is written.
        if (m_autoExtending)
            extendCells();
        html = openTableHTML(frame);
        for (int32_t r = 0; r <= m_lastUsedRow; ++r) {
            html += "<tr>";
            for (int32_t c = 0; c <= m_lastUsedCol; ++c) {
                std::string cell = cellHTML(r, c);
                if (!cell.empty())
                    html += cell + cellCloseTags(r, c);
            }
            html += "</tr>" + m_lineEnd;
        }
    }
    // The frame is recomputed here, so the closing tags match the opening only if the style has
    // not changed since the table was opened.
    return html + m_lineEnd + (frame ? "</table></td></tr></table>" : "</table>") + m_lineEnd +
           "<!--End Omrial.Table Object -->" + m_lineEnd;
}

void Table::writeDirect(const std::string& label, const std::string& html)
{
    if (!m_response)
        platform::raiseStandard(err::ObjectVariableNotSet, kTableSource);
    // Every streamed piece is preceded by an HTML comment naming it.
    m_response->Write(m_lineEnd + "<!-- DirectMode: " + label + " -->" + m_lineEnd + html);
}

void Table::startDirectMode()
{
    m_directMode = true;
    // A top-left cell spanning to the last column is fixed at two columns before it is written.
    if (!m_cells.empty() && m_cells[0][0].colSpan == -1)
        m_cells[0][0].colSpan = 2;
    std::string html = openTableHTML(hasFrame());
    for (int32_t r = 0; r <= m_lastUsedRow; ++r) {
        html += "<tr>";
        for (int32_t c = 0; c <= m_lastUsedCol; ++c) {
            std::string cell = cellHTML(r, c);
            if (!cell.empty())
                html += cell + cellCloseTags(r, c);
        }
        // The last row is left open so that cells placed in direct mode continue it.
        if (r < m_lastUsedRow)
            html += "</tr>" + m_lineEnd;
    }
    writeDirect("DirectMode Begin", html);
}

void Table::Deprecated_TableCellBegin()
{
    if (!m_directMode)
        startDirectMode();
    // Where the cell lands, so its end finds it whatever its span.
    int32_t r0 = m_currentRow - 1;
    int16_t col = m_currentCol;
    if (r0 >= 0 && r0 <= lastRowIndex())
        while (col >= 1 && col - 1 <= lastColumnIndex() && m_cells[r0][col - 1].flags != 0)
            ++col;
    // The same skip as placeCell finds where the cell will land. The position is kept so that
    // Deprecated_TableCellEnd closes it with the matching font.
    m_directRow = r0;
    m_directCol = col - 1;
    // The cell holds only "\n" and is written open; the caller writes its content before calling
    // Deprecated_TableCellEnd.
    placeCell(Variant("\n"), CellDirectBegin);
}

void Table::Deprecated_TableCellEnd()
{
    std::string close;
    // Without a remembered position inside the grid, the cell is closed with the row font.
    if (m_directRow >= 0 && m_directCol >= 0 && m_directRow <= lastRowIndex() && m_directCol <= lastColumnIndex())
        close = cellCloseTags(m_directRow, m_directCol);
    else
        close = FontCloseTag(m_style.rowFont) + "</td>";
    writeDirect("Cell End", close);
}

// Maps the script-visible names to the methods along with their argument counts. Arguments are
// converted with CInt, CStr or CBool, and SkipCell takes 1 when its argument is missing.
const platform::DispatchTable& Table::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<Table>;
    using platform::Args;
    using platform::CInt;
    using platform::CStr;
    const auto M = platform::InvokeKind::Method;
    // Built once on first use and shared by all tables.
    static const platform::DispatchTable table = platform::DispatchTable::of<Table>({
        E{"SetTableTypePlain", M, 0, [](Table& t, Args&) { t.SetTableTypePlain(); return Variant(); }},
        E{"SetTableTypeWizard", M, 0, [](Table& t, Args&) { t.SetTableTypeWizard(); return Variant(); }},
        E{"SetTableTypeProperty", M, 0, [](Table& t, Args&) { t.SetTableTypeProperty(); return Variant(); }},
        E{"SetTableTypeTitle", M, 0, [](Table& t, Args&) { t.SetTableTypeTitle(); return Variant(); }},
        E{"SkipCell", M, 1, [](Table& t, Args& a) { t.SkipCell(a.isMissing(0) ? int16_t(1) : CInt(a[0])); return Variant(); }},
        E{"Cell", M, 1, [](Table& t, Args& a) { t.Cell(a.required(0)); return Variant(); }},
        E{"CellAt", M, 3,
          [](Table& t, Args& a) { t.CellAt(CInt(a.required(0)), CInt(a.required(1)), a.required(2)); return Variant(); }},
        E{"HeaderCell", M, 1, [](Table& t, Args& a) { t.HeaderCell(a.required(0)); return Variant(); }},
        E{"HeaderCellAt", M, 3,
          [](Table& t, Args& a) { t.HeaderCellAt(CInt(a.required(0)), CInt(a.required(1)), a.required(2)); return Variant(); }},
        E{"TitleCell", M, 1, [](Table& t, Args& a) { t.TitleCell(a.required(0)); return Variant(); }},
        E{"Title", M, 1, [](Table& t, Args& a) { t.Title(a.required(0)); return Variant(); }},
        E{"Deprecated_TableCellBegin", M, 0, [](Table& t, Args&) { t.Deprecated_TableCellBegin(); return Variant(); }},
        E{"Deprecated_TableCellEnd", M, 0, [](Table& t, Args&) { t.Deprecated_TableCellEnd(); return Variant(); }},
        E{"NewRow", M, 0, [](Table& t, Args&) { t.NewRow(); return Variant(); }},
        E{"SetTableBgImage", M, 1, [](Table& t, Args& a) { t.SetTableBgImage(CStr(a.required(0))); return Variant(); }},
        E{"SetTableHeight", M, 1, [](Table& t, Args& a) { t.SetTableHeight(CStr(a.required(0))); return Variant(); }},
        E{"SetTableWidth", M, 1, [](Table& t, Args& a) { t.SetTableWidth(CInt(a.required(0))); return Variant(); }},
        E{"IncreaseTitleFontSize", M, 0, [](Table& t, Args&) { t.IncreaseTitleFontSize(); return Variant(); }},
        E{"SetNextCellColSpan", M, 1, [](Table& t, Args& a) { t.SetNextCellColSpan(CInt(a.required(0))); return Variant(); }},
        E{"SetNextCellRowSpan", M, 1, [](Table& t, Args& a) { t.SetNextCellRowSpan(CInt(a.required(0))); return Variant(); }},
        E{"SetNextCellBgImage", M, 1, [](Table& t, Args& a) { t.SetNextCellBgImage(CStr(a.required(0))); return Variant(); }},
        E{"SetNextCellBgColor", M, 1, [](Table& t, Args& a) { t.SetNextCellBgColor(CStr(a.required(0))); return Variant(); }},
        E{"SetNextCellAlign", M, 1, [](Table& t, Args& a) { t.SetNextCellAlign(CInt(a.required(0))); return Variant(); }},
        E{"SetNextCellVAlign", M, 1, [](Table& t, Args& a) { t.SetNextCellVAlign(CInt(a.required(0))); return Variant(); }},
        E{"SetNextCellNoWrap", M, 0, [](Table& t, Args&) { t.SetNextCellNoWrap(); return Variant(); }},
        E{"SetNextCellHeight", M, 1, [](Table& t, Args& a) { t.SetNextCellHeight(CInt(a.required(0))); return Variant(); }},
        E{"SetColWidth", M, 2,
          [](Table& t, Args& a) { t.SetColWidth(CInt(a.required(0)), CInt(a.required(1))); return Variant(); }},
        E{"SetColAlign", M, 2,
          [](Table& t, Args& a) { t.SetColAlign(CInt(a.required(0)), CInt(a.required(1))); return Variant(); }},
        E{"SetColVAlign", M, 2,
          [](Table& t, Args& a) { t.SetColVAlign(CInt(a.required(0)), CInt(a.required(1))); return Variant(); }},
        E{"SetAutoCellExtending", M, 1,
          [](Table& t, Args& a) { t.SetAutoCellExtending(platform::CBool(a.required(0))); return Variant(); }},
        E{"SetAlternateColor", M, 1,
          [](Table& t, Args& a) { t.SetAlternateColor(platform::CBool(a.required(0))); return Variant(); }},
        E{"HeaderCellInNormalCell", M, 1, [](Table& t, Args& a) { t.HeaderCellInNormalCell(a.required(0)); return Variant(); }},
    });
    return table;
}

}  // namespace omrial
