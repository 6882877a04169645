// The dispatch table of IUtility: DISPIDs 1 to 3 in slots 7 to 9.
#include "directory/dirtools/IUtility.h"

#include "directory/profacet/DispatchArgs.h"

namespace dirtools {

using platform::Args;
using platform::InvokeKind;
using profacet::TextArg;
using profacet::textResult;

// The table is built once, on the first call; function-local static initialization is thread-safe.
// Each row gives a name, invoke kind, argument count, invoker and DISPID, so DISPID 2 reaches
// getHostVersion.
const platform::DispatchTable& IUtility::table()
{
    using O = IUtility;
    static const auto t = platform::DispatchTable::of<O>({
        {"getAdminPassword", InvokeKind::Method, 5,
         [](O& o, Args& a) {
             // A missing argument becomes a null pointer, which Utility rejects with E_POINTER. An
             // Empty or Null argument becomes an absent text.
             TextArg host(a, 0), port(a, 1), rdn(a, 2), user(a, 3), password(a, 4);
             // textResult turns an absent result into an empty String for the late-bound caller.
             return textResult(o.getAdminPassword(host.get(), port.get(), rdn.get(), user.get(), password.get()));
         },
         1},
        {"getHostVersion", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             TextArg host(a, 0), port(a, 1);
             return textResult(o.getHostVersion(host.get(), port.get()));
         },
         2},
        {"getMemScriptPassword", InvokeKind::Method, 5,
         [](O& o, Args& a) {
             TextArg host(a, 0), port(a, 1), rdn(a, 2), user(a, 3), password(a, 4);
             return textResult(o.getMemScriptPassword(host.get(), port.get(), rdn.get(), user.get(), password.get()));
         },
         3},
    });
    return t;
}

}  // namespace dirtools
