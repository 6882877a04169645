// HttpAnswer: the answer to one request, a status with header lines and a body held in
// memory or read from an open file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::isapi {

class HttpAnswer {
public:
    explicit HttpAnswer(unsigned status, std::string body = {}) : m_status(status), m_body(std::move(body)) {}
    // The whole of an open regular file of `size` bytes; the answer owns the descriptor.
    static HttpAnswer file(unsigned status, int fd, uint64_t size);
    // The short HTML page of an answer the server or the host gives itself: the status and
    // `text` as its heading ("<h1>404 Not found</h1>").
    static HttpAnswer page(unsigned status, std::string_view text);

    HttpAnswer(HttpAnswer&& other) noexcept;
    HttpAnswer& operator=(HttpAnswer&& other) noexcept;
    ~HttpAnswer();

    void addHeader(std::string name, std::string value) { m_headers.emplace_back(std::move(name), std::move(value)); }

    unsigned status() const { return m_status; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return m_headers; }
    const std::string& body() const { return m_body; }
    bool hasFile() const { return m_fd >= 0; }
    uint64_t fileSize() const { return m_fileSize; }
    int fileDescriptor() const { return m_fd; }
    // Hands the descriptor over to whoever closes it from now on.
    int releaseFile() { return std::exchange(m_fd, -1); }

private:
    unsigned m_status;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_body;
    int m_fd = -1;
    uint64_t m_fileSize = 0;
};

}  // namespace platform::isapi
