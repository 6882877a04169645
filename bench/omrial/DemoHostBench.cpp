// The demo list page as a browser gets it from omrial-demo-host (HTTP, the page's user
// bound through the membership component, the query, the grid), against the host's own 404
// answer on the same connection and against the page's grid and query work alone, done
// in this process on a page bound once. One run, interleaved rounds, medians; times per
// request, the host's CPU time summed over its threads.
//
//   demo_host_bench [--rows N] [--rounds N] [--requests N]
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/omrial/DGrid.h"
#include "components/omrial/Page.h"
#include "components/omrial/demo/DemoSite.h"
#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/Intrinsics.h"

using platform::Variant;
namespace fs = std::filesystem;

namespace {

struct Host {
    pid_t pid = -1;
    int port = 0;

    Host(const fs::path& home, int rows)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("no pipe");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::string r = std::to_string(rows);
            ::execl(OMRIAL_DEMO_HOST, OMRIAL_DEMO_HOST, "--port", "0", "--home", home.c_str(), "--rows", r.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        if (line.rfind("listening on ", 0) != 0)
            throw std::runtime_error("the demo host did not start: " + line);
        port = std::stoi(line.substr(13));
    }
    ~Host()
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }

    // CPU time of all the host's threads so far, from the scheduler's counters.
    double cpuSeconds() const
    {
        double ns = 0;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
            std::ifstream in(task.path() / "schedstat");
            double run = 0;
            if (in >> run)
                ns += run;
        }
        return ns / 1e9;
    }
};

size_t discard(char*, size_t size, size_t n, void* bytes)
{
    *static_cast<size_t*>(bytes) += size * n;
    return size * n;
}

// One keep-alive connection, as a browser keeps it.
struct Client {
    CURL* curl = curl_easy_init();
    size_t bytes = 0;
    Client()
    {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    }
    ~Client() { curl_easy_cleanup(curl); }
    long get(const std::string& url)
    {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        if (curl_easy_perform(curl) != CURLE_OK)
            throw std::runtime_error("request failed: " + url);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
};

// The page script's grid and query work (the demo host's list page), on a page whose user
// was bound before: a recordset of 10 rows a page with its count, two columns, the page
// jump, the rows' cells and the grid's HTML.
std::string gridAndQuery(const platform::ObjectPtr& page)
{
    return std::dynamic_pointer_cast<omrial::DGrid>(omrial::demo::listGrid(page))->GetHTML();
}

double threadCpu()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wall()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    std::vector<double> wall, cpu;
    void add(double w, double c, int n)
    {
        wall.push_back(w / n * 1e6);
        cpu.push_back(c / n * 1e6);
    }
};

int number(const char* text)
{
    int n = std::atoi(text);
    if (n < 1)
        throw std::invalid_argument(std::string("not a positive number: ") + text);
    return n;
}

}  // namespace

int main(int argc, char** argv)
try {
    int rows = 57, rounds = 7, requests = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--rows")
            rows = number(argv[i + 1]);
        else if (option == "--rounds")
            rounds = number(argv[i + 1]);
        else if (option == "--requests")
            requests = number(argv[i + 1]);
        else
            throw std::invalid_argument("usage: demo_host_bench [--rows N] [--rounds N] [--requests N]");
    }
    fs::path home = fs::temp_directory_path() / ("demo-host-bench-" + std::to_string(::getpid()));
    fs::remove_all(home);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Figures page, notFound, grid;
    {
        Host host(home, rows);
        std::string base = "http://127.0.0.1:" + std::to_string(host.port);
        Client client;

        // This process's page on the host's databases, its own member for the one bind.
        ::setenv("PORTALIX_HOME", home.c_str(), 1);
        auto list = [](const char* item) { return Variant(platform::SafeArray::vector({Variant(item)})); };
        platform::CreateObject("QxMembership.Members")->call("CreateMember", "bench", "bench-pass", list("LanguageID"), list("1033"));
        auto application = std::make_shared<platform::asp::Application>();
        application->setValue("PellionConnection_ConnectionString",
                              Variant("Provider=SQLite;Data Source=" + (home / "var" / "catalog.db").string()));
        application->setValue("I18NMessageManager", Variant(platform::CreateObject("Commerce.MessageManager")));
        auto request = std::make_shared<platform::asp::Request>();
        request->setServerVariable("URL", "/shop/list.asp");
        auto session = std::make_shared<platform::asp::Session>("bench");
        session->setValue("REMOTE_USER", Variant("bench"));
        session->setValue("REMOTE_ACCOUNT", Variant("bench"));
        session->setValue("REMOTE_PASSWORD", Variant("bench-pass"));
        platform::context::RequestScope scope(platform::context::Intrinsics{
            Variant(request), Variant(std::make_shared<platform::asp::Response>()), Variant(std::make_shared<platform::asp::Server>()),
            Variant(session), Variant(application)});

        // Warm up: the first page binds and hashes, the first grid loads the libraries.
        for (int i = 0; i < 20; ++i)
            if (client.get(base + "/shop/list.asp") != 200 || client.get(base + "/no/such/page") != 404)
                throw std::runtime_error("the demo host answers wrongly");
        size_t htmlBytes = 0;
        for (int r = 0; r < rounds; ++r) {
            double w = wall(), c = host.cpuSeconds();
            for (int i = 0; i < requests; ++i)
                client.get(base + "/no/such/page");
            notFound.add(wall() - w, host.cpuSeconds() - c, requests);

            w = wall(), c = host.cpuSeconds();
            for (int i = 0; i < requests; ++i)
                if (client.get(base + "/shop/list.asp") != 200)
                    throw std::runtime_error("the page failed");
            page.add(wall() - w, host.cpuSeconds() - c, requests);

            // A new page each round (recordsets are numbered per page), bound before timing.
            platform::ObjectPtr p = platform::CreateObject("Omrial.Page");
            p->call("OpenDatabaseConnection", "PellionConnection");
            htmlBytes = gridAndQuery(p).size();
            w = wall(), c = threadCpu();
            for (int i = 0; i < requests; ++i)
                htmlBytes = gridAndQuery(p).size();
            grid.add(wall() - w, threadCpu() - c, requests);
        }
        std::printf("demo page on SQLite, %d rows, %d rounds of %d requests each; grid HTML %zu bytes\n", rows, rounds,
                    requests, htmlBytes);
    }
    fs::remove_all(home);
    curl_global_cleanup();
    auto show = [](const char* what, const Figures& f) {
        std::printf("%-34s %9.1f us real %9.1f us CPU\n", what, median(f.wall), median(f.cpu));
    };
    show("host's 404 answer (HTTP)", notFound);
    show("demo page with bind (HTTP)", page);
    show("grid and query alone (in process)", grid);
    std::printf("page / 404: %.1fx real, %.1fx CPU (goal 25x); grid and query: %.0f%% of the page's real time\n",
                median(page.wall) / median(notFound.wall), median(page.cpu) / median(notFound.cpu),
                100.0 * median(grid.wall) / median(page.wall));
    return 0;
} catch (const platform::Error& e) {
    std::cerr << "demo_host_bench: " << e.description() << "\n";
    return 1;
} catch (const std::exception& e) {
    std::cerr << "demo_host_bench: " << e.what() << "\n";
    return 1;
}
