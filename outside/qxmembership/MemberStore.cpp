#include "outside/qxmembership/MemberStore.h"

#include <crypt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/ado/Command.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace qxmembership {

using namespace platform;
using namespace platform::ado;

namespace {

constexpr const char* StoreSource = "QxMembership";

// Made in this order, so that the last table standing means all of them stand.
struct Table {
    const char* name;
    const char* definition;
};
const Table Schema[] = {
    {"QXMEMBER", "CREATE TABLE QXMEMBER (USERID NVARCHAR(100) NOT NULL PRIMARY KEY, PASSWORDHASH NVARCHAR(255) NOT NULL, "
                 "PROFILEID NVARCHAR(100) NULL)"},
    {"QXMEMBERATTRIBUTE", "CREATE TABLE QXMEMBERATTRIBUTE (USERID NVARCHAR(100) NOT NULL, NAME NVARCHAR(100) NOT NULL, "
                          "VALUE NTEXT NULL, PRIMARY KEY (USERID, NAME))"},
    {"QXMEMBERROLE", "CREATE TABLE QXMEMBERROLE (USERID NVARCHAR(100) NOT NULL, ROLE INT NOT NULL, PRIMARY KEY (USERID, ROLE))"},
};

bool tableExists(const std::shared_ptr<Connection>& cn, const char* table)
{
    try {
        cn->Execute(std::string("SELECT 1 FROM ") + table + " WHERE 0=1");
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Makes the tables that are missing. Threads of this process take turns; another process
// making a table at the same time makes our CREATE fail, and the table is there all the same.
void ensureSchema(const std::shared_ptr<Connection>& cn)
{
    if (tableExists(cn, std::end(Schema)[-1].name))
        return;
    static std::mutex making;
    std::lock_guard lock(making);
    for (const Table& table : Schema) {
        if (tableExists(cn, table.name))
            continue;
        try {
            cn->Execute(table.definition);
        } catch (const Error&) {
            if (!tableExists(cn, table.name))
                throw;
        }
    }
}

void refuseNul(std::string_view password)
{
    if (password.find('\0') != std::string_view::npos)
        throw Error(err::E_INVALIDARG, StoreSource, "A password cannot hold the character NUL.");
}

// A hash made like every member's, for checking the password of an account that does
// not exist: the answer takes as long as for a wrong password, so its time does not tell
// which accounts exist.
const std::string& unknownMemberHash()
{
    static const std::string hash = hashPassword("no member has this hash");
    return hash;
}

std::string commonConnectionString()
{
    ObjectPtr config = CreateObject("Traxis.Configuration");
    config->call("LoadStore", "QxServer", false);
    return CStr(config->call("GetValue", "CONNECTIONS", "CorvbaseConnection_ConnectionString"));
}

std::string randomSaltBytes()
{
    std::string bytes(32, '\0');
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw Error(err::E_FAIL, StoreSource, "No random source for password salts.");
    return bytes;
}

// Runs the writes of one change in a transaction of their own; a connection enlisted in
// the caller's transaction already has one, and the change goes or stays with it.
template <class Writes>
void allOrNothing(const std::shared_ptr<Connection>& cn, Writes writes)
{
    if (cn->enlisted()) {
        writes();
        return;
    }
    cn->BeginTrans();
    try {
        writes();
        cn->CommitTrans();
    } catch (...) {
        cn->RollbackTrans();
        throw;
    }
}

}  // namespace

std::string hashPassword(std::string_view password)
{
    refuseNul(password);
    std::string random = randomSaltBytes();
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$y$", 0, random.data(), static_cast<int>(random.size()), salt, sizeof salt) &&
        !crypt_gensalt_rn("$6$", 0, random.data(), static_cast<int>(random.size()), salt, sizeof salt))
        throw Error(err::E_FAIL, StoreSource, "No password hashing method is available.");
    crypt_data data{};
    const char* hash = crypt_r(std::string(password).c_str(), salt, &data);
    if (!hash || hash[0] == '*')
        throw Error(err::E_FAIL, StoreSource, "The password could not be hashed.");
    return hash;
}

bool passwordMatches(std::string_view password, const std::string& hash)
{
    // crypt(3) would read such a password only up to the NUL; none was ever stored.
    if (password.find('\0') != std::string_view::npos)
        return false;
    crypt_data data{};
    const char* computed = crypt_r(std::string(password).c_str(), hash.c_str(), &data);
    if (!computed || computed[0] == '*' || std::strlen(computed) != hash.size())
        return false;
    // Compare without an early exit, so timing tells nothing of the hash.
    unsigned char diff = 0;
    for (size_t i = 0; i < hash.size(); ++i)
        diff |= static_cast<unsigned char>(computed[i] ^ hash[i]);
    return diff == 0;
}

std::shared_ptr<CredentialCache> installationCredentialCache()
{
    static const std::shared_ptr<CredentialCache> cache = [] {
        ObjectPtr config = CreateObject("Traxis.Configuration");
        config->call("LoadSiteStore", false);
        std::string text = Trim(CStr(config->call("GetValue", "MEMBERSHIP", "CredentialCacheSeconds")));
        long seconds = CredentialCache::DefaultTimeToLive.count();
        if (!text.empty()) {
            char* end = nullptr;
            errno = 0;
            seconds = std::strtol(text.c_str(), &end, 10);
            if (*end != '\0' || errno != 0 || seconds < 0 || seconds > 86400 || !std::isdigit(static_cast<unsigned char>(text[0])))
                throw Error(err::E_INVALIDARG, StoreSource,
                            "The MEMBERSHIP item CredentialCacheSeconds must be a whole number of seconds from 0 to 86400, not \"" +
                                text + "\".");
        }
        return std::make_shared<CredentialCache>(std::chrono::seconds(seconds));
    }();
    return cache;
}

MemberStore::MemberStore() : MemberStore(commonConnectionString(), installationCredentialCache()) {}

MemberStore::MemberStore(std::string connectionString, std::shared_ptr<CredentialCache> cache, PasswordCheck check)
    : m_connectionString(std::move(connectionString)), m_cache(std::move(cache)), m_check(check ? std::move(check) : passwordMatches)
{
}

// One cache may serve stores of several databases.
std::string MemberStore::cacheKey(std::string_view userId) const { return m_connectionString + '\n' + std::string(userId); }

std::shared_ptr<Connection> MemberStore::open()
{
    auto cn = Connection::create();
    cn->Open(m_connectionString);
    ensureSchema(cn);
    return cn;
}

std::shared_ptr<Recordset> MemberStore::query(const std::shared_ptr<Connection>& cn, const std::string& sql, const std::vector<Variant>& values)
{
    auto cmd = Command::create();
    cmd->setActiveConnection(cn);
    cmd->setCommandText(sql);
    for (const auto& v : values)
        cmd->GetParameters()->Append(cmd->CreateParameter({}, adVarWChar, adParamInput, 4000, v));
    return cmd->Execute();
}

void MemberStore::execute(const std::shared_ptr<Connection>& cn, const std::string& sql, const std::vector<Variant>& values)
{
    query(cn, sql, values);
}

std::optional<Member> MemberStore::find(std::string_view userId)
{
    auto cn = open();
    auto rs = query(cn, "SELECT USERID, PROFILEID FROM QXMEMBER WHERE USERID = ?", {Variant(userId)});
    if (rs->AtEOF())
        return std::nullopt;
    Member m;
    m.userId = CStr(rs->GetFields()->Item(0)->Value());
    const Variant& profile = rs->GetFields()->Item(1)->Value();
    m.profileId = profile.isNull() ? std::string() : CStr(profile);
    auto attrs = query(cn, "SELECT NAME, VALUE FROM QXMEMBERATTRIBUTE WHERE USERID = ?", {Variant(m.userId)});
    for (; !attrs->AtEOF(); attrs->MoveNext()) {
        const Variant& value = attrs->GetFields()->Item(1)->Value();
        m.attributes[UCase(CStr(attrs->GetFields()->Item(0)->Value()))] = value.isNull() ? std::string() : CStr(value);
    }
    auto roles = query(cn, "SELECT ROLE FROM QXMEMBERROLE WHERE USERID = ? ORDER BY ROLE", {Variant(m.userId)});
    for (; !roles->AtEOF(); roles->MoveNext())
        m.roles.push_back(CLng(roles->GetFields()->Item(0)->Value()));
    return m;
}

bool MemberStore::verify(std::string_view userId, std::string_view password)
{
    auto cn = open();
    auto rs = query(cn, "SELECT PASSWORDHASH FROM QXMEMBER WHERE USERID = ?", {Variant(userId)});
    if (rs->AtEOF()) {
        if (m_cache)
            m_cache->forget(cacheKey(userId));
        m_check(password, unknownMemberHash());
        return false;
    }
    std::string hash = CStr(rs->GetFields()->Item(0)->Value());
    if (m_cache && m_cache->recalls(cacheKey(userId), hash, password))
        return true;
    bool matches = m_check(password, hash);
    if (m_cache) {
        if (matches)
            m_cache->remember(cacheKey(userId), hash, password);
        else
            m_cache->forget(cacheKey(userId));
    }
    return matches;
}

void MemberStore::create(const Member& member, std::string_view password)
{
    if (member.userId.empty())
        throw Error(err::E_INVALIDARG, StoreSource, "A member needs a user id.");
    const std::string hash = hashPassword(password);
    auto cn = open();
    if (!query(cn, "SELECT USERID FROM QXMEMBER WHERE USERID = ?", {Variant(member.userId)})->AtEOF())
        throw Error(MemberExists, StoreSource, "The member " + member.userId + " exists already.");
    allOrNothing(cn, [&] {
        execute(cn, "INSERT INTO QXMEMBER (USERID, PASSWORDHASH, PROFILEID) VALUES (?, ?, ?)",
                {Variant(member.userId), Variant(hash),
                 member.profileId.empty() ? Variant::null() : Variant(member.profileId)});
        for (const auto& [name, value] : member.attributes)
            execute(cn, "INSERT INTO QXMEMBERATTRIBUTE (USERID, NAME, VALUE) VALUES (?, ?, ?)",
                    {Variant(member.userId), Variant(UCase(name)), Variant(value)});
        for (int32_t role : member.roles)
            execute(cn, "INSERT INTO QXMEMBERROLE (USERID, ROLE) VALUES (?, ?)",
                    {Variant(member.userId), Variant(std::to_string(role))});
    });
}

void MemberStore::remove(std::string_view userId)
{
    auto cn = open();
    if (query(cn, "SELECT USERID FROM QXMEMBER WHERE USERID = ?", {Variant(userId)})->AtEOF())
        throw Error(err::E_FAIL, StoreSource, "There is no member " + std::string(userId) + ".");
    allOrNothing(cn, [&] {
        execute(cn, "DELETE FROM QXMEMBERROLE WHERE USERID = ?", {Variant(userId)});
        execute(cn, "DELETE FROM QXMEMBERATTRIBUTE WHERE USERID = ?", {Variant(userId)});
        execute(cn, "DELETE FROM QXMEMBER WHERE USERID = ?", {Variant(userId)});
    });
    if (m_cache)
        m_cache->forget(cacheKey(userId));
}

void MemberStore::setAttribute(std::string_view userId, std::string_view name, std::string_view value)
{
    auto cn = open();
    execute(cn, "DELETE FROM QXMEMBERATTRIBUTE WHERE USERID = ? AND NAME = ?", {Variant(userId), Variant(UCase(name))});
    execute(cn, "INSERT INTO QXMEMBERATTRIBUTE (USERID, NAME, VALUE) VALUES (?, ?, ?)",
            {Variant(userId), Variant(UCase(name)), Variant(value)});
}

std::vector<std::string> MemberStore::allUserIds()
{
    auto cn = open();
    std::vector<std::string> ids;
    for (auto rs = query(cn, "SELECT USERID FROM QXMEMBER ORDER BY USERID", {}); !rs->AtEOF(); rs->MoveNext())
        ids.push_back(CStr(rs->GetFields()->Item(0)->Value()));
    return ids;
}

std::vector<std::string> MemberStore::userIdsWithRole(int32_t role)
{
    auto cn = open();
    std::vector<std::string> ids;
    for (auto rs = query(cn, "SELECT USERID FROM QXMEMBERROLE WHERE ROLE = ? ORDER BY USERID", {Variant(std::to_string(role))});
         !rs->AtEOF(); rs->MoveNext())
        ids.push_back(CStr(rs->GetFields()->Item(0)->Value()));
    return ids;
}

}  // namespace qxmembership
