// What the tests of User's member-bound operations share: members added to the test data,
// and a request whose Session binds members as the test data's buyer while it lives.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "outside/qxmembership/MemberStore.h"
#include "platform/asp/Session.h"
#include "platform/context/Intrinsics.h"
#include "platform/context/ObjectContext.h"
#include "testing/ComponentTest.h"

namespace corvane_test {

inline void addMember(const portalix::test::ComponentDatabases& dbs, std::string id,
                      std::map<std::string, std::string> attributes)
{
    qxmembership::MemberStore store(dbs.connectionString("common"));
    store.create({std::move(id), "", std::move(attributes), {}}, portalix::test::fixturePassword);
}

class BuyerRequest {
public:
    BuyerRequest()
    {
        m_session = platform::makeObject<platform::asp::Session>();
        m_session->setValue("REMOTE_ACCOUNT", platform::Variant("abuyer"));
        m_session->setValue("REMOTE_PASSWORD", platform::Variant(portalix::test::fixturePassword));
        platform::context::Intrinsics intrinsics;
        intrinsics.session = platform::Variant(m_session);
        m_scope.emplace(intrinsics);
    }

private:
    std::shared_ptr<platform::asp::Session> m_session;
    std::optional<platform::context::RequestScope> m_scope;
};

}  // namespace corvane_test
