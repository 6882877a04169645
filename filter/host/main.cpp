// gatewick-host: serves a folder of static pages with the Gatewick filter in front.
//
// Runs until interrupted (SIGINT or SIGTERM). The filter library defaults to
// libgatewick.so in the lib folder beside the program's bin folder. Without an access
// file only the login page is open; an access file must give the filter's anonymous
// account, or no visitor who is not logged on could even see the login page.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "filter/FilterConfig.h"
#include "platform/automation/Error.h"
#include "platform/isapi/FilterHost.h"
#include "platform/isapi/FilterLibrary.h"
#include "platform/isapi/HttpServerOptions.h"
#include "platform/win/Settings.h"

namespace {

constexpr const char* usage =
    "usage: gatewick-host --port N --root DIR [--address A] [--access FILE] [--threads N]\n"
    "                     [--filter LIBRARY | --no-filter]\n"
    "                     [--max-connections N] [--max-per-client N]\n"
    "                     [--header-timeout SECONDS] [--body-timeout SECONDS]\n"
    "                     [--idle-timeout SECONDS]\n"
    "Without --access only the login page is open (to the anonymous account of the\n"
    "filter settings, AA and AP). To open a folder, give an access file such as\n"
    "    account QxUnknown PASSWORD     # the anonymous account (AA, AP): required\n"
    "    account alice secret\n"
    "    allow /portalix/ alice         # /portalix/ and below, for alice only\n"
    "    allow /portalix/formslogin.asp *\n"
    "    allow /portalix/catalog/ *     # everyone, not logged on included\n"
    "where the longest matching path decides and a URL no rule covers is open.\n";

std::filesystem::path defaultFilter()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path() / "lib" / "libgatewick.so";
}

// The access file must let the anonymous account of the filter settings log on, or every
// visitor who is not logged on, on the login page too, is refused.
void checkAnonymousAccount(const platform::isapi::AccessRules& rules, const std::string& file,
                           const gatewick::FilterConfig& config)
{
    const std::string& account = config.anonymousAccount;
    if (!rules.hasAccount(account))
        throw std::invalid_argument("the access file " + file + " has no account " + account +
                                    ", the filter's anonymous account (setting AA): visitors who are not logged "
                                    "on, the login page included, would be refused. Add the line: account " +
                                    account + " PASSWORD, with the password of the setting AP");
    if (!rules.logon(account, config.anonymousPassword))
        throw std::invalid_argument("the access file " + file + " gives the anonymous account " + account +
                                    " another password than the filter's setting AP");
}

}  // namespace

int main(int argc, char** argv)
{
    platform::isapi::FilterHostOptions options;
    options.filter = defaultFilter();
    bool havePort = false;
    std::optional<std::string> accessFile;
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
                options.port = static_cast<uint16_t>(platform::isapi::commandLineNumber(option, value(), 65535));
                havePort = true;
            } else if (option == "--root") {
                options.root = value();
            } else if (option == "--address") {
                options.address = value();
            } else if (option == "--access") {
                accessFile = value();
            } else if (option == "--threads") {
                options.threads = static_cast<unsigned>(platform::isapi::commandLineNumber(option, value(), 1024));
            } else if (option == "--filter") {
                options.filter = std::filesystem::path(value());
            } else if (option == "--no-filter") {
                options.filter.reset();
            } else if (option == "--help" || option == "-h") {
                std::cout << usage << platform::isapi::httpServerLimitsUsage;
                return 0;
            } else {
                throw std::invalid_argument("unknown option " + std::string(option));
            }
        }
        if (!havePort || options.root.empty())
            throw std::invalid_argument("--port and --root are required");
    } catch (const std::exception& e) {
        std::cerr << "gatewick-host: " << e.what() << "\n" << usage << platform::isapi::httpServerLimitsUsage;
        return 2;
    }
    // The settings the filter itself reads when it is loaded.
    auto config = gatewick::FilterConfig::read(platform::win::Settings::instance());
    try {
        if (accessFile) {
            options.access = platform::isapi::AccessRules::load(*accessFile);
            if (options.filter)
                checkAnonymousAccount(options.access, *accessFile, config);
        } else {
            options.access = platform::isapi::AccessRules::closed(config.anonymousAccount, config.anonymousPassword,
                                                                  {config.loginPage});
        }
    } catch (const platform::Error& e) {
        std::cerr << "gatewick-host: " << e.description() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "gatewick-host: " << e.what() << "\n";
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
        std::cout << (accessFile ? "; access rules from " + *accessFile
                                 : "; no access file, so only " + config.loginPage + " is open")
                  << std::endl;
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const platform::Error& e) {
        std::cerr << "gatewick-host: " << e.description() << "\n";
        return 1;
    }
    return 0;
}
