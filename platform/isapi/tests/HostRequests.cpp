// HostRequests: the shared requests and the checks of their answers.
#include "platform/isapi/tests/HostRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/isapi/HttpAnswer.h"
#include "platform/isapi/tests/HostProgram.h"
#include "platform/isapi/tests/RawClient.h"
#include "testing/Eventually.h"

namespace platform::isapi::testing {

namespace {

using namespace std::chrono_literals;
using portalix::test::eventually;

// The core's refusal of a request it cannot take, Date left out: the status line, then
// the server's own page.
std::string refusal(unsigned status, const std::string& reason, const std::string& text)
{
    // The body comes from HttpAnswer::page, so the expected Content-Length matches the server's
    // page byte for byte.
    std::string body = HttpAnswer::page(status, text).body();
    // The header order and spelling must match the server exactly, because expectExactAnswers
    // compares whole strings once the Date line is removed.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nConnection: close\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string badRequest = refusal(400, "Bad Request", "Bad request");
const std::string notImplemented = refusal(501, "Not Implemented", "Not implemented");

// Counts each place where "HTTP/1." begins, searching again from one past the last hit. An interim
// "100 Continue" followed by a final answer counts as 2.
size_t answersIn(const std::string& received)
{
    size_t count = 0;
    for (size_t at = received.find("HTTP/1."); at != std::string::npos; at = received.find("HTTP/1.", at + 1))
        ++count;
    return count;
}

}  // namespace

std::string exchange(uint16_t port, const std::string& request, bool& closed, std::chrono::seconds guard,
                     const char* from)
{
    RawClient client(from, port);
    // closed is true only when the send succeeded and the server closed within `guard`. The return
    // value is whatever arrived either way.
    closed = client.send(request) && client.closedByServer(guard);
    return client.received;
}

std::string withoutDate(std::string answer)
{
    // Removes the first Date line and its CRLF. In "...\r\nDate: X\r\nServer" the erase runs from
    // "D" through the CRLF after "X", leaving "...\r\nServer".
    if (size_t date = answer.find("\r\nDate: "); date != std::string::npos)
        answer.erase(date + 2, answer.find("\r\n", date + 2) - date);
    return answer;
}

std::vector<RawCase> framingCases(const std::string& page)
{
    // A whole second request sits behind the first. If the server framed the body the other way,
    // it would answer this request as well, and the exact comparison would fail.
    const std::string behind = "GET " + page + " HTTP/1.1\r\nHost: y\r\n\r\n";
    // The method is left off so that each case can put its own before it.
    const std::string head = " " + page + " HTTP/1.1\r\nHost: x\r\n";
    return {
        {"two lengths that differ, a request behind the shorter",
         "GET" + head + "Content-Length: 5\r\nContent-Length: 7\r\n\r\nabcde" + behind, badRequest},
        {"a length and chunked coding, a request behind the chunks",
         "POST" + head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + behind, badRequest},
        {"chunked coding, then a length",
         "POST" + head + "Transfer-Encoding: chunked\r\nContent-Length: 30\r\n\r\n0\r\n\r\n" + behind, badRequest},
        {"identity coding", "POST" + head + "Transfer-Encoding: identity\r\n\r\nabc", notImplemented},
        {"gzip, then chunked", "POST" + head + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", notImplemented},
        {"a coding that only looks like chunked", "POST" + head + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n",
         notImplemented},
        {"chunked twice, in two fields",
         "POST" + head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n0\r\n\r\n",
         notImplemented},
    };
}

// Each request line is valid, so any refusal comes from the header fields alone.
std::vector<RawCase> headerFieldCases(const std::string& page)
{
    const std::string line = "GET " + page + " HTTP/1.1\r\n";
    return {
        {"HTTP/1.1 without Host", line + "Accept: */*\r\n\r\n", badRequest},
        {"two Host fields", line + "Host: x\r\nHost: y\r\n\r\n", badRequest},
        {"a blank before a colon", line + "Host: x\r\nCookie : TRAXISID=x\r\n\r\n", badRequest},
        {"a tab before a colon", line + "Host: x\r\nCookie\t: TRAXISID=x\r\n\r\n", badRequest},
        {"a blank inside a name", line + "Host: x\r\nX Note: a\r\n\r\n", badRequest},
        {"a bare CR inside a value", line + "Host: x\r\nX-Note: a\rb\r\n\r\n", badRequest},
    };
}

void expectExactAnswers(uint16_t port, const std::vector<RawCase>& cases)
{
    // Each case uses a fresh connection, so one refusal's close cannot affect the next case.
    for (const auto& c : cases) {
        bool closed = false;
        std::string received = exchange(port, c.request, closed);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_EQ(withoutDate(received), c.answer) << c.what;
    }
}

void expectAnsweredBeforeTheBody(uint16_t port, const std::string& page, const std::string& refusedStatusLine,
                                 const std::string& pageStatusLine)
{
    // Each body sent is 64 KiB, less than any announced size, so an answer that arrives must have
    // come before the body was complete.
    const std::string part(64 * 1024, 'a');
    struct Case {
        const char* what;
        std::string request;
        // The chunk size "10000" is hex for 65536, the size of part, so the chunk is complete but
        // no closing zero chunk follows.
        const std::string& statusLine;
    } cases[] = {
        {"a 13 MB POST, its first 64 KB",
         "POST " + page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 13000000\r\n\r\n" + part, refusedStatusLine},
        {"a chunked PUT, its first chunk",
         "PUT " + page + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n" + part, refusedStatusLine},
        {"a POST that waits for 100 Continue",
         "POST " + page + " HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 1000\r\n\r\n",
         refusedStatusLine},
        {"a GET that announces 100 MB, one byte of them",
         "GET " + page + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\nx", pageStatusLine},
    };
    for (const auto& c : cases) {
        bool closed = false;
        std::string received = exchange(port, c.request, closed);
        EXPECT_TRUE(closed) << c.what;
        // rfind with position 0 matches only at the start, so this checks that the answer begins
        // with the expected status line.
        EXPECT_EQ(received.rfind(c.statusLine + "\r\n", 0), 0u) << c.what << ": " << received.substr(0, 200);
        // Exactly one status line means no "100 Continue" went out before the answer.
        EXPECT_EQ(answersIn(received), 1u) << c.what << ": " << received.substr(0, 400);
    }
}

void expectSlowBodiesHoldNothing(const HostProgram& host, uint16_t port, const std::string& page,
                                 const std::vector<const char*>& addresses, int perAddress)
{
    std::vector<std::unique_ptr<RawClient>> slow;
    for (const char* from : addresses) {
        for (int i = 0; i < perAddress; ++i) {
            slow.push_back(std::make_unique<RawClient>(from, port));
            // Even i sends a GET and odd i a POST. Each announces 100000000 bytes and sends one of
            // them.
            slow.back()->send((i % 2 ? "POST " : "GET ") + page +
                              " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\nx");
        }
    }
    // Sends one more body byte on every slow connection.
    auto trickle = [&] {
        for (const auto& c : slow)
            c->send("x");
    };
    const std::vector<std::string> from(addresses.begin(), addresses.end());

    // This client comes from its own address, which is not in `from`, so heldFrom below does not
    // count it.
    RawClient other("127.0.0.99", port);
    ASSERT_TRUE(other.send("GET " + page + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    // Each attempt trickles a byte to every slow connection, then gives the other client up to 500
    // ms to be answered and closed. The slow bodies keep arriving while it waits.
    EXPECT_TRUE(eventually(
        [&] {
            trickle();
            return other.closedByServer(500ms);
        },
        30s, 0ms));
    EXPECT_EQ(other.received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << other.received.substr(0, 200);

    // Each slow connection has its answer, and the host holds none of them any more.
    EXPECT_TRUE(eventually([&] {
        return std::all_of(slow.begin(), slow.end(), [](const auto& c) { return c->closedByServer(); });
    }));
    for (const auto& c : slow)
        EXPECT_EQ(c->received.rfind("HTTP/1.1 ", 0), 0u) << c->received.substr(0, 200);
    // Zero connections held from the slow addresses means the host released every one, not just
    // answered it.
    EXPECT_TRUE(eventually([&] { return host.heldFrom(from) == 0; }, 30s, 100ms));
}

}  // namespace platform::isapi::testing
