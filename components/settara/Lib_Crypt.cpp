#include "components/settara/Lib_Crypt.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <ctime>

#include "components/settara/AnsiText.h"
#include "components/settara/Crypt.h"
#include "components/settara/KeyFile.h"
#include "components/settara/SettaraErrors.h"
#include "platform/automation/Conversions.h"

namespace settara {

namespace {

bool isEncrypted(const platform::xml::DomNode& element) { return element.getAttribute("encrypted") == "yes"; }

// The two-character prefix as a number, the way the platform reads a number from text:
// blanks around it and a sign are allowed.
std::optional<int32_t> prefixNumber(std::string_view prefix)
{
    while (!prefix.empty() && prefix.front() == ' ')
        prefix.remove_prefix(1);
    while (!prefix.empty() && prefix.back() == ' ')
        prefix.remove_suffix(1);
    if (!prefix.empty() && prefix.front() == '+')
        prefix.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
    if (prefix.empty() || ec != std::errc() || end != prefix.data() + prefix.size())
        return std::nullopt;
    return value;
}

}  // namespace

int32_t GetKeyIndex()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_sec % 10;
}

std::string GetEncryptionKey(int32_t index)
{
    if (index < 0 || index > 9)
        throw platform::Error(kInvalidDatasource, kSource, "Incorrect Encryption Key Index");
    return readKeyFile(keyFilePath())[static_cast<size_t>(index)];
}

std::string EncryptValue(std::string_view text)
{
    if (text.empty())
        return {};
    int32_t index = GetKeyIndex();
    std::string key = GetEncryptionKey(index);
    Crypt crypt;
    return "0" + std::to_string(index) + crypt.EncryptString(text, key);
}

std::string DecryptValue(std::string_view text)
{
    if (utf16Length(text) < 2)
        return std::string(text);
    size_t two = utf16Prefix(text, 2);
    auto index = prefixNumber(text.substr(0, two));
    std::string_view cipher = text.substr(two);
    if (!index)
        return std::string(cipher);
    // An index outside the table gives no key: the cipher then works with its zero
    // tables, and such a value does not decipher.
    std::string key = *index >= 0 && *index <= 9 ? GetEncryptionKey(*index) : std::string();
    Crypt crypt;
    return crypt.DecryptString(cipher, key);
}

std::string ReadElementValue(const platform::xml::DomNode& element)
{
    std::string text = element.text();
    return isEncrypted(element) ? DecryptValue(text) : text;
}

std::string PrepareElementValue(const platform::xml::DomNode& element, const platform::Variant& value)
{
    std::string text = platform::CStr(value);
    return isEncrypted(element) ? EncryptValue(text) : text;
}

}  // namespace settara
