// omrial-demo-host: serves the page toolkit's demo list page over HTTP.
//
//   omrial-demo-host --port N [--address A] [--home DIR] [--rows N] [--threads N]
//
// Open http://A:N/shop/list.asp in a browser. The installation folder (default: a new
// folder under the system's temporary folder) gets the demo databases; the host runs
// until interrupted (SIGINT or SIGTERM) and prints "listening on PORT" once it serves.
// Requests are served in parallel by a pool of threads (default: one a core); each request
// runs on one thread with page objects and an object context of its own.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "components/omrial/demo/DemoSite.h"
#include "platform/automation/Error.h"

namespace {

constexpr const char* usage = "usage: omrial-demo-host --port N [--address A] [--home DIR] [--rows N] [--threads N]\n";

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

unsigned long number(std::string_view option, const std::string& text, unsigned long max)
{
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value > max)
        throw std::invalid_argument(std::string(option) + " needs a number up to " + std::to_string(max));
    return value;
}

struct Server {
    omrial::demo::DemoSite* site;
};

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char*, size_t* uploadSize, void** state)
{
    // The first call announces the request; the answer comes with the second.
    if (*state == nullptr) {
        *state = connection;
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        *uploadSize = 0;  // a list page takes no body
        return MHD_YES;
    }
    std::string m(method);
    if (m != "GET" && m != "HEAD") {
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_Result result = MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
        MHD_destroy_response(response);
        return result;
    }
    std::string query;
    auto* server = static_cast<Server*>(cls);
    // libmicrohttpd hands the path without the query; the arguments come back encoded.
    struct Collect {
        static MHD_Result each(void* cls, MHD_ValueKind, const char* key, const char* value)
        {
            auto* q = static_cast<std::string*>(cls);
            if (!q->empty())
                *q += "&";
            *q += encode(key);
            if (value)
                *q += "=" + encode(value);
            return MHD_YES;
        }
        static std::string encode(const char* text)
        {
            static const char* hex = "0123456789ABCDEF";
            std::string out;
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
                if (std::isalnum(*p) || *p == '-' || *p == '.' || *p == '_' || *p == '~') {
                    out += static_cast<char>(*p);
                } else {
                    out += '%';
                    out += hex[*p >> 4];
                    out += hex[*p & 15];
                }
            }
            return out;
        }
    };
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &Collect::each, &query);
    omrial::demo::DemoSite::Reply reply = server->site->serve(m, url, query);
    MHD_Response* response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    uint16_t port = 0;
    bool havePort = false;
    std::string address = "127.0.0.1";
    std::filesystem::path home;
    int rows = 57;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    try {
        for (int i = 1; i < argc; ++i) {
            std::string_view option = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(std::string(option) + " needs a value");
                return argv[++i];
            };
            if (option == "--port") {
                port = static_cast<uint16_t>(number(option, value(), 65535));
                havePort = true;
            } else if (option == "--address") {
                address = value();
            } else if (option == "--home") {
                home = value();
            } else if (option == "--rows") {
                rows = static_cast<int>(number(option, value(), 100000));
            } else if (option == "--threads") {
                threads = static_cast<unsigned>(number(option, value(), 256));
                if (threads == 0)
                    throw std::invalid_argument("--threads needs at least 1");
            } else if (option == "--help" || option == "-h") {
                std::cout << usage;
                return 0;
            } else {
                throw std::invalid_argument("unknown option " + std::string(option));
            }
        }
        if (!havePort)
            throw std::invalid_argument("--port is required");
    } catch (const std::exception& e) {
        std::cerr << "omrial-demo-host: " << e.what() << "\n" << usage;
        return 2;
    }
    if (home.empty())
        home = std::filesystem::temp_directory_path() / ("omrial-demo-" + std::to_string(::getpid()));

    try {
        omrial::demo::DemoSite site(home, rows);
        Server server{&site};
        sockaddr_in bind{};
        bind.sin_family = AF_INET;
        bind.sin_port = htons(port);
        if (inet_pton(AF_INET, address.c_str(), &bind.sin_addr) != 1)
            throw std::invalid_argument("--address needs an IPv4 address");
        MHD_Daemon* daemon =
            MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ERROR_LOG, port, nullptr, nullptr, &onRequest,
                             &server, MHD_OPTION_SOCK_ADDR, &bind, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_END);
        if (!daemon)
            throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
        const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::cout << "listening on " << (info ? info->port : port) << std::endl;
        while (!stopRequested)
            ::pause();
        MHD_stop_daemon(daemon);
    } catch (const platform::Error& e) {
        std::cerr << "omrial-demo-host: " << e.description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "omrial-demo-host: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
