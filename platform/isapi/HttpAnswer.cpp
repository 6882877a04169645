// HttpAnswer: ownership of the answer's file, and the page of an answer the server gives itself.
#include "platform/isapi/HttpAnswer.h"

#include <unistd.h>

namespace platform::isapi {

HttpAnswer HttpAnswer::file(unsigned status, int fd, uint64_t size)
{
    HttpAnswer answer(status);
    answer.m_fd = fd;
    answer.m_fileSize = size;
    return answer;
}

HttpAnswer HttpAnswer::page(unsigned status, std::string_view text)
{
    HttpAnswer answer(status,
                      "<html><body><h1>" + std::to_string(status) + " " + std::string(text) + "</h1></body></html>\n");
    answer.addHeader("Content-Type", "text/html; charset=utf-8");
    return answer;
}

HttpAnswer::HttpAnswer(HttpAnswer&& other) noexcept
    : m_status(other.m_status), m_headers(std::move(other.m_headers)), m_body(std::move(other.m_body)),
      m_fd(std::exchange(other.m_fd, -1)), m_fileSize(other.m_fileSize)
{
}

HttpAnswer& HttpAnswer::operator=(HttpAnswer&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_status = other.m_status;
        m_headers = std::move(other.m_headers);
        m_body = std::move(other.m_body);
        m_fd = std::exchange(other.m_fd, -1);
        m_fileSize = other.m_fileSize;
    }
    return *this;
}

HttpAnswer::~HttpAnswer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace platform::isapi
