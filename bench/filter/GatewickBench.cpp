// gatewick-bench: requests per second through the filter host with the Gatewick filter
// against the same host without it, measured with wrk on loopback.
//
//   gatewick-bench [--users N] [--threads N] [--connections N] [--seconds N]
//                  [--rounds N] [--server-threads N]
//
// Both hosts run in this process and serve the same static page. With the filter, N users
// (10,000 by default) are registered through Gatewick.Connector as the login pages do,
// and every request carries the cookie of a user picked at random, so that most requests
// miss the 128-user cache and load the user from the registered table. Each wrk run is
// bounded by --seconds (at most 120) and there are --rounds of them per host (at most
// 10); the result is the ratio of the two median rates (goal: at least 80%; the exit
// status is 3 when it is missed).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Error.h"
#include "platform/isapi/FilterHost.h"

namespace {

struct Options {
    int users = 10000;
    int threads = 8;
    int connections = 64;
    int seconds = 5;
    int rounds = 4;
    unsigned serverThreads = std::max(2u, std::thread::hardware_concurrency() / 2);
};

// Each wrk thread reads the cookie values once and picks one at random per request.
constexpr const char* wrkScript = R"lua(
local guids = {}
for line in io.lines(os.getenv("GATEWICK_BENCH_GUIDS")) do guids[#guids + 1] = line end
math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16))
request = function()
  local guid = guids[math.random(#guids)]
  return wrk.format("GET", "/portalix/main.asp", { ["Cookie"] = "OTHER=1; TRAXISID=" .. guid })
end
)lua";

// Random GUIDs as the login pages make them (version 4), the same in every run. Numbered
// GUIDs would differ only in their last digits, which the tables' hash mostly skips.
std::string guidOf(int i)
{
    std::mt19937_64 random(static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull + 1);
    uint64_t a = random(), b = random();
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-4%03X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

struct Rate {
    double requestsPerSecond = 0;
    double cpuMicrosPerRequest = 0;  // the server's processor time (all its threads)
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs wrk against the port; nullopt when wrk failed or a request failed.
std::optional<Rate> runWrk(const Options& o, uint16_t port, const std::filesystem::path& script)
{
    std::string command = "wrk --latency -t" + std::to_string(o.threads) + " -c" + std::to_string(o.connections) +
                          " -d" + std::to_string(o.seconds) + "s --timeout 5s -s " + script.string() +
                          " http://127.0.0.1:" + std::to_string(port) + "/ 2>&1";
    double cpuBefore = processCpuSeconds();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    int status = pclose(pipe);
    double cpu = processCpuSeconds() - cpuBefore;
    std::cout << output;
    std::smatch m, total;
    if (status != 0 || !std::regex_search(output, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")) ||
        !std::regex_search(output, total, std::regex(R"(([0-9]+) requests in)")))
        return std::nullopt;
    // Any error responses would make the rate meaningless.
    if (std::regex_search(output, std::regex(R"(Non-2xx or 3xx responses)")))
        return std::nullopt;
    double requests = std::stod(total[1]);
    return Rate{std::stod(m[1]), requests > 0 ? cpu / requests * 1e6 : 0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> int {
            if (i + 1 >= argc)
                throw std::invalid_argument(a + " needs a value");
            return std::stoi(argv[++i]);
        };
        if (a == "--users")
            o.users = next();
        else if (a == "--threads")
            o.threads = next();
        else if (a == "--connections")
            o.connections = next();
        else if (a == "--seconds")
            o.seconds = std::min(next(), 120);  // bounded in time
        else if (a == "--rounds")
            o.rounds = std::min(next(), 10);
        else if (a == "--server-threads")
            o.serverThreads = static_cast<unsigned>(next());
        else
            throw std::invalid_argument("unknown option " + a);
    }
    if (o.rounds < 1 || o.users < 1 || o.threads < 1 || o.connections < o.threads || o.seconds < 1 || o.serverThreads < 1)
        throw std::invalid_argument("counts must be positive, connections at least threads");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    try {
        parse(argc, argv, o);
    } catch (const std::exception& e) {
        std::cerr << "gatewick-bench: " << e.what() << "\n";
        return 2;
    }
    char pattern[] = "/tmp/gatewick-bench-XXXXXX";
    std::filesystem::path folder = mkdtemp(pattern);
    int rc = 1;
    try {
        std::filesystem::create_directories(folder / "pages/portalix");
        std::ofstream(folder / "pages/portalix/main.asp") << "<html><body><p>Portalix main page</p></body></html>\n";
        std::ofstream(folder / "cookies.lua") << wrkScript;
        {
            std::ofstream guids(folder / "guids.txt");
            for (int i = 0; i < o.users; ++i)
                guids << guidOf(i) << "\n";
        }
        setenv("GATEWICK_BENCH_GUIDS", (folder / "guids.txt").c_str(), 1);
        // Defaults for the filter: no settings file, logging off.
        setenv("PORTALIX_SETTINGS", (folder / "settings.ini").c_str(), 1);

        platform::isapi::FilterHostOptions with;
        with.root = folder / "pages";
        with.threads = o.serverThreads;
        with.filter = std::filesystem::path(GATEWICK_LIBRARY);
        // The load generator is one client on one address.
        with.maxConnections = std::max(with.maxConnections, static_cast<unsigned>(o.connections) * 2);
        with.maxConnectionsPerClient = with.maxConnections;
        platform::isapi::FilterHostOptions without = with;
        without.filter.reset();

        platform::isapi::FilterHost plainHost(without);
        platform::isapi::FilterHost filterHost(with);
        auto connector = platform::CreateObject("Gatewick.Connector");
        for (int i = 0; i < o.users; ++i) {
            auto user = connector->call("CreateUser", guidOf(i)).asObject();
            user->put("NTaccount", "user" + std::to_string(i));
            user->put("NTpassword", "pw" + std::to_string(i));
            user->put("UserName", "Bench User " + std::to_string(i));
            user->call("Update");
        }
        // Alternate the two hosts so that a change in the machine's load hits both alike;
        // the medians of the rounds are compared.
        std::vector<double> plain, filtered, plainCpu, filteredCpu;
        for (int round = 1; round <= o.rounds; ++round) {
            // Odd rounds start without the filter, even rounds with it.
            std::optional<Rate> p, f;
            for (int leg = 0; leg < 2; ++leg) {
                if ((leg == 0) == (round % 2 == 1)) {
                    std::cout << "== round " << round << ": without the filter\n";
                    p = runWrk(o, plainHost.port(), folder / "cookies.lua");
                } else {
                    std::cout << "== round " << round << ": with the filter, " << o.users << " registered users\n";
                    f = runWrk(o, filterHost.port(), folder / "cookies.lua");
                }
            }
            if (!p || !f) {
                std::cerr << "gatewick-bench: wrk failed (is it installed?) or requests failed\n";
                plain.clear();
                break;
            }
            plain.push_back(p->requestsPerSecond);
            filtered.push_back(f->requestsPerSecond);
            plainCpu.push_back(p->cpuMicrosPerRequest);
            filteredCpu.push_back(f->cpuMicrosPerRequest);
        }
        if (!plain.empty()) {
            double p = median(plain), f = median(filtered);
            double ratio = f / p * 100.0;
            std::printf("\nmedian of %d rounds of %d s, %d client threads, %d connections, %u server threads\n"
                        "without filter: %.0f requests/s, %.1f us server processor time a request\n"
                        "with filter:    %.0f requests/s, %.1f us server processor time a request\n"
                        "ratio:          %.1f%% (goal: at least 80%%)\n",
                        o.rounds, o.seconds, o.threads, o.connections, o.serverThreads, p, median(plainCpu), f,
                        median(filteredCpu), ratio);
            rc = ratio >= 80.0 ? 0 : 3;
        }
    } catch (const platform::Error& e) {
        std::cerr << "gatewick-bench: " << e.description() << "\n";
    }
    std::filesystem::remove_all(folder);
    return rc;
}
