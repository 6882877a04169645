// SqlHelpers: what every section handler uses to collect element texts and to reach the
// database: the bounded append into element buffers, quoting of text literals, one-value
// queries, and the icon rows of the table ICON with the process-wide default icon.
// The helpers never open, commit or roll back anything.
#pragma once

#include <cstdint>
#include <string>

#include "tools/feldrix/CBMECatElementHandler.h"

namespace feldrix {

// Raised by AppendElementText: 1 the text is too long for its buffer, 2 no buffer or text.
struct ElementTextError {
    int code;
};

// An element buffer: holds at most `capacity` characters (UTF-16 code units, as the
// column counts them).
struct ElementBuffer {
    explicit ElementBuffer(uint32_t capacity = 0) : capacity(capacity) {}
    std::string text;
    uint32_t capacity;
};

// Message 233 for a text longer than its column, with the ARTICLE it is in named first.
void ReportTooLong(const std::string& text, const std::string& tagName, int32_t width);

// Appends `text`, or writes message 233 and raises ElementTextError{1} leaving the buffer
// as it was; null arguments raise ElementTextError{2} after message 132.
bool AppendElementText(std::string* buffer, const char* text, uint32_t capacity, const std::string& tagName);
inline bool AppendElementText(ElementBuffer& buffer, const std::string& text, const std::string& tagName)
{
    return AppendElementText(&buffer.text, text.c_str(), buffer.capacity, tagName);
}

// Every single quote doubled; no quotes around it.
std::string EscapeSqlQuotes(const std::string& text);
// The text as an SQL literal: quoted, its quotes doubled.
inline std::string SqlText(const std::string& text) { return "'" + EscapeSqlQuotes(text) + "'"; }

// The first field of the first row as an integer; -1 when there is no row. A failing query
// raises its platform::Error.
int32_t QueryScalarId(const std::string& sql, ConnectionRef connection);
// The first field of the first row as text; "" when there is no row.
std::string QueryText(const std::string& sql, ConnectionRef connection);

// The key of the icon row with this file name, added when missing; -1 when the insert fails.
int32_t GetIconId(const std::string& fileName, ConnectionRef connection);
// The key of some icon row, kept once found; -1 while ICON is empty.
int32_t GetDefaultIconId(ConnectionRef connection);

// An id as the statements carry it: unsigned decimal.
inline std::string IdText(int32_t id) { return std::to_string(static_cast<uint32_t>(id)); }

// ASCII letters compared without case.
bool EqualsNoCase(const std::string& a, const char* b);

// UTF-16 length of a UTF-8 text.
size_t TextLength(const std::string& text);
// The longest start of the text that holds at most `units` UTF-16 code units, ending on a
// character boundary (a character outside the BMP counts two, as the column counts it).
std::string CutToWidth(const std::string& text, size_t units);

}  // namespace feldrix
