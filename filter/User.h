// User: one logged-in user's record as an automation object (Gatewick.User).
//
// A copy: it does not follow later changes in the user table, and the table changes only
// at Update, which stores the record when a property was written since it was loaded or
// stored. Free-threaded, but its record is touched only by the caller that holds it.
// Made by its ProgID it holds an empty record that Update does not store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filter/UserRecord.h"
#include "platform/automation/Object.h"

namespace gatewick {

class User : public platform::Object {
public:
    enum class State : int32_t { Changed = 1, Stored = 2 };

    std::string className() const override { return "User"; }
    const platform::DispatchTable& dispatchTable() const override;

    std::string UserName() const;
    void UserName(std::string_view value);
    std::string Account() const;
    void Account(std::string_view value);
    std::string Password() const;
    void Password(std::string_view value);
    std::string NTaccount() const;
    void NTaccount(std::string_view value);
    std::string NTpassword() const;
    void NTpassword(std::string_view value);
    // Stores the record in the user table when it was changed.
    void Update();

    void load(const UserRecord& record, State state);
    const UserRecord& record() const { return m_record; }
    State state() const { return m_state; }

private:
    UserRecord m_record;
    State m_state = State::Stored;
};

}  // namespace gatewick
