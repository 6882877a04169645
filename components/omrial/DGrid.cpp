// DGrid: posted states, the header with its controls, the page-jump bar and the cells.
#include "components/omrial/DGrid.h"

#include <cmath>
#include <cstdlib>

#include "components/omrial/DRecordset.h"
#include "components/omrial/Page.h"
#include "components/omrial/ReplaceAll.h"
#include "components/omrial/Table.h"
#include "platform/asp/Request.h"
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

constexpr const char* kDGridSource = "Omrial.DGrid";
constexpr int16_t kHeaderNotWritten = 32767;

std::string html(std::string_view text) { return platform::asp::Server::HTMLEncode(text); }

// The number a text starts with, as a whole page number; 0 when it starts with none or
// lies outside 32 bits.
int32_t leadingNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value))
        return 0;
    value = platform::roundHalfEven(value);
    if (value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

}  // namespace

void DGrid::Init(std::shared_ptr<Page> iPage, const Variant& iRecordset, const std::string& iTitle, bool iFormBased,
                 std::shared_ptr<Table> iTable)
{
    m_page = std::move(iPage);
    if (!m_page)
        platform::raiseStandard(err::ObjectVariableNotSet, kDGridSource);
    const platform::context::Intrinsics* in = platform::context::currentIntrinsics();
    if (!in)
        throw platform::Error(err::ObjectVariableNotSet, kDGridSource,
                              platform::standardErrorText(err::ObjectVariableNotSet) + ": no ASP request on this thread");
    m_application = in->application.as<platform::asp::Application>();
    m_request = in->request.as<platform::asp::Request>();
    m_recordset = iRecordset.as<DRecordset>();
    if (!m_recordset)
        platform::raiseStandard(iRecordset.isObject() && !iRecordset.asObject() ? err::ObjectVariableNotSet : err::TypeMismatch,
                                kDGridSource);
    m_name = platform::CStr(m_recordset->GetRecordsetName());
    m_title = iTitle;
    m_table = iTable ? std::move(iTable) : std::dynamic_pointer_cast<Table>(m_page->Table());
    m_images = GetNavImages(m_application.get());
    m_formMode = iFormBased;
    m_columns.assign(10, GridColumn{});
    m_columnCount = 0;
    m_currentColumn = kHeaderNotWritten;
    m_defaultSortSet = !m_recordset->GetDefaultSortFields().empty();
    m_maxPages = -1;
    m_pageJump = false;
    m_formName.clear();
    m_alternateColors = false;
    if (m_formMode && !m_recordset->IsOpen()) {
        for (int i = 0; i <= 3; ++i) {
            std::string state = readPostedButtonState(m_name + std::to_string(i));
            if (!state.empty()) {
                m_recordset->SetState(state);
                return;
            }
        }
        std::string state = readPostedSubmitState();
        if (!state.empty())
            m_recordset->SetState(state);
    }
}

std::string DGrid::readPostedButtonState(const std::string& name) const
{
    if (!m_request || !m_request->Form().contains(name + ".x"))
        return {};
    return m_request->Form().text(name + "d");
}

std::string DGrid::readPostedSubmitState() const
{
    if (!m_request)
        return {};
    auto& fields = m_request->ServerVariables().text("REQUEST_METHOD") == "POST" ? m_request->Form() : m_request->QueryString();
    return fields.text("CHOWC").empty() ? std::string() : fields.text("CTATEC");
}

void DGrid::Col(const std::string& iColTitle, const std::string& iSortFields, int16_t iWidth, int16_t iAlign,
                int16_t iVAlign, int16_t iColSpan)
{
    if (static_cast<size_t>(m_columnCount) >= m_columns.size())
        m_columns.resize(m_columns.size() + 10);
    m_columns[static_cast<size_t>(m_columnCount)] = GridColumn{iColTitle, iSortFields, iColSpan, iAlign};
    if (!iSortFields.empty()) {
        if (m_formMode) {
            std::string state = readPostedButtonState(m_name + std::to_string(m_columnCount + 4));
            if (!state.empty())
                m_recordset->SetState(state);
        }
        if (!m_defaultSortSet) {
            m_recordset->SetDefaultSortFields(iSortFields);
            m_defaultSortSet = true;
        }
    }
    int16_t n = ++m_columnCount;
    if (iWidth != 0)
        m_table->SetColWidth(n, iWidth);
    if (iAlign != AlignDefault)
        m_table->SetColAlign(n, iAlign);
    if (iVAlign != VAlignDefault)
        m_table->SetColVAlign(n, iVAlign);
}

void DGrid::startRow()
{
    if (m_currentColumn < m_columnCount)
        return;
    if (m_currentColumn == kHeaderNotWritten)
        writeHeader();
    m_table->NewRow();
    m_currentColumn = 0;
}

void DGrid::Cell(const Variant& iData)
{
    startRow();
    const GridColumn& column = m_columns[static_cast<size_t>(m_currentColumn) % m_columns.size()];
    m_table->SetNextCellColSpan(column.colSpan);
    // The table shows a field of the recordset as text, never as markup.
    m_table->Cell(iData);
    ++m_currentColumn;
}

void DGrid::SkipCell()
{
    startRow();
    const GridColumn& column = m_columns[static_cast<size_t>(m_currentColumn) % m_columns.size()];
    m_table->SkipCell(column.colSpan);
    ++m_currentColumn;
}

std::string DGrid::imageSrc(const std::string& image) const { return html(m_page->URL("images/" + image)); }

std::string DGrid::imageTag(const std::string& caption, const std::string& image) const
{
    return "<img border=0 hspace=0 vspace=0 alt=\"" + caption + "\" title=\"" + caption + "\" src=\"" + imageSrc(image) +
           "\">";
}

std::string DGrid::navImageLink(const std::string& url, const std::string& off, const std::string& on, const char* key) const
{
    std::string caption = html(m_page->I18N(key));
    if (url.empty())
        return imageTag(caption, off);
    return "<a href=\"" + html(url) + "\">" + imageTag(caption, on) + "</a>";
}

std::string DGrid::navButtonForm(const std::string& name, const std::string& state, const std::string& off,
                                 const std::string& on, const char* key) const
{
    if (state.empty())
        return navImageLink("", off, on, key);
    std::string caption = html(m_page->I18N(key));
    return "<input type=\"image\" border=0 hspace=0 vspace=0 name=\"" + html(name) + "\" alt=\"" + caption + "\" title=\"" +
           caption + "\" src=\"" + imageSrc(on) + "\"><input type=\"hidden\" name=\"" + html(name) + "d\" value=\"" +
           html(state) + "\">";
}

std::string DGrid::sortHeader(size_t k) const
{
    const GridColumn& column = m_columns[k];
    int16_t order = m_recordset->GetCurrentSortOrder(column.sortFields);
    const std::string& image = order == 0 ? m_images.sort : order == 1 ? m_images.sortedUp : m_images.sortedDown;
    std::string caption = html(m_page->I18N(order == 0 ? "QKVGE0032" : order == 1 ? "QKVGE0034" : "QKVGE0035"));
    if (m_formMode) {
        std::string name = m_name + std::to_string(k + 4);
        return "<input type=\"image\" border=0 hspace=0 vspace=0 name=\"" + html(name) + "\" alt=\"" + caption +
               "\" title=\"" + caption + "\" src=\"" + imageSrc(image) + "\"><input type=\"hidden\" name=\"" + html(name) +
               "d\" value=\"" + html(m_recordset->GetStateSorted(column.sortFields)) + "\">";
    }
    return "<a href=\"" + html(m_recordset->GetUrlSorted(column.sortFields)) + "\">" + imageTag(caption, image) + "</a>";
}

void DGrid::writeHeader()
{
    auto t = std::dynamic_pointer_cast<Table>(m_page->Table());
    t->SetTableTypeTitle();
    if (!m_title.empty())
        t->TitleCell(Variant(m_title));
    t->SetNextCellNoWrap();
    t->SetNextCellAlign(AlignRight);
    if (m_recordset->GetIsRecCountON()) {
        int32_t n = m_recordset->GetTotalNumberOfRecords();
        std::string line;
        if (n != 0) {
            std::string range = m_page->I18N("QKVGE0016");
            range = replaceAll(range, "[%CurrentRecord%]", std::to_string(m_recordset->GetRecordNumberForLastRecordOnPage()));
            range = replaceAll(range, "[%RecordCount%]", std::to_string(n));
            line = m_page->I18N("QKVGE0015") + " " + std::to_string(m_recordset->GetRecordNumberForFirstRecordOnPage()) +
                   "-" + range;
        } else {
            line = m_page->I18N("QKVGE0017");
        }
        t->TitleCell(Variant(line));
    } else {
        t->TitleCell(Variant(""));
    }
    t->SetNextCellAlign(AlignRight);
    std::string controls;
    if (m_formMode) {
        controls = navButtonForm(m_name + "0", m_recordset->GetStateFirst(), m_images.firstOff, m_images.first, "QKVGE0018") +
                   navButtonForm(m_name + "1", m_recordset->GetStatePrev(), m_images.previousOff, m_images.previous, "QKVGE0019") +
                   navButtonForm(m_name + "2", m_recordset->GetStateNext(), m_images.nextOff, m_images.next, "QKVGE0020") +
                   navButtonForm(m_name + "3", m_recordset->GetStateLast(), m_images.lastOff, m_images.last, "QKVGE0021");
    } else {
        controls = navImageLink(m_recordset->GetUrlFirst(), m_images.firstOff, m_images.first, "QKVGE0018") +
                   navImageLink(m_recordset->GetUrlPrev(), m_images.previousOff, m_images.previous, "QKVGE0019") +
                   navImageLink(m_recordset->GetUrlNext(), m_images.nextOff, m_images.next, "QKVGE0020") +
                   navImageLink(m_recordset->GetUrlLast(), m_images.lastOff, m_images.last, "QKVGE0021");
    }
    t->TitleCell(Variant(controls));
    t->SetColWidth(1, 100);
    if (m_alternateColors)
        m_table->SetAlternateColor(true);
    m_table->NewRow();
    m_table->SetNextCellColSpan(-1);
    m_table->SetNextCellAlign(AlignLeft);
    m_table->HeaderCellInNormalCell(Variant(platform::ObjectPtr(t)));
    m_table->NewRow();
    if (m_recordset->GetPageJump() && m_pageJump)
        writePageJumpBar();
    for (size_t k = 0; k < static_cast<size_t>(m_columnCount); ++k) {
        const GridColumn& column = m_columns[k];
        m_table->SetNextCellColSpan(column.colSpan);
        if (column.sortFields.empty()) {
            m_table->HeaderCell(Variant(column.title));
            continue;
        }
        std::string button = sortHeader(k);
        m_table->HeaderCell(Variant(column.align == AlignRight ? button + column.title : column.title + button));
    }
}

std::string DGrid::pageLink(int32_t v, bool current, const std::string& text)
{
    const std::string tail = " &nbsp;&nbsp;";
    if (current)
        return "<B>" + std::to_string(std::abs(v)) + "</B>" + tail;
    if (m_formMode) {
        std::string p = m_name + "_j";
        std::string value = std::to_string(v);
        return "<A href=\"javascript:window.document." + m_formName + ".submit()\" name=\"" + p + value +
               "\" onclick=\"javascript:window.document." + m_formName + "." + p + "v.value=" + value + "\">" + text + "</A>" +
               tail;
    }
    int32_t position = v;
    return "<A href=\"" + html(m_recordset->GetUrlForPage(position)) + "\">" + text + "</A>" + tail;
}

void DGrid::writePageJumpBar()
{
    int32_t left = m_recordset->m_leftPageNumber, right = m_recordset->m_rightPageNumber;
    if (left <= 0 || right <= 0)
        return;
    auto j = std::dynamic_pointer_cast<Table>(m_page->Table());
    j->SetTableTypeTitle();
    j->NewRow();
    j->SetNextCellNoWrap();
    j->SetNextCellAlign(AlignRight);
    j->SetNextCellAlign(AlignRight);
    std::string links;
    if (left != 1)
        links += pageLink(1 - left, false, "[&lt;&lt;]");
    for (int32_t p = left; p <= right; ++p) {
        int32_t current = m_recordset->m_lDisplayPage;
        int32_t v = p < current ? -p : p;
        links += pageLink(v, p == current, std::to_string(p));
    }
    if (m_recordset->m_lTotalPages >= right + 1)
        links += pageLink(right + 1, false, "[&gt;&gt;]");
    if (m_formMode) {
        std::string p = m_name + "_j";
        links += "<input type=\"hidden\" name=\"" + p + "p\" value=\"" + html(m_recordset->GetStatePrevPage()) +
                 "\"><input type=\"hidden\" name=\"" + p + "n\" value=\"" + html(m_recordset->GetStateNextPage()) +
                 "\"><input type=\"hidden\" name=\"" + p + "v\" value=\"\" > ";
    }
    j->HeaderCell(Variant(links));
    m_table->NewRow();
    m_table->Cell(Variant(platform::ObjectPtr(j)));
    m_table->NewRow();
}

void DGrid::ShowPageJump(int16_t lMaxpagesdisplayed, int16_t lMaxallowedpages, const std::string& i_sFormName)
{
    if (lMaxpagesdisplayed > 0) {
        m_maxPages = std::min(lMaxallowedpages, lMaxpagesdisplayed);
        m_recordset->SetPageJump(true, m_maxPages);
        m_pageJump = true;
    } else {
        m_maxPages = -1;
    }
    m_formName = i_sFormName;
    if (m_formMode && !m_recordset->IsOpen())
        readPostedPageJump();
}

void DGrid::readPostedPageJump()
{
    if (!m_request)
        return;
    std::string chosen = platform::Trim(m_request->Form().text(m_name + "_jv"));
    if (chosen.empty())
        return;
    // There is no page 0: a value that is no page number changes nothing.
    int32_t n = leadingNumber(chosen);
    if (n == 0)
        return;
    std::string state = m_request->Form().text(m_name + (n > 0 ? "_jn" : "_jp"));
    if (!state.empty())
        m_recordset->SetPageState(state, n < 0 ? -n : n);
}

void DGrid::ShowPageJumpFromDRecordset(const std::string& i_sFormName)
{
    m_pageJump = true;
    m_formName = i_sFormName;
}

std::string DGrid::GetCurrentState() { return m_recordset->GetCurrentState(); }

std::string DGrid::GetHTML()
{
    if (m_currentColumn == kHeaderNotWritten) {
        writeHeader();
        m_table->NewRow();
        m_currentColumn = 0;
        Cell(Variant(""));
    }
    return m_table->GetHTML();
}

const platform::DispatchTable& DGrid::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<DGrid>;
    using platform::Args;
    using platform::CInt;
    using platform::CStr;
    const auto M = platform::InvokeKind::Method;
    static const platform::DispatchTable table = platform::DispatchTable::of<DGrid>({
        E{"Col", M, 6,
          [](DGrid& g, Args& a) {
              g.Col(CStr(a.required(0)), a.isMissing(1) ? std::string() : CStr(a[1]), a.isMissing(2) ? int16_t(0) : CInt(a[2]),
                    a.isMissing(3) ? int16_t(AlignDefault) : CInt(a[3]), a.isMissing(4) ? int16_t(VAlignDefault) : CInt(a[4]),
                    a.isMissing(5) ? int16_t(1) : CInt(a[5]));
              return Variant();
          }},
        E{"SkipCell", M, 0, [](DGrid& g, Args&) { g.SkipCell(); return Variant(); }},
        E{"Cell", M, 1, [](DGrid& g, Args& a) { g.Cell(a.required(0)); return Variant(); }},
        E{"ShowPageJump", M, 3,
          [](DGrid& g, Args& a) {
              g.ShowPageJump(CInt(a.required(0)), CInt(a.required(1)), CStr(a.required(2)));
              return Variant();
          }},
        E{"ShowPageJumpFromDRecordset", M, 1,
          [](DGrid& g, Args& a) { g.ShowPageJumpFromDRecordset(CStr(a.required(0))); return Variant(); }},
        E{"ShowAlternateColors", M, 0, [](DGrid& g, Args&) { g.ShowAlternateColors(); return Variant(); }},
        E{"GetCurrentState", M, 0, [](DGrid& g, Args&) { return Variant(g.GetCurrentState()); }},
    });
    return table;
}

}  // namespace omrial
