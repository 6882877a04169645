// omrial-demo-host: serves the page toolkit's demo list page over HTTP.
//
//   omrial-demo-host --port N [--address A] [--home DIR] [--rows N] [--threads N]
//                    [--max-connections N] [--max-per-client N]
//                    [--header-timeout SECONDS] [--body-timeout SECONDS]
//                    [--idle-timeout SECONDS]
//
// Open http://A:N/shop/list.asp in a browser. The installation folder (default: a new
// folder under the system's temporary folder) gets the demo databases; the host runs
// until interrupted (SIGINT or SIGTERM) and prints "listening on PORT" once it serves.
// Requests are served in parallel by a pool of threads (default: one a core); each request
// runs on one thread with page objects and an object context of its own. The server and
// its limits are the ones every page host here runs on (platform::isapi::HttpServer).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "components/omrial/demo/DemoSite.h"
#include "platform/automation/Error.h"
#include "platform/isapi/HttpServer.h"

namespace {

using platform::isapi::commandLineNumber;
using platform::isapi::HttpAnswer;
using platform::isapi::HttpRequest;

constexpr const char* usage =
    "usage: omrial-demo-host --port N [--address A] [--home DIR] [--rows N] [--threads N]\n"
    "                        [--max-connections N] [--max-per-client N]\n"
    "                        [--header-timeout SECONDS] [--body-timeout SECONDS]\n"
    "                        [--idle-timeout SECONDS]\n";

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

std::string encode(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// One request to the demo site.
class DemoExchange final : public platform::isapi::HttpExchange {
public:
    explicit DemoExchange(omrial::demo::DemoSite& site) : m_site(site) {}

    std::optional<HttpAnswer> respond(const HttpRequest& request) override
    {
        const std::string& method = request.method();
        if (method != "GET" && method != "HEAD")
            return HttpAnswer(405);
        // The server hands the arguments decoded; the page reads them encoded again.
        std::string query;
        for (const auto& [name, value] : request.arguments()) {
            if (!query.empty())
                query += "&";
            query += encode(name);
            if (value)
                query += "=" + encode(*value);
        }
        omrial::demo::DemoSite::Reply reply = m_site.serve(method, request.path(), query);
        HttpAnswer answer(static_cast<unsigned>(reply.status), std::move(reply.body));
        answer.addHeader("Content-Type", reply.contentType);
        answer.addHeader("Cache-Control", "no-store");
        return answer;
    }

private:
    omrial::demo::DemoSite& m_site;
};

}  // namespace

int main(int argc, char** argv)
{
    platform::isapi::HttpServerOptions options;
    options.threads = std::max(1u, std::thread::hardware_concurrency());
    bool havePort = false;
    std::filesystem::path home;
    int rows = 57;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string_view option = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(std::string(option) + " needs a value");
                return argv[++i];
            };
            if (platform::isapi::readHttpServerLimit(option, value, options))
                continue;
            if (option == "--port") {
                options.port = static_cast<uint16_t>(commandLineNumber(option, value(), 65535));
                havePort = true;
            } else if (option == "--address") {
                options.address = value();
            } else if (option == "--home") {
                home = value();
            } else if (option == "--rows") {
                rows = static_cast<int>(commandLineNumber(option, value(), 100000));
            } else if (option == "--threads") {
                options.threads = static_cast<unsigned>(commandLineNumber(option, value(), 256, 1));
            } else if (option == "--help" || option == "-h") {
                std::cout << usage << platform::isapi::httpServerLimitsUsage;
                return 0;
            } else {
                throw std::invalid_argument("unknown option " + std::string(option));
            }
        }
        if (!havePort)
            throw std::invalid_argument("--port is required");
    } catch (const std::exception& e) {
        std::cerr << "omrial-demo-host: " << e.what() << "\n" << usage << platform::isapi::httpServerLimitsUsage;
        return 2;
    }
    if (home.empty())
        home = std::filesystem::temp_directory_path() / ("omrial-demo-" + std::to_string(::getpid()));

    try {
        omrial::demo::DemoSite site(home, rows);
        platform::isapi::HttpServer server(options, [&site](const HttpRequest&) {
            return std::make_unique<DemoExchange>(site);
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::cout << "listening on " << server.port() << std::endl;
        while (!stopRequested)
            ::pause();
    } catch (const platform::Error& e) {
        std::cerr << "omrial-demo-host: " << e.description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "omrial-demo-host: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
