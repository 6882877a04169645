// libFuzzer target over the navigation state decoder: any text either decodes, and then
// encodes and decodes to the same record field by field, or raises the invalid-argument
// error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/omrial/NavigationState.h"
#include "platform/automation/Error.h"

namespace {

// The record encode() writes: every field but the target page, which only a query
// argument carries.
bool sameRecord(const omrial::NavigationState& a, const omrial::NavigationState& b)
{
    return a.action == b.action && a.total == b.total && a.firstRecord == b.firstRecord &&
           a.sortFields == b.sortFields && a.sortReversed == b.sortReversed && a.edgeValues == b.edgeValues &&
           a.pageNumber == b.pageNumber && a.windowFirst == b.windowFirst && a.windowLast == b.windowLast;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (bool withTarget : {false, true}) {
        try {
            omrial::NavigationState s = omrial::NavigationState::decode(text, withTarget);
            omrial::NavigationState again = omrial::NavigationState::decode(s.encode(), false);
            if (!sameRecord(s, again) || again.targetPage != 0)
                std::abort();
        } catch (const platform::Error& e) {
            if (e.number() != platform::err::InvalidProcedureCall)
                std::abort();
        }
    }
    return 0;
}
