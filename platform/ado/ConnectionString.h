// ConnectionString: the "Key=Value;Key=Value" text that names a provider and its data
// source. Keys compare without letter case; a value may be quoted with ' or " to hold
// a ";". A segment without "=" makes the text malformed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ado {

class ConnectionString {
public:
    // Raises ADO's invalid-argument error for a malformed text.
    static ConnectionString parse(std::string_view text);

    const std::string& text() const { return m_text; }
    std::optional<std::string> get(std::string_view key) const;
    std::string provider() const { return get("Provider").value_or(std::string()); }

private:
    std::string m_text;
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

}  // namespace platform::ado
