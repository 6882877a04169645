// The parameter collection of a command.
#include "platform/ado/Parameters.h"

#include <strings.h>

#include "platform/ado/Raise.h"
#include "platform/automation/Conversions.h"

namespace platform::ado {

// Names compare without letter case and the first match wins; a number goes through CLng and must
// be in range. Every other case raises item-not-found, so callers may index m_items with the
// result directly.
size_t Parameters::position(const Variant& indexOrName) const
{
    if (indexOrName.isString()) {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (strcasecmp(m_items[i]->Name().c_str(), indexOrName.asString().c_str()) == 0)
                return i;
    } else {
        int32_t i = CLng(indexOrName);
        if (i >= 0 && static_cast<size_t>(i) < m_items.size())
            return static_cast<size_t>(i);
    }
    raise(hr::ItemNotFound, "ADODB.Parameters",
          "Item cannot be found in the collection corresponding to the requested name or ordinal: " + CStr(indexOrName) +
              ".");
}

const std::shared_ptr<Parameter>& Parameters::Item(const Variant& indexOrName) const
{
    return m_items[position(indexOrName)];
}

void Parameters::Append(std::shared_ptr<Parameter> parameter)
{
    if (!parameter)
        raise(hr::InvalidArgument, "ADODB.Parameters", "Append needs a Parameter object.");
    m_items.push_back(std::move(parameter));
}

// position raises for an unknown item before anything is erased.
void Parameters::Delete(const Variant& indexOrName) { m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(position(indexOrName))); }

const DispatchTable& Parameters::dispatchTable() const
{
    using E = DispatchTable::Entry<Parameters>;
    static const DispatchTable table = DispatchTable::of<Parameters>({
        E{"Count", InvokeKind::PropertyGet, 0, [](Parameters& p, Args&) { return Variant(p.Count()); }},
        E{"Refresh", InvokeKind::Method, 0, [](Parameters&, Args&) { return Variant(); }},
        E{"Item", InvokeKind::PropertyGet, 1, [](Parameters& p, Args& a) { return Variant(p.Item(a.required(0))); },
          0},
        E{"Append", InvokeKind::Method, 1,
          [](Parameters& p, Args& a) {
              // A script argument that is not a Parameter is rejected here, before Append's own
              // null check.
              auto param = a.required(0).as<Parameter>();
              if (!param)
                  raise(hr::InvalidArgument, "ADODB.Parameters", "Append needs a Parameter object.");
              p.Append(param);
              return Variant();
          }},
        E{"Delete", InvokeKind::Method, 1,
          [](Parameters& p, Args& a) {
              p.Delete(a.required(0));
              return Variant();
          }},
    });
    return table;
}

}  // namespace platform::ado
