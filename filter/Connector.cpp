// Connector: user-table operations for the login pages.
#include "filter/Connector.h"

#include "filter/Gatewick.h"
#include "filter/TextArgument.h"

namespace gatewick {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

namespace {
// Keys longer than a GUID field never match a user; RemoveUser and GetTimeStampForUserID
// take up to 255 bytes so that such a key stays too long instead of being cut to a match.
constexpr size_t longKey = 255;

std::string_view cut(std::string_view key, size_t length) { return key.substr(0, length); }
}  // namespace

const platform::DispatchTable& Connector::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<Connector>;
    static const auto table = platform::DispatchTable::of<Connector>({
        E{"RemoveUser", InvokeKind::Method, 1,
          [](Connector& c, Args& a) { c.RemoveUser(textArgument(a, 0)); return Variant(); }, 1},
        E{"GetUser", InvokeKind::Method, 1,
          [](Connector& c, Args& a) {
              auto user = c.GetUser(textArgument(a, 0));
              return user ? Variant(user) : Variant::nothing();
          },
          2},
        E{"CreateUser", InvokeKind::Method, 1,
          [](Connector& c, Args& a) { return Variant(c.CreateUser(textArgument(a, 0))); }, 3},
        E{"GetTimeStampForUserID", InvokeKind::Method, 1,
          [](Connector& c, Args& a) { return Variant(c.GetTimeStampForUserID(textArgument(a, 0))); }, 5},
    });
    return table;
}

void Connector::RemoveUser(std::string_view iUserGUID) { theFilter().userTable().Remove(cut(iUserGUID, longKey)); }

std::shared_ptr<User> Connector::GetUser(std::string_view iUserGUID)
{
    auto record = theFilter().userTable().Lookup(cut(iUserGUID, UserTable::maxKeyLength));
    if (!record)
        return nullptr;
    auto user = platform::makeObject<User>();
    user->load(*record, User::State::Stored);
    return user;
}

std::shared_ptr<User> Connector::CreateUser(std::string_view iUserGUID)
{
    UserRecord record;
    setField(record.GUID, iUserGUID);
    auto user = platform::makeObject<User>();
    user->load(record, User::State::Changed);
    return user;
}

int32_t Connector::GetTimeStampForUserID(std::string_view iUserGUID)
{
    return static_cast<int32_t>(theFilter().userTable().GetTimeStamp(cut(iUserGUID, longKey)));
}

}  // namespace gatewick
