// AuthorizationFilter: the notification handlers of the filter.
#include "filter/AuthorizationFilter.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "filter/FilterLog.h"
#include "platform/isapi/HttpText.h"

namespace gatewick {

using namespace platform::isapi;

namespace {

// The server's buffers for the values the handlers read; a longer value counts as
// unreadable, as it would not fit.
constexpr size_t urlHeaderBuffer = 5120;
constexpr size_t cookieBuffer = 4096;
constexpr size_t urlLogBuffer = 4096;
constexpr size_t redirectBuffer = 5120;
constexpr size_t cookieValueLength = 39;

// A missing variable and one at or over the buffer size both come back empty. So a 4096-character
// cookie header is treated like none, while one of 4095 characters is read.
std::optional<std::string> readVariable(FilterContext* context, const char* name, size_t bufferSize)
{
    auto value = context->getServerVariable(name);
    if (!value || value->size() >= bufferSize)
        return std::nullopt;
    return value;
}

// Script text anywhere in the URL, once every layer of percent encoding is gone. Tabs
// and line breaks are dropped first, as browsers drop them inside a "javascript:" URL.
bool carriesScript(std::string_view url)
{
    // Lowercasing after full decoding catches mixed case and stacked encodings: "%253C" decodes
    // through "%3C" to "<".
    std::string text = asciiLower(percentDecodeFully(url));
    // Without this, "java%09script:" would decode to "java\tscript:" and miss the search below.
    std::erase_if(text, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
    return text.find('<') != std::string::npos || text.find("javascript:") != std::string::npos;
}

void redirect(FilterContext* context, const std::string& page, const std::string& target)
{
    // A "?" is always added, so an empty target yields "Location: /page?"; the blank line ends the
    // headers.
    std::string headers = "Location: " + page + "?" + target + "\r\n\r\n";
    context->sendResponseHeader("302 Redirect", headers);
}

}  // namespace

AuthorizationFilter::AuthorizationFilter(FilterConfig config) : m_config(std::move(config))
{
    LogInfo("%s", m_config.startupLine(static_cast<long>(getpid())).c_str());
    // The filter starts inactive. Only GetFilterVersion sets m_active, so allowClassObject fails
    // if asked before it.
    m_active = 0;
}

bool AuthorizationFilter::GetFilterVersion(FilterVersion* version)
{
    HttpFilter::GetFilterVersion(version);
    // The low order flag replaces any medium or high one the base set, so the filter asks only for
    // low notification order.
    version->flags &= ~(SF_NOTIFY_ORDER_MEDIUM | SF_NOTIFY_ORDER_HIGH);
    version->flags |= SF_NOTIFY_ORDER_LOW | SF_NOTIFY_SECURE_PORT | SF_NOTIFY_NONSECURE_PORT |
                      SF_NOTIFY_PREPROC_HEADERS | SF_NOTIFY_AUTHENTICATION | SF_NOTIFY_ACCESS_DENIED |
                      SF_NOTIFY_END_OF_REQUEST;
    std::strncpy(version->filterDesc, "Gatewick", SF_MAX_FILTER_DESC_LEN - 1);
    LogInfo("GetFilterVersion(): Filter is activated in process");
    m_active = 1;
    return true;
}

uint32_t AuthorizationFilter::HttpFilterProc(FilterContext* context, uint32_t notificationType, void* notification)
{
    // Once blocked, every notification fails with access denied before the base dispatch runs;
    // nothing in this file clears m_blocked.
    if (m_blocked.load()) {
        context->setLastError(ERROR_ACCESS_DENIED);
        LogError("THE WEBSERVER IS BLOCKED");
        return SF_STATUS_REQ_ERROR;
    }
    return HttpFilter::HttpFilterProc(context, notificationType, notification);
}

bool AuthorizationFilter::allowClassObject()
{
    if (m_active.load())
        return true;
    // Blocks the filter, and HttpFilterProc then refuses every request.
    m_blocked = 1;
    LogError("The Filter is not activated in process or installed in another process - the filter blocks");
    return false;
}

uint32_t AuthorizationFilter::OnPreprocHeaders(FilterContext* context, PreprocHeaders* headers)
{
    auto url = headers->getHeader("url");
    // A missing URL header counts as an invalid parameter, and one of 5120 characters or more as
    // an insufficient buffer; both end the request.
    if (!url || url->size() >= urlHeaderBuffer) {
        context->setLastError(url ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return SF_STATUS_REQ_ERROR;
    }
    if (carriesScript(*url)) {
        context->setLastError(ERROR_ACCESS_DENIED);
        return SF_STATUS_REQ_ERROR;
    }
    // The folder is judged on the path the server maps to a file, decoded as the server
    // decodes it: decoded once more, "%252e%252e" would be a ".." the server never sees.
    auto path = requestPath(*url);
    if (!path) {
        context->setLastError(ERROR_INVALID_PARAMETER);
        return SF_STATUS_REQ_ERROR;
    }
    // A lowercased path starting with configDir is refused, so configDir must be held in lower
    // case to match at all.
    if (asciiLower(*path).compare(0, m_config.configDir.size(), m_config.configDir) == 0) {
        if (m_config.loggingOn())
            LogInfo("OnPreprocHeaders(): Access will be denied for: (%s)", asciiLower(*url).c_str());
        context->setLastError(ERROR_ACCESS_DENIED);
        return SF_STATUS_REQ_ERROR;
    }
    if (m_config.loggingOn()) {
        // The cookie lookup happens here only for the log line; it does not affect the outcome.
        if (auto user = FindUserForRequest(context))
            LogInfo("OnPreprocHeaders(): user (%s) visits (%s)", user->UserName, url->c_str());
    }
    return SF_STATUS_REQ_NEXT_NOTIFICATION;
}

uint32_t AuthorizationFilter::OnAuthentication(FilterContext* context, Authentication* authentication)
{
    // A known user is mapped to that user's system account and password. An empty account is
    // logged, but the request still goes on.
    if (auto user = FindUserForRequest(context)) {
        authentication->user = fieldText(user->NTaccount);
        authentication->password = fieldText(user->NTpassword);
        if (authentication->user.empty())
            LogError("OnAuthentication(): system account for user (%s) is empty", user->UserName);
        else if (m_config.loggingOn())
            LogInfo("OnAuthentication(): mapping account to (%s)", user->NTaccount);
        return SF_STATUS_REQ_NEXT_NOTIFICATION;
    }
    // Read only for the log line; a missing or too long URL logs as empty text.
    std::string url = readVariable(context, "URL", urlLogBuffer).value_or("");
    // Requests with no known user run under the configured anonymous account.
    authentication->user = m_config.anonymousAccount;
    authentication->password = m_config.anonymousPassword;
    if (m_config.loggingOn())
        LogInfo("OnAuthentication(): Unauthorized user for (%s), account mapped to (%s)", url.c_str(),
                m_config.anonymousAccount.c_str());
    return SF_STATUS_REQ_NEXT_NOTIFICATION;
}

uint32_t AuthorizationFilter::OnAccessDenied(FilterContext* context, AccessDenied* denied)
{
    auto user = FindUserForRequest(context);
    // The login and access-denied pages are passed on as refused, or every visit of them
    // would redirect to themselves.
    if (denied->url == m_config.loginPage || denied->url == m_config.accessDenied)
        return SF_STATUS_REQ_NEXT_NOTIFICATION;
    if (m_config.loggingOn())
        LogInfo("OnAccessDenied(): Permission denied for page (%s), account (%s), reason (%s)", denied->url.c_str(),
                user ? user->UserName : "null", DeniedReasonName(denied->reason));
    // With no known user, the visitor is sent to log in; a known user who is refused gets the
    // access-denied page instead.
    if (!user) {
        // Back to the login page, which gets the page asked for (with its query) as its
        // query text. The target is encoded so it cannot break out of the header.
        std::string target;
        if (auto url = readVariable(context, "URL", redirectBuffer)) {
            target = encodePath(*url);
            auto query = readVariable(context, "QUERY_STRING", redirectBuffer);
            // The query is added only when both raw lengths plus two stay under 5120. For example,
            // a 100-character URL takes a query of up to 5017 characters.
            if (query && !query->empty() && url->size() + query->size() + 1 + 1 < redirectBuffer)
                target += "?" + encodeQuery(*query);
        }
        redirect(context, m_config.loginPage, target);
    } else {
        redirect(context, m_config.accessDenied, encodePath(denied->url));
    }
    // The 302 response has been sent, so no later notification runs for this request.
    return SF_STATUS_REQ_FINISHED;
}

uint32_t AuthorizationFilter::OnEndOfRequest(FilterContext* context)
{
    context->filterContext = nullptr;
    return SF_STATUS_REQ_NEXT_NOTIFICATION;
}

// A user exists only when the cookie named in the configuration is present and its value, at most
// 39 characters, is a key m_users knows.
std::optional<UserRecord> AuthorizationFilter::FindUserForRequest(FilterContext* context)
{
    auto key = ReadUserCookie(context);
    if (!key)
        return std::nullopt;
    return m_users.Lookup(*key);
}

std::optional<std::string> AuthorizationFilter::ReadUserCookie(FilterContext* context) const
{
    auto header = readVariable(context, "HTTP_COOKIE", cookieBuffer);
    if (!header || header->empty())
        return std::nullopt;
    auto value = cookieValue(*header, m_config.cookieName);
    // Only the first 39 characters of a longer value are looked up, so a 50-character value is cut
    // to 39.
    if (value && value->size() > cookieValueLength)
        value->resize(cookieValueLength);
    return value;
}

// Turns a denial reason into its constant's name for the log; any other value logs as "unknown
// error".
const char* AuthorizationFilter::DeniedReasonName(uint32_t reason)
{
    switch (reason) {
    case SF_DENIED_LOGON:
        return "SF_DENIED_LOGON";
    case SF_DENIED_RESOURCE:
        return "SF_DENIED_RESOURCE";
    case SF_DENIED_FILTER:
        return "SF_DENIED_FILTER";
    case SF_DENIED_APPLICATION:
        return "SF_DENIED_APPLICATION";
    case SF_DENIED_BY_CONFIG:
        return "SF_DENIED_BY_CONFIG";
    default:
        return "unknown error";
    }
}

}  // namespace gatewick
