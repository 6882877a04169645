// Rendering one 100-row page of 10 columns through the data grid (header, sort headers,
// cells, automatic extension, the HTML) against writing the same cells into a string with
// plain appends. The recordset is opened once; each iteration makes a grid, defines the
// columns, adds the 1,000 cells and takes the HTML.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "components/omrial/DGrid.h"
#include "components/omrial/DRecordset.h"
#include "components/omrial/Page.h"
#include "platform/ado/Connection.h"
#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/Intrinsics.h"

using platform::Variant;

namespace {

constexpr int kRows = 100, kColumns = 10;

struct Site {
    std::filesystem::path home;
    std::shared_ptr<platform::asp::Application> application = std::make_shared<platform::asp::Application>();
    std::shared_ptr<platform::asp::Request> request = std::make_shared<platform::asp::Request>();
    std::shared_ptr<platform::asp::Response> response = std::make_shared<platform::asp::Response>();
    std::shared_ptr<platform::asp::Session> session = std::make_shared<platform::asp::Session>("bench");
    std::unique_ptr<platform::context::RequestScope> scope;
    std::shared_ptr<omrial::Page> page;
    std::shared_ptr<omrial::DRecordset> rs;
    std::vector<std::string> cells;

    Site()
    {
        home = std::filesystem::temp_directory_path() / ("grid-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home / "var");
        std::filesystem::create_directories(home / "config");
        ::setenv("PORTALIX_HOME", home.c_str(), 1);
        std::ofstream(home / "config" / "messages.ini")
            << "[1033]\nQKVGE0015=Records\nQKVGE0016=[%CurrentRecord%] of [%RecordCount%]\nQKVGE0018=First\n"
               "QKVGE0019=Previous\nQKVGE0020=Next\nQKVGE0021=Last\nQKVGE0032=Sort\nQKVGE0034=Sorted ascending\n";
        std::ofstream(home / "var" / "common.db").close();
        std::ofstream(home / "var" / "catalog.db").close();
        std::string cs = "Provider=SQLite;Data Source=" + (home / "var" / "catalog.db").string();
        auto cn = platform::ado::Connection::create();
        cn->Open(cs);
        std::string columns;
        for (int c = 0; c < kColumns; ++c)
            columns += ", C" + std::to_string(c) + " NVARCHAR(40)";
        cn->Execute("CREATE TABLE GRIDROW (ID INT NOT NULL PRIMARY KEY" + columns + ")");
        cn->BeginTrans();
        for (int r = 1; r <= kRows; ++r) {
            std::string values;
            for (int c = 0; c < kColumns; ++c)
                values += ", N'Value " + std::to_string(r) + "." + std::to_string(c) + "'";
            cn->Execute("INSERT INTO GRIDROW VALUES (" + std::to_string(r) + values + ")");
        }
        cn->CommitTrans();
        cn->Close();

        auto list = [](const char* item) { return Variant(platform::SafeArray::vector({Variant(item)})); };
        platform::CreateObject("QxMembership.Members")->call("CreateMember", "bench", "bench-pass", list("LanguageID"), list("1033"));
        session->setValue("REMOTE_USER", Variant("bench"));
        session->setValue("REMOTE_ACCOUNT", Variant("bench"));
        session->setValue("REMOTE_PASSWORD", Variant("bench-pass"));
        application->setValue("PellionConnection_ConnectionString", Variant(cs));
        application->setValue("I18NMessageManager", Variant(platform::CreateObject("Commerce.MessageManager")));
        request->setServerVariable("URL", "/shop/rows.asp");
        scope = std::make_unique<platform::context::RequestScope>(platform::context::Intrinsics{
            Variant(request), Variant(response), Variant(std::make_shared<platform::asp::Server>()), Variant(session),
            Variant(application)});
        page = std::dynamic_pointer_cast<omrial::Page>(platform::CreateObject("Omrial.Page"));
        page->OpenDatabaseConnection("PellionConnection");
        rs = std::dynamic_pointer_cast<omrial::DRecordset>(page->DRecordset());
        rs->SetPageSize(kRows);
        rs->SetRecCountON();
        rs->SetDefaultSortFields("C0");
        rs->OpenRS("SELECT * FROM GRIDROW", "ID");
        for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext())
            for (int c = 0; c < kColumns; ++c)
                cells.push_back(platform::CStr(rs->GetDefault(Variant("C" + std::to_string(c)))->Value));
    }
    ~Site()
    {
        rs.reset();
        page.reset();
        scope.reset();
        std::filesystem::remove_all(home);
    }
};

Site& site()
{
    static Site s;
    return s;
}

void GridPage(benchmark::State& state)
{
    Site& s = site();
    size_t bytes = 0;
    for (auto _ : state) {
        auto grid = std::dynamic_pointer_cast<omrial::DGrid>(s.page->DGrid(Variant(s.rs), "Rows", false, Variant::missing()));
        for (int c = 0; c < kColumns; ++c)
            grid->Col("C" + std::to_string(c), c == 0 ? "C0" : "");
        for (const auto& cell : s.cells)
            grid->Cell(Variant(cell));
        std::string html = grid->GetHTML();
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The baseline: the same cells appended to one string as table rows.
void PlainAppends(benchmark::State& state)
{
    Site& s = site();
    for (auto _ : state) {
        std::string html = "<table>\r\n";
        for (int r = 0; r < kRows; ++r) {
            html += "<tr>";
            for (int c = 0; c < kColumns; ++c) {
                html += "<td>";
                html += s.cells[static_cast<size_t>(r * kColumns + c)];
                html += "</td>";
            }
            html += "</tr>\r\n";
        }
        html += "</table>\r\n";
        benchmark::DoNotOptimize(html);
    }
}

// The header alone: title table, captions, controls and sort headers.
void GridHeaderOnly(benchmark::State& state)
{
    Site& s = site();
    for (auto _ : state) {
        auto grid = std::dynamic_pointer_cast<omrial::DGrid>(s.page->DGrid(Variant(s.rs), "Rows", false, Variant::missing()));
        for (int c = 0; c < kColumns; ++c)
            grid->Col("C" + std::to_string(c), c == 0 ? "C0" : "");
        benchmark::DoNotOptimize(grid->GetHTML());
    }
}

BENCHMARK(GridHeaderOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainAppends)->Unit(benchmark::kMicrosecond);
BENCHMARK(GridPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
