#include "directory/dirbridge/LdapClient.h"

#include <mutex>

#include "directory/dirbridge/OpenLdapClient.h"

namespace dirbridge {

namespace {

std::mutex& clientMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<LdapClient>& installedClient()
{
    static std::shared_ptr<LdapClient> client;
    return client;
}

}  // namespace

std::shared_ptr<LdapClient> CurrentLdapClient()
{
    std::lock_guard lock(clientMutex());
    if (!installedClient())
        installedClient() = std::make_shared<OpenLdapClient>();
    return installedClient();
}

void SetLdapClient(std::shared_ptr<LdapClient> client)
{
    std::lock_guard lock(clientMutex());
    installedClient() = std::move(client);
}

}  // namespace dirbridge
