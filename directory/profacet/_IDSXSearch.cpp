// The dispatch table of _IDSXSearch: slots 7 to 9.
#include "directory/profacet/_IDSXSearch.h"

#include "directory/profacet/DispatchArgs.h"

namespace profacet {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

const platform::DispatchTable& _IDSXSearch::table()
{
    using O = _IDSXSearch;
    // Three slots, Version, Init and Search, built once on first call.
    static const auto t = platform::DispatchTable::of<O>({
        {"Version", InvokeKind::PropertyGet, 0, [](O& o, Args&) { return textResult(o.Version()); }, 0x68030000},
        {"Init", InvokeKind::Method, 4,
         [](O& o, Args& a) {
             TextArg host(a, 0), container(a, 1), user(a, 2), password(a, 3);
             o.Init(host.get(), container.get(), user.get(), password.get());
             return Variant();
         },
         0x60030001},
        {"Search", InvokeKind::Method, 3,
         [](O& o, Args& a) {
             // Query text at 0, requested attributes as a Variant at 1, and the size as a short at
             // 2.
             TextArg query(a, 0);
             VariantArg attrs(a, 1);
             ShortArg size(a, 2);
             // The recordset, or no object, is wrapped in a Variant. IDSXSearch gives none, which
             // the test reads as a null object.
             return Variant(o.Search(query.get(), attrs.get(), size.get()));
         },
         0x60030002},
    });
    return t;
}

}  // namespace profacet
