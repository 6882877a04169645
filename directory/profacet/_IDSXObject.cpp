// The dispatch table of _IDSXObject: slots 7 to 18.
#include "directory/profacet/_IDSXObject.h"

#include "directory/profacet/DispatchArgs.h"

namespace profacet {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

const platform::DispatchTable& _IDSXObject::table()
{
    using O = _IDSXObject;
    // Each adapter reads the positional Args into the typed pointers its member takes and wraps
    // the result in a Variant. Members returning void answer with an empty Variant.
    static const auto t = platform::DispatchTable::of<O>({
        {"Version", InvokeKind::PropertyGet, 0, [](O& o, Args&) { return textResult(o.Version()); }, 0x68030000},
        {"Init", InvokeKind::Method, 6,
         [](O& o, Args& a) {
             // Positions follow Init's parameter order: host 0, container 1, object 2, user name
             // 3, password 4, and the attribute list, a Variant, at 5.
             TextArg host(a, 0), container(a, 1), object(a, 2), user(a, 3), password(a, 4);
             VariantArg list(a, 5);
             o.Init(host.get(), container.get(), object.get(), user.get(), password.get(), list.get());
             return Variant();
         },
         0x60030001},
        {"Rebind", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             TextArg user(a, 0), password(a, 1);
             o.Rebind(user.get(), password.get());
             return Variant();
         },
         0x60030002},
        {"GetAttribValue", InvokeKind::Method, 1,
         [](O& o, Args& a) {
             TextArg attribute(a, 0);
             // The member already returns a Variant, which becomes the dispatch result unchanged.
             return o.GetAttribValue(attribute.get());
         },
         0x60030003},
        {"SetAttribValue", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             TextArg attribute(a, 0);
             VariantArg value(a, 1);
             o.SetAttribValue(attribute.get(), value.get());
             return Variant();
         },
         0x60030004},
        {"ClearAttribValue", InvokeKind::Method, 1,
         [](O& o, Args& a) {
             TextArg attribute(a, 0);
             o.ClearAttribValue(attribute.get());
             return Variant();
         },
         0x60030005},
        {"HasAttribValue", InvokeKind::Method, 1,
         [](O& o, Args& a) {
             TextArg attribute(a, 0);
             return Variant(o.HasAttribValue(attribute.get()));
         },
         0x60030006},
        {"AddObject", InvokeKind::Method, 3,
         [](O& o, Args& a) {
             // Three argument kinds in one call: the class as a Variant at 0, the naming attribute
             // as text at 1, and the attribute collection as an object at 2.
             VariantArg cls(a, 0);
             TextArg naming(a, 1);
             ObjectArg attributes(a, 2);
             o.AddObject(cls.get(), naming.get(), attributes.get());
             return Variant();
         },
         0x60030007},
        {"DeleteObject", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             TextArg cls(a, 0), name(a, 1);
             o.DeleteObject(cls.get(), name.get());
             return Variant();
         },
         0x60030008},
        {"GetInfo", InvokeKind::Method, 1,
         [](O& o, Args& a) {
             // The only VariantArg in these tables constructed with true as its third argument.
             VariantArg attributes(a, 0, true);
             o.GetInfo(attributes.get());
             return Variant();
         },
         0x60030009},
        {"InitializeConnectionPool", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             VariantArg names(a, 0), values(a, 1);
             // Names and values come as two separate Variants, names first. The member's bool is
             // wrapped as the result, and IDSXObject answers false.
             return Variant(o.InitializeConnectionPool(names.get(), values.get()));
         },
         0x6003000A},
        {"InitializeCache", InvokeKind::Method, 2,
         [](O& o, Args& a) {
             VariantArg names(a, 0), values(a, 1);
             // InitializeCache reads its two Variants the same way as InitializeConnectionPool.
             return Variant(o.InitializeCache(names.get(), values.get()));
         },
         0x6003000B},
    });
    return t;
}

}  // namespace profacet
