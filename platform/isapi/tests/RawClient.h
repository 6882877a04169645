// RawClient: a raw connection from a given loopback address, so that tests can be
// several clients and send what no HTTP client library would.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::isapi::testing {

class RawClient {
public:
    RawClient(const char* from, uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool send(std::string_view text) const;
    // Whether the server has closed the connection (or refused it) within `wait`; what it
    // sends meanwhile is read and kept.
    bool closedByServer(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

    std::string received;

private:
    int m_fd = -1;
};

// How many of `clients` the server has not closed yet (what they were sent meanwhile is
// read and kept).
int stillOpen(const std::vector<std::unique_ptr<RawClient>>& clients);

}  // namespace platform::isapi::testing
