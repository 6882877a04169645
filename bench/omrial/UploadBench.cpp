// Splitting a multipart body against reading it with one read call: a form of a few fields
// and one file, 20 MB and 80 MB. Each iteration reads the body file with one read() and
// then splits it through Omrial.Upload, so both times come from the same run; the peak
// memory of each (resident set above where it started) is measured once in a child
// process of its own. Time and memory should both grow linearly with the body.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "components/omrial/Upload.h"
#include "platform/asp/Request.h"
#include "platform/asp/Session.h"
#include "platform/context/Intrinsics.h"

namespace fs = std::filesystem;
using platform::Variant;

namespace {

const std::string kBoundary = "----WebKitFormBoundaryq8Zb3XkP0aLr7Yt2";

fs::path bodyFile(size_t megabytes)
{
    fs::path file = fs::temp_directory_path() /
                    ("omrial-upload-bench-" + std::to_string(::getpid()) + "-" + std::to_string(megabytes) + ".txt");
    if (fs::exists(file))
        return file;
    static const bool cleanup = [] {
        std::atexit([] {
            for (size_t mb : {20, 80})
                fs::remove(fs::temp_directory_path() / ("omrial-upload-bench-" + std::to_string(::getpid()) + "-" +
                                                        std::to_string(mb) + ".txt"));
        });
        return true;
    }();
    (void)cleanup;
    std::ofstream out(file, std::ios::binary);
    auto field = [&](const std::string& name, const std::string& value) {
        out << "--" << kBoundary << "\r\nContent-Disposition: form-data; name=\"" << name << "\"\r\n\r\n" << value << "\r\n";
    };
    field("title", "Catalog 2026");
    field("supplier", "Nordwind GmbH");
    out << "--" << kBoundary << "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"C:\\Data\\catalog.bin\"\r\n"
        << "Content-Type: application/octet-stream\r\n\r\n";
    std::string chunk(1 << 20, '\0');
    uint64_t x = 88172645463325252ull;
    for (size_t mb = 0; mb < megabytes; ++mb) {
        for (size_t i = 0; i < chunk.size(); i += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::memcpy(&chunk[i], &x, 8);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    out << "\r\n";
    field("comment", "loaded by the benchmark");
    out << "--" << kBoundary << "--\r\n";
    return file;
}

// The body read with one read() call into a buffer made beforehand; `seconds` gets the
// time of the call alone (making the buffer costs the same for both).
std::string readOnce(const fs::path& file, double* seconds = nullptr)
{
    std::string body(fs::file_size(file), '\0');
    int fd = ::open(file.c_str(), O_RDONLY);
    auto t0 = std::chrono::steady_clock::now();
    ssize_t n = ::read(fd, body.data(), body.size());
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(fd);
    if (n != static_cast<ssize_t>(body.size()))
        std::abort();
    return body;
}

// Splits the body as a page's Upload would; answers the file's size. `seconds` gets the
// time of the split alone: handing the body to the request and freeing it afterwards cost
// the same page work as making the read's buffer, which the baseline leaves out too.
size_t parse(std::string body, double* seconds = nullptr)
{
    auto request = std::make_shared<platform::asp::Request>();
    request->setBody("multipart/form-data; boundary=" + kBoundary, std::move(body));
    auto session = std::make_shared<platform::asp::Session>();
    session->LCID = 1031;
    platform::context::RequestScope scope(platform::context::Intrinsics{Variant(request), {}, {}, Variant(session), {}});
    auto t0 = std::chrono::steady_clock::now();
    auto upload = platform::makeObject<omrial::Upload>();
    if (upload->GetFormVar("comment") != "loaded by the benchmark")
        std::abort();
    size_t size = upload->fileBytes("file").size();
    upload.reset();
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return size;
}

long statusKilobytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return 0;
}

// Peak resident memory of `work` in MB, above the resident set where it started.
double peakMegabytes(const std::function<void()>& work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        std::ofstream("/proc/self/clear_refs") << "5";
        long base = statusKilobytes("VmRSS:");
        work();
        long peak = statusKilobytes("VmHWM:") - base;
        if (::write(fds[1], &peak, sizeof peak) != sizeof peak)
            _exit(1);
        _exit(0);
    }
    long peak = -1;
    if (::read(fds[0], &peak, sizeof peak) != sizeof peak)
        peak = -1;
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    return static_cast<double>(peak) / 1024.0;
}

void BM_UploadAgainstRead(benchmark::State& state)
{
    fs::path file = bodyFile(static_cast<size_t>(state.range(0)));
    // Measured once per size: the benchmark runs this function more than once.
    static std::map<int64_t, std::pair<double, double>> peaks;
    if (!peaks.contains(state.range(0)))
        peaks[state.range(0)] = {peakMegabytes([&] { benchmark::DoNotOptimize(readOnce(file)); }),
                                 peakMegabytes([&] { benchmark::DoNotOptimize(parse(readOnce(file))); })};
    auto [readPeak, parsePeak] = peaks[state.range(0)];
    double readSeconds = 0, parseSeconds = 0;
    for (auto _ : state) {
        double read = 0;
        std::string body = readOnce(file, &read);
        double split = 0;
        benchmark::DoNotOptimize(parse(std::move(body), &split));
        readSeconds += read;
        parseSeconds += split;
        state.SetIterationTime(split);
    }
    double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = 1000 * readSeconds / n;
    state.counters["parse_ms"] = 1000 * parseSeconds / n;
    state.counters["parse_per_read"] = parseSeconds / readSeconds;
    state.counters["read_peak_MB"] = readPeak;
    state.counters["parse_peak_MB"] = parsePeak;
    state.counters["peak_ratio"] = parsePeak / readPeak;
}

BENCHMARK(BM_UploadAgainstRead)->Arg(20)->Arg(80)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
