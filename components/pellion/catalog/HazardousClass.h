// HazardousClass: reads the hazardous-goods classes (table HAZARDOUSCLASS): the set of
// valid codes, and the code of the class with a given name. Keeps nothing between calls.
#pragma once

#include <string>

#include "platform/automation/Object.h"

namespace pellion {

class HazardousClass : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.HazardousClass";
    static constexpr const char* ClassID = "{A65083AC-B261-4FDB-A141-ABCFDF349299}";

    std::string className() const override { return "HazardousClass"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Every code, mapped to itself, in the order the database returns them.
    platform::ObjectPtr GetAllHazardousClass();
    // The code of the class with that name (never its code); "" when none.
    std::string getHazardousClassFromDescription(const std::string& iDescription);
};

}  // namespace pellion
