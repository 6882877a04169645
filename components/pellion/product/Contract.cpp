// Contract: every member raises the retirement error.
#include "components/pellion/product/Contract.h"

#include "components/pellion/PellionErrors.h"

namespace pellion {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

void Contract::retired()
{
    // raiseRetired is expected not to return, as the [[noreturn]] declaration requires.
    raiseRetired("This method is depricated, Contract module is now not being used in QXS");
}

const platform::DispatchTable& Contract::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<Contract>;
    auto entry = [](const char* name, size_t maxArgs) {
        // Every entry shares this lambda, so any name raises the retirement error whatever its
        // arguments. The count only caps how many are accepted, and the lambda never reaches a
        // return because retired does not return.
        return E{name, InvokeKind::Method, maxArgs, [](Contract&, Args&) -> Variant { retired(); }};
    };
    // Built once. Entry order is the interface's slot order, followed by the two
    // IReferentialIntegrity names.
    static const platform::DispatchTable table = platform::DispatchTable::of<Contract>({
        entry("Delete", 2),
        entry("Insert", 4),
        entry("Update", 4),
        entry("PostToContract", 6),
        entry("GetAllContracts", 0),
        // IReferentialIntegrity
        entry("Exists", 3),
        entry("BeforeDelete", 3),
    });
    return table;
}

}  // namespace pellion
