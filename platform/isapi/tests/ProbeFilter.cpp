// A filter for the host's tests: rewrites /old/ to /new/, logs requests on with the
// account in the X-User and X-Password headers, answers by itself when asked with
// X-Finish, tags every response, and counts the ends of requests. It does not ask for
// ACCESS_DENIED, so the server's own refusals go out.
#include <atomic>
#include <cstring>

#include "platform/isapi/HttpFilter.h"

using namespace platform::isapi;

namespace {

std::atomic<int> endsOfRequests{0};

class ProbeFilter : public HttpFilter {
public:
    bool GetFilterVersion(FilterVersion* version) override
    {
        HttpFilter::GetFilterVersion(version);
        version->flags |= SF_NOTIFY_NONSECURE_PORT | SF_NOTIFY_PREPROC_HEADERS | SF_NOTIFY_AUTHENTICATION |
                          SF_NOTIFY_END_OF_REQUEST;
        std::strcpy(version->filterDesc, "Probe");
        return true;
    }
    uint32_t OnPreprocHeaders(FilterContext* context, PreprocHeaders* headers) override
    {
        context->addResponseHeaders("X-Filtered: yes\r\n");
        auto url = headers->getHeader("url").value_or("");
        if (url.starts_with("/old/"))
            headers->setHeader("url", "/new/" + url.substr(5));
        if (headers->getHeader("X-Finish:")) {
            context->sendResponseHeader("204 No Content", "X-Filter: finished\r\n\r\n");
            return SF_STATUS_REQ_FINISHED;
        }
        if (headers->getHeader("X-Fail")) {
            context->setLastError(ERROR_FILE_NOT_FOUND);
            return SF_STATUS_REQ_ERROR;
        }
        return SF_STATUS_REQ_NEXT_NOTIFICATION;
    }
    uint32_t OnAuthentication(FilterContext* context, Authentication* authentication) override
    {
        authentication->user = context->getServerVariable("HTTP_X_USER").value_or("");
        authentication->password = context->getServerVariable("HTTP_X_PASSWORD").value_or("");
        return SF_STATUS_REQ_NEXT_NOTIFICATION;
    }
    uint32_t OnEndOfRequest(FilterContext*) override
    {
        ++endsOfRequests;
        return SF_STATUS_REQ_NEXT_NOTIFICATION;
    }
};

ProbeFilter probe;

}  // namespace

extern "C" bool GetFilterVersion(FilterVersion* version) { return probe.GetFilterVersion(version); }
extern "C" uint32_t HttpFilterProc(FilterContext* context, uint32_t type, void* notification)
{
    return probe.HttpFilterProc(context, type, notification);
}
extern "C" int ProbeEndsOfRequests() { return endsOfRequests.load(); }
