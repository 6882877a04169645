// The dispatch table of _IDSXSchema: slots 7 to 14.
#include "directory/profacet/_IDSXSchema.h"

#include "directory/profacet/DispatchArgs.h"

namespace profacet {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

const platform::DispatchTable& _IDSXSchema::table()
{
    using O = _IDSXSchema;
    // Built once on first call. Version and Init come first, then the add and remove members in
    // the order the test lists.
    static const auto t = platform::DispatchTable::of<O>({
        {"Version", InvokeKind::PropertyGet, 0, [](O& o, Args&) { return textResult(o.Version()); }, 0x68030000},
        {"Init", InvokeKind::Method, 4,
         [](O& o, Args& a) {
             // Host, root, user name and password, all text, at positions 0 to 3.
             TextArg host(a, 0), root(a, 1), user(a, 2), password(a, 3);
             o.Init(host.get(), root.get(), user.get(), password.get());
             return Variant();
         },
         0x60030001},
        {"AddProperty", InvokeKind::Method, 5,
         [](O& o, Args& a) {
             // Indices follow the signature: name 0, syntax 1, OID 2, single-valued 3, description
             // 4. This holds even though the text arguments are declared together and the short
             // after them.
             TextArg name(a, 0), syntax(a, 1), oid(a, 2), description(a, 4);
             ShortArg single(a, 3);
             o.AddProperty(name.get(), syntax.get(), oid.get(), single.get(), description.get());
             return Variant();
         },
         0x60030002},
        {"AddClass", InvokeKind::Method, 6,
         [](O& o, Args& a) {
             // Description is last, at 5; the three list arguments between, superiors 2, must 3
             // and may 4, are Variants.
             TextArg name(a, 0), oid(a, 1), description(a, 5);
             VariantArg superiors(a, 2), must(a, 3), may(a, 4);
             o.AddClass(name.get(), oid.get(), superiors.get(), must.get(), may.get(), description.get());
             return Variant();
         },
         0x60030003},
        {"AddPropertyToClass", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             TextArg cls(a, 0), property(a, 1);
             o.AddPropertyToClass(cls.get(), property.get());
             return Variant();
         },
         0x60030004},
        {"RemoveProperty", InvokeKind::Method, 5,
         [](O& o, Args& a) {
             // Same positions and argument kinds as AddProperty, so a caller builds both calls
             // alike.
             TextArg name(a, 0), syntax(a, 1), oid(a, 2), description(a, 4);
             ShortArg single(a, 3);
             o.RemoveProperty(name.get(), syntax.get(), oid.get(), single.get(), description.get());
             return Variant();
         },
         0x60030005},
        {"RemoveClass", InvokeKind::Method, 6,
         [](O& o, Args& a) {
             // Same positions as AddClass: text at 0, 1 and 5, Variants at 2 to 4.
             TextArg name(a, 0), oid(a, 1), description(a, 5);
             VariantArg superiors(a, 2), must(a, 3), may(a, 4);
             o.RemoveClass(name.get(), oid.get(), superiors.get(), must.get(), may.get(), description.get());
             return Variant();
         },
         0x60030006},
        {"RemovePropertyFromClass", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             TextArg cls(a, 0), property(a, 1);
             o.RemovePropertyFromClass(cls.get(), property.get());
             return Variant();
         },
         0x60030007},
    });
    return t;
}

}  // namespace profacet
