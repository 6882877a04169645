#include "platform/asp/StringList.h"

#include "platform/automation/Error.h"

namespace platform::asp {

const std::string& StringList::Item(int32_t index) const
{
    if (index < 1 || index > Count())
        raiseStandard(err::InvalidProcedureCall, "Request");
    return m_values[static_cast<size_t>(index - 1)];
}

std::string StringList::text() const
{
    std::string joined;
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (i)
            joined += ", ";
        joined += m_values[i];
    }
    return joined;
}

Variant StringList::value() const { return m_values.empty() ? Variant() : Variant(text()); }

const DispatchTable& StringList::dispatchTable() const
{
    using E = DispatchTable::Entry<StringList>;
    static const DispatchTable t = DispatchTable::of<StringList>({
        E{"Item", InvokeKind::PropertyGet, 1,
          [](StringList& s, Args& a) {
              if (a.isMissing(0))
                  return s.value();
              return Variant(s.Item(a[0].isString() ? std::stoi(a[0].asString()) : a[0].asLong()));
          },
          0},
        E{"Count", InvokeKind::PropertyGet, 0, [](StringList& s, Args&) { return Variant(s.Count()); }},
    });
    return t;
}

}  // namespace platform::asp
