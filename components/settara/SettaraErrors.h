// The error numbers of Settara (0x80040000 plus the number of its published error
// enumeration) and the source it names in them.
#pragma once

#include <cstdint>

#include "platform/automation/Error.h"

namespace settara {

constexpr int32_t errorNumber(uint32_t n) { return static_cast<int32_t>(0x80040000u + n); }

// The published enumeration TraxisErrors; the store raises only some of them.
enum TraxisErrors : int32_t {
    InvalidDatasource = errorNumber(0),
    RegKeyInstallDirNotFound = errorNumber(1),
    ConnectionNotInMap = errorNumber(2),
    SiteCscNotFound = errorNumber(3),
    ErrorCreatingCommerceObject = errorNumber(4),
    UnknownReferentialOrigin = errorNumber(5),
    RegKeyMemScriptCodeNotFound = errorNumber(6),
    InvalidReference = errorNumber(7),
    RestrictedReference = errorNumber(8),
    ConfigurationValueNotFound = errorNumber(9),
    ConfigurationNoContext = errorNumber(10),
    ConfigurationNoSiteConfig = errorNumber(11),
    ConfigurationPathNotFound = errorNumber(12),
    ConfigurationSectionNotFound = errorNumber(13),
    ConfigurationSectionNotUnique = errorNumber(14),
    ConfigurationItemNotFound = errorNumber(15),
    ConfigurationItemNotUnique = errorNumber(16),
    ConfigurationNoCurrentSection = errorNumber(17),
    ConfigurationLoadStoreFailed = errorNumber(18),
    ConfigurationNoStoreLoaded = errorNumber(19),
    ConfigurationUnknownItemType = errorNumber(20),
    ConfigurationSectionExists = errorNumber(21),
    ConfigurationItemExists = errorNumber(22),
};

constexpr int32_t kInvalidDatasource = InvalidDatasource;
constexpr int32_t kConfigurationSectionNotFound = ConfigurationSectionNotFound;
constexpr int32_t kConfigurationItemNotFound = ConfigurationItemNotFound;
constexpr int32_t kConfigurationNoStoreLoaded = ConfigurationNoStoreLoaded;
constexpr int32_t kConfigurationUnknownItemType = ConfigurationUnknownItemType;
constexpr int32_t kConfigurationSectionExists = ConfigurationSectionExists;
constexpr int32_t kConfigurationItemExists = ConfigurationItemExists;

inline constexpr const char* kSource = "Settara.Configuration";

// A key file that cannot be read or is malformed. Unlike a value that fails to
// decipher, this is never passed over silently.
class KeyFileError : public platform::Error {
public:
    using platform::Error::Error;
};

}  // namespace settara
