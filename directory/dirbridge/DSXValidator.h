// DSXValidator: checks a user's distinguished name and password with a bind of its own
// connection and reads the server's password-policy answer (the Netscape password
// expired and expiring controls) into one outcome of qxPasswordPolicy, -1 for refused
// credentials, -9 for any other refusal, or the seconds until the password expires.
#pragma once

#include <optional>
#include <string>

#include "directory/profacet/_IDSXValidator.h"

namespace dirbridge {

class DSXValidator : public profacet::_IDSXValidator {
public:
    static constexpr const char* clsid = "{9DEBF2F0-6D17-401C-95B9-13876286E35A}";
    static constexpr const char* progId = "Dirbridge.DSXValidator";

    std::string className() const override { return "DSXValidator"; }

    profacet::BStr Version() override { return "2.7"; }
    void Init(profacet::BStr* iHost, profacet::BStr* iContainer) override;
    // Retired: always fails with E_NOTIMPL and one event entry.
    bool Validate(platform::Variant* iUsername, platform::Variant* iPassword) override;
    int32_t ValidateEx(platform::Variant* iUsername, platform::Variant* iPassword) override;

private:
    std::optional<std::string> m_hostText;
    std::optional<std::string> m_container;
};

}  // namespace dirbridge
