/*
 * Builds absolute links to the web application's pages, HTML option tags and HTML-encoded text for
 * the pages' scripts. The constructor runs Activate, which takes the Server and Application from
 * the thread's current request and reads the SSL mode, both host names and the application
 * directory once; the destructor runs Deactivate, which drops the two objects. URL and SURL both
 * go through link and differ only in when they choose https. Scripts reach the methods through the
 * dispatch table, where every argument after the fixed ones becomes the name/value list.
 */
#include "components/omrial/PageUtil.h"

#include "components/support/ErrorHandling.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/context/Intrinsics.h"

namespace omrial {

using platform::Variant;
namespace err = platform::err;

namespace {

constexpr const char* kPageUtilSource = "Omrial.PageUtil";

// An Empty Application value gives "" without going through CStr, so an unset host or directory
// leaves an empty segment in the link.
std::string textOf(const platform::asp::Application& application, const char* name)
{
    Variant v = application.Value(name);
    return v.isEmpty() ? std::string() : platform::CStr(v);
}

}  // namespace

PageUtil::PageUtil() { Activate(); }

PageUtil::~PageUtil() { Deactivate(); }

void PageUtil::Activate()
{
    try {
        const platform::context::Intrinsics* in = platform::context::currentIntrinsics();
        if (!in)
            throw platform::Error(err::ObjectVariableNotSet, kPageUtilSource,
                                  platform::standardErrorText(err::ObjectVariableNotSet) + ": no ASP request on this thread");
        m_server = in->server.as<platform::asp::Server>();
        m_application = in->application.as<platform::asp::Application>();
        if (!m_application)
            platform::raiseStandard(err::ObjectVariableNotSet, kPageUtilSource);
        std::string mode = platform::LCase(textOf(*m_application, "CommonParam_SSLMode"));
        // The comparison is on lower case, so "ALL" and "All" also give SslAll; any other text, an
        // unset value included, falls back to SslMixed.
        m_sslMode = mode == "all" ? SslAll : mode == "none" ? SslNone : SslMixed;
        m_secureHost = textOf(*m_application, "SECUREHOSTNAME");
        m_plainHost = textOf(*m_application, "NONSECUREHOSTNAME");
        m_directory = textOf(*m_application, "APPLICATIONDIRECTORY");
    } catch (...) {
        support::Err_Raise("Omrial.PageUtil.IObjectControl_Activate");
        // After Err_Raise is called with this method's name, the original error still reaches the
        // caller, so no half-filled object is made.
        throw;
    }
}

void PageUtil::Deactivate()
{
    m_server.reset();
    m_application.reset();
}

std::string PageUtil::URLArgs(std::span<const Variant> iArgs)
{
    std::string out;
    // Steps two at a time over name/value pairs: {"id", 5, "q", Null} gives "id=5&q=". With an odd
    // count, the pairs before the lone last name are encoded first, and then SubscriptOutOfRange
    // is raised.
    for (size_t i = 0; i < iArgs.size(); i += 2) {
        if (i + 1 >= iArgs.size())
            platform::raiseStandard(err::SubscriptOutOfRange, kPageUtilSource);
        const Variant& value = iArgs[i + 1];
        if (i > 0)
            out += "&";
        out += platform::asp::Server::URLEncode(platform::CStr(iArgs[i])) + "=" +
               (value.isNull() ? std::string() : platform::asp::Server::URLEncode(platform::CStr(value)));
    }
    return out;
}

std::string PageUtil::link(bool secure, const std::string& iURL, std::span<const Variant> iArgs)
{
    std::string url = (secure ? "https://" + m_secureHost : "http://" + m_plainHost) + "/" + m_directory + "/" + iURL;
    return iArgs.empty() ? url : url + "?" + URLArgs(iArgs);
}

std::string PageUtil::URL(const std::string& iURL, std::span<const Variant> iArgs)
{
    // Uses https only when the mode is SslAll; in mixed mode plain links stay on http.
    return link(m_sslMode == SslAll, iURL, iArgs);
}

std::string PageUtil::SURL(const std::string& iURL, std::span<const Variant> iArgs)
{
    // Uses https in every mode except SslNone, so mixed mode sends these links to the secure host.
    return link(m_sslMode != SslNone, iURL, iArgs);
}

std::string PageUtil::GetOption(const Variant& iValue, const Variant& iState)
{
    std::string value = platform::CStr(iValue);
    // Both sides are compared as text after CStr, so the number 1 and the string "1" select the
    // option.
    bool selected = value == platform::CStr(iState);
    return "<OPTION VALUE=\"" + platform::asp::Server::HTMLEncode(value) + (selected ? "\" SELECTED>" : "\">");
}

std::string PageUtil::HTMLEncode(const std::string& iValue) { return platform::asp::Server::HTMLEncode(iValue); }

const platform::DispatchTable& PageUtil::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<PageUtil>;
    using platform::Args;
    const auto M = platform::InvokeKind::Method;
    // The argument lists are parameter arrays: every argument after the fixed ones.
    auto rest = [](Args& a, size_t from) {
        std::vector<Variant> values;
        for (size_t i = from; i < a.count(); ++i)
            values.push_back(a[i]);
        return values;
    };
    // This upper bound on the argument count lets the parameter-array methods take any practical
    // number of trailing arguments.
    constexpr size_t kAny = 1024;
    static const platform::DispatchTable table = platform::DispatchTable::of<PageUtil>({
        E{"URL", M, kAny, [rest](PageUtil& u, Args& a) { return Variant(u.URL(platform::CStr(a.required(0)), rest(a, 1))); }},
        E{"SURL", M, kAny, [rest](PageUtil& u, Args& a) { return Variant(u.SURL(platform::CStr(a.required(0)), rest(a, 1))); }},
        E{"URLArgs", M, kAny, [rest](PageUtil& u, Args& a) { return Variant(u.URLArgs(rest(a, 0))); }},
        E{"GetOption", M, 2, [](PageUtil& u, Args& a) { return Variant(u.GetOption(a.required(0), a.required(1))); }},
        E{"HTMLEncode", M, 1, [](PageUtil& u, Args& a) { return Variant(u.HTMLEncode(platform::CStr(a.required(0)))); }},
    });
    return table;
}

}  // namespace omrial
