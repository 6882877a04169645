// User: the automation view of a UserRecord.
#include "filter/User.h"

#include "filter/Gatewick.h"
#include "filter/TextArgument.h"

namespace gatewick {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

// The table is built once, on the first call, and shared by every User. Each property put takes
// one argument, converted by textArgument, which fails when the argument is missing.
const platform::DispatchTable& User::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<User>;
    static const auto table = platform::DispatchTable::of<User>({
        E{"UserName", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return Variant(u.UserName()); }},
        E{"UserName", InvokeKind::PropertyPut, 1, [](User& u, Args& a) { u.UserName(textArgument(a, 0)); return Variant(); }},
        E{"Account", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return Variant(u.Account()); }},
        E{"Account", InvokeKind::PropertyPut, 1, [](User& u, Args& a) { u.Account(textArgument(a, 0)); return Variant(); }},
        E{"Password", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return Variant(u.Password()); }},
        E{"Password", InvokeKind::PropertyPut, 1, [](User& u, Args& a) { u.Password(textArgument(a, 0)); return Variant(); }},
        E{"NTaccount", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return Variant(u.NTaccount()); }},
        E{"NTaccount", InvokeKind::PropertyPut, 1, [](User& u, Args& a) { u.NTaccount(textArgument(a, 0)); return Variant(); }},
        E{"NTpassword", InvokeKind::PropertyGet, 0, [](User& u, Args&) { return Variant(u.NTpassword()); }},
        E{"NTpassword", InvokeKind::PropertyPut, 1, [](User& u, Args& a) { u.NTpassword(textArgument(a, 0)); return Variant(); }},
        E{"Update", InvokeKind::Method, 0, [](User& u, Args&) { u.Update(); return Variant(); }},
    });
    return table;
}

// Each getter copies the field's text into a new string, so the caller's copy does not change with
// later puts.
std::string User::UserName() const { return std::string(fieldText(m_record.UserName)); }
std::string User::Account() const { return std::string(fieldText(m_record.Account)); }
std::string User::Password() const { return std::string(fieldText(m_record.Password)); }
std::string User::NTaccount() const { return std::string(fieldText(m_record.NTaccount)); }
std::string User::NTpassword() const { return std::string(fieldText(m_record.NTpassword)); }

// Writing the same value again still marks the object changed.
void User::UserName(std::string_view value) { setField(m_record.UserName, value); m_state = State::Changed; }
void User::Account(std::string_view value) { setField(m_record.Account, value); m_state = State::Changed; }
void User::Password(std::string_view value) { setField(m_record.Password, value); m_state = State::Changed; }
void User::NTaccount(std::string_view value) { setField(m_record.NTaccount, value); m_state = State::Changed; }
void User::NTpassword(std::string_view value) { setField(m_record.NTpassword, value); m_state = State::Changed; }

// Only a changed object is stored. One from CreateUser starts Changed, so Update stores it even
// with no put. One from GetUser starts Stored, so Update does nothing until a put.
void User::Update()
{
    if (m_state != State::Changed)
        return;
    theFilter().userTable().Store(m_record);
    // After storing, the object is marked Stored, so a second Update without a new put does
    // nothing.
    m_state = State::Stored;
}

// The whole record and state are replaced. Connector passes Stored for a looked-up user and
// Changed for a new one.
void User::load(const UserRecord& record, State state)
{
    m_record = record;
    m_state = state;
}

}  // namespace gatewick
