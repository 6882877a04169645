// RequestCollection: an ordered collection of names with one or more text values each,
// as Request.Form, Request.QueryString, Request.ServerVariables and Request.Cookies
// hold them. Names compare without regard to case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/asp/StringList.h"
#include "platform/automation/KeyedHash.h"

namespace platform::asp {

class RequestCollection : public Object {
public:
    std::string className() const override { return "IRequestDictionary"; }
    const DispatchTable& dispatchTable() const override;

    // Parses an application/x-www-form-urlencoded text ("a=1&b=x+y&a=2").
    static std::shared_ptr<RequestCollection> parseUrlEncoded(std::string_view text);

    void add(std::string name, std::string value);
    // The values of a name (an empty list when absent).
    std::shared_ptr<StringList> Item(std::string_view name) const;
    // The name at a 1-based position; out of range raises 5.
    const std::string& Key(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    bool contains(std::string_view name) const;
    // The joined value of a name, "" when absent.
    std::string text(std::string_view name) const;

private:
    // The place of a name in m_entries, or npos.
    size_t find(std::string_view name) const;

    std::vector<std::pair<std::string, std::vector<std::string>>> m_entries;
    // Name in lower case -> place: a body may bring many thousands of names.
    std::unordered_map<std::string, size_t, KeyedHash, KeyedEqual> m_index;
};

// Decodes %XX escapes and "+" of a URL-encoded text; a malformed escape stays as it is.
// The bytes come out as UTF-8 where they are UTF-8; any other byte is read as the
// Windows-1252 character it is in links of pages that wrote Latin-1 escapes.
std::string urlDecode(std::string_view text);

}  // namespace platform::asp
