// AccessRules: the accounts a host can log requests on with and who may read which URL,
// in place of the operating system's accounts and file permissions.
//
// Read from a text file, one rule a line, '#' starts a comment:
//   account NAME PASSWORD       an account and its password
//   allow PATH NAME...          who may read PATH and everything below it; "*" is anyone,
//                               also a request that is not logged on
// The longest matching PATH decides; a URL that no rule covers is open to everyone.
// Account names compare without regard to case, passwords exactly. An empty rule set
// accepts every logon and opens every URL; closed() makes the opposite, for a host that
// was given no rules.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::isapi {

class AccessRules {
public:
    AccessRules() = default;
    // Raises a platform::Error naming the file and line of a malformed rule.
    static AccessRules load(const std::filesystem::path& file);
    static AccessRules parse(std::string_view text, std::string_view origin = "access rules");
    // Only this account may log on, and it (or a request that is not logged on) may read
    // only the given paths; every other URL is refused.
    static AccessRules closed(std::string account, std::string password, const std::vector<std::string>& openPaths);

    bool hasAccount(std::string_view account) const;

    // Whether a logon with this account and password succeeds. An empty account is the
    // anonymous request and always succeeds.
    bool logon(std::string_view account, std::string_view password) const;
    // Whether the account (empty: not logged on) may read the decoded, normalised path.
    bool mayRead(std::string_view account, std::string_view path) const;

private:
    struct Account {
        std::string name;
        std::string password;
    };
    struct Rule {
        std::string path;
        std::vector<std::string> accounts;
    };
    std::vector<Account> m_accounts;
    std::vector<Rule> m_rules;
    bool m_closed = false;  // a URL that no rule covers is refused
};

}  // namespace platform::isapi
