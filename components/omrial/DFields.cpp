// DFields: lookup by position or name over the recordset's field collection.
#include "components/omrial/DFields.h"

#include "components/omrial/PagingQuery.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace omrial {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

std::shared_ptr<DField> DFields::Item(const Variant& iIndexOrKey) const
{
    try {
        if (!m_fields)
            platform::raiseStandard(platform::err::ObjectVariableNotSet, "Omrial.DFields");
        Variant item;
        if (iIndexOrKey.isString()) {
            std::string key = iIndexOrKey.asString();
            if (key.size() >= 2 && key.front() == '[' && key.back() == ']')
                key = key.substr(1, key.size() - 2);
            size_t dot = key.rfind('.');
            if (dot != std::string::npos)
                key = key.substr(dot + 1);
            item = m_fields->Item(Variant(key));
        } else {
            item = m_fields->Item(Variant(platform::CLng(iIndexOrKey) + 1));
        }
        return item.as<DField>();
    } catch (const platform::Error& e) {
        RaiseFieldNotFound(iIndexOrKey.isString() ? iIndexOrKey.asString() : platform::CStr(iIndexOrKey), &e);
    }
    return {};  // not reached
}

const platform::DispatchTable& DFields::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<DFields>;
    static const platform::DispatchTable table = platform::DispatchTable::of<DFields>({
        E{"Initialize", InvokeKind::Method, 1,
          [](DFields& f, Args& a) { f.Initialize(a.required(0).as<platform::Collection>()); return Variant(); }},
        E{"Count", InvokeKind::PropertyGet, 0, [](DFields& f, Args&) { return Variant(f.Count()); }},
        E{"Item", InvokeKind::PropertyGet, 1, [](DFields& f, Args& a) { return Variant(f.Item(a.required(0))); }, 0},
        E{"NewEnum", InvokeKind::PropertyGet, 0, [](DFields& f, Args&) { return Variant(f.NewEnum()); }, -4},
    });
    return table;
}

}  // namespace omrial
