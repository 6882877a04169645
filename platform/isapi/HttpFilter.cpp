// HttpFilter: the notification dispatcher every filter object inherits.
#include "platform/isapi/HttpFilter.h"

namespace platform::isapi {

bool HttpFilter::GetFilterVersion(FilterVersion* version)
{
    version->filterVersion = HTTP_FILTER_REVISION;
    version->filterDesc[0] = '\0';
    version->flags = SF_NOTIFY_ORDER_DEFAULT;
    return true;
}

uint32_t HttpFilter::HttpFilterProc(FilterContext* context, uint32_t notificationType, void* notification)
{
    switch (notificationType) {
    case SF_NOTIFY_PREPROC_HEADERS:
        return OnPreprocHeaders(context, static_cast<PreprocHeaders*>(notification));
    case SF_NOTIFY_AUTHENTICATION:
        return OnAuthentication(context, static_cast<Authentication*>(notification));
    case SF_NOTIFY_ACCESS_DENIED:
        return OnAccessDenied(context, static_cast<AccessDenied*>(notification));
    case SF_NOTIFY_END_OF_REQUEST:
        return OnEndOfRequest(context);
    default:
        return SF_STATUS_REQ_NEXT_NOTIFICATION;
    }
}

uint32_t HttpFilter::OnPreprocHeaders(FilterContext*, PreprocHeaders*) { return SF_STATUS_REQ_NEXT_NOTIFICATION; }
uint32_t HttpFilter::OnAuthentication(FilterContext*, Authentication*) { return SF_STATUS_REQ_NEXT_NOTIFICATION; }
uint32_t HttpFilter::OnAccessDenied(FilterContext*, AccessDenied*) { return SF_STATUS_REQ_NEXT_NOTIFICATION; }
uint32_t HttpFilter::OnEndOfRequest(FilterContext*) { return SF_STATUS_REQ_NEXT_NOTIFICATION; }

}  // namespace platform::isapi
