// Filter: the contract between a web server and an authorization filter it loads.
//
// A filter is a shared library that exports two entry points with C linkage:
//   bool GetFilterVersion(FilterVersion*)   - called once after loading; the filter
//       describes itself and names the notifications it wants in flags;
//   uint32_t HttpFilterProc(FilterContext*, uint32_t notificationType, void* notification)
//       - called for every wanted notification of every request, on the server's worker
//       threads; the notification record's type follows from notificationType.
// The answer of HttpFilterProc is one of the status codes below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::isapi {

class FilterContext;

// Revision of this contract, reported in FilterVersion::serverFilterVersion and expected
// back in filterVersion.
constexpr uint32_t HTTP_FILTER_REVISION = 0x00060000;
constexpr size_t SF_MAX_FILTER_DESC_LEN = 257;

// Notification types and flags. A filter asks for a notification by setting its bit in
// FilterVersion::flags; the port bits say on which kinds of connection it wants them.
constexpr uint32_t SF_NOTIFY_SECURE_PORT = 0x00000001;
constexpr uint32_t SF_NOTIFY_NONSECURE_PORT = 0x00000002;
constexpr uint32_t SF_NOTIFY_END_OF_REQUEST = 0x00000080;
constexpr uint32_t SF_NOTIFY_ACCESS_DENIED = 0x00000800;
constexpr uint32_t SF_NOTIFY_AUTHENTICATION = 0x00002000;
constexpr uint32_t SF_NOTIFY_PREPROC_HEADERS = 0x00004000;
constexpr uint32_t SF_NOTIFY_ORDER_LOW = 0x00020000;
constexpr uint32_t SF_NOTIFY_ORDER_MEDIUM = 0x00040000;
constexpr uint32_t SF_NOTIFY_ORDER_HIGH = 0x00080000;
constexpr uint32_t SF_NOTIFY_ORDER_DEFAULT = SF_NOTIFY_ORDER_LOW;
constexpr uint32_t SF_NOTIFY_ORDER_MASK = SF_NOTIFY_ORDER_LOW | SF_NOTIFY_ORDER_MEDIUM | SF_NOTIFY_ORDER_HIGH;

// Answers of HttpFilterProc.
enum SF_STATUS_TYPE : uint32_t {
    SF_STATUS_REQ_FINISHED = 0x8000000,       // the filter answered the request; end it
    SF_STATUS_REQ_FINISHED_KEEP_CONN,         // the same, keeping the connection
    SF_STATUS_REQ_NEXT_NOTIFICATION,          // go on with the next filter / the server
    SF_STATUS_REQ_HANDLED_NOTIFICATION,       // handled; no other filter is called for it
    SF_STATUS_REQ_ERROR,                      // fail the request with the context's last error
    SF_STATUS_REQ_READ_NEXT,                  // not used by this server
};

// Reasons given with SF_NOTIFY_ACCESS_DENIED.
constexpr uint32_t SF_DENIED_LOGON = 0x00000001;
constexpr uint32_t SF_DENIED_RESOURCE = 0x00000002;
constexpr uint32_t SF_DENIED_FILTER = 0x00000004;
constexpr uint32_t SF_DENIED_APPLICATION = 0x00000008;
constexpr uint32_t SF_DENIED_BY_CONFIG = 0x00010000;

// Last-error codes a filter sets before answering SF_STATUS_REQ_ERROR.
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;

// Filled in by GetFilterVersion.
struct FilterVersion {
    uint32_t serverFilterVersion = HTTP_FILTER_REVISION;  // set by the server
    uint32_t filterVersion = 0;
    char filterDesc[SF_MAX_FILTER_DESC_LEN] = {};
    uint32_t flags = 0;
};

// SF_NOTIFY_PREPROC_HEADERS: the request's headers before the server has used them.
// Names are the pseudo-headers "url" (the request line's target with its query string),
// "method" and "version", or a header name, with or without its trailing colon, compared
// without regard to case.
class PreprocHeaders {
public:
    virtual ~PreprocHeaders() = default;
    // The header's value; nullopt when the request has no such header.
    virtual std::optional<std::string> getHeader(std::string_view name) const = 0;
    // Replaces the header (an empty value removes it); "url" rewrites the request target.
    virtual void setHeader(std::string_view name, std::string_view value) = 0;
    virtual void addHeader(std::string_view name, std::string_view value) = 0;
};

// SF_NOTIFY_AUTHENTICATION: the account the server will log the request on with. Empty
// user means the server's own anonymous access.
struct Authentication {
    static constexpr size_t maxUserName = 256;
    static constexpr size_t maxPassword = 256;
    std::string user;
    std::string password;
};

// SF_NOTIFY_ACCESS_DENIED: the server is about to refuse the request.
struct AccessDenied {
    std::string url;           // the decoded URL path that was refused
    std::string physicalPath;  // the file it maps to
    uint32_t reason = 0;       // one of the SF_DENIED_ values
};

// The entry points, as the server finds them in the filter library.
using GetFilterVersionProc = bool (*)(FilterVersion* version);
using HttpFilterProcProc = uint32_t (*)(FilterContext* context, uint32_t notificationType, void* notification);

}  // namespace platform::isapi
