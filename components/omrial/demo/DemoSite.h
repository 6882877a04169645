// DemoSite: one list page of the page toolkit behind a real HTTP server, so a person (or
// a browser test) can page and sort through a grid. The site keeps its databases, message
// catalogue and demo member in an installation folder of its own.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/automation/Variant.h"

namespace platform::asp {
class Application;
}

namespace omrial::demo {

// The list page's script work on a page whose database is open: a paged recordset of the
// items, 10 rows a page with their count, and the grid of the page, late-bound as a web
// page calls the toolkit.
platform::ObjectPtr listGrid(const platform::ObjectPtr& page);

class DemoSite {
public:
    // Makes the installation under `home` (PORTALIX_HOME) with a table of `rows` items.
    explicit DemoSite(std::filesystem::path home, int rows = 57);

    struct Reply {
        int status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
    };
    // One request: "/shop/list.asp" renders the grid, "/shop/images/NAME" a button image.
    Reply serve(const std::string& method, const std::string& path, const std::string& query);

private:
    Reply listPage(const std::string& method, const std::string& path, const std::string& query);

    std::filesystem::path m_home;
    std::string m_password;
    std::shared_ptr<platform::asp::Application> m_application;
};

}  // namespace omrial::demo
