// DRecordset: one page of the rows of a SELECT statement and what the next request needs
// to move to the first, previous, next or last page, to a numbered page or to a new sort.
//
// No cursor stays open between requests: OpenRS rewrites the statement into a TOP query
// that starts after (or before) the edge row of the page last shown, reads at most one
// page into memory and closes the ADO recordset. Where the page ended travels in the
// navigation state text. The object lives for one request; the connection is shared with
// the page (or owned after SetConnection) and never closed here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "components/omrial/DFields.h"
#include "components/omrial/NavigationState.h"
#include "components/omrial/PagingQuery.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Object.h"

namespace platform::ado {
class Connection;
}
namespace platform::asp {
class Request;
}

namespace omrial {

class DRecordset : public platform::Object {
public:
    static constexpr const char* ProgID = "Omrial.DRecordset";
    static constexpr const char* ClassID = "{5B0F3C41-7E2A-4C6B-9F21-8D3A64E1B7C2}";

    // Made directly (no Initialize): action First, everything else zero or empty.
    DRecordset() { m_state.action = NavFirst; }
    std::string className() const override { return "DRecordset"; }
    const platform::DispatchTable& dispatchTable() const override;

    void Initialize(platform::ObjectPtr iPage, int16_t iRecordsetID, std::shared_ptr<platform::ado::Connection> iConnection);
    void SetConnection(const std::string& i_sConnectionString);
    void SetState(const std::string& iPersistedStateInfo);
    void SetDefaultSortReversed(bool iSortReversed) { m_defaultSortReversed = iSortReversed; }
    std::string GetState();
    int16_t GetCurrentSortOrder(const std::string& iSortFields);
    std::string GetStateSorted(const std::string& iSortFields);
    std::string GetStateFirst();
    std::string GetStatePrev();
    std::string GetStateNext();
    std::string GetStateLast();
    std::string GetUrlSorted(const std::string& iSortFields);
    std::string GetUrlFirst();
    std::string GetUrlPrev();
    std::string GetUrlNext();
    std::string GetUrlLast();
    void SetPageSize(int16_t iPageSize);
    int16_t GetPageSize() const { return m_pageSize; }
    void SetRecCountON() { m_recordCounting = true; }
    void SetRecCountOFF() { m_recordCounting = false; }
    bool GetIsRecCountON() const { return m_recordCounting; }
    int32_t GetTotalNumberOfRecords();
    int32_t GetRecordNumberForFirstRecordOnPage();
    int32_t GetRecordNumberForLastRecordOnPage();
    bool IsOpen() const { return m_open; }
    void SetDefaultSortFields(const std::string& iSortFields);
    std::string GetDefaultSortFields() const { return m_defaultSortFields; }
    void OpenRS(const std::string& iQuery, const std::string& iPrimaryKeyFields);
    std::shared_ptr<DField> GetDefault(const platform::Variant& iIndexOrKey);
    std::shared_ptr<DFields> Fields() const { return m_fields; }
    bool EOF_();
    void MoveNext();
    platform::Variant GetRecordsetName() const { return platform::Variant(m_name); }
    void MoveFirst();
    void GetDataAsRecordSet(platform::Variant& oRecordset);
    void SetPageJump(bool bPageJump, int16_t lDisplayablePages);
    bool GetPageJump() const { return m_pageJump; }
    void SetPageState(const std::string& iPersistedStateInfo, int32_t lPosition);
    std::string GetStatePrevPage();
    std::string GetStateNextPage();
    std::string GetUrlForPage(int32_t& lPosition);
    std::string GetCurrentState();

    int32_t m_lDisplayPage = 0;
    int32_t m_lTotalPages = 0;
    int32_t m_leftPageNumber = 0;
    int32_t m_rightPageNumber = 0;

    // The state as it stands (for tests and the grid).
    const NavigationState& state() const { return m_state; }

private:
    void requireOpen(const char* operation) const;
    void requireClosed(const char* operation) const;
    void readStateFromRequest();
    void applyEmptyState();
    void applyDefaultSort();
    int32_t pagesOf(int32_t total) const;
    void showRow(int32_t row);
    std::string urlEncode(const std::string& text) const;
    void computeWindow();
    void computeLinks(const SortList& sortList, bool pageFull);
    void computeUrlBase();
    void readColumns(platform::ado::Recordset& rs);
    int32_t maxJumpPages() const;

    platform::ObjectPtr m_page;
    std::shared_ptr<platform::asp::Request> m_request;
    bool m_open = false;
    std::string m_name;
    std::shared_ptr<platform::ado::Connection> m_connection;
    int16_t m_pageSize = 0;
    bool m_pageJump = false;
    int16_t m_windowSize = 0;
    bool m_movedLeft = false, m_movedRight = false;
    bool m_jumpApplied = false;
    bool m_jumpQuery = false;
    std::shared_ptr<DFields> m_fields;
    std::shared_ptr<platform::Collection> m_fieldCollection;
    std::vector<std::vector<platform::Variant>> m_rows;  // display order
    int32_t m_lastRow = 0;
    int32_t m_currentRow = 0;
    NavigationState m_state;
    bool m_recordCounting = false;
    std::string m_defaultSortFields;
    bool m_defaultSortReversed = false;
    std::string m_linkFirst, m_linkPrev, m_linkNext, m_linkLast, m_linkPrevPage, m_linkNextPage, m_linkCurrent;
    bool m_queryStringMode = false;
    std::string m_urlBase;
};

}  // namespace omrial
