// libFuzzer target over the navigation state decoder: any text either decodes, and then
// encodes and decodes to the same record, or raises the invalid-argument error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/omrial/NavigationState.h"
#include "platform/automation/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (bool withTarget : {false, true}) {
        try {
            omrial::NavigationState s = omrial::NavigationState::decode(text, withTarget);
            std::string again = s.encode();
            if (omrial::NavigationState::decode(again, false).encode() != again)
                std::abort();
        } catch (const platform::Error& e) {
            if (e.number() != platform::err::InvalidProcedureCall)
                std::abort();
        }
    }
    return 0;
}
