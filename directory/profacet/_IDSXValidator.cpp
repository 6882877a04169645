// The dispatch table of _IDSXValidator: slots 7 to 10.
#include "directory/profacet/_IDSXValidator.h"

#include "directory/profacet/DispatchArgs.h"

namespace profacet {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

const platform::DispatchTable& _IDSXValidator::table()
{
    using O = _IDSXValidator;
    // Four slots built once on first call: Version, Init, Validate, ValidateEx.
    static const auto t = platform::DispatchTable::of<O>({
        {"Version", InvokeKind::PropertyGet, 0, [](O& o, Args&) { return textResult(o.Version()); }, 0x68030000},
        {"Init", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             // Init takes only host and container, both text; credentials come with each check.
             TextArg host(a, 0), container(a, 1);
             o.Init(host.get(), container.get());
             return Variant();
         },
         0x60030001},
        {"Validate", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             // Unlike Init's arguments, user name and password arrive as Variants, not text.
             VariantArg user(a, 0), password(a, 1);
             return Variant(o.Validate(user.get(), password.get()));
         },
         0x60030002},
        {"ValidateEx", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             VariantArg user(a, 0), password(a, 1);
             // The 32-bit outcome is wrapped unchanged; IDSXValidator answers 0, which is
             // NO_PASSWORD_CONTROLS.
             return Variant(o.ValidateEx(user.get(), password.get()));
         },
         0x60030003},
    });
    return t;
}

}  // namespace profacet
