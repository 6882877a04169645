// UserRecord: one logged-in user as the filter and the login pages exchange it.
//
// Fixed-width, NUL-terminated text fields, so that a record is copied as one block
// between the tables and the automation objects. Texts are UTF-8; a value longer than a
// field is cut at a character boundary to the field's width less one.
#pragma once

#include <cstddef>
#include <string_view>

namespace gatewick {

struct UserRecord {
    char GUID[40] = {};        // the key: the user's GUID as text, at most 39 bytes
    char NTaccount[32] = {};   // account the user's requests run under
    char UserName[32] = {};    // the user's name, for log lines
    char NTpassword[32] = {};  // password of that account
    char Password[32] = {};    // the user's portal password, carried for the login pages
    char Account[128] = {};    // the user's portal account, carried for the login pages
};

// Copies value into the field, cut to the field's width less one without splitting a
// UTF-8 character, and terminates it.
void setField(char* field, size_t width, std::string_view value);

template <size_t N>
void setField(char (&field)[N], std::string_view value)
{
    setField(field, N, value);
}

template <size_t N>
std::string_view fieldText(const char (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return std::string_view(field, n);
}

}  // namespace gatewick
