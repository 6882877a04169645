// Names, filters and texts holding NUL against slapd: the library takes them as C
// strings, so each is refused (LDAP_PARAM_ERROR, or the validator's invalid-argument
// outcome) rather than sent cut short; binary values keep every byte.
#include <functional>

#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirbridge/DSXObject.h"
#include "directory/dirbridge/DSXSearch.h"
#include "directory/dirbridge/DSXValidator.h"
#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "directory/profacet/qxPasswordPolicy.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/SafeArray.h"

using namespace dirbridge;
using namespace std::string_literals;
using directory_test::errorOf;
using directory_test::EventCapture;
using directory_test::server;
using directory_test::SlapdServer;
using platform::SafeArray;
using platform::Variant;
using profacet::BStr;

class NulCharacter : public directory_test::SlapdTest {
protected:
    void SetUp() override
    {
        SlapdTest::SetUp();
        CreatePool(10, 50);
    }
    std::shared_ptr<DSXObject> entry(const std::string& object, const std::string& container = "ou=People,o=Org")
    {
        auto o = platform::makeObject<DSXObject>();
        BStr h = host(), c = container, obj = object, user = std::string(SlapdServer::managerDn),
             pw = std::string(SlapdServer::managerPassword);
        Variant list;
        o->Init(&h, &c, &obj, &user, &pw, &list);
        return o;
    }
    std::vector<std::string> read(const std::string& object, const std::string& attribute)
    {
        BStr a = attribute;
        std::vector<std::string> out;
        Variant values = entry(object)->GetAttribValue(&a);
        for (const auto& v : values.asArray().items())
            if (v.isString())
                out.push_back(v.asString());
        return out;
    }
    std::unique_ptr<LdapSession> managerSession()
    {
        auto ld = CurrentLdapClient()->Open("127.0.0.1", server().port());
        EXPECT_EQ(ld->SimpleBind(SlapdServer::managerDn, SlapdServer::managerPassword), 0);
        return ld;
    }
};

TEST_F(NulCharacter, NamesFiltersAndTextsAreRefused)
{
    auto write = [&](const std::string& object, const std::string& attribute, const std::string& value) {
        BStr a = attribute;
        Variant v(SafeArray::vector({Variant(value)}));
        entry(object)->SetAttribValue(&a, &v);
    };
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"a text value", [&] { write("cn=alice", "description", "abc\0def"s); }},
        {"an attribute name", [&] { write("cn=alice", "description\0x"s, "replaced"); }},
        {"an entry name",
         [&] {
             BStr a = std::string("mail");
             entry("cn=alice", "ou=People,o=Org\0,ou=Elsewhere"s)->GetAttribValue(&a);
         }},
        {"the name of an entry to delete",
         [&] {
             BStr cls = std::string("person"), name = "cn=carol,ou=People,o=Org\0,ou=Elsewhere"s;
             entry("")->DeleteObject(&cls, &name);
         }},
        {"a value of a new entry",
         [&] {
             auto attributes = platform::Dictionary::create();
             attributes->Add(Variant("objectclass"), Variant("person"));
             attributes->Add(Variant("cn"), Variant("dan"));
             attributes->Add(Variant("sn"), Variant("Dan\0iel"s));
             Variant cls("person");
             BStr naming = std::string("cn");
             platform::ObjectPtr dictionary = attributes;
             entry("")->AddObject(&cls, &naming, &dictionary);
         }},
        {"a search filter",
         [&] {
             auto s = platform::makeObject<DSXSearch>();
             BStr h = host(), c = std::string("ou=People,o=Org"), user = std::string(SlapdServer::managerDn),
                  pw = std::string(SlapdServer::managerPassword), query = "(cn=alice)\0(cn=nobody)"s;
             s->Init(&h, &c, &user, &pw);
             Variant attrs(SafeArray::vector({Variant("cn")}));
             int16_t size = 0;
             s->Search(&query, &attrs, &size);
         }},
    };
    for (const auto& c : cases) {
        EventCapture events;
        auto error = errorOf(c.call);
        EXPECT_EQ(error.number(), DSX_E_FAIL) << c.what;
        auto entries = events.entries();
        EXPECT_EQ(entries.size(), 1u) << c.what;
        std::string text = entries.empty() ? std::string() : entries[0].text;
        EXPECT_NE(text.find(":: [LDAP Return Code=LDAP_PARAM_ERROR]"), std::string::npos) << c.what << ": " << text;
    }
    // Nothing was written, removed or added.
    EXPECT_EQ(read("cn=alice", "description"), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(read("cn=carol", "sn"), std::vector<std::string>{"Brown"});
    EXPECT_TRUE(read("cn=dan", "sn").empty());

    // The validator answers a name holding NUL as a malformed name.
    auto validator = platform::makeObject<DSXValidator>();
    BStr h = host(), container = std::string("o=Org");
    validator->Init(&h, &container);
    Variant user("cn=alice,ou=People,o=Org\0,ou=Elsewhere"s), password("alicepw");
    EXPECT_EQ(validator->ValidateEx(&user, &password), profacet::E_INVALIDARGS);
}

TEST_F(NulCharacter, BinaryValuesKeepEveryByte)
{
    const std::string photo = "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x02\0\0"s;
    auto ld = managerSession();
    ASSERT_EQ(ld->Modify("cn=alice,ou=People,o=Org", {LdapMod{LdapMod::Replace, "jpegPhoto", {photo}}}), 0);
    std::vector<LdapEntry> entries;
    std::vector<std::string> attributes{"jpegPhoto"};
    ASSERT_EQ(ld->Search("cn=alice,ou=People,o=Org", LdapScope::Base, "(objectclass=*)", &attributes, entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].attributes.size(), 1u);
    EXPECT_EQ(entries[0].attributes[0].values, std::vector<std::string>{photo});
    EXPECT_EQ(ld->Modify("cn=alice,ou=People,o=Org", {LdapMod{LdapMod::Delete, "jpegPhoto", {}}}), 0);
}
