// Lib_Crypt: how configuration values are stored enciphered.
//
// A Value element with encrypted="yes" (exactly) holds a two-digit key index followed by
// the hexadecimal text of the block cipher, enciphered with the key of that index; the
// clock picks the index when the value is written. An empty value is stored empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/Variant.h"
#include "platform/xml/DomNode.h"

namespace settara {

// Seconds of the local time, modulo 10.
int32_t GetKeyIndex();
// The key of the key file for index 0 to 9; raises 0x80040000 "Incorrect Encryption
// Key Index" for another index, KeyFileError when the key file cannot be used.
std::string GetEncryptionKey(int32_t index);
std::string EncryptValue(std::string_view text);
// Texts shorter than two characters come back unchanged; a text whose first two
// characters are no number comes back from its third character on.
std::string DecryptValue(std::string_view text);
// The value of a Value element, deciphered when it is marked encrypted.
std::string ReadElementValue(const platform::xml::DomNode& element);
// The text to put into a Value element for `value`, enciphered when it is marked.
std::string PrepareElementValue(const platform::xml::DomNode& element, const platform::Variant& value);

}  // namespace settara
