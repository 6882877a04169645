#include "platform/automation/Object.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

using namespace platform;

namespace {

const char* const kSampleClsid = "{6F1D2C3A-8B4E-4F5A-9C0D-1E2F3A4B5C6D}";

TEST(ClassRegistry, CreatesByProgIdAndClassIdentifierThroughTheClassTable)
{
    // The sample library is not linked into this program: the class table names it.
    ObjectPtr byProgId = CreateObject("PortalixTest.Sample");
    ASSERT_TRUE(byProgId);
    EXPECT_EQ(TypeName(Variant(byProgId)), "Sample");
    EXPECT_TRUE(CreateObject("portalixtest.SAMPLE"));
    EXPECT_TRUE(CreateObject(kSampleClsid));
    EXPECT_TRUE(CreateObject("6f1d2c3a-8b4e-4f5a-9c0d-1e2f3a4b5c6d"));
    EXPECT_NE(CreateObject(kSampleClsid), byProgId);  // a new object each time

    auto info = ClassRegistry::instance().find("PortalixTest.Sample");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->clsid, kSampleClsid);
    EXPECT_EQ(info->transaction, TransactionAttribute::Supported);
    EXPECT_EQ(info->threading, ThreadingModel::Both);
}

TEST(ClassRegistry, FirstCreationFromManyThreadsLoadsTheLibraryOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> created{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                if (CreateObject(t % 2 ? "PortalixTest.Sample" : kSampleClsid))
                    ++created;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(created.load(), 160);
    int sampleRows = 0;
    for (const auto& info : ClassRegistry::instance().registered())
        sampleRows += info.progId == "PortalixTest.Sample";
    EXPECT_EQ(sampleRows, 1);
}

TEST(ClassRegistry, UnknownClassesCannotBeCreated)
{
    try {
        CreateObject("PortalixTest.Absent");
        FAIL() << "created an unknown class";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::CannotCreateObject);
        EXPECT_EQ(e.description(), "ActiveX component can't create object");
    }
    EXPECT_EQ(raisedNumber([] { CreateObject("{00000000-0000-0000-0000-000000000000}"); }), err::CannotCreateObject);
    EXPECT_EQ(raisedNumber([] { CreateObject(""); }), err::CannotCreateObject);
}

TEST(ClassRegistry, ALibraryThatDoesNotLoadIsReported)
{
    std::string saved = std::getenv("PORTALIX_CLASSES") ? std::getenv("PORTALIX_CLASSES") : "";
    auto table = std::filesystem::temp_directory_path() / ("portalix-classes-" + std::to_string(::getpid()) + ".tsv");
    std::ofstream(table) << "PortalixTest.Broken\t{11111111-2222-3333-4444-555555555555}\tlibportalix-missing.so\n";
    ::setenv("PORTALIX_CLASSES", table.c_str(), 1);
    testing::internal::CaptureStderr();
    int32_t number = raisedNumber([] { CreateObject("PortalixTest.Broken"); });
    std::string diagnostics = testing::internal::GetCapturedStderr();
    ::setenv("PORTALIX_CLASSES", saved.c_str(), 1);
    std::filesystem::remove(table);
    EXPECT_EQ(number, err::CannotCreateObject);
    EXPECT_NE(diagnostics.find("libportalix-missing.so"), std::string::npos) << diagnostics;
}

TEST(LateBinding, ByReferenceArgumentsWriteBack)
{
    ObjectPtr o = CreateObject("PortalixTest.Sample");
    Variant args[] = {Variant("left"), Variant(2)};
    o->invoke("swap", args);
    EXPECT_EQ(CStr(args[0]), "2");
    EXPECT_EQ(CStr(args[1]), "left");

    Variant counter[] = {Variant(41)};
    EXPECT_EQ(CLng(o->invoke("Increment", counter)), 42);
    EXPECT_EQ(CLng(counter[0]), 42);
}

TEST(LateBinding, MissingArgumentsTakeTheirDefaults)
{
    ObjectPtr o = CreateObject("PortalixTest.Sample");
    EXPECT_EQ(CStr(o->call("Greet", "Ada")), "Hello, Ada");
    EXPECT_EQ(CStr(o->call("Greet", "Ada", Variant::missing())), "Hello, Ada");
    EXPECT_EQ(CStr(o->call("Greet", "Ada", "Hi")), "Hi, Ada");
    Variant counter[] = {Variant(1), Variant::missing()};
    EXPECT_EQ(CLng(o->invoke("Increment", counter)), 2);

    EXPECT_EQ(raisedNumber([&] { o->call("Greet"); }), err::DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(raisedNumber([&] { o->call("Greet", Variant::missing()); }), err::DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(raisedNumber([&] { o->call("Greet", 1, 2, 3); }), err::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(raisedNumber([&] { o->call("NoSuchMethod"); }), err::PropertyOrMethodNotSupported);
}

TEST(LateBinding, PropertiesSlotsAndDefaultMember)
{
    ObjectPtr o = CreateObject("PortalixTest.Sample");
    EXPECT_EQ(CStr(o->get("Value")), "initial");
    EXPECT_EQ(CStr(o->call("Value")), "initial");  // obj.Prop read as a call
    o->put("value", Variant(12.5));
    EXPECT_EQ(CStr(Variant(o)), "12.5");  // the default member stands for the object
    EXPECT_DOUBLE_EQ(CDbl(Variant(o)), 12.5);
    EXPECT_TRUE(Equals(Variant(o), Variant(12.5)));
    // A default member that answers an object is followed to that object's value.
    ObjectPtr outer = CreateObject("PortalixTest.Sample");
    outer->put("Value", Variant(o));
    EXPECT_EQ(CStr(Variant(outer)), "12.5");
    EXPECT_EQ(raisedNumber([] { CStr(Variant(Dictionary::create())); }), err::WrongNumberOfArguments);

    const auto& members = o->dispatchTable().members();
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[0].name, "Swap");
    EXPECT_EQ(members[1].name, "Greet");
    EXPECT_EQ(members[2].name, "Increment");
    EXPECT_EQ(members[3].dispid, 0);
    EXPECT_EQ(members[4].dispid, 0);
    EXPECT_EQ(members[0].dispid, 1);
    EXPECT_EQ(members[2].dispid, 3);
}

}  // namespace
