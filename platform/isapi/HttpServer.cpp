// HttpServer: the server library's daemon, its limits and the way of a request through it.
#include "platform/isapi/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/automation/Error.h"
#include "platform/isapi/ConnectionDeadlines.h"
#include "platform/isapi/RequestFraming.h"

namespace platform::isapi {

struct HttpServer::Impl {
    Handler handler;
    std::unique_ptr<ConnectionDeadlines> deadlines;
    MHD_Daemon* daemon = nullptr;
    uint16_t port = 0;
};

namespace {

// One request on its way through the server.
struct Slot {
    Slot(MHD_Connection* connection, const char* target) : request(connection, target ? target : "") {}
    HttpRequest request;
    std::unique_ptr<HttpExchange> exchange;
    bool headersIn = false;
};

// Answers "414 URI Too Long" on the connection's socket and shuts it. The server library
// (0.9.75) answers a request line whose query arguments overflow the connection's memory
// with a 431 that it queues but never sends, and then waits on the client for ever. It has
// sent nothing of this request yet, so the server answers itself; the library drops the
// connection when it sees the socket shut, or after the connection's own timeout of a
// second at the latest.
void refuseAtOnce(MHD_Connection* connection)
{
    static const std::string answer = [] {
        std::string body = HttpAnswer::page(MHD_HTTP_URI_TOO_LONG, "URI too long").body();
        return "HTTP/1.1 414 URI Too Long\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\n"
               "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        // A fresh socket's send buffer takes the short answer whole; if it does not, the
        // client still sees its connection closed.
        [[maybe_unused]] ssize_t sent = ::send(info->connect_fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(info->connect_fd, SHUT_RDWR);
    }
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 1u);
}

HttpAnswer serverError() { return HttpAnswer::page(MHD_HTTP_INTERNAL_SERVER_ERROR, "Server error"); }

HttpAnswer refusal(unsigned status)
{
    return HttpAnswer::page(status, status == MHD_HTTP_NOT_IMPLEMENTED ? "Not implemented" : "Bad request");
}

MHD_Result queue(MHD_Connection* connection, HttpAnswer& answer)
{
    MHD_Response* response = nullptr;
    if (answer.hasFile()) {
        response = MHD_create_response_from_fd(static_cast<size_t>(answer.fileSize()), answer.fileDescriptor());
        if (response)
            answer.releaseFile();  // the library closes it with the response
    } else {
        response = MHD_create_response_from_buffer(answer.body().size(), const_cast<char*>(answer.body().data()),
                                                   MHD_RESPMEM_MUST_COPY);
    }
    if (!response)
        return MHD_NO;
    for (const auto& [name, value] : answer.headers())
        MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_Result result = MHD_queue_response(connection, answer.status(), response);
    MHD_destroy_response(response);
    return result;
}

// The request line has arrived; the library keeps its query arguments next.
void* onRequestLine(void* cls, const char* target, MHD_Connection* connection)
{
    auto& impl = *static_cast<HttpServer::Impl*>(cls);
    auto slot = std::make_unique<Slot>(connection, target);
    try {
        slot->exchange = impl.handler(slot->request);
    } catch (const std::exception&) {
        // No exchange: the request is answered 500.
    }
    return slot.release();
}

// The library unescapes each query argument before it keeps it, and the path last. A
// response queued by then is the library's own refusal of arguments that overflowed the
// connection's memory.
size_t onUnescape(void*, MHD_Connection* connection, char* text)
{
    if (MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS))
        refuseAtOnce(connection);
    return MHD_http_unescape(text);
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* version, const char*, size_t*, void** context)
{
    auto* slot = static_cast<Slot*>(*context);
    if (!slot)
        return MHD_NO;
    // The first call comes once the headers are in, before anything has read the body.
    // An answer queued then is sent at once and the library closes the connection after
    // it, without reading the body or another request; so only a request that is refused
    // or brings a body is answered then. The others are answered at the next call, which
    // follows at once, and keep their connection.
    if (!slot->headersIn) {
        slot->headersIn = true;
        slot->request.setRequestLine(method ? method : "", version ? version : "", url ? url : "");
        RequestFraming framing = RequestFraming::read(slot->request.version(), slot->request.headers());
        static_cast<HttpServer::Impl*>(cls)->deadlines->headersDone(connection, framing.body);
        if (framing.refusal) {
            HttpAnswer answer = refusal(framing.refusal);
            return queue(connection, answer);
        }
        if (!framing.body)
            return MHD_YES;
    }
    std::optional<HttpAnswer> answer;
    try {
        answer = slot->exchange ? slot->exchange->respond(slot->request) : serverError();
    } catch (const std::exception&) {
        answer = serverError();
    }
    if (!answer)
        return MHD_NO;
    return queue(connection, *answer);
}

void onRequestEnd(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode code)
{
    // A kept connection waits for the next request's headers.
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        static_cast<HttpServer::Impl*>(cls)->deadlines->waiting(connection, -1);
    std::unique_ptr<Slot> slot(static_cast<Slot*>(*context));
    *context = nullptr;
    if (slot && slot->exchange)
        slot->exchange->end();
}

void onConnection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
{
    auto& deadlines = *static_cast<HttpServer::Impl*>(cls)->deadlines;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        deadlines.waiting(connection, info ? info->connect_fd : -1);
    } else {
        deadlines.closed(connection);
    }
}

}  // namespace

HttpServer::HttpServer(const HttpServerOptions& o, Handler handler) : m_impl(std::make_unique<Impl>())
{
    auto& impl = *m_impl;
    impl.handler = std::move(handler);
    sockaddr_storage address{};
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD;
    if (o.address.find(':') != std::string::npos) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(o.port);
        if (inet_pton(AF_INET6, o.address.c_str(), &in6->sin6_addr) != 1)
            throw Error(err::E_INVALIDARG, "HttpServer", "not an address: " + o.address);
        flags |= MHD_USE_IPv6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(o.port);
        if (inet_pton(AF_INET, o.address.c_str(), &in4->sin_addr) != 1)
            throw Error(err::E_INVALIDARG, "HttpServer", "not an address: " + o.address);
    }
    if (o.maxConnections == 0 || o.maxConnectionsPerClient == 0 || o.headerTimeout.count() <= 0 ||
        o.bodyTimeout.count() <= 0 || o.idleTimeout.count() <= 0)
        throw Error(err::E_INVALIDARG, "HttpServer", "connection limits and timeouts must be at least 1");
    unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    // The server library shares the connection limit out among its threads.
    threads = std::min(threads, o.maxConnections);
    impl.deadlines = std::make_unique<ConnectionDeadlines>(o.headerTimeout, o.bodyTimeout);
    impl.deadlines->start();
    impl.daemon = MHD_start_daemon(
        flags, o.port, nullptr, nullptr, &onRequest, &impl,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_URI_LOG_CALLBACK, &onRequestLine, &impl,
        MHD_OPTION_UNESCAPE_CALLBACK, &onUnescape, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &onRequestEnd, &impl,
        MHD_OPTION_NOTIFY_CONNECTION, &onConnection, &impl,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemory,
        MHD_OPTION_CONNECTION_LIMIT, o.maxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, o.maxConnectionsPerClient,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(std::min<long long>(o.idleTimeout.count(), 86400)),
        MHD_OPTION_END);
    if (!impl.daemon) {
        impl.deadlines->stop();
        throw Error(err::E_FAIL, "HttpServer", "cannot listen on " + o.address + " port " + std::to_string(o.port));
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(impl.daemon, MHD_DAEMON_INFO_BIND_PORT);
    impl.port = info ? info->port : o.port;
}

HttpServer::~HttpServer()
{
    if (m_impl->daemon)
        MHD_stop_daemon(m_impl->daemon);
    if (m_impl->deadlines)
        m_impl->deadlines->stop();
}

uint16_t HttpServer::port() const { return m_impl->port; }

}  // namespace platform::isapi
