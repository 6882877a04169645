// Page: the per-request context of the page toolkit. A web page makes one per request and
// hands it to every paged reader and to the toolkit's grids and tables.
//
// On creation the page takes the request's ASP objects and clears the thread's end-user
// style flag. It keeps one open connection, named by a connection name, for the key-paged
// recordsets it makes (numbered from 1 in order of creation); each recordset holds the
// connection too, so a connection the page has replaced lives on while recordsets use it.
// The page never votes and logs nothing: its errors go straight to the caller.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/Object.h"

namespace platform::ado {
class Connection;
}
namespace platform::asp {
class Application;
class Request;
class Response;
class Server;
class Session;
}  // namespace platform::asp

namespace omrial {

class Page : public platform::Object {
public:
    static constexpr const char* ProgID = "Omrial.Page";
    static constexpr const char* ClassID = "{38213D58-63DB-4FB7-BD53-2C0BBC6C454F}";

    // Needs the request the thread is serving; without one no page is made.
    Page();
    ~Page() override;
    std::string className() const override { return "Page"; }
    const platform::DispatchTable& dispatchTable() const override;

    // The server's object control, run by the object itself at creation and release.
    void Activate();
    void Deactivate() {}

    void OpenDatabaseConnection(const std::string& iConnectionName);
    void SetEndUserStyle();
    platform::ObjectPtr DRecordset();
    platform::ObjectPtr Table();
    // iTable: missing (Variant::missing()), Empty or no table gives a grid with its own table.
    platform::ObjectPtr DGrid(const platform::Variant& iRecordset, const std::string& iTitle, bool iFormBased,
                              const platform::Variant& iTable);
    void Add(const platform::Variant& iPageComponent);
    std::string URLEncode(const std::string& iValue);
    // Pairs after the last non-empty name are left out; pairs before it are all written.
    std::string URL(const std::string& iFileName, const std::string (&iParVal)[12]);
    std::string URL(const std::string& iFileName);
    std::string I18N(const std::string& iKey);
    void SetDGridViaPost() { m_viaPost = true; }
    bool GetDGridViaPost() const { return m_viaPost; }
    void ShowPageJump(int16_t lMaxallowedpages);
    void GetPageJump(int16_t& o_lMaxallowedpages, bool& o_bPageRequired) const;

    // What the page holds (for the toolkit's own classes and tests).
    const std::shared_ptr<platform::ado::Connection>& connection() const { return m_connection; }
    const std::string& connectionName() const { return m_connectionName; }
    const std::shared_ptr<platform::asp::Application>& application() const { return m_application; }
    const std::string& language() const { return m_language; }

private:
    platform::asp::Server& server() const;
    platform::asp::Request& request() const;
    platform::asp::Response& response() const;
    const std::string& applicationPath();
    void loadMessageCatalogue();

    std::shared_ptr<platform::ado::Connection> m_connection;
    std::string m_connectionName;
    std::shared_ptr<platform::asp::Server> m_server;
    std::shared_ptr<platform::asp::Session> m_session;
    std::shared_ptr<platform::asp::Application> m_application;
    std::shared_ptr<platform::asp::Request> m_request;
    std::shared_ptr<platform::asp::Response> m_response;
    std::string m_applicationPath;
    platform::ObjectPtr m_messages;
    std::string m_language;
    bool m_viaPost = false;
    bool m_pageJump = false;
    int16_t m_maxPages = 0;
    int16_t m_recordsets = 0;
};

}  // namespace omrial
