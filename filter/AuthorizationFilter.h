// AuthorizationFilter: ties each request to the account of the user named by the user
// cookie, refuses script text and the configuration folder in URLs, and sends visitors
// the server refuses to the login page or the access-denied page.
//
// One object per process, built when the library is loaded; it owns the UserTable that
// the automation classes fill. Entered on any of the server's worker threads; the
// settings are read-only and the user table locks itself, so the handlers take no lock.
//
// The automation classes may only be created once the server has activated the filter
// (GetFilterVersion); asking for them earlier means they are being used outside the
// server's process, and the filter then blocks every request for good.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "filter/FilterConfig.h"
#include "filter/UserTable.h"
#include "platform/isapi/HttpFilter.h"

namespace gatewick {

class AuthorizationFilter : public platform::isapi::HttpFilter {
public:
    // Writes the start-up line.
    explicit AuthorizationFilter(FilterConfig config);

    bool GetFilterVersion(platform::isapi::FilterVersion* version) override;
    uint32_t HttpFilterProc(platform::isapi::FilterContext* context, uint32_t notificationType,
                            void* notification) override;

    uint32_t OnPreprocHeaders(platform::isapi::FilterContext* context, platform::isapi::PreprocHeaders* headers) override;
    uint32_t OnAuthentication(platform::isapi::FilterContext* context,
                              platform::isapi::Authentication* authentication) override;
    uint32_t OnAccessDenied(platform::isapi::FilterContext* context, platform::isapi::AccessDenied* denied) override;
    uint32_t OnEndOfRequest(platform::isapi::FilterContext* context) override;

    // The guard of the automation classes: true when the filter is active; otherwise
    // writes the error event, blocks the filter for good and answers false.
    bool allowClassObject();

    bool isActive() const { return m_active.load() != 0; }
    bool isBlocked() const { return m_blocked.load() != 0; }
    const FilterConfig& config() const { return m_config; }
    UserTable& userTable() { return m_users; }

    static const char* DeniedReasonName(uint32_t reason);

    // The user of the request by its user cookie; nullopt for no cookie or an unknown user.
    std::optional<UserRecord> FindUserForRequest(platform::isapi::FilterContext* context);
    // The user cookie's value, at most 39 bytes; nullopt when the request has none.
    std::optional<std::string> ReadUserCookie(platform::isapi::FilterContext* context) const;

private:
    UserTable m_users;
    const FilterConfig m_config;
    std::atomic<uint32_t> m_active{0};
    std::atomic<uint32_t> m_blocked{0};
};

}  // namespace gatewick
