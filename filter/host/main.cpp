// gatewick-host: serves a folder of static pages with the Gatewick filter in front.
//
//   gatewick-host --port N --root DIR [--address A] [--access FILE] [--threads N]
//                 [--filter LIBRARY | --no-filter]
//
// Runs until interrupted (SIGINT or SIGTERM). The filter library defaults to
// libgatewick.so in the lib folder beside the program's bin folder.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/automation/Error.h"
#include "platform/isapi/FilterHost.h"
#include "platform/isapi/FilterLibrary.h"

namespace {

constexpr const char* usage =
    "usage: gatewick-host --port N --root DIR [--address A] [--access FILE] [--threads N]\n"
    "                     [--filter LIBRARY | --no-filter]\n";

std::filesystem::path defaultFilter()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path() / "lib" / "libgatewick.so";
}

unsigned long number(std::string_view option, const std::string& text, unsigned long max)
{
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value > max)
        throw std::invalid_argument(std::string(option) + " needs a number up to " + std::to_string(max));
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::isapi::FilterHostOptions options;
    options.filter = defaultFilter();
    bool havePort = false;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string_view option = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(std::string(option) + " needs a value");
                return argv[++i];
            };
            if (option == "--port") {
                options.port = static_cast<uint16_t>(number(option, value(), 65535));
                havePort = true;
            } else if (option == "--root") {
                options.root = value();
            } else if (option == "--address") {
                options.address = value();
            } else if (option == "--access") {
                options.access = platform::isapi::AccessRules::load(value());
            } else if (option == "--threads") {
                options.threads = static_cast<unsigned>(number(option, value(), 1024));
            } else if (option == "--filter") {
                options.filter = std::filesystem::path(value());
            } else if (option == "--no-filter") {
                options.filter.reset();
            } else if (option == "--help" || option == "-h") {
                std::cout << usage;
                return 0;
            } else {
                throw std::invalid_argument("unknown option " + std::string(option));
            }
        }
        if (!havePort || options.root.empty())
            throw std::invalid_argument("--port and --root are required");
    } catch (const std::exception& e) {
        std::cerr << "gatewick-host: " << e.what() << "\n" << usage;
        return 2;
    }

    // The worker threads inherit the blocked signals, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        platform::isapi::FilterHost host(options);
        std::cout << "gatewick-host: serving " << options.root.string() << " on " << options.address << " port "
                  << host.port();
        if (host.filter())
            std::cout << " through the filter " << host.filter()->description() << " ("
                      << host.filter()->file().string() << ")";
        else
            std::cout << " without a filter";
        std::cout << std::endl;
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const platform::Error& e) {
        std::cerr << "gatewick-host: " << e.description() << "\n";
        return 1;
    }
    return 0;
}
