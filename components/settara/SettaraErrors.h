// The error numbers Settara raises (0x80040000 plus the number of its published error
// enumeration) and the source it names in them.
#pragma once

#include <cstdint>

#include "platform/automation/Error.h"

namespace settara {

constexpr int32_t errorNumber(uint32_t n) { return static_cast<int32_t>(0x80040000u + n); }

constexpr int32_t kInvalidDatasource = errorNumber(0);
constexpr int32_t kConfigurationSectionNotFound = errorNumber(13);
constexpr int32_t kConfigurationItemNotFound = errorNumber(15);
constexpr int32_t kConfigurationNoStoreLoaded = errorNumber(19);
constexpr int32_t kConfigurationUnknownItemType = errorNumber(20);
constexpr int32_t kConfigurationSectionExists = errorNumber(21);
constexpr int32_t kConfigurationItemExists = errorNumber(22);

inline constexpr const char* kSource = "Settara.Configuration";

// A key file that cannot be read or is malformed. Unlike a value that fails to
// decipher, this is never passed over silently.
class KeyFileError : public platform::Error {
public:
    using platform::Error::Error;
};

}  // namespace settara
