// HostRequests: requests that the server core under every host program answers the same
// way, with what it answers, so that the tests of each host as a program send them alike.
// The hosts run with long header and idle timeouts for these, so that only the answer can
// close a connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::isapi::testing {

class HostProgram;

// What the server sends on a fresh connection from `from` in answer to `request`, up to
// the close of the connection; "" and false in `closed` when it was not closed within
// `guard`.
std::string exchange(uint16_t port, const std::string& request, bool& closed,
                     std::chrono::seconds guard = std::chrono::seconds(20), const char* from = "127.0.0.1");

// An answer with its Date line left out, so that it compares byte for byte.
std::string withoutDate(std::string answer);

struct RawCase {
    std::string what;
    std::string request;
    std::string answer;  // all the client receives before the close, Date left out
};

// Requests whose body could be told apart two ways, or not at all: refused at once, and
// the connection closed with whatever follows unread.
std::vector<RawCase> framingCases(const std::string& page);
// Header fields a request may not carry.
std::vector<RawCase> headerFieldCases(const std::string& page);
// Each case on a connection of its own: exactly its answer, then the close.
void expectExactAnswers(uint16_t port, const std::vector<RawCase>& cases);

// Requests that bring a body the host does not read, with the status line each is
// answered with: the answer comes once the headers are in, while the body is still to
// come, with no "100 Continue" before it, and the connection is closed.
void expectAnsweredBeforeTheBody(uint16_t port, const std::string& page, const std::string& refusedStatusLine,
                                 const std::string& pageStatusLine);

// `perAddress` connections from each of `addresses` send headers that announce a body
// of 100 MB and then a byte of it now and then; meanwhile another client asks for `page`.
// That client is served, and none of the slow connections is left held by the host.
void expectSlowBodiesHoldNothing(const HostProgram& host, uint16_t port, const std::string& page,
                                 const std::vector<const char*>& addresses, int perAddress);

}  // namespace platform::isapi::testing
