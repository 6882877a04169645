// RequestFraming: the header rules of RFC 9110 and 9112 that decide how a request is framed.
#include "platform/isapi/RequestFraming.h"

#include <algorithm>
#include <cctype>

#include "platform/automation/AsciiText.h"
#include "platform/isapi/HttpText.h"

namespace platform::isapi {

namespace {

// The refusal statuses RequestFraming carries; 0 in `refusal` means none.
constexpr unsigned badRequest = 400;
constexpr unsigned notImplemented = 501;

bool isToken(std::string_view name)
{
    // The token characters of a field name. A name with a blank or a colon in it, such as "Host ",
    // fails.
    static constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || marks.find(c) != std::string_view::npos;
    });
}

// The codings of the Transfer-Encoding fields in order; empty list elements are dropped.
std::vector<std::string_view> codingsOf(const std::vector<std::string_view>& values)
{
    std::vector<std::string_view> codings;
    for (std::string_view value : values) {
        for (size_t pos = 0; pos <= value.size();) {
            // std::min turns npos into the end of the value, and the loop ends when `pos` passes
            // it. "gzip, ,chunked" yields gzip and chunked.
            size_t comma = std::min(value.find(',', pos), value.size());
            if (auto coding = trimBlanks(value.substr(pos, comma - pos)); !coding.empty())
                codings.push_back(coding);
            pos = comma + 1;
        }
    }
    return codings;
}

}  // namespace

RequestFraming RequestFraming::read(std::string_view version,
                                    const std::vector<std::pair<std::string, std::string>>& fields)
{
    RequestFraming framing;
    int hosts = 0;
    std::vector<std::string_view> lengths, codingFields;
    for (const auto& [name, value] : fields) {
        // The set is built with an explicit length of 3 so that the NUL is part of it; a plain
        // literal would end at the NUL.
        if (!isToken(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            framing.refusal = badRequest;
            return framing;
        }
        if (equalsNoCase(name, "Host"))
            ++hosts;
        else if (equalsNoCase(name, "Content-Length"))
            lengths.push_back(value);
        else if (equalsNoCase(name, "Transfer-Encoding"))
            codingFields.push_back(value);
    }
    // "HTTP/1.1" needs exactly one Host, while "HTTP/1.0" and versions outside 1.x need none. Two
    // Host fields are refused for any version.
    bool hostRequired = version.starts_with("HTTP/1.") && version != "HTTP/1.0";
    if (hosts > 1 || (hosts == 0 && hostRequired)) {
        framing.refusal = badRequest;
        return framing;
    }
    // Transfer-Encoding is looked at before Content-Length so that a request giving both is
    // refused 400. `body` is set even with a refusal, because a body may follow.
    if (!codingFields.empty()) {
        auto codings = codingsOf(codingFields);
        if (!lengths.empty())
            framing.refusal = badRequest;
        else if (codings.size() != 1 || !equalsNoCase(codings[0], "chunked"))
            framing.refusal = notImplemented;
        framing.body = true;
        return framing;
    }
    if (!lengths.empty()) {
        // Lengths are compared as text, so "5" and "05" count as two lengths and are refused.
        if (std::any_of(lengths.begin(), lengths.end(), [&](std::string_view l) { return l != lengths.front(); })) {
            framing.refusal = badRequest;
            return framing;
        }
        // Any digit other than '0' means a body: "000" has none, "10" has one.
        framing.body = lengths.front().find_first_not_of('0') != std::string_view::npos;
    }
    return framing;
}

}  // namespace platform::isapi
