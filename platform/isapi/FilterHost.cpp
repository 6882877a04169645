// FilterHost: the HTTP server that runs a filter; request flow and file serving.
#include "platform/isapi/FilterHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/automation/Error.h"
#include "platform/isapi/FilterLibrary.h"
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

// The path of a request target, decoded and normalised; nullopt when it is none the
// server can map (not absolute, climbing above the root, or holding a NUL byte).
std::optional<std::string> decodedPathOf(std::string_view target)
{
    std::string decoded = percentDecode(target.substr(0, target.find('?')));
    if (decoded.find('\0') != std::string::npos)
        return std::nullopt;
    return normalisePath(decoded);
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

// Closes connections whose client takes longer than the header timeout to send a
// request's headers. The server library's own timeout restarts with every byte, so a
// client sending one byte now and then would hold its connection for ever.
class HeaderDeadlines {
public:
    explicit HeaderDeadlines(std::chrono::seconds timeout) : m_timeout(timeout) {}
    ~HeaderDeadlines() { stop(); }

    void start()
    {
        m_thread = std::thread([this] { watch(); });
    }
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // A connection opened (with its socket), or answered a request and now waits for
    // the next one (fd -1).
    void waiting(MHD_Connection* connection, int fd)
    {
        std::lock_guard lock(m_mutex);
        auto it = fd >= 0 ? m_connections.try_emplace(connection).first : m_connections.find(connection);
        if (it == m_connections.end())
            return;
        if (fd >= 0)
            it->second.fd = fd;
        it->second.since = std::chrono::steady_clock::now();
        it->second.waiting = true;
    }
    // A request's headers have all arrived.
    void headersDone(MHD_Connection* connection)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_connections.find(connection); it != m_connections.end())
            it->second.waiting = false;
    }
    // Called before the server library closes the socket, so the watcher never touches
    // a descriptor that was closed and perhaps given to another connection.
    void closed(MHD_Connection* connection)
    {
        std::lock_guard lock(m_mutex);
        m_connections.erase(connection);
    }

private:
    struct Entry {
        int fd = -1;
        std::chrono::steady_clock::time_point since;
        bool waiting = true;
    };

    void watch()
    {
        auto step = std::min(std::chrono::milliseconds(m_timeout) / 4, std::chrono::milliseconds(500));
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            m_wake.wait_for(lock, step);
            auto now = std::chrono::steady_clock::now();
            for (auto& [connection, entry] : m_connections) {
                if (entry.waiting && entry.fd >= 0 && now - entry.since > m_timeout) {
                    // The server library's thread sees the end of the stream and closes
                    // the connection itself.
                    ::shutdown(entry.fd, SHUT_RDWR);
                    entry.waiting = false;
                }
            }
        }
    }

    std::chrono::seconds m_timeout;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::unordered_map<MHD_Connection*, Entry> m_connections;
    std::thread m_thread;
};

struct FilterHost::Impl {
    FilterHostOptions options;
    std::filesystem::path canonicalRoot;
    std::unique_ptr<FilterLibrary> filter;
    std::unique_ptr<HeaderDeadlines> deadlines;
    MHD_Daemon* daemon = nullptr;
    uint16_t port = 0;

    MHD_Result handle(Request& request);
    MHD_Result denied(Request& request, const std::string& url, const std::filesystem::path& physical,
                      uint32_t reason);
    MHD_Result answer(Request& request, unsigned status, MHD_Response* response);
    MHD_Result answerText(Request& request, unsigned status, std::string_view text);
    MHD_Result answerFilterError(Request& request);
    MHD_Result answerSentHeader(Request& request);
    // Whether processing goes on after the filter answered; sets `result` when it does not.
    bool goOn(Request& request, uint32_t status, MHD_Result& result);
    uint32_t notify(Request& request, uint32_t type, void* notification);
    std::optional<std::filesystem::path> physicalPath(const std::string& normalised) const;
    // The URL path of a file of the folder, for the access rules.
    std::string servedPath(const std::filesystem::path& physical) const;
};

// One request: the filter's view of it and what the filter asked the server to do.
struct Request final : FilterContext {
    FilterHost::Impl* host = nullptr;
    MHD_Connection* connection = nullptr;
    std::string target;  // the request line's target, as received or as the filter set it
    std::map<std::string, std::optional<std::string>, CaseInsensitiveLess> changedHeaders;
    std::string decodedPath;
    std::string logonUser;
    bool started = false;
    bool filtered = false;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::optional<std::pair<std::string, std::string>> sentHeader;  // status, header lines

    std::optional<std::string> header(std::string_view name) const
    {
        std::string key(withoutColon(name));
        if (auto it = changedHeaders.find(key); it != changedHeaders.end())
            return it->second;
        if (const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, key.c_str()))
            return std::string(value);
        return std::nullopt;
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
            return requestMethod;
        if (upper == "SERVER_PROTOCOL")
            return protocol;
        if (upper == "SERVER_PORT")
            return std::to_string(host->port);
        if (upper == "SERVER_NAME")
            return header("Host").value_or(host->options.address);
        if (upper == "REMOTE_ADDR")
            return remoteAddress();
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

    std::string requestMethod;
    std::string protocol;

private:
    std::string remoteAddress() const
    {
        auto info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        if (!info || !info->client_addr)
            return {};
        char text[INET6_ADDRSTRLEN] = {};
        const sockaddr* addr = info->client_addr;
        if (addr->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
        else if (addr->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
        return text;
    }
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
            return m_request.requestMethod;
        if (key == "version")
            return m_request.protocol;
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

void* onRequestStart(void* cls, const char* uri, MHD_Connection* connection)
{
    auto* request = new Request;
    request->host = static_cast<FilterHost::Impl*>(cls);
    request->connection = connection;
    request->target = uri ? uri : "";
    return request;
}

void onConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
{
    auto& deadlines = *static_cast<FilterHost::Impl*>(cls)->deadlines;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        deadlines.waiting(connection, info ? info->connect_fd : -1);
    } else {
        deadlines.closed(connection);
    }
}

void onRequestEnd(void* cls, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode code)
{
    auto* host = static_cast<FilterHost::Impl*>(cls);
    // A kept connection waits for the next request's headers.
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        host->deadlines->waiting(connection, -1);
    auto* request = static_cast<Request*>(*requestContext);
    if (!request)
        return;
    if (request->filtered)
        host->notify(*request, SF_NOTIFY_END_OF_REQUEST, nullptr);
    delete request;
    *requestContext = nullptr;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char*, const char* method, const char* version,
                     const char*, size_t* uploadSize, void** requestContext)
{
    auto* request = static_cast<Request*>(*requestContext);
    if (!request) {
        // Without the start callback there is no raw target; nothing sensible to do.
        return MHD_NO;
    }
    // The first call only announces the request; answering then would make the server
    // close the connection. A body is not for static pages: it is read and dropped.
    if (!request->started) {
        request->started = true;
        static_cast<FilterHost::Impl*>(cls)->deadlines->headersDone(connection);
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    request->requestMethod = method ? method : "";
    request->protocol = version ? version : "";
    return static_cast<FilterHost::Impl*>(cls)->handle(*request);
}

}  // namespace

uint32_t FilterHost::Impl::notify(Request& request, uint32_t type, void* notification)
{
    if (!filter || !filter->wants(type, request.isSecurePort()))
        return SF_STATUS_REQ_NEXT_NOTIFICATION;
    request.filtered = true;
    return filter->notify(request, type, notification);
}

bool FilterHost::Impl::goOn(Request& request, uint32_t status, MHD_Result& result)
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
        result = MHD_NO;
        return false;
    default:
        return true;
    }
}

MHD_Result FilterHost::Impl::handle(Request& request)
{
    MHD_Result result = MHD_YES;
    RequestHeaders headers(request);
    request.decodedPath = decodedPathOf(request.target).value_or(std::string());
    if (!goOn(request, notify(request, SF_NOTIFY_PREPROC_HEADERS, &headers), result))
        return result;

    // Again: the filter may have rewritten the target.
    auto normalised = decodedPathOf(request.target);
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

    if (request.requestMethod != MHD_HTTP_METHOD_GET && request.requestMethod != MHD_HTTP_METHOD_HEAD)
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
    MHD_Response* response = MHD_create_response_from_fd(static_cast<size_t>(info.st_size), fd);
    if (!response) {
        close(fd);
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentTypeOf(*physical));
    return answer(request, MHD_HTTP_OK, response);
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

MHD_Result FilterHost::Impl::denied(Request& request, const std::string& url, const std::filesystem::path& physical,
                                    uint32_t reason)
{
    AccessDenied record{url, physical.string(), reason};
    MHD_Result result = MHD_YES;
    if (!goOn(request, notify(request, SF_NOTIFY_ACCESS_DENIED, &record), result))
        return result;
    if (reason == SF_DENIED_LOGON)
        return answerText(request, MHD_HTTP_UNAUTHORIZED, "Logon failed");
    return answerText(request, MHD_HTTP_FORBIDDEN, "Access denied");
}

MHD_Result FilterHost::Impl::answer(Request& request, unsigned status, MHD_Response* response)
{
    for (const auto& [name, value] : request.responseHeaders)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_Result result = MHD_queue_response(request.connection, status, response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result FilterHost::Impl::answerText(Request& request, unsigned status, std::string_view text)
{
    std::string page = "<html><body><h1>" + std::to_string(status) + " " + std::string(text) + "</h1></body></html>\n";
    MHD_Response* response = MHD_create_response_from_buffer(page.size(), page.data(), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html; charset=utf-8");
    return answer(request, status, response);
}

MHD_Result FilterHost::Impl::answerFilterError(Request& request)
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

MHD_Result FilterHost::Impl::answerSentHeader(Request& request)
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
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!response)
        return MHD_NO;
    for (const auto& [name, value] : parseHeaderLines(headerLines))
        MHD_add_response_header(response, name.c_str(), value.c_str());
    return answer(request, status, response);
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

    sockaddr_storage address{};
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD;
    if (impl.options.address.find(':') != std::string::npos) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(impl.options.port);
        if (inet_pton(AF_INET6, impl.options.address.c_str(), &in6->sin6_addr) != 1)
            throw Error(err::E_INVALIDARG, "FilterHost", "not an address: " + impl.options.address);
        flags |= MHD_USE_IPv6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(impl.options.port);
        if (inet_pton(AF_INET, impl.options.address.c_str(), &in4->sin_addr) != 1)
            throw Error(err::E_INVALIDARG, "FilterHost", "not an address: " + impl.options.address);
    }
    const auto& o = impl.options;
    if (o.maxConnections == 0 || o.maxConnectionsPerClient == 0 || o.headerTimeout.count() <= 0 ||
        o.idleTimeout.count() <= 0)
        throw Error(err::E_INVALIDARG, "FilterHost", "connection limits and timeouts must be at least 1");
    unsigned threads = impl.options.threads ? impl.options.threads : std::max(1u, std::thread::hardware_concurrency());
    // The server library shares the connection limit out among its threads.
    threads = std::min(threads, o.maxConnections);
    impl.deadlines = std::make_unique<HeaderDeadlines>(o.headerTimeout);
    impl.deadlines->start();
    impl.daemon = MHD_start_daemon(
        flags, impl.options.port, nullptr, nullptr, &onRequest, &impl,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_URI_LOG_CALLBACK, &onRequestStart, &impl,
        MHD_OPTION_NOTIFY_COMPLETED, &onRequestEnd, &impl,
        MHD_OPTION_NOTIFY_CONNECTION, &onConnection, &impl,
        MHD_OPTION_CONNECTION_LIMIT, o.maxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, o.maxConnectionsPerClient,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(std::min<long long>(o.idleTimeout.count(), 86400)),
        MHD_OPTION_END);
    if (!impl.daemon)
        throw Error(err::E_FAIL, "FilterHost",
                    "cannot listen on " + impl.options.address + " port " + std::to_string(impl.options.port));
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl.daemon, MHD_DAEMON_INFO_BIND_PORT);
    impl.port = info ? info->port : impl.options.port;
}

FilterHost::~FilterHost()
{
    if (m_impl->daemon)
        MHD_stop_daemon(m_impl->daemon);
    if (m_impl->deadlines)
        m_impl->deadlines->stop();
}

uint16_t FilterHost::port() const { return m_impl->port; }

const FilterLibrary* FilterHost::filter() const { return m_impl->filter.get(); }

}  // namespace platform::isapi
