// Page utilities through late binding, as a page script calls them: the scheme each SSL
// mode gives, encoded arguments, option tags, and the errors of bad argument lists.
#include <gtest/gtest.h>

#include "components/omrial/PageUtil.h"
#include "components/omrial/tests/AspRequest.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

using platform::Variant;

namespace {

class PageUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        asp.application->setValue("SECUREHOSTNAME", Variant("secure.example.com"));
        asp.application->setValue("NONSECUREHOSTNAME", Variant("www.example.com"));
        asp.application->setValue("APPLICATIONDIRECTORY", Variant("shop"));
        asp.begin();
    }

    platform::ObjectPtr make(const Variant& sslMode)
    {
        asp.application->setValue("CommonParam_SSLMode", sslMode);
        return platform::CreateObject("Omrial.PageUtil");
    }

    static std::string call(const platform::ObjectPtr& u, const char* method, std::vector<Variant> args)
    {
        return platform::CStr(u->invoke(method, args));
    }

    static int32_t errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const platform::Error& e) {
            return e.number();
        }
        return 0;
    }

    omrial::testing::AspRequest asp;
};

}  // namespace

TEST_F(PageUtilTest, SchemeBySslMode)
{
    const std::string plain = "http://www.example.com/shop/x.asp", secure = "https://secure.example.com/shop/x.asp";
    struct Case {
        Variant mode;
        std::string url, surl;
    } cases[] = {{Variant("ALL"), secure, secure},     {Variant("all"), secure, secure},   {Variant("None"), plain, plain},
                 {Variant("mixed"), plain, secure},    {Variant(), plain, secure},         {Variant("yes"), plain, secure}};
    for (const auto& c : cases) {
        auto u = make(c.mode);
        EXPECT_EQ(call(u, "URL", {Variant("x.asp")}), c.url) << platform::TypeName(c.mode);
        EXPECT_EQ(call(u, "SURL", {Variant("x.asp")}), c.surl);
    }
}

TEST_F(PageUtilTest, ArgumentsAreEncodedPairs)
{
    auto u = make(Variant());
    EXPECT_EQ(call(u, "URL", {Variant("list.asp"), Variant("id"), Variant(int32_t(5)), Variant("q"), Variant("a&b")}),
              "http://www.example.com/shop/list.asp?id=5&q=a%26b");
    EXPECT_EQ(call(u, "URL", {Variant("list.asp"), Variant("id"), Variant::null()}),
              "http://www.example.com/shop/list.asp?id=");
    EXPECT_EQ(call(u, "SURL", {Variant("a b.asp"), Variant("na me"), Variant("x=y")}),
              "https://secure.example.com/shop/a b.asp?na+me=x%3Dy");
    EXPECT_EQ(call(u, "URLArgs", {}), "");
    EXPECT_EQ(call(u, "URLArgs", {Variant("a"), Variant(int16_t(1)), Variant("b"), Variant(int16_t(2))}), "a=1&b=2");

    EXPECT_EQ(errorOf([&] { call(u, "URL", {Variant("list.asp"), Variant("id")}); }), platform::err::SubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { call(u, "URLArgs", {Variant("a"), Variant("1"), Variant("b")}); }),
              platform::err::SubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { call(u, "URLArgs", {Variant::null(), Variant("1")}); }), platform::err::InvalidUseOfNull);
    // Argument errors reach the page unchanged and are not logged.
    EXPECT_EQ(asp.log(), "");
}

TEST_F(PageUtilTest, OptionTagsAndEncoding)
{
    auto u = make(Variant());
    EXPECT_EQ(call(u, "GetOption", {Variant(int16_t(3)), Variant("3")}), "<OPTION VALUE=\"3\" SELECTED>");
    EXPECT_EQ(call(u, "GetOption", {Variant("a"), Variant("A")}), "<OPTION VALUE=\"a\">");
    // The value cannot leave its attribute.
    EXPECT_EQ(call(u, "GetOption", {Variant("x\"><script>"), Variant("y")}),
              "<OPTION VALUE=\"x&quot;&gt;&lt;script&gt;\">");
    EXPECT_EQ(errorOf([&] { call(u, "GetOption", {Variant::null(), Variant("3")}); }), platform::err::InvalidUseOfNull);
    EXPECT_EQ(errorOf([&] { call(u, "GetOption", {Variant("3"), Variant::null()}); }), platform::err::InvalidUseOfNull);
    EXPECT_EQ(call(u, "HTMLEncode", {Variant("<b>\"Tom & Jerry\"</b>")}), "&lt;b&gt;&quot;Tom &amp; Jerry&quot;&lt;/b&gt;");
}

TEST_F(PageUtilTest, NoRequestNoObject)
{
    asp.end();
    try {
        platform::CreateObject("Omrial.PageUtil");
        FAIL() << "made without a request";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::err::ObjectVariableNotSet);
        EXPECT_NE(e.description().find("Omrial.PageUtil.IObjectControl_Activate"), std::string::npos) << e.description();
    }
    EXPECT_NE(asp.log().find("Omrial.PageUtil.IObjectControl_Activate"), std::string::npos);
}
