// DirectoryText: the text helpers shared by the directory components: texts to and from
// the UTF-8 of the wire, the split of a host text ("host" or "host:port"), and the
// escaping and checking of distinguished names and their values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "directory/profacet/BStr.h"

namespace dirbridge {

using profacet::BStr;

// Texts are UTF-8 already; an absent text stays absent.
std::optional<std::string> ToUtf8(const BStr& text);
// Bytes from the server; invalid UTF-8 sequences become U+FFFD so the text stays valid.
std::string FromUtf8(std::string_view bytes);

// The text before the first ':' (all of it when there is none).
std::string HostPart(std::string_view hostText);
// The text after the first ':' (empty when there is none).
std::string PortPart(std::string_view hostText);
// The port a connection goes to: `port`, or LDAP's 389 when it is 0 or less.
int32_t ServerPort(int32_t port);
// "(server <host>, port <port>)", for messages about a connection to a server.
std::string ServerNote(std::string_view host, int32_t port);
// The decimal value of the leading digits (0 when there are none); a value too large
// for 32 bits stays at the largest one.
int32_t LeadingNumber(std::string_view text);

// The text of a string argument; an absent argument reads as empty.
inline std::string ArgumentText(const BStr* value) { return value && *value ? **value : std::string(); }

// A value placed into a distinguished name as an attribute value, escaped so that it
// cannot change the name's structure (RFC 4514).
std::string EscapeDnValue(std::string_view value);
// The attribute value a name's text stands for, read one way wherever the text names an
// entry: a text in the string form of RFC 4514 whose escapes decode to UTF-8 ("Doe\, John",
// "Caf\C3\A9") is the value it decodes to, so that texts written escaped keep naming their
// entries; any other text is that value itself ("CORP\ADMINS", where "\AD" decodes to no
// character; "Doe, John"; " Lead"). A "#" first is the text's own character, never the hex
// form.
std::string DnValueOf(std::string_view text);
// Whether the distinguished name ends with the RDNs of root (both parsed as a directory
// server parses them), so that it names root or an entry below it. False when either
// is no distinguished name.
bool IsDnUnder(std::string_view dn, std::string_view root);

}  // namespace dirbridge
