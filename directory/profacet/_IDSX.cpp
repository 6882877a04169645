// The dispatch table of _IDSX: slots 7 to 12.
#include "directory/profacet/_IDSX.h"

#include "directory/profacet/DispatchArgs.h"
#include "directory/profacet/_IDSXObject.h"
#include "directory/profacet/_IDSXSchema.h"
#include "directory/profacet/_IDSXSearch.h"
#include "directory/profacet/_IDSXValidator.h"

namespace profacet {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

// Built once, on first call, as a function-local static; every later call returns this same table
// for every _IDSX object.
const platform::DispatchTable& _IDSX::table()
{
    // Each entry gives name, invocation kind, argument count, adapter and DISPID; the list order
    // is the slot order the test checks.
    static const auto t = platform::DispatchTable::of<_IDSX>({
        {"Version", InvokeKind::PropertyGet, 0, [](_IDSX& o, Args&) { return textResult(o.Version()); }, 0x68030000},
        {"GetSchema", InvokeKind::Method, 0, [](_IDSX& o, Args&) { return Variant(o.GetSchema()); }, 0x60030001},
        {"GetObject", InvokeKind::Method, 0, [](_IDSX& o, Args&) { return Variant(o.GetObject()); }, 0x60030002},
        {"GetValidator", InvokeKind::Method, 0, [](_IDSX& o, Args&) { return Variant(o.GetValidator()); },
         0x60030003},
        {"GetSearch", InvokeKind::Method, 0, [](_IDSX& o, Args&) { return Variant(o.GetSearch()); }, 0x60030004},
        {"CheckConfiguration", InvokeKind::Method, 1,
         [](_IDSX& o, Args& a) {
             TextArg host(a, 0);
             // CheckConfiguration takes a const reference, so an absent host, where get() yields
             // null, becomes an empty BStr instead of being dereferenced.
             return textResult(o.CheckConfiguration(host.get() ? *host.get() : BStr()));
         },
         0x60030005},
    });
    return t;
}

}  // namespace profacet
