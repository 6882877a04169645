// DGrid: one page of a DRecordset as an HTML grid inside a Table: a title row with the
// record range and the first/previous/next/last controls, an optional bar of numbered
// page links, column headers with sort buttons, and the cells the web page adds.
//
// Controls are links whose URLs carry the next navigation state (link mode) or image
// buttons of the page's form that post it in hidden fields (form mode); in form mode the
// grid hands the state posted by the previous request to the recordset before it opens.
// The header is written on the first cell. Field values passed as the recordset's fields
// are HTML-encoded; texts the page passes are its own markup and stay as given.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/omrial/TableStyles.h"
#include "platform/automation/Object.h"

namespace platform::asp {
class Application;
class Request;
}  // namespace platform::asp

namespace omrial {

class DRecordset;
class Page;
class Table;

class DGrid : public platform::Object {
public:
    static constexpr const char* ProgID = "Omrial.DGrid";
    static constexpr const char* ClassID = "{971BFCB7-66C9-41F5-829D-4305F9F0533B}";

    std::string className() const override { return "DGrid"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Run by the page right after creation. iTable null: the grid makes its own table.
    void Init(std::shared_ptr<Page> iPage, const platform::Variant& iRecordset, const std::string& iTitle, bool iFormBased,
              std::shared_ptr<Table> iTable);
    std::string GetHTML();

    void Col(const std::string& iColTitle, const std::string& iSortFields = "", int16_t iWidth = 0,
             int16_t iAlign = -2, int16_t iVAlign = -2, int16_t iColSpan = 1);
    void SkipCell();
    void Cell(const platform::Variant& iData);
    void ShowPageJump(int16_t lMaxpagesdisplayed, int16_t lMaxallowedpages, const std::string& i_sFormName);
    void ShowPageJumpFromDRecordset(const std::string& i_sFormName);
    void ShowAlternateColors() { m_alternateColors = true; }
    std::string GetCurrentState();

    const std::shared_ptr<Table>& table() const { return m_table; }

private:
    struct GridColumn {
        std::string title;
        std::string sortFields;
        int16_t colSpan = 1;
        int16_t align = -2;
    };

    std::string readPostedButtonState(const std::string& name) const;
    std::string readPostedSubmitState() const;
    void readPostedPageJump();
    void startRow();
    void writeHeader();
    void writePageJumpBar();
    std::string imageSrc(const std::string& image) const;
    std::string imageTag(const std::string& caption, const std::string& image) const;
    std::string navImageLink(const std::string& url, const std::string& off, const std::string& on, const char* key) const;
    std::string navButtonForm(const std::string& name, const std::string& state, const std::string& off,
                              const std::string& on, const char* key) const;
    std::string sortHeader(size_t k) const;
    std::string pageLink(int32_t v, bool current, const std::string& text);

    std::shared_ptr<Page> m_page;
    std::shared_ptr<platform::asp::Application> m_application;
    std::shared_ptr<platform::asp::Request> m_request;
    std::shared_ptr<DRecordset> m_recordset;
    std::string m_name;
    std::string m_title;
    std::shared_ptr<Table> m_table;
    NavImages m_images;
    bool m_formMode = false;
    std::vector<GridColumn> m_columns = std::vector<GridColumn>(10);
    int16_t m_columnCount = 0;
    int16_t m_currentColumn = 32767;  // header not yet written
    bool m_defaultSortSet = false;
    int16_t m_maxPages = -1;
    bool m_pageJump = false;
    std::string m_formName;
    bool m_alternateColors = false;
};

}  // namespace omrial
