// HttpServerOptions: the limit options on a program's command line.
#include "platform/isapi/HttpServerOptions.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace platform::isapi {

// Its defaults repeat the initialisers of HttpServerOptions, so the two change together.
const char* const httpServerLimitsUsage =
    "Limits (defaults): --max-connections 1000 in all, --max-per-client 64 from one\n"
    "address, --header-timeout 10 s to send a request's headers, --body-timeout 30 s\n"
    "from the headers of a request with a body to its connection's close, --idle-timeout 30 s.\n";

// `min` comes last so that the header can give it a default of 0.
unsigned long commandLineNumber(std::string_view option, const std::string& text, unsigned long max,
                                unsigned long min)
{
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul skips leading blanks and takes a sign, so "-1" would wrap to a huge value; requiring
    // a digit first refuses " 5" and "-1". `*end` must be the terminator, so "12x" is refused. On
    // overflow strtoul returns ULONG_MAX, which is above each `max` used in this file, so that is
    // refused too.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' || value > max ||
        value < min)
        throw std::invalid_argument(std::string(option) + " needs a number from " + std::to_string(min) + " to " +
                                    std::to_string(max));
    return value;
}

bool readHttpServerLimit(std::string_view option, const std::function<std::string()>& value,
                         HttpServerOptions& options)
{
    // `value()` is called only once an option is recognised. A caller can therefore let it consume
    // the next argument without taking one for an unknown option.
    if (option == "--max-connections")
        options.maxConnections = static_cast<unsigned>(commandLineNumber(option, value(), 100000, 1));
    else if (option == "--max-per-client")
        options.maxConnectionsPerClient = static_cast<unsigned>(commandLineNumber(option, value(), 100000, 1));
    else if (option == "--header-timeout")
        options.headerTimeout = std::chrono::seconds(commandLineNumber(option, value(), 3600, 1));
    else if (option == "--body-timeout")
        options.bodyTimeout = std::chrono::seconds(commandLineNumber(option, value(), 86400, 1));
    else if (option == "--idle-timeout")
        options.idleTimeout = std::chrono::seconds(commandLineNumber(option, value(), 86400, 1));
    else
        return false;
    return true;
}

}  // namespace platform::isapi
