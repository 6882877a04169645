/*
 * Splits a multipart/form-data body into parts and indexes them by field name. parse reads the
 * boundary from the body's first line and walks from each occurrence of the boundary to the next.
 * It cuts each part at its blank line into headers and content, finds the field and file names
 * among the Content-Disposition parameters, and passes text through the caller's decoder before
 * add stores the part. Any malformed part raises through malformed, so the caller gets either a
 * whole form or none. The form holds the body's owner, so the file content views stay valid for as
 * long as the form lives.
 */
#include "components/omrial/MultipartForm.h"

#include <cstring>
#include <optional>

#include "platform/automation/AsciiText.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace omrial {

namespace {

[[noreturn]] void malformed() { platform::raiseStandard(platform::err::InvalidProcedureCall, "Omrial"); }

// A start past the end answers npos, so callers can search from just after the last boundary
// without checking the length first.
size_t findBytes(std::string_view haystack, std::string_view needle, size_t from)
{
    if (from > haystack.size())
        return std::string_view::npos;
    const void* hit = ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - haystack.data()) : std::string_view::npos;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimHeaderBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The value of the header line `name` (compared without regard to case) among the CRLF
// separated header lines, or nullopt.
std::optional<std::string_view> headerValue(std::string_view headers, std::string_view name)
{
    size_t pos = 0;
    // A line matches only when the name is followed at once by a colon. The first match wins, and
    // its value loses surrounding spaces and tabs.
    while (pos <= headers.size()) {
        size_t eol = headers.find("\r\n", pos);
        std::string_view line = headers.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        if (line.size() > name.size() && line[name.size()] == ':' && platform::equalsNoCase(line.substr(0, name.size()), name))
            return trimHeaderBlanks(line.substr(name.size() + 1));
        if (eol == std::string_view::npos)
            break;
        pos = eol + 2;
    }
    return std::nullopt;
}

struct Disposition {
    std::optional<std::string_view> name, filename;
};

// form-data; name="field"; filename="C:\dir\file.txt": the parameters after the type.
// Quoted values run to the next quotation mark (browsers escape one inside a name);
// a quotation mark that is never closed raises 5.
Disposition parseDisposition(std::string_view value)
{
    Disposition d;
    // Parsing starts at the first semicolon, which skips the disposition type. A parameter without
    // '=' is skipped, and only the first name and the first filename count. Example: form-data;
    // name="a"; filename="b.txt" gives name a and filename b.txt.
    size_t pos = value.find(';');
    while (pos != std::string_view::npos && pos < value.size()) {
        ++pos;
        while (pos < value.size() && isBlank(value[pos]))
            ++pos;
        size_t eq = pos;
        while (eq < value.size() && value[eq] != '=' && value[eq] != ';')
            ++eq;
        std::string_view key = trimHeaderBlanks(value.substr(pos, eq - pos));
        if (eq >= value.size() || value[eq] == ';') {
            pos = eq < value.size() ? eq : std::string_view::npos;
            continue;
        }
        size_t start = eq + 1;
        while (start < value.size() && isBlank(value[start]))
            ++start;
        std::string_view param;
        // Quoted text is taken as it stands, with no unescaping, up to the next quotation mark.
        if (start < value.size() && value[start] == '"') {
            size_t close = value.find('"', start + 1);
            if (close == std::string_view::npos)
                malformed();
            param = value.substr(start + 1, close - start - 1);
            pos = value.find(';', close + 1);
        } else {
            size_t stop = value.find(';', start);
            param = trimHeaderBlanks(value.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
            pos = stop;
        }
        if (platform::equalsNoCase(key, "name") && !d.name)
            d.name = param;
        else if (platform::equalsNoCase(key, "filename") && !d.filename)
            d.filename = param;
    }
    return d;
}

}  // namespace

MultipartForm MultipartForm::parse(std::shared_ptr<const std::string> owner, std::string_view body, const Decoder& decode)
{
    MultipartForm form;
    form.m_body = std::move(owner);
    size_t cr = body.find('\r');
    if (cr == std::string_view::npos || cr == 0)
        return form;
    // The boundary keeps its leading dashes as the first line holds them, and this whole text is
    // what each later search looks for.
    std::string_view boundary = body.substr(0, cr);
    size_t d = 0;
    size_t h = findBytes(body, boundary, d + boundary.size());
    while (h != std::string_view::npos) {
        // The part after the boundary line, up to the CR LF before the next boundary.
        std::string_view part = body.substr(d + boundary.size(), h - d - boundary.size());
        if (part.substr(0, 2) == "--")
            break;  // the closing boundary: nothing after it is read
        size_t blank = part.find("\r\n\r\n");
        // There must be room for the blank line and for the CR LF before the next boundary.
        // Example: part "\r\nH: v\r\n\r\nab\r\n" (14 bytes) has its blank line at 6, so the
        // content starts at 10 and is 14-6-4-2 = 2 bytes, "ab".
        if (blank == std::string_view::npos || blank + 4 + 2 > part.size())
            malformed();
        std::string_view headers = part.substr(0, blank);
        std::string_view content = part.substr(blank + 4, part.size() - blank - 4 - 2);

        auto disposition = headerValue(headers, "Content-Disposition");
        if (!disposition)
            malformed();
        Disposition params = parseDisposition(*disposition);
        if (!params.name)
            malformed();
        Part p;
        // The name is lowered after decoding, and add folds its case again for the index.
        p.name = platform::LCase(decode(*params.name));
        if (params.filename) {
            auto type = headerValue(headers, "Content-Type");
            if (!type)
                malformed();
            p.isFile = true;
            // For a file, the value is the decoded file name, and the content stays an undecoded
            // view into the body.
            p.value = decode(*params.filename);
            p.contentType = decode(*type);
            p.content = content;
        } else {
            p.value = decode(content);
        }
        form.add(std::move(p));
        // The next part starts at the boundary just found.
        d = h;
        h = findBytes(body, boundary, h + boundary.size());
    }
    return form;
}

void MultipartForm::add(Part part)
{
    // The duplicate check uses the case-folded name, so two fields that differ only in case raise.
    std::string key = platform::foldCase(part.name);
    if (m_index.contains(key))
        platform::raiseStandard(platform::err::KeyAlreadyAssociated, "Omrial");
    m_index.emplace(std::move(key), m_parts.size());
    m_parts.push_back(std::move(part));
}

const MultipartForm::Part* MultipartForm::find(std::string_view name) const
{
    auto it = m_index.find(platform::foldCase(name));
    // The pointer stays valid while the form is unchanged; parts are added only during parse.
    return it == m_index.end() ? nullptr : &m_parts[it->second];
}

}  // namespace omrial
