// ProductXML's members in the slot order of _ProductXML for late binding.
#include "components/pellion/xmlimport/ProductXML.h"

#include "platform/automation/Conversions.h"

namespace pellion {

using namespace platform;

const DispatchTable& ProductXML::dispatchTable() const
{
    using E = DispatchTable::Entry<ProductXML>;
    using X = ProductXML;
    const auto M = InvokeKind::Method;
    auto text = [](Args& a, size_t i) { return CStr(a.required(i)); };
    auto flag = [](Args& a, size_t i) { return CBool(a.required(i)); };
    static const DispatchTable table = DispatchTable::of<X>({
        E{"readBFPartNumbersFromXML", M, 2,
          [=](X& x, Args& a) { return Variant(x.readBFPartNumbersFromXML(text(a, 0), flag(a, 1))); }},
        E{"readOneProductFromXML", M, 3,
          [=](X& x, Args& a) { return Variant(x.readOneProductFromXML(text(a, 0), flag(a, 1), text(a, 2))); }},
        E{"getErrorsInProductValues", M, 3,
          [=](X& x, Args& a) { return Variant(x.getErrorsInProductValues(text(a, 0), flag(a, 1), text(a, 2))); }},
        E{"insertProductFromXML", M, 4,
          [=](X& x, Args& a) {
              x.insertProductFromXML(text(a, 0), flag(a, 1), text(a, 2), flag(a, 3));
              return Variant();
          }},
        E{"insertProductsFromXML", M, 4,
          [=](X& x, Args& a) {
              x.insertProductsFromXML(text(a, 0), flag(a, 1), a.ref(2), flag(a, 3));
              return Variant();
          }},
        E{"updateProductsFromXML", M, 4,
          [=](X& x, Args& a) {
              x.updateProductsFromXML(text(a, 0), flag(a, 1), a.required(2), flag(a, 3));
              return Variant();
          }},
        E{"updateProductFromXML", M, 4,
          [=](X& x, Args& a) {
              x.updateProductFromXML(text(a, 0), flag(a, 1), text(a, 2), flag(a, 3));
              return Variant();
          }},
        E{"GetCheckedProductUpdateList", M, 2,
          [=](X& x, Args& a) { return Variant(x.GetCheckedProductUpdateList(text(a, 0), flag(a, 1))); }},
        E{"GetCheckedProductInsertList", M, 2,
          [=](X& x, Args& a) { return Variant(x.GetCheckedProductInsertList(text(a, 0), flag(a, 1))); }},
        E{"MultipleBuyerSeparator", InvokeKind::PropertyGet, 0,
          [](X& x, Args&) { return Variant(x.MultipleBuyerSeparator()); }},
        E{"MultipleBuyerSeparator", InvokeKind::PropertyPut, 1,
          [](X& x, Args& a) {
              x.setMultipleBuyerSeparator(CStr(a.required(a.count() - 1)));
              return Variant();
          }},
        E{"InsertUpdateMultipleBuyer", M, 2,
          [](X& x, Args& a) { return Variant(x.InsertUpdateMultipleBuyer(a[0], a[1])); }},
    });
    return table;
}

}  // namespace pellion
