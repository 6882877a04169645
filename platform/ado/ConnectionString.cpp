// Parsing of connection strings.
#include "platform/ado/ConnectionString.h"

#include <strings.h>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Raise.h"
#include "platform/automation/AsciiText.h"

namespace platform::ado {

namespace {

[[noreturn]] void malformed(std::string_view text, std::string_view why)
{
    raise(hr::InvalidArgument, "ADODB.Connection",
          "Malformed connection string (" + std::string(why) + "): '" + std::string(text) + "'");
}
}  // namespace

ConnectionString ConnectionString::parse(std::string_view text)
{
    ConnectionString cs;
    cs.m_text = std::string(text);
    size_t i = 0;
    while (i < text.size()) {
        size_t eq = text.find('=', i);
        size_t semi = text.find(';', i);
        if (semi != std::string_view::npos && (eq == std::string_view::npos || semi < eq)) {
            if (!trimBlanks(text.substr(i, semi - i)).empty())
                malformed(text, "a setting without '='");
            i = semi + 1;
            continue;
        }
        if (eq == std::string_view::npos) {
            if (!trimBlanks(text.substr(i)).empty())
                malformed(text, "a setting without '='");
            break;
        }
        std::string key(trimBlanks(text.substr(i, eq - i)));
        if (key.empty())
            malformed(text, "a setting without a name");
        size_t j = eq + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        std::string value;
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
            char q = text[j];
            size_t end = j + 1;
            for (;;) {
                size_t k = text.find(q, end);
                if (k == std::string_view::npos)
                    malformed(text, "an unterminated quote");
                value.append(text.substr(end, k - end));
                if (k + 1 < text.size() && text[k + 1] == q) {  // doubled quote
                    value.push_back(q);
                    end = k + 2;
                    continue;
                }
                end = k + 1;
                break;
            }
            size_t next = text.find(';', end);
            std::string_view after =
                text.substr(end, next == std::string_view::npos ? std::string_view::npos : next - end);
            if (!trimBlanks(after).empty())
                malformed(text, "text after a quoted value");
            i = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            size_t next = text.find(';', j);
            std::string_view written =
                text.substr(j, next == std::string_view::npos ? std::string_view::npos : next - j);
            value = std::string(trimBlanks(written));
            i = next == std::string_view::npos ? text.size() : next + 1;
        }
        cs.m_pairs.emplace_back(std::move(key), std::move(value));
    }
    return cs;
}

std::optional<std::string> ConnectionString::get(std::string_view key) const
{
    for (const auto& [k, v] : m_pairs)
        if (k.size() == key.size() && strncasecmp(k.data(), key.data(), k.size()) == 0)
            return v;
    return std::nullopt;
}

}  // namespace platform::ado
