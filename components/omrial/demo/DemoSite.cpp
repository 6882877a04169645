/*
 * Builds a throwaway installation for the demo list page and answers its requests. The constructor
 * makes the folders, the message catalogue, a fresh SQLite catalogue of items and a member with a
 * random password, then keeps one Application that holds the page's connection string and message
 * manager. serve sends a path to an SVG button, to the list page or to a 404. listPage gives each
 * request its own Request, Response and Session signed in as that member, runs the page script
 * through listGrid inside a request scope, and turns an error into a logged 400 or 500.
 */
#include "components/omrial/demo/DemoSite.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Connection.h"
#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/Intrinsics.h"
#include "platform/win/LogText.h"

namespace omrial::demo {

using platform::Variant;

namespace {

// Nineteen base names; the constructor cycles through them by item ID, so with 57 rows each name
// appears three times, told apart by the number appended to it.
const char* const kNames[] = {"Anchor bolt", "Ball bearing", "Cable tie", "Drill bit", "End mill", "Fuse",
                              "Gasket",      "Hex nut",      "Insulation tape", "Jig saw blade", "Key stock",
                              "Lock washer", "Machine screw", "Nylon spacer", "O-ring", "Pipe clamp", "Quick coupler",
                              "Rivet",       "Spring pin"};

// Draws 24 characters, each picked by device() % 32 from the 32-character alphabet; 32 divides the
// range of an unsigned int, so every character is equally likely.
std::string randomPassword()
{
    std::random_device device;
    std::string text;
    for (int i = 0; i < 24; ++i)
        text += "abcdefghijkmnpqrstuvwxyz23456789"[device() % 32];
    return text;
}

// Wraps one string as a one-element array Variant, the shape CreateMember is given for its
// property names and its values.
Variant list(const char* item) { return Variant(platform::SafeArray::vector({Variant(item)})); }

// A small navigation button drawn as SVG, whatever name the grid asks for.
std::string buttonImage(const std::string& name)
{
    // The tests run in this order and the first match wins, so a name holding both "First" and
    // "Up" gets "|&lt;". Matching is case-sensitive, and a name that matches none of them still
    // gets a button, labelled "-".
    std::string label = name.find("First") != std::string::npos ? "|&lt;"
                        : name.find("Prev") != std::string::npos ? "&lt;"
                        : name.find("Next") != std::string::npos ? "&gt;"
                        : name.find("Last") != std::string::npos ? "&gt;|"
                        : name.find("Up") != std::string::npos   ? "^"
                        : name.find("Dn") != std::string::npos   ? "v"
                                                                 : "-";
    // Any name containing "Off" is drawn grey, so "NextOff" gives a grey "&gt;" button; every
    // other name is drawn navy.
    std::string color = name.find("Off") != std::string::npos ? "#BBBBBB" : "#000080";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"22\" height=\"18\"><rect width=\"22\" height=\"18\" rx=\"3\" "
           "fill=\"" + color + "\"/><text x=\"11\" y=\"13\" font-size=\"11\" text-anchor=\"middle\" fill=\"#FFFFFF\" "
           "font-family=\"sans-serif\">" + label + "</text></svg>";
}

// Whether the page failed on what the request carries (a navigation state that does not
// decode, a sort field the list does not have) rather than on the site itself.
bool requestAtFault(const platform::Error& e)
{
    // Only these three numbers count as the visitor's fault and answer 400; every other error is
    // treated as the site's and answers 500.
    return e.number() == platform::err::InvalidProcedureCall || e.number() == platform::err::TypeMismatch ||
           e.number() == platform::ado::hr::ItemNotFound;
}

// The page's error into the site's error log, as a page script reports it.
void logPageError(const std::string& path, const platform::Error& e)
{
    std::string message = path + ": error " + std::to_string(e.number()) + ": " + e.description();
    try {
        // The entry goes in with a 32-bit 0 as its last argument. A failure to create the log
        // object or to write the entry is caught below, so logging never raises a second error.
        platform::CreateObject("Traxis.Log")->call("LogEntry", e.source(), message, int32_t(0));
    } catch (const platform::Error& failed) {
        // The visitor's answer does not wait on the log; the host's own output keeps it, one
        // line as the log would.
        std::cerr << "the log refused: " << platform::win::LogText(failed.description()) << "; "
                  << platform::win::LogText(e.source() + ": " + message) << "\n";
    }
}

}  // namespace

platform::ObjectPtr listGrid(const platform::ObjectPtr& page)
{
    // Ten rows a page and the record count are set on the recordset before OpenRS below runs the
    // query.
    platform::ObjectPtr rs = page->call("DRecordset").asObject();
    rs->call("SetPageSize", int16_t(10));
    rs->call("SetRecCountON");
    // The grid takes the recordset and the caption "Parts". Columns are declared before any row,
    // so each pair of Cell calls below fills them in order, Name then Price.
    platform::ObjectPtr grid = page->call("DGrid", rs, "Parts").asObject();
    grid->call("Col", "Name", "I.NAME");
    grid->call("Col", "Price", "I.PRICE", int16_t(0), int16_t(1));
    // The last argument is the name of the form that listPage writes ("f"); the numbers go as
    // 16-bit integers, like the other numeric arguments here.
    grid->call("ShowPageJump", int16_t(5), int16_t(5), "f");
    rs->call("OpenRS", "SELECT I.ID, I.NAME, I.PRICE FROM ITEM I", "I.ID");
    for (; !platform::CBool(rs->get("EOF")); rs->call("MoveNext")) {
        grid->call("Cell", rs->call("GetDefault", "NAME"));
        // NAME goes to the grid as the value GetDefault returns, while PRICE is treated as a field
        // object whose Value is converted to double and formatted as text.
        grid->call("Cell", platform::formatDouble(platform::CDbl(rs->call("GetDefault", "PRICE").asObject()->get("Value"))));
    }
    return grid;
}

// m_password is drawn before the body runs, so CreateMember below and every request's session use
// the same random password.
DemoSite::DemoSite(std::filesystem::path home, int rows) : m_home(std::move(home)), m_password(randomPassword())
{
    // create_directories leaves a folder that already exists alone, so a home folder that is used
    // again works.
    std::filesystem::create_directories(m_home / "var");
    std::filesystem::create_directories(m_home / "config");
    std::filesystem::create_directories(m_home / "log");
    ::setenv("PORTALIX_HOME", m_home.c_str(), 1);
    {
        // The section is language 1033, the language the demo member is given below.
        std::ofstream ini(m_home / "config" / "messages.ini");
        ini << "[1033]\nQKVGE0015=Items\nQKVGE0016=[%CurrentRecord%] of [%RecordCount%]\nQKVGE0017=No items\n"
               "QKVGE0018=First\nQKVGE0019=Previous\nQKVGE0020=Next\nQKVGE0021=Last\n"
               "QKVGE0032=Sort\nQKVGE0034=Sorted ascending\nQKVGE0035=Sorted descending\n";
    }
    // Only this connection, which builds the catalogue, carries Create=True; the connection string
    // stored for pages below leaves it out.
    std::string catalog = "Provider=SQLite;Data Source=" + (m_home / "var" / "catalog.db").string() + ";Create=True";
    // Both databases are removed so each start begins empty: the catalogue is rebuilt below and
    // common.db comes back as an empty file. Removing a file that is not there raises nothing.
    std::filesystem::remove(m_home / "var" / "catalog.db");
    std::filesystem::remove(m_home / "var" / "common.db");
    std::ofstream(m_home / "var" / "common.db").close();

    auto cn = platform::ado::Connection::create();
    cn->Open(catalog);
    cn->Execute("CREATE TABLE ITEM (ID INT NOT NULL PRIMARY KEY, NAME NVARCHAR(60) NOT NULL, PRICE FLOAT NOT NULL)");
    // Every insert runs inside one transaction, committed once after the loop.
    cn->BeginTrans();
    constexpr int kNameCount = sizeof kNames / sizeof kNames[0];
    for (int id = 1; id <= rows; ++id) {
        // For id 1 the name is "Anchor bolt 101"; for id 20 the index (20 - 1) % 19 wraps to 0,
        // giving "Anchor bolt 120".
        std::string name = std::string(kNames[(id - 1) % kNameCount]) + " " + std::to_string(100 + id);
        // For id 1: (37 % 500) / 4.0 + 0.25 = 9.5; for id 14: (518 % 500) / 4.0 + 0.25 = 4.75.
        double price = ((id * 37) % 500) / 4.0 + 0.25;
        cn->Execute("INSERT INTO ITEM (ID, NAME, PRICE) VALUES (" + std::to_string(id) + ", N'" + name + "', " +
                    platform::formatDouble(price) + ")");
    }
    cn->CommitTrans();
    cn->Close();

    // The demo member whose name and password every request's session carries.
    platform::CreateObject("QxMembership.Members")->call("CreateMember", "demo", m_password, list("LanguageID"), list("1033"));
    // One Application for the life of the site, shared by every request and every server thread;
    // listPage builds the other intrinsic objects anew for each request.
    m_application = std::make_shared<platform::asp::Application>();
    // The key's prefix is the name that listPage passes to OpenDatabaseConnection.
    m_application->setValue("PellionConnection_ConnectionString",
                            Variant("Provider=SQLite;Data Source=" + (m_home / "var" / "catalog.db").string()));
    m_application->setValue("I18NMessageManager", Variant(platform::CreateObject("Commerce.MessageManager")));
}

DemoSite::Reply DemoSite::serve(const std::string& method, const std::string& path, const std::string& query)
{
    const std::string images = "/shop/images/";
    // rfind at position 0 is a prefix test; the rest of the path, such as "NextOff.gif" from
    // "/shop/images/NextOff.gif", is the name buttonImage draws.
    if (path.rfind(images, 0) == 0)
        return Reply{200, "image/svg+xml", buttonImage(path.substr(images.size()))};
    // All three paths render the same page, always under the URL "/shop/list.asp"; the method is
    // not checked here.
    if (path == "/" || path == "/shop/" || path == "/shop/list.asp")
        return listPage(method, "/shop/list.asp", query);
    return Reply{404, "text/plain; charset=utf-8", "Not found\n"};
}

DemoSite::Reply DemoSite::listPage(const std::string& method, const std::string& path, const std::string& query)
{
    // Fresh objects per request, so nothing a page sets on Request, Response or Session outlives
    // this call.
    auto request = std::make_shared<platform::asp::Request>();
    request->setMethod(method);
    request->setServerVariable("REQUEST_METHOD", method);
    request->setServerVariable("URL", path);
    request->setQueryString(query);
    auto response = std::make_shared<platform::asp::Response>();
    auto session = std::make_shared<platform::asp::Session>("demo");
    session->setValue("REMOTE_USER", Variant("demo"));
    session->setValue("REMOTE_ACCOUNT", Variant("demo"));
    session->setValue("REMOTE_PASSWORD", Variant(m_password));
    // The scope makes these the thread's intrinsic objects until it is destroyed when listPage
    // returns, after the reply has been built.
    platform::context::RequestScope scope(platform::context::Intrinsics{
        Variant(request), Variant(response), Variant(std::make_shared<platform::asp::Server>()), Variant(session),
        Variant(m_application)});
    try {
        // The page script, late-bound as a web page calls the toolkit.
        platform::ObjectPtr page = platform::CreateObject("Omrial.Page");
        page->call("OpenDatabaseConnection", "PellionConnection");
        platform::ObjectPtr grid = listGrid(page);
        response->Write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Parts</title></head>"
                        "<body style=\"font-family:sans-serif\"><form name=\"f\" method=\"get\" action=\"list.asp\">");
        page->call("Add", grid);
        response->Write("</form></body></html>\n");
        // The body is the Response's output only on success; after an exception whatever was
        // written is dropped and only the fixed text below is sent.
        return Reply{200, "text/html; charset=utf-8", response->output()};
    } catch (const platform::Error& e) {
        // The error names the site's classes, tables and fields: it goes to the log, and
        // the visitor learns only whose fault it was.
        logPageError(path, e);
        // The log gets the full error either way; the status code is the only thing the visitor
        // learns.
        if (requestAtFault(e))
            return Reply{400, "text/plain; charset=utf-8", "Bad request\n"};
        return Reply{500, "text/plain; charset=utf-8", "Server error\n"};
    }
}

}  // namespace omrial::demo
