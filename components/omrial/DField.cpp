// DField: members in interface order for late binding.
#include "components/omrial/DField.h"

#include "platform/automation/Conversions.h"

namespace omrial {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

const platform::DispatchTable& DField::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<DField>;
    static const platform::DispatchTable table = platform::DispatchTable::of<DField>({
        E{"Hidden_Data_Index_", InvokeKind::PropertyGet, 0, [](DField& f, Args&) { return Variant(f.Hidden_Data_Index_); }},
        E{"Hidden_Data_Index_", InvokeKind::PropertyPut, 1,
          [](DField& f, Args& a) { f.Hidden_Data_Index_ = platform::CInt(a.required(0)); return Variant(); }},
        E{"Type_", InvokeKind::PropertyGet, 0, [](DField& f, Args&) { return Variant(f.Type_); }},
        E{"Type_", InvokeKind::PropertyPut, 1, [](DField& f, Args& a) { f.Type_ = platform::CInt(a.required(0)); return Variant(); }},
        E{"Name", InvokeKind::PropertyGet, 0, [](DField& f, Args&) { return Variant(f.Name); }},
        E{"Name", InvokeKind::PropertyPut, 1, [](DField& f, Args& a) { f.Name = platform::CStr(a.required(0)); return Variant(); }},
        E{"Value", InvokeKind::PropertyGet, 0, [](DField& f, Args&) { return f.Value; }},
        E{"Value", InvokeKind::PropertyPut, 1, [](DField& f, Args& a) { f.Value = a.required(0); return Variant(); }},
        E{"Value", InvokeKind::PropertyPutRef, 1, [](DField& f, Args& a) { f.Value = a.required(0); return Variant(); }},
        E{"GetDefault", InvokeKind::Method, 0, [](DField& f, Args&) { return f.GetDefault(); }, 0},
    });
    return table;
}

}  // namespace omrial
