// Contract: the retired contract interface. Every operation, the reference checks too,
// fails with error -1 naming the retirement; it holds no state, touches no table and
// never votes.
#pragma once

#include <string>

#include "platform/automation/Object.h"

namespace pellion {

class Contract : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.Contract";
    static constexpr const char* ClassID = "{3E8A51C7-94D2-4B0E-8F63-2A7C19D5E0B4}";

    std::string className() const override { return "Contract"; }
    const platform::DispatchTable& dispatchTable() const override;

    [[noreturn]] static void retired();
};

}  // namespace pellion
