// Server: the ASP server object: URL and HTML encoding, path mapping under the web root,
// and object creation by ProgID.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/automation/Object.h"

namespace platform::asp {

class Server : public Object {
public:
    explicit Server(std::filesystem::path webRoot = std::filesystem::current_path()) : m_root(std::move(webRoot)) {}
    std::string className() const override { return "IServer"; }
    const DispatchTable& dispatchTable() const override;

    // Blanks become "+", ASCII letters and digits stay, every other character becomes the
    // %XX escapes of its UTF-8 bytes, so the request's collections read it back exactly.
    static std::string URLEncode(std::string_view text);
    // <, >, &, " and the characters U+00A0 to U+00FF as entities.
    static std::string HTMLEncode(std::string_view text);
    // A virtual path ("/x/y.asp" from the root, "y.asp" likewise) to a file path under the
    // web root; a path that climbs out of the root raises 5.
    std::string MapPath(std::string_view virtualPath) const;
    ObjectPtr CreateObject(std::string_view progId) const;

private:
    std::filesystem::path m_root;
};

}  // namespace platform::asp
