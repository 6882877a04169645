// The schema object: the definition texts, what is sent (scripted client, since slapd
// keeps its schema under cn=config, not cn=schema), and slapd's refusal.
#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirbridge/DSXSchema.h"
#include "directory/dirbridge/ErrorContext.h"
#include "platform/automation/SafeArray.h"

using namespace dirbridge;
using directory_test::errorOf;
using directory_test::EventCapture;
using platform::SafeArray;
using platform::Variant;
using profacet::BStr;

namespace {

Variant list(std::vector<Variant> items) { return Variant(SafeArray::vector(std::move(items))); }

// Init takes the host text, the root o=Org, the manager's name and a password. The password
// defaults to one the slapd fixture accepts; "wrong" exercises the refused bind.
std::shared_ptr<DSXSchema> schema(const std::string& hostText, const std::string& password = "secret")
{
    auto s = platform::makeObject<DSXSchema>();
    BStr h = hostText, root = std::string("o=Org"), user = std::string("cn=Manager,o=Org"), pw = password;
    s->Init(&h, &root, &user, &pw);
    return s;
}

// The last argument is a description. None of the definition texts checked below contain it.
void addProperty(DSXSchema& s, const std::string& name, const std::string& syntax, const std::string& oid, int16_t single)
{
    BStr n = name, sy = syntax, o = oid, d = std::string("ignored");
    s.AddProperty(&n, &sy, &o, &single, &d);
}

}  // namespace

// SINGLE-VALUE appears only for true. A syntax already given as a dotted number passes through
// unchanged. Only the first superior goes into SUP, and none gives SUP 'top'. An empty description
// drops DESC. Empty lists print as "(  )". A quote and a backslash in DESC become \27 and \5C.
TEST(SchemaDefinitions, Texts)
{
    struct Case {
        std::string got, want;
    } cases[] = {
        {DSXSchema::AttributeTypeDefinition("1.2.3.4.5", "qxRole", DSXSchema::SyntaxOid("string"), true),
         "attributetypes: ( 1.2.3.4.5 NAME 'qxRole' SYNTAX '1.3.6.1.4.1.1466.115.121.1.15' SINGLE-VALUE )"},
        {DSXSchema::AttributeTypeDefinition("1.2.3.4.5", "qxRole", DSXSchema::SyntaxOid("Integer"), false),
         "attributetypes: ( 1.2.3.4.5 NAME 'qxRole' SYNTAX '1.3.6.1.4.1.1466.115.121.1.27' )"},
        {DSXSchema::SyntaxOid("dn"), "1.3.6.1.4.1.1466.115.121.1.12"},
        {DSXSchema::SyntaxOid("IA5String"), "1.3.6.1.4.1.1466.115.121.1.26"},
        {DSXSchema::SyntaxOid("1.3.6.1.4.1.1466.115.121.1.7"), "1.3.6.1.4.1.1466.115.121.1.7"},
        {DSXSchema::ObjectClassDefinition("1.2.3.9", "staff", "Staff", {"person", "top"}, {"cn", "sn"}, {}),
         "objectclasses: ( 1.2.3.9 NAME 'staff' DESC 'Staff' SUP 'person' MUST ( cn $ sn ) MAY (  )  )"},
        {DSXSchema::ObjectClassDefinition("1.2.3.9", "staff", "", {}, {}, {"mail"}),
         "objectclasses: ( 1.2.3.9 NAME 'staff' SUP 'top' MUST (  ) MAY ( mail )  )"},
        {DSXSchema::ObjectClassDefinition("1.2.3.9", "staff", "Owner's \\ role", {}, {}, {}),
         "objectclasses: ( 1.2.3.9 NAME 'staff' DESC 'Owner\\27s \\5C role' SUP 'top' MUST (  ) MAY (  )  )"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(SchemaScripted, WritesTheDefinitionToCnSchema)
{
    directory_test::ScriptedDirectory directory;
    auto s = schema("ds1:1389");
    // The single-value flag is a short. -1 yields SINGLE-VALUE, while 1 on the second call does
    // not.
    addProperty(*s, "qxRole", "string", "1.2.3.4.5", -1);
    addProperty(*s, "qxRole", "string", "1.2.3.4.5", 1);
    ASSERT_EQ(directory.script->modified.size(), 2u);
    // Each definition is sent as one Add modification of cn=schema. Its value is the whole
    // definition text, type prefix included.
    const auto& [dn, mods] = directory.script->modified[0];
    EXPECT_EQ(dn, "cn=schema");
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].op, LdapMod::Add);
    EXPECT_EQ(mods[0].type, "attributetypes");
    EXPECT_EQ(mods[0].values,
              std::vector<std::string>{
                  "attributetypes: ( 1.2.3.4.5 NAME 'qxRole' SYNTAX '1.3.6.1.4.1.1466.115.121.1.15' SINGLE-VALUE )"});
    EXPECT_EQ(directory.script->modified[1].second[0].values[0].find("SINGLE-VALUE"), std::string::npos);
    // The schema opens its own connection with the host text unsplit and port 389. The entry
    // object, by contrast, splits the host text itself.
    EXPECT_EQ(directory.script->opened[0], std::make_pair(std::string("ds1:1389"), 389));

    BStr name = std::string("staff"), oid = std::string("1.2.3.9"), description = std::string("Staff");
    Variant superiors = list({Variant("person"), Variant("top")}), must = list({Variant("cn"), Variant("sn")}),
            may = list({});
    s->AddClass(&name, &oid, &superiors, &must, &may, &description);
    EXPECT_EQ(directory.script->modified[2].second[0].type, "objectclasses");
    EXPECT_EQ(directory.script->modified[2].second[0].values[0],
              "objectclasses: ( 1.2.3.9 NAME 'staff' DESC 'Staff' SUP 'person' MUST ( cn $ sn ) MAY (  )  )");

    Variant notList("cn");
    // A must list that is not an array is refused with this number and description before anything
    // is sent. Only three modifications were recorded up to here.
    auto error = errorOf([&] { s->AddClass(&name, &oid, &superiors, &notList, &may, &description); });
    EXPECT_EQ(error.number(), static_cast<int32_t>(0x80070057));
    EXPECT_EQ(error.description(), "The parameter is incorrect.");
}

TEST(SchemaScripted, ConnectionFailures)
{
    directory_test::ScriptedDirectory directory;
    EventCapture events;
    directory.script->openFails = true;
    auto s = schema("ds1");
    // The failure comes from opening, before any bind. The event therefore carries no return code.
    auto error = errorOf([&] { addProperty(*s, "a", "string", "1.2", 0); });
    EXPECT_EQ(error.number(), DSX_E_FAIL);
    EXPECT_EQ(error.description(), " ldap_init() failed. Check the host and port.");
    EXPECT_EQ(events.entries().back().text.find("LDAP Return Code"), std::string::npos);
}

TEST(SchemaScripted, NotImplementedMembersChangeNothing)
{
    directory_test::ScriptedDirectory directory;
    auto s = schema("ds1");
    BStr a = std::string("x");
    int16_t single = 0;
    Variant v = list({});
    // These members never connect, as the empty opened list confirms.
    EXPECT_EQ(errorOf([&] { s->RemoveClass(&a, &a, &v, &v, &v, &a); }).number(), profacet::hr::E_NOTIMPL);
    EXPECT_EQ(errorOf([&] { s->RemoveProperty(&a, &a, &a, &single, &a); }).number(), profacet::hr::E_NOTIMPL);
    EXPECT_EQ(errorOf([&] { s->AddPropertyToClass(&a, &a); }).number(), profacet::hr::E_NOTIMPL);
    // Even on a member with no effect, a null argument is reported as E_POINTER rather than
    // E_NOTIMPL.
    EXPECT_EQ(errorOf([&] { s->RemovePropertyFromClass(&a, nullptr); }).number(), profacet::hr::E_POINTER);
    EXPECT_TRUE(directory.script->opened.empty());
    EXPECT_EQ(s->Version(), "2.7");
}

class SchemaOnSlapd : public directory_test::SlapdTest {};

TEST_F(SchemaOnSlapd, RefusedBindAndRefusedModifyNameTheirCodes)
{
    EventCapture events;
    // A refused bind names the server and port it went to. The event text names the code as
    // LDAP_INVALID_CREDENTIALS.
    auto wrong = errorOf([&] { addProperty(*schema(host(), "wrong"), "qxRole", "string", "1.2.3.4.5", -1); });
    EXPECT_EQ(wrong.number(), DSX_E_FAIL);
    EXPECT_EQ(wrong.description(), "ldap_simple_bind_s() failed. Check the HostName, UserName and Password. (server "
                                   "127.0.0.1, port " + std::to_string(directory_test::server().port()) + ")");
    EXPECT_NE(events.entries().back().text.find("LDAP_INVALID_CREDENTIALS"), std::string::npos);

    // With the right password the bind succeeds and the write to cn=schema is what fails. Only the
    // prefix of a code name is checked, not which code slapd returns.
    auto refused = errorOf([&] { addProperty(*schema(host()), "qxRole", "string", "1.2.3.4.5", -1); });
    EXPECT_EQ(refused.number(), DSX_E_FAIL);
    EXPECT_EQ(refused.description(), "ldap_modify_s() failed.");
    EXPECT_NE(events.entries().back().text.find(":: [LDAP Return Code=LDAP_"), std::string::npos);
}
