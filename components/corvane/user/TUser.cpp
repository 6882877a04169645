// TUser's frame: its connections to the common database and its slots. The writes of
// offices, users and sales-representative links are not part of the class yet.
#include "components/corvane/user/TUser.h"

#include "components/corvane/CommonConnection.h"
#include "platform/automation/Error.h"

namespace corvane {

using platform::Args;
using platform::Variant;

TUser::ConnectionPtr TUser::GetConnection(bool readCommitted)
{
    auto cn = OpenCommonConnectionFromRequest("Corvane.TUser.GetConnection");
    if (readCommitted)
        cn->Execute("set TRANSACTION ISOLATION LEVEL READ COMMITTED");
    return cn;
}

std::string TUser::ConnectionString() { return StoreConnectionString("Corvane.TUser.ConnectionString"); }

namespace {

[[noreturn]] Variant notAvailable(const char* name)
{
    throw platform::Error(platform::err::PropertyOrMethodNotSupported, "Corvane.TUser",
                          std::string(name) + " is not available: the writes of offices and users are not built.");
}

}  // namespace

const platform::DispatchTable& TUser::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<TUser>;
    const auto M = platform::InvokeKind::Method;
    static const platform::DispatchTable table = [M] {
        // Slot order of the interface, then BusinessRules and IReferentialIntegrity.
        const std::pair<const char*, size_t> members[] = {
            {"DeleteOffice", 1},     {"InsertFromScript", 3},         {"UpdateFromScript", 3},
            {"DeleteFromScript", 3}, {"SetCompanyNumber", 2},         {"SetDefaultProjectRole", 2},
            {"CreateUserWithAttributes", 4}, {"InsertBiddingUser", 8}, {"DeleteBPSPerUser", 1},
            {"InsertBPSPerUser", 3}, {"Insert", 1},                   {"Update", 1},
            {"Delete", 1},           {"GetInstance", 1},              {"Exists", 3},
            {"BeforeDelete", 3},
        };
        std::vector<E> entries;
        for (const auto& [name, count] : members)
            entries.push_back(E{name, M, count, [name](TUser&, Args&) -> Variant { notAvailable(name); }});
        return platform::DispatchTable::of<TUser>(std::move(entries));
    }();
    return table;
}

}  // namespace corvane
