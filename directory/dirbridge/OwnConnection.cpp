// OwnConnection: opening and binding, with the messages of their failures.
#include "directory/dirbridge/OwnConnection.h"

#include "directory/dirbridge/DirectoryText.h"

namespace dirbridge {

// A null session from Open is recorded at the caller's position with code 0 and then raised. In
// the schema test this event text carries no "LDAP Return Code". A host text such as "ds1:1389"
// reaches Open whole, alongside the port argument of 389.
std::unique_ptr<LdapSession> OpenOwnConnection(ErrorContext& context, int32_t position, const std::string& hostText,
                                               int32_t port)
{
    auto ld = CurrentLdapClient()->Open(hostText, port);
    if (!ld) {
        context.SetError(position, " ldap_init() failed. Check the host and port.", 0);
        Raise(DSX_E_FAIL);
    }
    return ld;
}

std::unique_ptr<LdapSession> OpenBoundConnection(ErrorContext& context, int32_t position, const std::string& hostText,
                                                 int32_t port, const std::string& user, const std::string& password)
{
    auto ld = OpenOwnConnection(context, position, hostText, port);
    // The session is dereferenced unchecked. This relies on OpenOwnConnection raising rather than
    // returning when Open fails.
    if (int rc = ld->SimpleBind(user, password); rc != 0) {
        // Where the connection went: a host text that names its port keeps it.
        int32_t to = ServerPort(hostText.find(':') == std::string::npos ? port : LeadingNumber(PortPart(hostText)));
        // The bind's own result code goes both into the recorded error and into Raise.
        context.SetError(position,
                         "ldap_simple_bind_s() failed. Check the HostName, UserName and Password. " +
                             ServerNote(HostPart(hostText), to),
                         rc);
        Raise(rc);
    }
    return ld;
}

}  // namespace dirbridge
