// FilterHost: the request flow through a filter, and file serving.
#include "platform/isapi/FilterHost.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/automation/Error.h"
#include "platform/isapi/FilterLibrary.h"
#include "platform/isapi/HttpServer.h"
#include "platform/isapi/HttpText.h"

namespace platform::isapi {

namespace {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

std::string_view withoutColon(std::string_view name)
{
    if (!name.empty() && name.back() == ':')
        name.remove_suffix(1);
    return name;
}

const char* contentTypeOf(const std::filesystem::path& file)
{
    static const std::map<std::string, const char*> types = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".asp", "text/html; charset=utf-8"},  {".txt", "text/plain; charset=utf-8"},
        {".css", "text/css"},                  {".js", "text/javascript"},
        {".json", "application/json"},         {".xml", "application/xml"},
        {".png", "image/png"},                 {".gif", "image/gif"},
        {".jpg", "image/jpeg"},                {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},             {".ico", "image/x-icon"},
    };
    auto it = types.find(asciiLower(file.extension().string()));
    return it != types.end() ? it->second : "application/octet-stream";
}

// "Name: value\r\n" lines into pairs; lines without a colon are dropped.
std::vector<std::pair<std::string, std::string>> parseHeaderLines(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> headers;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        pos = end + 1;
    }
    return headers;
}

}  // namespace

struct Request;

struct FilterHost::Impl {
    FilterHostOptions options;
    std::filesystem::path canonicalRoot;
    std::unique_ptr<FilterLibrary> filter;
    std::unique_ptr<HttpServer> server;  // after the filter, so it stops first

    std::optional<HttpAnswer> handle(Request& request);
    std::optional<HttpAnswer> denied(Request& request, const std::string& url, const std::filesystem::path& physical,
                                     uint32_t reason);
    HttpAnswer answer(Request& request, HttpAnswer answer) const;
    HttpAnswer answerText(Request& request, unsigned status, std::string_view text) const;
    HttpAnswer answerFilterError(Request& request) const;
    HttpAnswer answerSentHeader(Request& request) const;
    // Whether processing goes on after the filter answered; sets `result` when it does not
    // (none: the connection is closed without an answer).
    bool goOn(Request& request, uint32_t status, std::optional<HttpAnswer>& result);
    uint32_t notify(Request& request, uint32_t type, void* notification);
    std::optional<std::filesystem::path> physicalPath(const std::string& normalised) const;
    // The URL path of a file of the folder, for the access rules.
    std::string servedPath(const std::filesystem::path& physical) const;
};

// One request: the filter's view of it and what the filter asked the server to do.
struct Request final : FilterContext, HttpExchange {
    Request(FilterHost::Impl& host, const HttpRequest& http) : host(host), http(http), target(http.target()) {}

    FilterHost::Impl& host;
    const HttpRequest& http;
    std::string target;  // the request line's target, as received or as the filter set it
    std::map<std::string, std::optional<std::string>, CaseInsensitiveLess> changedHeaders;
    std::string decodedPath;
    std::string logonUser;
    bool filtered = false;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::optional<std::pair<std::string, std::string>> sentHeader;  // status, header lines

    std::optional<HttpAnswer> respond(const HttpRequest&) override { return host.handle(*this); }

    void end() noexcept override
    {
        if (filtered)
            host.notify(*this, SF_NOTIFY_END_OF_REQUEST, nullptr);
    }

    std::optional<std::string> header(std::string_view name) const
    {
        std::string key(withoutColon(name));
        if (auto it = changedHeaders.find(key); it != changedHeaders.end())
            return it->second;
        return http.header(key);
    }

    std::optional<std::string> getServerVariable(std::string_view name) const override
    {
        std::string upper(name);
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (upper == "URL")
            return decodedPath;
        if (upper == "QUERY_STRING") {
            size_t q = target.find('?');
            return q == std::string::npos ? std::string() : target.substr(q + 1);
        }
        if (upper == "REQUEST_METHOD")
            return http.method();
        if (upper == "SERVER_PROTOCOL")
            return http.version();
        if (upper == "SERVER_PORT")
            return std::to_string(http.serverPort());
        if (upper == "SERVER_NAME")
            return header("Host").value_or(host.options.address);
        if (upper == "REMOTE_ADDR")
            return http.clientAddress();
        if (upper == "HTTPS")
            return std::string("off");
        if (upper == "LOGON_USER" || upper == "REMOTE_USER")
            return logonUser;
        if (upper.starts_with("HTTP_")) {
            std::string headerName = upper.substr(5);
            std::replace(headerName.begin(), headerName.end(), '_', '-');
            return header(headerName);
        }
        return std::nullopt;
    }

    void addResponseHeaders(std::string_view headers) override
    {
        for (auto& h : parseHeaderLines(headers))
            responseHeaders.push_back(std::move(h));
    }

    void sendResponseHeader(std::string_view status, std::string_view headers) override
    {
        sentHeader.emplace(std::string(status), std::string(headers));
    }

    bool isSecurePort() const override { return false; }
};

namespace {

// The PREPROC_HEADERS record over a request.
class RequestHeaders final : public PreprocHeaders {
public:
    explicit RequestHeaders(Request& request) : m_request(request) {}

    std::optional<std::string> getHeader(std::string_view name) const override
    {
        std::string key = asciiLower(withoutColon(name));
        if (key == "url")
            return m_request.target;
        if (key == "method")
            return m_request.http.method();
        if (key == "version")
            return m_request.http.version();
        return m_request.header(key);
    }

    void setHeader(std::string_view name, std::string_view value) override
    {
        std::string key = asciiLower(withoutColon(name));
        if (key == "url") {
            if (!value.empty())
                m_request.target = value;
            return;
        }
        if (key == "method" || key == "version")
            return;
        m_request.changedHeaders[key] = value.empty() ? std::nullopt : std::optional<std::string>(value);
    }

    void addHeader(std::string_view name, std::string_view value) override
    {
        auto current = getHeader(name);
        setHeader(name, current && !current->empty() ? *current + "," + std::string(value) : std::string(value));
    }

private:
    Request& m_request;
};

}  // namespace

uint32_t FilterHost::Impl::notify(Request& request, uint32_t type, void* notification)
{
    if (!filter || !filter->wants(type, request.isSecurePort()))
        return SF_STATUS_REQ_NEXT_NOTIFICATION;
    request.filtered = true;
    return filter->notify(request, type, notification);
}

bool FilterHost::Impl::goOn(Request& request, uint32_t status, std::optional<HttpAnswer>& result)
{
    if (request.sentHeader) {
        result = answerSentHeader(request);
        return false;
    }
    switch (status) {
    case SF_STATUS_REQ_ERROR:
        result = answerFilterError(request);
        return false;
    case SF_STATUS_REQ_FINISHED:
    case SF_STATUS_REQ_FINISHED_KEEP_CONN:
        // The filter ended the request without an answer: drop the connection.
        result.reset();
        return false;
    default:
        return true;
    }
}

std::optional<HttpAnswer> FilterHost::Impl::handle(Request& request)
{
    std::optional<HttpAnswer> result;
    RequestHeaders headers(request);
    request.decodedPath = requestPath(request.target).value_or(std::string());
    if (!goOn(request, notify(request, SF_NOTIFY_PREPROC_HEADERS, &headers), result))
        return result;

    // Again: the filter may have rewritten the target.
    auto normalised = requestPath(request.target);
    if (!normalised)
        return answerText(request, MHD_HTTP_BAD_REQUEST, "Bad request");
    request.decodedPath = *normalised;

    Authentication authentication;
    if (!goOn(request, notify(request, SF_NOTIFY_AUTHENTICATION, &authentication), result))
        return result;
    authentication.user.resize(std::min(authentication.user.size(), Authentication::maxUserName));
    authentication.password.resize(std::min(authentication.password.size(), Authentication::maxPassword));

    auto physical = physicalPath(*normalised);
    if (!options.access.logon(authentication.user, authentication.password))
        return denied(request, *normalised, physical.value_or(std::filesystem::path()), SF_DENIED_LOGON);
    request.logonUser = authentication.user;
    if (!options.access.mayRead(authentication.user, *normalised))
        return denied(request, *normalised, physical.value_or(std::filesystem::path()), SF_DENIED_RESOURCE);
    // A link inside the folder leads to a file that the rules of its own place protect.
    if (physical && !options.access.mayRead(authentication.user, servedPath(*physical)))
        return denied(request, *normalised, *physical, SF_DENIED_RESOURCE);

    const std::string& method = request.http.method();
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD)
        return answerText(request, MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed");
    if (!physical)
        return answerText(request, MHD_HTTP_NOT_FOUND, "Not found");
    int fd = open(physical->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            close(fd);
        return answerText(request, MHD_HTTP_NOT_FOUND, "Not found");
    }
    HttpAnswer file = HttpAnswer::file(MHD_HTTP_OK, fd, static_cast<uint64_t>(info.st_size));
    file.addHeader(MHD_HTTP_HEADER_CONTENT_TYPE, contentTypeOf(*physical));
    return answer(request, std::move(file));
}

std::optional<std::filesystem::path> FilterHost::Impl::physicalPath(const std::string& normalised) const
{
    std::filesystem::path file = canonicalRoot / std::filesystem::path(normalised).relative_path();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        file /= "index.html";
    auto real = std::filesystem::canonical(file, ec);
    if (ec)
        return std::nullopt;
    // A link inside the folder must not lead out of it.
    auto [rootEnd, _] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), real.begin(), real.end());
    if (rootEnd != canonicalRoot.end())
        return std::nullopt;
    return real;
}

std::string FilterHost::Impl::servedPath(const std::filesystem::path& physical) const
{
    return "/" + physical.lexically_relative(canonicalRoot).generic_string();
}

std::optional<HttpAnswer> FilterHost::Impl::denied(Request& request, const std::string& url,
                                                   const std::filesystem::path& physical, uint32_t reason)
{
    AccessDenied record{url, physical.string(), reason};
    std::optional<HttpAnswer> result;
    if (!goOn(request, notify(request, SF_NOTIFY_ACCESS_DENIED, &record), result))
        return result;
    if (reason == SF_DENIED_LOGON)
        return answerText(request, MHD_HTTP_UNAUTHORIZED, "Logon failed");
    return answerText(request, MHD_HTTP_FORBIDDEN, "Access denied");
}

HttpAnswer FilterHost::Impl::answer(Request& request, HttpAnswer answer) const
{
    for (const auto& [name, value] : request.responseHeaders)
        answer.addHeader(name, value);
    return answer;
}

HttpAnswer FilterHost::Impl::answerText(Request& request, unsigned status, std::string_view text) const
{
    return answer(request, HttpAnswer::page(status, text));
}

HttpAnswer FilterHost::Impl::answerFilterError(Request& request) const
{
    switch (request.lastError()) {
    case ERROR_ACCESS_DENIED:
        return answerText(request, MHD_HTTP_FORBIDDEN, "Forbidden");
    case ERROR_FILE_NOT_FOUND:
        return answerText(request, MHD_HTTP_NOT_FOUND, "Not found");
    case ERROR_INVALID_PARAMETER:
        return answerText(request, MHD_HTTP_BAD_REQUEST, "Bad request");
    case ERROR_INSUFFICIENT_BUFFER:
        return answerText(request, MHD_HTTP_URI_TOO_LONG, "URI too long");
    default:
        return answerText(request, MHD_HTTP_INTERNAL_SERVER_ERROR, "Server error");
    }
}

HttpAnswer FilterHost::Impl::answerSentHeader(Request& request) const
{
    const auto& [statusLine, headerLines] = *request.sentHeader;
    unsigned status = 0;
    for (char c : statusLine) {
        if (c < '0' || c > '9')
            break;
        status = status * 10 + static_cast<unsigned>(c - '0');
        if (status > 999)
            break;
    }
    if (status < 100 || status > 599)
        status = MHD_HTTP_INTERNAL_SERVER_ERROR;
    HttpAnswer sent(status);
    for (auto& [name, value] : parseHeaderLines(headerLines))
        sent.addHeader(std::move(name), std::move(value));
    return answer(request, std::move(sent));
}

FilterHost::FilterHost(FilterHostOptions options) : m_impl(std::make_unique<Impl>())
{
    auto& impl = *m_impl;
    impl.options = std::move(options);
    std::error_code ec;
    impl.canonicalRoot = std::filesystem::canonical(impl.options.root, ec);
    if (ec || !std::filesystem::is_directory(impl.canonicalRoot))
        throw Error(err::E_INVALIDARG, "FilterHost", "the page folder " + impl.options.root.string() + " does not exist");
    if (impl.options.filter)
        impl.filter = std::make_unique<FilterLibrary>(*impl.options.filter);
    impl.server = std::make_unique<HttpServer>(impl.options, [&impl](const HttpRequest& request) {
        return std::make_unique<Request>(impl, request);
    });
}

FilterHost::~FilterHost() = default;

uint16_t FilterHost::port() const { return m_impl->server->port(); }

const FilterLibrary* FilterHost::filter() const { return m_impl->filter.get(); }

}  // namespace platform::isapi
