// PriceXML's members in the slot order of its interface, for late binding.
#include "components/pellion/xmlimport/PriceXML.h"

#include "platform/automation/Conversions.h"

namespace pellion {

using platform::Args;
using platform::CBool;
using platform::CStr;
using platform::Variant;

const platform::DispatchTable& PriceXML::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<PriceXML>;
    using R = PriceXML;
    const auto M = platform::InvokeKind::Method;
    static const platform::DispatchTable table = platform::DispatchTable::of<PriceXML>({
        E{"GetCheckedPriceList", M, 2,
          [](R& r, Args& a) { return Variant(r.GetCheckedPriceList(CStr(a.required(0)), CBool(a.required(1)))); }},
        E{"readProductPriceFromXML", M, 3,
          [](R& r, Args& a) {
              return Variant(r.readProductPriceFromXML(CStr(a.required(0)), CBool(a.required(1)), CStr(a.required(2))));
          }},
        E{"GetErrorsInPriceValues", M, 3,
          [](R& r, Args& a) {
              return Variant(r.GetErrorsInPriceValues(CStr(a.required(0)), CBool(a.required(1)), CStr(a.required(2))));
          }},
        E{"UpdateInsertPricesFromXML", M, 3,
          [](R& r, Args& a) {
              if (a.isMissing(2))
                  a.required(2);  // raises "Parameter not optional"
              r.UpdateInsertPricesFromXML(CStr(a.required(0)), CBool(a.required(1)), a.ref(2));
              return Variant();
          }},
    });
    return table;
}

}  // namespace pellion
