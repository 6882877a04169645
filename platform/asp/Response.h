// Response: the ASP response object. Writes collect in a buffer that the host sends;
// Redirect sets the status and Location; End stops further output.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Object.h"

namespace platform::asp {

class Response : public Object {
public:
    std::string className() const override { return "IResponse"; }
    const DispatchTable& dispatchTable() const override;

    void Write(std::string_view text);
    void Redirect(std::string_view url);
    void Clear() { m_output.clear(); }
    void End() { m_ended = true; }
    // Texts holding CR or LF raise 5 here, in Redirect's location too.
    void setCookie(std::string name, std::string value);
    void AddHeader(std::string name, std::string value);
    bool Buffer = true;

    const std::string& output() const { return m_output; }
    int status() const { return m_status; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return m_headers; }
    const std::map<std::string, std::string>& cookies() const { return m_cookies; }
    bool ended() const { return m_ended; }

private:
    std::string m_output;
    int m_status = 200;
    bool m_ended = false;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::map<std::string, std::string> m_cookies;
};

}  // namespace platform::asp
