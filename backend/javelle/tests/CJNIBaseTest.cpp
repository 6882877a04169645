// Calls through CJNIBase on the real VM: cached lookups, Java exceptions as CErr, texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "backend/javelle/CErr.h"
#include "backend/javelle/CJNIBase.h"
#include "backend/javelle/tests/JavaTestSupport.h"

namespace javelle::test {
namespace {

constexpr const char* kProviderClass = "com/zendrel/px/quilmar/integration/CPXHVDataProvider";

JavaClassSlot g_providerClass(kProviderClass);
JavaMethodSlot g_constructor(&g_providerClass, "<init>",
                             "(ILjava/lang/String;Ljava/lang/String;ZLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
JavaMethodSlot g_setKeyValue(&g_providerClass, "SetKeyValue", "(Ljava/lang/String;ILjava/lang/String;)V");
JavaMethodSlot g_count(&g_providerClass, "getNumberOfRecords", "()I");

class CJNIBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useTestBackend(); }
    void SetUp() override { java.clearJournal(); }

    // A test back-end object made the way the providers make theirs.
    GlobalRef newProvider(JavaCaller& caller)
    {
        caller.FillSlots({&g_providerClass, &g_constructor, &g_setKeyValue, &g_count});
        LocalRef<jstring> name(caller.env(), caller.NewJString("Orders"));
        LocalRef<jstring> info(caller.env(), caller.NewJString("info"));
        LocalRef<jstring> component(caller.env(), caller.NewJString("comp"));
        LocalRef<jstring> password(caller.env(), caller.NewJString("pw"));
        LocalRef<jstring> login(caller.env(), caller.NewJString("login"));
        jobject object = caller.NewObjectGlobal(g_providerClass.get(), g_constructor.get(), jint(7), name.get(),
                                                info.get(), jboolean(JNI_TRUE), component.get(), password.get(),
                                                login.get());
        return GlobalRef(caller.env(), object);
    }

    void setKeyValue(JavaCaller& caller, jobject object, const std::string& field, int op, const std::string& value)
    {
        LocalRef<jstring> f(caller.env(), caller.NewJString(field));
        LocalRef<jstring> v(caller.env(), caller.NewJString(value));
        caller.CallVoid(object, g_setKeyValue.get(), f.get(), jint(op), v.get());
    }

    JavaCaller java;
};

TEST_F(CJNIBaseTest, CallsReachTheBackEndWithTheirArguments)
{
    GlobalRef provider = newProvider(java);
    ASSERT_TRUE(provider);
    setKeyValue(java, provider.get(), "ITEM", 3, "-5");
    EXPECT_EQ(java.CallInt(provider.get(), g_count.get()), 1);
    EXPECT_EQ(java.journal(), "new 7|Orders|info|true|comp|pw|login\n"
                              "SetKeyValue ITEM|3|-5\n"
                              "getNumberOfRecords");
}

TEST_F(CJNIBaseTest, JavaExceptionsBecomeCErrWithTheirMessage)
{
    struct Case {
        const char* field;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"THROW", "disk full", "disk full"},
        {"THROW", "Grüße", "Grüße"},
        {"THROWNULL", "", "Call Object Method Failed to Retrieve Error Message"},
        {"THROWBAD", "x", "Call Object Method Failed to Retrieve Error Message"},
    };
    GlobalRef provider = newProvider(java);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            setKeyValue(java, provider.get(), c.field, 0, c.value);
            ADD_FAILURE() << "no CErr";
        } catch (const CErr& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.code(), kJavaFailure);
            EXPECT_EQ(e.source(), "Java");
        }
        EXPECT_FALSE(java.env()->ExceptionCheck()) << "the exception is cleared";
    }
    // The object is still usable after its failures.
    EXPECT_EQ(java.CallInt(provider.get(), g_count.get()), 0);
}

TEST_F(CJNIBaseTest, MissingClassOrMethodIsAJavaFailureAndLeavesTheSlotEmpty)
{
    static JavaClassSlot missingClass("com/zendrel/px/quilmar/integration/Missing");
    static JavaMethodSlot missingMethod(&g_providerClass, "nope", "()V");
    try {
        java.FillSlots({&missingClass});
        ADD_FAILURE() << "no CErr";
    } catch (const CErr& e) {
        EXPECT_EQ(e.code(), kJavaFailure);
        EXPECT_NE(e.message().find("com/zendrel/px/quilmar/integration/Missing"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(missingClass.filled());
    try {
        java.FillSlots({&g_providerClass, &missingMethod});
        ADD_FAILURE() << "no CErr";
    } catch (const CErr& e) {
        EXPECT_EQ(e.code(), kJavaFailure);
        EXPECT_NE(e.message().find("nope"), std::string::npos) << e.message();
    }
    EXPECT_TRUE(g_providerClass.filled());
    EXPECT_FALSE(missingMethod.filled());
    EXPECT_FALSE(java.env()->ExceptionCheck());
}

TEST_F(CJNIBaseTest, FilledSlotsServeEveryThread)
{
    java.FillSlots({&g_providerClass, &g_constructor, &g_setKeyValue, &g_count});
    jclass cls = g_providerClass.get();
    jmethodID count = g_count.get();
    std::thread([&] {
        JavaCaller other;
        GlobalRef provider = newProvider(other);  // every slot already filled
        EXPECT_EQ(g_providerClass.get(), cls);
        EXPECT_EQ(g_count.get(), count);
        setKeyValue(other, provider.get(), "A", 1, "x");
        EXPECT_EQ(other.CallInt(provider.get(), g_count.get()), 1);
    }).join();
}

TEST_F(CJNIBaseTest, TextsCrossAsUtf16)
{
    const std::string texts[] = {"", "plain", "Grüße 😀", std::string("nul\0inside", 10)};
    for (const auto& text : texts) {
        LocalRef<jstring> s(java.env(), java.NewJString(text));
        EXPECT_EQ(java.JStringText(s.get()), text);
    }
    LocalRef<jstring> s(java.env(), java.NewJString("Grüße 😀"));
    EXPECT_EQ(java.env()->GetStringLength(s.get()), 8) << "counted in UTF-16 units";
    EXPECT_EQ(java.JStringText(nullptr), "");
}

}  // namespace
}  // namespace javelle::test
