// The libldap connection behind LdapSession.
#include "directory/dirbridge/OpenLdapClient.h"

#include <ldap.h>
#include <sys/time.h>

#include <algorithm>

#include "platform/win/Settings.h"

namespace dirbridge {

namespace {

constexpr const char* settingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Nexaris\\Portalix\\Dirbridge";

// libldap's client-side codes are negative; the standard C interface numbers them 81..97.
int normalise(int code) { return code < 0 && code >= -17 ? 80 - code : code; }

// libldap takes names, filters and attribute types as C strings: one holding NUL would
// reach the server cut short, naming another entry or asking another question.
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

bool anyHoldsNul(const std::vector<std::string>& texts)
{
    return std::any_of(texts.begin(), texts.end(), holdsNul);
}

bool anyTypeHoldsNul(const std::vector<LdapMod>& mods)
{
    return std::any_of(mods.begin(), mods.end(), [](const LdapMod& m) { return holdsNul(m.type); });
}

const int paramError = normalise(LDAP_PARAM_ERROR);

// Values go as counted octets, so a binary value keeps every byte.
struct ModArrays {
    std::vector<LDAPMod> mods;
    std::vector<std::vector<berval>> values;
    std::vector<std::vector<berval*>> valuePointers;
    std::vector<LDAPMod*> pointers;

    explicit ModArrays(const std::vector<LdapMod>& source)
    {
        mods.resize(source.size());
        values.resize(source.size());
        valuePointers.resize(source.size());
        for (size_t i = 0; i < source.size(); ++i) {
            const LdapMod& m = source[i];
            for (const auto& v : m.values)
                values[i].push_back(berval{static_cast<ber_len_t>(v.size()), const_cast<char*>(v.data())});
            for (auto& v : values[i])
                valuePointers[i].push_back(&v);
            valuePointers[i].push_back(nullptr);
            int op = m.op == LdapMod::Add ? LDAP_MOD_ADD : m.op == LdapMod::Delete ? LDAP_MOD_DELETE : LDAP_MOD_REPLACE;
            mods[i].mod_op = op | LDAP_MOD_BVALUES;
            mods[i].mod_type = const_cast<char*>(m.type.c_str());
            // A delete or replace with no values removes the whole attribute.
            mods[i].mod_bvalues = m.values.empty() ? nullptr : valuePointers[i].data();
            pointers.push_back(&mods[i]);
        }
        pointers.push_back(nullptr);
    }
};

class OpenLdapSession : public LdapSession {
public:
    OpenLdapSession(LDAP* ld, int timeoutSeconds) : m_ld(ld), m_timeoutSeconds(timeoutSeconds) {}
    ~OpenLdapSession() override { ldap_unbind_ext_s(m_ld, nullptr, nullptr); }

    int SetProtocolVersion3() override
    {
        int version = LDAP_VERSION3;
        return normalise(ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version));
    }

    int GetTimeLimit(int& seconds) override
    {
        seconds = 0;
        return normalise(ldap_get_option(m_ld, LDAP_OPT_TIMELIMIT, &seconds));
    }

    int SimpleBind(const std::string& dn, const std::string& password) override
    {
        if (holdsNul(dn))
            return paramError;
        berval cred{static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
        return normalise(ldap_sasl_bind_s(m_ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr));
    }

    LdapBindAnswer BindWithControls(const std::string& dn, const std::string& password) override
    {
        LdapBindAnswer answer;
        if (holdsNul(dn)) {
            answer.failure = LdapBindAnswer::Failure::Start;
            answer.code = paramError;
            return answer;
        }
        berval cred{static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
        int msgid = -1;
        if (ldap_sasl_bind(m_ld, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, &msgid) != LDAP_SUCCESS ||
            msgid < 0) {
            answer.failure = LdapBindAnswer::Failure::Start;
            return answer;
        }
        timeval limit{m_timeoutSeconds, 0};
        LDAPMessage* result = nullptr;
        int type = ldap_result(m_ld, LDAP_RES_ANY, LDAP_MSG_ONE, m_timeoutSeconds > 0 ? &limit : nullptr, &result);
        if (type != LDAP_RES_BIND) {
            if (result)
                ldap_msgfree(result);
            answer.failure = LdapBindAnswer::Failure::Result;
            return answer;
        }
        int code = 0;
        char* matched = nullptr;
        char* text = nullptr;
        char** referrals = nullptr;
        LDAPControl** controls = nullptr;
        int rc = ldap_parse_result(m_ld, result, &code, &matched, &text, &referrals, &controls, 0);
        if (rc != LDAP_SUCCESS) {
            answer.failure = LdapBindAnswer::Failure::Parse;
        } else {
            answer.code = normalise(code);
            for (LDAPControl** c = controls; c && *c; ++c)
                answer.controls.push_back(
                    {(*c)->ldctl_oid ? (*c)->ldctl_oid : "",
                     std::string((*c)->ldctl_value.bv_val ? (*c)->ldctl_value.bv_val : "", (*c)->ldctl_value.bv_len)});
        }
        if (controls)
            ldap_controls_free(controls);
        if (matched)
            ldap_memfree(matched);
        if (text)
            ldap_memfree(text);
        if (referrals)
            ldap_memvfree(reinterpret_cast<void**>(referrals));
        ldap_msgfree(result);
        return answer;
    }

    int Search(const std::string& base, LdapScope scope, const std::string& filter,
               const std::vector<std::string>* attributes, std::vector<LdapEntry>& entries) override
    {
        if (holdsNul(base) || holdsNul(filter) || (attributes && anyHoldsNul(*attributes)))
            return paramError;
        std::vector<char*> names;
        if (attributes) {
            for (const auto& a : *attributes)
                names.push_back(const_cast<char*>(a.c_str()));
            names.push_back(nullptr);
        }
        LDAPMessage* answer = nullptr;
        int rc = ldap_search_ext_s(m_ld, base.c_str(), static_cast<int>(scope), filter.c_str(),
                                   attributes ? names.data() : nullptr, 0, nullptr, nullptr, nullptr, 0, &answer);
        for (LDAPMessage* e = answer ? ldap_first_entry(m_ld, answer) : nullptr; e; e = ldap_next_entry(m_ld, e)) {
            LdapEntry entry;
            if (char* dn = ldap_get_dn(m_ld, e)) {
                entry.dn = dn;
                ldap_memfree(dn);
            }
            BerElement* ber = nullptr;
            for (char* a = ldap_first_attribute(m_ld, e, &ber); a; a = ldap_next_attribute(m_ld, e, ber)) {
                LdapAttribute attribute{a, {}};
                if (berval** values = ldap_get_values_len(m_ld, e, a)) {
                    for (berval** v = values; *v; ++v)
                        attribute.values.emplace_back((*v)->bv_val, (*v)->bv_len);
                    ldap_value_free_len(values);
                }
                ldap_memfree(a);
                entry.attributes.push_back(std::move(attribute));
            }
            if (ber)
                ber_free(ber, 0);
            entries.push_back(std::move(entry));
        }
        if (answer)
            ldap_msgfree(answer);
        return normalise(rc);
    }

    int Modify(const std::string& dn, const std::vector<LdapMod>& mods) override
    {
        if (holdsNul(dn) || anyTypeHoldsNul(mods))
            return paramError;
        ModArrays arrays(mods);
        return normalise(ldap_modify_ext_s(m_ld, dn.c_str(), arrays.pointers.data(), nullptr, nullptr));
    }

    int Add(const std::string& dn, const std::vector<LdapMod>& mods) override
    {
        if (holdsNul(dn) || anyTypeHoldsNul(mods))
            return paramError;
        ModArrays arrays(mods);
        return normalise(ldap_add_ext_s(m_ld, dn.c_str(), arrays.pointers.data(), nullptr, nullptr));
    }

    int Delete(const std::string& dn) override
    {
        if (holdsNul(dn))
            return paramError;
        return normalise(ldap_delete_ext_s(m_ld, dn.c_str(), nullptr, nullptr));
    }

    std::string LastErrorText() override
    {
        int code = 0;
        ldap_get_option(m_ld, LDAP_OPT_RESULT_CODE, &code);
        return ldap_err2string(code);
    }

private:
    LDAP* m_ld;
    int m_timeoutSeconds;
};

}  // namespace

int LdapTimeoutSeconds()
{
    return static_cast<int>(platform::win::Settings::instance().readDword(settingsKey, "LdapTimeout", 30));
}

std::unique_ptr<LdapSession> OpenLdapClient::Open(const std::string& host, int port)
{
    if (holdsNul(host))
        return nullptr;
    // A host text that names its own port keeps it, as ldap_init does.
    std::string uri = "ldap://" + host;
    if (host.find(':') == std::string::npos)
        uri += ":" + std::to_string(port > 0 ? port : LDAP_PORT);
    LDAP* ld = nullptr;
    if (ldap_initialize(&ld, uri.c_str()) != LDAP_SUCCESS || !ld)
        return nullptr;
    // libldap starts at version 2, which slapd refuses; the directory speaks version 3.
    int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    int timeout = LdapTimeoutSeconds();
    if (timeout > 0) {
        timeval limit{timeout, 0};
        ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &limit);
        ldap_set_option(ld, LDAP_OPT_TIMEOUT, &limit);
    }
    return std::make_unique<OpenLdapSession>(ld, timeout);
}

}  // namespace dirbridge
