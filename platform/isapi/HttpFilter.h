// HttpFilter: base of a filter object; turns notifications into calls of virtual handlers.
//
// A filter library keeps one object derived from HttpFilter and forwards its two entry
// points to GetFilterVersion and HttpFilterProc. Handlers the derived class does not
// override answer SF_STATUS_REQ_NEXT_NOTIFICATION.
#pragma once

#include <cstdint>

#include "platform/isapi/Filter.h"
#include "platform/isapi/FilterContext.h"

namespace platform::isapi {

class HttpFilter {
public:
    virtual ~HttpFilter() = default;

    // Fills the revision, an empty description and the default priority.
    virtual bool GetFilterVersion(FilterVersion* version);
    // Calls the handler of the notification type; an unknown type is passed on.
    virtual uint32_t HttpFilterProc(FilterContext* context, uint32_t notificationType, void* notification);

    virtual uint32_t OnPreprocHeaders(FilterContext* context, PreprocHeaders* headers);
    virtual uint32_t OnAuthentication(FilterContext* context, Authentication* authentication);
    virtual uint32_t OnAccessDenied(FilterContext* context, AccessDenied* denied);
    virtual uint32_t OnEndOfRequest(FilterContext* context);
};

}  // namespace platform::isapi
