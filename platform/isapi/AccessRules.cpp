// AccessRules: the host's account table and path permissions.
#include "platform/isapi/AccessRules.h"

#include <strings.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/automation/Error.h"

namespace platform::isapi {

namespace {

bool sameAccount(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// PATH covers the path itself and everything below it, at segment boundaries only.
bool covers(std::string_view rule, std::string_view path)
{
    if (path.substr(0, rule.size()) != rule)
        return false;
    return path.size() == rule.size() || rule.back() == '/' || path[rule.size()] == '/';
}

[[noreturn]] void malformed(std::string_view origin, int line, std::string_view what)
{
    throw Error(err::E_INVALIDARG, "AccessRules",
                std::string(origin) + " line " + std::to_string(line) + ": " + std::string(what));
}

}  // namespace

AccessRules AccessRules::load(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in)
        throw Error(err::E_INVALIDARG, "AccessRules", "cannot read the access file " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string());
}

AccessRules AccessRules::parse(std::string_view text, std::string_view origin)
{
    AccessRules rules;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind))
            continue;
        if (kind == "account") {
            Account account;
            std::string extra;
            if (!(words >> account.name >> account.password) || (words >> extra))
                malformed(origin, number, "expected: account NAME PASSWORD");
            rules.m_accounts.push_back(std::move(account));
        } else if (kind == "allow") {
            Rule rule;
            if (!(words >> rule.path) || rule.path.front() != '/')
                malformed(origin, number, "expected: allow /PATH NAME...");
            for (std::string name; words >> name;)
                rule.accounts.push_back(name);
            if (rule.accounts.empty())
                malformed(origin, number, "an allow rule names no account");
            rules.m_rules.push_back(std::move(rule));
        } else {
            malformed(origin, number, "unknown rule '" + kind + "'");
        }
    }
    return rules;
}

AccessRules AccessRules::closed(std::string account, std::string password, const std::vector<std::string>& openPaths)
{
    AccessRules rules;
    rules.m_closed = true;
    rules.m_accounts.push_back({std::move(account), std::move(password)});
    for (const auto& path : openPaths)
        rules.m_rules.push_back({path, {"*"}});
    return rules;
}

bool AccessRules::hasAccount(std::string_view account) const
{
    return std::any_of(m_accounts.begin(), m_accounts.end(), [&](const Account& a) { return sameAccount(a.name, account); });
}

bool AccessRules::logon(std::string_view account, std::string_view password) const
{
    if (account.empty() || (m_accounts.empty() && m_rules.empty()))
        return true;
    for (const auto& a : m_accounts)
        if (sameAccount(a.name, account))
            return a.password == password;
    return false;
}

bool AccessRules::mayRead(std::string_view account, std::string_view path) const
{
    const Rule* best = nullptr;
    for (const auto& rule : m_rules)
        if (covers(rule.path, path) && (!best || rule.path.size() > best->path.size()))
            best = &rule;
    if (!best)
        return !m_closed;
    for (const auto& name : best->accounts)
        if (name == "*" || (!account.empty() && sameAccount(name, account)))
            return true;
    return false;
}

}  // namespace platform::isapi
