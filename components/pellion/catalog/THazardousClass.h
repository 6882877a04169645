// THazardousClass: deletes a hazardous-goods class that no product uses, and answers the
// referential checker whether a class exists. Requires a transaction: the product check
// (read committed) and the delete run on two connections of the caller's transaction.
#pragma once

#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace pellion {

class THazardousClass : public platform::Object {
public:
    static constexpr const char* ProgID = "Pellion.THazardousClass";
    static constexpr const char* ClassID = "{885BBB92-F3C8-4185-A51D-F9BCC9E11670}";

    std::string className() const override { return "THazardousClass"; }
    const platform::DispatchTable& dispatchTable() const override;

    // False with an abort vote when a product uses the class; raises when no such class exists.
    bool Delete(const std::string& iClassCode);

    // True when the key "CLASSCODE" (any case) names an existing class.
    bool Exists(const platform::Variant& iOrigin, const platform::Variant& iKeys, const platform::Variant& iValues);
    // Answers False and does nothing.
    bool BeforeDelete(const platform::Variant& iOrigin, const platform::Variant& iKeys,
                      const platform::Variant& iValues);

private:
    bool canDeleteHazardousClass(const std::string& iClassCode);
};

}  // namespace pellion
