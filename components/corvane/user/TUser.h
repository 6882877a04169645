// TUser: the transactional writer of users, offices and project roles, the twin of User.
// The class requires a transaction, so its writes and the objects it creates through the
// context share the caller's. It keeps one bound membership user, like User, and reaches
// the common database through the connection string every Corvane class on the thread
// shares.
#pragma once

#include <memory>
#include <string>

#include "components/corvane/user/BoundMember.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Object.h"

namespace corvane {

class TUser : public platform::Object {
public:
    static constexpr const char* ProgID = "Corvane.TUser";
    static constexpr const char* ClassID = "{7C3E5A13-9D4B-4F61-8A2E-3B6D1C0F4E57}";

    using ConnectionPtr = std::shared_ptr<platform::ado::Connection>;

    std::string className() const override { return "TUser"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Inside the class (public for the tests).
    platform::ObjectPtr GetAUObject(const std::string& userId) { return m_member.get(userId); }
    // A new open connection to the common database; read-committed when asked.
    ConnectionPtr GetConnection(bool readCommitted = false);
    std::string ConnectionString();

private:
    BoundMember m_member;
};

}  // namespace corvane
