// The root and entry objects against slapd (and the scripted client where the test is
// about what is sent rather than what the server does).
#include "directory/dirbridge/tests/SlapdTest.h"
#include "directory/dirbridge/DSX.h"
#include "directory/dirbridge/DSXObject.h"
#include "directory/dirbridge/ErrorContext.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/SafeArray.h"

using namespace dirbridge;
using directory_test::errorOf;
using directory_test::EventCapture;
using directory_test::SlapdServer;
using platform::SafeArray;
using platform::Variant;
using profacet::BStr;

namespace {

// Flattens an array result for comparison. Strings are kept as they are. Any other element becomes
// "<type number>", so a stray non-string value shows up in the failure output instead of throwing.
std::vector<std::string> texts(const Variant& v)
{
    std::vector<std::string> out;
    for (const auto& item : v.asArray().items())
        out.push_back(item.isString() ? item.asString() : "<" + std::to_string(item.type()) + ">");
    return out;
}

// A read with nothing to return yields a one-element, zero-based array whose only element is
// empty. This holds both for a missing attribute and for an entry that does not exist, so tests
// check that shape rather than an empty array.
bool isEmptyResult(const Variant& v)
{
    return v.isArray() && v.asArray().size() == 1 && v.asArray().lbound() == 0 && v.asArray().at(0).isEmpty();
}

}  // namespace

class Entry : public directory_test::SlapdTest {
protected:
    void SetUp() override
    {
        SlapdTest::SetUp();
        // The pool is process-wide, and PoolLimitsByName changes its limits. Resetting here keeps
        // every test starting from 10 and 50.
        CreatePool(10, 50);  // whatever limits an earlier test of this process left
    }
    // Builds an object bound as the manager by default. Passing std::nullopt as the user gives an
    // absent user name, which AbsentUserNameFailsEveryOperationWithInvalidPointer relies on.
    std::shared_ptr<DSXObject> entry(const std::string& object, const std::string& container = "ou=People,o=Org",
                                     BStr user = std::string(SlapdServer::managerDn))
    {
        auto o = platform::makeObject<DSXObject>();
        BStr hostText = host(), c = container, obj = object, pw = std::string(SlapdServer::managerPassword);
        Variant list;
        // Init takes pointers, so every argument is first held in a local BStr. The last argument
        // is left as an empty Variant.
        o->Init(&hostText, &c, &obj, &user, &pw, &list);
        return o;
    }
    Variant read(DSXObject& o, const std::string& attribute)
    {
        BStr a = attribute;
        return o.GetAttribValue(&a);
    }
    void write(DSXObject& o, const std::string& attribute, std::vector<Variant> values)
    {
        BStr a = attribute;
        // The values go in as one SafeArray Variant. An empty vector is the "no values" case that
        // removes the attribute.
        Variant v(SafeArray::vector(std::move(values)));
        o.SetAttribValue(&a, &v);
    }
};

// No server runs here: the scripted client only records what was opened and which bases were
// searched. The expectations are read after GetAttribValue, the call that reaches the client.
TEST(EntryScripted, EntryNameAndHostSplit)
{
    directory_test::ScriptedDirectory directory;
    CreatePool(10, 50);
    struct Case {
        const char* host;
        const char* object;
        const char* wantHost;
        int wantPort;
        const char* wantBase;
    } cases[] = {
        {"ds1:636", "cn=jsmith", "ds1", 636, "cn=jsmith,ou=People,o=Org"},
        {"ds2", "", "ds2", 389, "ou=People,o=Org"},
    };
    // "ds1:636" must open host "ds1" at port 636. "ds2" opens at 389. An empty object name
    // searches the container itself, while "cn=jsmith" is prefixed to it with a comma.
    for (const auto& c : cases) {
        auto o = platform::makeObject<DSXObject>();
        BStr h = std::string(c.host), container = std::string("ou=People,o=Org"), obj = std::string(c.object),
             user = std::string("cn=u"), pw = std::string("p");
        Variant list;
        o->Init(&h, &container, &obj, &user, &pw, &list);
        BStr attribute = std::string("cn");
        o->GetAttribValue(&attribute);
        EXPECT_EQ(directory.script->opened.back(), std::make_pair(std::string(c.wantHost), c.wantPort));
        EXPECT_EQ(directory.script->searchedBases.back(), c.wantBase);
    }
}

// Values come back in the order the server holds them, three of them for description.
TEST_F(Entry, ReadsValuesInServerOrder)
{
    auto alice = entry("cn=alice");
    EXPECT_EQ(texts(read(*alice, "mail")), std::vector<std::string>{"alice@example.org"});
    EXPECT_EQ(texts(read(*alice, "description")), (std::vector<std::string>{"first", "second", "third"}));
    // Neither an absent attribute nor an absent entry is an error. Both read as the empty-result
    // shape.
    EXPECT_TRUE(isEmptyResult(read(*entry("cn=bob"), "mail")));
    EXPECT_TRUE(isEmptyResult(read(*entry("cn=nobody"), "mail")));
    // An empty object name makes the container entry itself the one that is read.
    EXPECT_EQ(texts(read(*entry("", "ou=People,o=Org"), "ou")), std::vector<std::string>{"People"});
}

// Each element's type decides its text. Booleans become "TRUE" and "FALSE". The float 0.123456 is
// written as "0.1235", and the double 1/3 as "0.33333333". Every type here is writable, so no
// event is logged.
TEST_F(Entry, WritesValueTextsByType)
{
    EventCapture events;
    auto carol = entry("cn=carol");
    write(*carol, "description",
          {Variant(int16_t(5)), Variant(2.5f), Variant(true), Variant("text"), Variant(int32_t(70000)),
           Variant(0.123456f), Variant(1.0 / 3.0), Variant(false)});
    EXPECT_EQ(texts(read(*carol, "description")),
              (std::vector<std::string>{"5", "2.5", "TRUE", "text", "70000", "0.1235", "0.33333333", "FALSE"}));
    EXPECT_TRUE(events.entries().empty());
}

// The Date and the empty Variant cannot be written. Each is skipped with its own logged event, and
// the remaining values keep their order.
TEST_F(Entry, UnwritableElementsAreLoggedAndLeftOut)
{
    EventCapture events;
    auto carol = entry("cn=carol");
    write(*carol, "description", {Variant("kept"), Variant(platform::Date{45000.5}), Variant(), Variant("also")});
    EXPECT_EQ(texts(read(*carol, "description")), (std::vector<std::string>{"kept", "also"}));
    auto entries = events.entries();
    ASSERT_EQ(entries.size(), 2u);
    // rfind with a start of 0 is a starts-with check. The logged text begins with a newline before
    // the message.
    EXPECT_EQ(entries[0].text.rfind("\nThe value for the attribute(description) could not be handled in method "
                                    "SetAttribValue() [CDSXObject::SetAttribValue(",
                                    0),
              0u);
}

// No errorOf is used here, so any exception from these calls would fail the test. Clearing a
// missing attribute, or clearing on a missing entry, must complete normally.
TEST_F(Entry, WritingNoValuesRemovesTheAttributeAndClearingTwiceSucceeds)
{
    auto carol = entry("cn=carol");
    write(*carol, "description", {Variant("x")});
    // Writing an empty list removes the attribute outright, rather than storing an empty value.
    write(*carol, "description", {});
    EXPECT_TRUE(isEmptyResult(read(*carol, "description")));
    BStr mail = std::string("mail");
    carol->ClearAttribValue(&mail);
    EXPECT_TRUE(isEmptyResult(read(*carol, "mail")));
    carol->ClearAttribValue(&mail);  // no such attribute: still success
    auto ghost = entry("cn=ghost");
    ghost->ClearAttribValue(&mail);  // no such object: still success
}

// The description stays the fixed "ldap_modify_s() failed.". The server's result code appears only
// by name in the logged event.
TEST_F(Entry, FailedModifyNamesTheResultCode)
{
    EventCapture events;
    auto ghost = entry("cn=ghost");
    auto error = errorOf([&] { write(*ghost, "description", {Variant("x")}); });
    EXPECT_EQ(error.number(), DSX_E_FAIL);
    EXPECT_EQ(error.description(), "ldap_modify_s() failed.");
    EXPECT_EQ(error.source(), "CDSXObject::SetAttribValue");
    ASSERT_EQ(events.entries().size(), 1u);
    EXPECT_NE(events.entries()[0].text.find(":: [LDAP Return Code=LDAP_NO_SUCH_OBJECT]"), std::string::npos);
}

// A server that is down and a refused password: the caller hears what happened, and at
// which server and port.
TEST_F(Entry, ConnectionFailuresNameTheServerAndPort)
{
    // A second server is started and then stopped, so its port refuses connections. This gives a
    // real "server down" case next to the running server's bind refusal.
    SlapdServer stopped;
    stopped.stop();
    const std::string where = "(server 127.0.0.1, port ";
    struct Case {
        std::string hostText, password, description, codeName;
    } cases[] = {
        {stopped.hostText(), SlapdServer::managerPassword,
         "81::Cannot contact the LDAP server. " + where + std::to_string(stopped.port()) + ")", "LDAP_SERVER_DOWN"},
        {host(), "wrong",
         "49::The supplied credential is invalid. " + where + std::to_string(directory_test::server().port()) + ")",
         "LDAP_INVALID_CREDENTIALS"},
    };
    for (const auto& c : cases) {
        EventCapture events;
        auto o = platform::makeObject<DSXObject>();
        BStr h = c.hostText, container = std::string("ou=People,o=Org"), object = std::string("cn=alice"),
             user = std::string(SlapdServer::managerDn), pw = c.password;
        Variant list;
        o->Init(&h, &container, &object, &user, &pw, &list);
        auto error = errorOf([&] { read(*o, "mail"); });
        EXPECT_EQ(error.number(), DSX_E_FAIL) << c.codeName;
        EXPECT_EQ(error.description(), c.description);
        ASSERT_EQ(events.entries().size(), 1u) << c.codeName;
        EXPECT_NE(events.entries()[0].text.find(c.description + " [CDSXObject::GetAttribValue("), std::string::npos)
            << events.entries()[0].text;
        EXPECT_NE(events.entries()[0].text.find(":: [LDAP Return Code=" + c.codeName + "]"), std::string::npos)
            << events.entries()[0].text;
    }
    // Both failures happen while taking a connection, and neither may leave a pooled connection
    // counted as in use.
    EXPECT_EQ(CurrentPool()->inUse(), 0u);
}

// The new entry's name is built from the naming attribute and its value under the container. Here
// that is cn=Jo Doe,ou=People,o=Org, which the read through the second object confirms.
TEST_F(Entry, AddsAndDeletesEntries)
{
    auto people = entry("");
    auto attributes = platform::Dictionary::create();
    attributes->Add(Variant("objectclass"), Variant(SafeArray::vector({Variant("top"), Variant("person")})));
    attributes->Add(Variant("cn"), Variant("Jo Doe"));
    attributes->Add(Variant("sn"), Variant("Doe"));
    // A numeric element inside an array value is written as text, as it is for SetAttribValue.
    attributes->Add(Variant("telephoneNumber"), Variant(SafeArray::vector({Variant(int32_t(70000))})));
    Variant cls("person");
    BStr naming = std::string("cn");
    platform::ObjectPtr dictionary = attributes;
    people->AddObject(&cls, &naming, &dictionary);

    auto jo = entry("cn=Jo Doe");
    EXPECT_EQ(texts(read(*jo, "sn")), std::vector<std::string>{"Doe"});
    EXPECT_EQ(texts(read(*jo, "telephoneNumber")), std::vector<std::string>{"70000"});

    EventCapture events;
    auto again = errorOf([&] { people->AddObject(&cls, &naming, &dictionary); });
    EXPECT_EQ(again.number(), DSX_E_FAIL);
    // An add failure uses a different form, "(code) message", rather than the "code::message" of
    // connection failures.
    EXPECT_EQ(again.description(), "(68) The specified entry already exists.");

    BStr name = std::string("cn=Jo Doe,ou=People,o=Org"), className = std::string("person");
    people->DeleteObject(&className, &name);
    EXPECT_TRUE(isEmptyResult(read(*jo, "sn")));
    // Deleting an entry that no longer exists reports only the fixed call name in its description.
    auto deleteAgain = errorOf([&] { people->DeleteObject(&className, &name); });
    EXPECT_EQ(deleteAgain.description(), "ldap_delete_s() failed.");
}

// Separators inside the naming value are escaped with a backslash. "Doe, Jo+sn=x" becomes
// "cn=Doe\, Jo\+sn\=x", so the value cannot add a second part to the entry's name. An empty class
// Variant and a single-string objectclass are accepted.
TEST_F(Entry, NamingValueCannotChangeTheEntryName)
{
    auto people = entry("");
    auto attributes = platform::Dictionary::create();
    attributes->Add(Variant("objectclass"), Variant("person"));
    attributes->Add(Variant("cn"), Variant("Doe, Jo+sn=x"));
    attributes->Add(Variant("sn"), Variant("Doe"));
    Variant cls;
    BStr naming = std::string("cn");
    platform::ObjectPtr dictionary = attributes;
    people->AddObject(&cls, &naming, &dictionary);
    EXPECT_EQ(texts(read(*entry("cn=Doe\\, Jo\\+sn\\=x"), "sn")), std::vector<std::string>{"Doe"});
    BStr name = std::string("cn=Doe\\, Jo\\+sn\\=x,ou=People,o=Org"), className;
    people->DeleteObject(&className, &name);
}

// Both refusals raise DSX_E_FAIL with a description naming the attribute and the method. A Date
// value is refused by AddObject just as SetAttribValue skips it.
TEST_F(Entry, AddRefusesWhatItCannotWrite)
{
    auto people = entry("");
    Variant cls;
    BStr naming = std::string("cn");
    struct Case {
        const char* what;
        std::function<void(platform::Dictionary&)> fill;
        const char* message;
    } cases[] = {
        {"no naming value", [](platform::Dictionary& d) { d.Add(Variant("sn"), Variant("x")); },
         "The naming attribute(cn) has no value in method AddObject()"},
        {"a date value",
         [](platform::Dictionary& d) {
             d.Add(Variant("cn"), Variant("dated"));
             d.Add(Variant("description"), Variant(platform::Date{1.0}));
         },
         "The value for the attribute(description) could not be handled in method AddObject()"},
    };
    for (auto& c : cases) {
        auto d = platform::Dictionary::create();
        c.fill(*d);
        platform::ObjectPtr dictionary = d;
        auto error = errorOf([&] { people->AddObject(&cls, &naming, &dictionary); });
        EXPECT_EQ(error.number(), DSX_E_FAIL) << c.what;
        EXPECT_EQ(error.description(), c.message) << c.what;
    }
}

// Each call starts again from 10 and 50: the second case's minimum is back to 10 after the first
// set it to 2. Names are matched case-sensitively. A MAXCONNECTIONS behind two unknown names
// leaves the defaults. "7abc" is read by its leading digits as 7.
TEST_F(Entry, PoolLimitsByName)
{
    auto o = entry("");
    struct Case {
        std::vector<Variant> names, values;
        int32_t min, max;
    } cases[] = {
        {{Variant("MAXCONNECTIONS"), Variant("MINCONNECTIONS")}, {Variant("5"), Variant("2")}, 2, 5},
        {{Variant("x"), Variant("y"), Variant("MAXCONNECTIONS")}, {Variant("1"), Variant("1"), Variant("3")}, 10, 50},
        {{Variant("maxconnections")}, {Variant("3")}, 10, 50},
        {{Variant("MAXCONNECTIONS")}, {Variant("7abc")}, 10, 7},
    };
    for (auto& c : cases) {
        Variant names(SafeArray::vector(c.names)), values(SafeArray::vector(c.values));
        EXPECT_TRUE(o->InitializeConnectionPool(&names, &values));
        EXPECT_EQ(CurrentPool()->minConnections(), c.min);
        EXPECT_EQ(CurrentPool()->maxConnections(), c.max);
    }
    Variant notArray("MAXCONNECTIONS"), values(SafeArray::vector({Variant("1")}));
    // A names argument that is not an array is refused with E_POINTER rather than being read as
    // one name.
    EXPECT_EQ(errorOf([&] { o->InitializeConnectionPool(&notArray, &values); }).number(), profacet::hr::E_POINTER);
}

// Every operation that needs a connection fails the same way when no user name was given. Each
// logs exactly one event, hence the count equal to the number of operations.
TEST_F(Entry, AbsentUserNameFailsEveryOperationWithInvalidPointer)
{
    EventCapture events;
    auto o = entry("cn=alice", "ou=People,o=Org", std::nullopt);
    BStr attribute = std::string("mail"), name = std::string("cn=x,o=Org"), cls = std::string("person");
    Variant value(SafeArray::vector({Variant("x")})), anyClass;
    platform::ObjectPtr dictionary = platform::Dictionary::create();
    static_cast<platform::Dictionary&>(*dictionary).Add(Variant("cn"), Variant("x"));
    std::vector<std::function<void()>> operations = {
        [&] { o->GetAttribValue(&attribute); },     [&] { o->SetAttribValue(&attribute, &value); },
        [&] { o->ClearAttribValue(&attribute); },   [&] { o->DeleteObject(&cls, &name); },
        [&] { BStr n = std::string("cn"); o->AddObject(&anyClass, &n, &dictionary); },
    };
    for (auto& operation : operations) {
        auto error = errorOf(operation);
        EXPECT_EQ(error.number(), DSX_E_FAIL);
        EXPECT_EQ(error.description(), "82::Invalid Pointer");
    }
    EXPECT_EQ(events.entries().size(), operations.size());
}

TEST_F(Entry, FixedResultsAndMissingPointers)
{
    auto o = entry("cn=alice");
    BStr a = std::string("mail");
    // Rebind fails even with valid arguments. A null argument yields E_POINTER instead, so the
    // pointer check comes before that fixed failure.
    EXPECT_EQ(errorOf([&] { o->HasAttribValue(&a); }).number(), profacet::hr::E_NOTIMPL);
    EXPECT_EQ(errorOf([&] { o->Rebind(&a, &a); }).number(), profacet::hr::E_FAIL);
    EXPECT_EQ(errorOf([&] { o->GetAttribValue(nullptr); }).number(), profacet::hr::E_POINTER);
    EXPECT_EQ(errorOf([&] { o->Rebind(&a, nullptr); }).number(), profacet::hr::E_POINTER);
    Variant v;
    EXPECT_TRUE(o->InitializeCache(&v, &v));
    EXPECT_EQ(o->Version(), "2.7");

    DSX root;
    // GetObject creates a new object on each call. Version and CheckConfiguration on the root give
    // no value.
    EXPECT_NE(root.GetObject(), root.GetObject());
    EXPECT_FALSE(root.Version().has_value());
    EXPECT_FALSE(root.CheckConfiguration(std::string("ds1")).has_value());
}

// The object is reached only through its class name and the dispatch interface. Calling by name
// and calling by the numeric member id must return the same values.
TEST_F(Entry, LateBindingByNameAndByIdReachTheSameMember)
{
    platform::ObjectPtr root = platform::CreateObject("Dirbridge.DSX");
    platform::ObjectPtr o = root->call("GetObject").asObject();
    ASSERT_TRUE(std::dynamic_pointer_cast<DSXObject>(o));
    Variant args[] = {Variant(host()), Variant("ou=People,o=Org"), Variant("cn=alice"),
                      Variant(SlapdServer::managerDn), Variant(SlapdServer::managerPassword), Variant()};
    o->invoke("Init", args);
    Variant byName = o->call("GetAttribValue", "mail");
    Variant attribute("mail");
    Variant byId = o->invokeDispid(0x60030003, platform::InvokeKind::Method, std::span<Variant>(&attribute, 1));
    EXPECT_EQ(texts(byName), texts(byId));
    EXPECT_EQ(texts(byName), std::vector<std::string>{"alice@example.org"});
    // Slot 10 (the first slot after IDispatch is 7) is GetAttribValue.
    const auto& members = o->dispatchTable().members();
    // The dispatch table's members start at firstSlot, so a slot number is turned into an index by
    // subtracting it.
    EXPECT_EQ(members.at(10 - platform::DispatchTable::firstSlot).name, "GetAttribValue");
    EXPECT_EQ(o->get("Version").asString(), "2.7");
    // Invoking with no arguments reaches the member as a missing pointer, giving E_POINTER.
    auto missing = errorOf([&] { o->invoke("GetAttribValue", {}); });
    EXPECT_EQ(missing.number(), profacet::hr::E_POINTER);
    // The versioned class name creates the same DSXObject class.
    EXPECT_EQ(platform::CreateObject("Dirbridge.DSXObject.1")->className(), "DSXObject");
}
