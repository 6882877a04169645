// MemberStore: the membership component's members, attributes and roles, kept in tables
// of their own in the common database (QXMEMBER, QXMEMBERATTRIBUTE, QXMEMBERROLE, made on
// first use, once however many threads or processes get there at the same time). Passwords are kept only as salted hashes. Every value reaches the database
// as a bound parameter. Inside a transaction of the object context the store's writes
// join it, as every connection opened there does. A store may remember verified
// passwords for a short time in a CredentialCache; the stored hash is still read on every
// check, so a changed password or a deleted member is never recalled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/qxmembership/CredentialCache.h"
#include "platform/ado/Connection.h"

namespace qxmembership {

// Raised when a member is created under a user id that is taken.
inline constexpr int32_t MemberExists = static_cast<int32_t>(0x8004032A);

struct Member {
    std::string userId;
    std::string profileId;
    std::map<std::string, std::string> attributes;  // names upper case
    std::vector<int32_t> roles;
};

// Checks a password against a stored hash; the store's default is passwordMatches.
using PasswordCheck = std::function<bool(std::string_view password, const std::string& hash)>;

class MemberStore {
public:
    // The common database of the installation (Traxis' QxServer store) with the process's
    // credential cache, or the given database with the given cache (none: every check in full).
    MemberStore();
    explicit MemberStore(std::string connectionString, std::shared_ptr<CredentialCache> cache = nullptr,
                         PasswordCheck check = nullptr);

    std::optional<Member> find(std::string_view userId);
    // True when the member exists and the password matches its hash. An unknown member
    // costs a check against a hash all the same, so the time taken does not tell.
    bool verify(std::string_view userId, std::string_view password);
    // Raises when the member exists already, or when the password holds NUL.
    void create(const Member& member, std::string_view password);
    // Raises when there is no such member.
    void remove(std::string_view userId);
    void setAttribute(std::string_view userId, std::string_view name, std::string_view value);
    // User ids in ascending order.
    std::vector<std::string> allUserIds();
    std::vector<std::string> userIdsWithRole(int32_t role);

private:
    std::shared_ptr<platform::ado::Connection> open();
    std::shared_ptr<platform::ado::Recordset> query(const std::shared_ptr<platform::ado::Connection>& cn, const std::string& sql,
                                                    const std::vector<platform::Variant>& values);
    void execute(const std::shared_ptr<platform::ado::Connection>& cn, const std::string& sql, const std::vector<platform::Variant>& values);

    std::string cacheKey(std::string_view userId) const;

    std::string m_connectionString;
    std::shared_ptr<CredentialCache> m_cache;
    PasswordCheck m_check;
};

// The process's credential cache, its time to live in seconds from the site store's
// MEMBERSHIP item "CredentialCacheSeconds" (default 300, 0 turns it off), read once.
std::shared_ptr<CredentialCache> installationCredentialCache();

// A salted hash of a password ("$y$..." or "$6$..." as crypt(3) writes them). A password
// holding NUL is refused when hashed and never matches.
std::string hashPassword(std::string_view password);
bool passwordMatches(std::string_view password, const std::string& hash);

}  // namespace qxmembership
