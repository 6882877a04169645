// The Error objects of a connection and their collection.
#include "platform/ado/AdoError.h"

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Raise.h"
#include "platform/automation/Conversions.h"

namespace platform::ado {

const DispatchTable& AdoError::dispatchTable() const
{
    using E = DispatchTable::Entry<AdoError>;
    static const DispatchTable table = DispatchTable::of<AdoError>({
        E{"Number", InvokeKind::PropertyGet, 0, [](AdoError& e, Args&) { return Variant(e.Number()); }},
        E{"Source", InvokeKind::PropertyGet, 0, [](AdoError& e, Args&) { return Variant(e.Source()); }},
        E{"Description", InvokeKind::PropertyGet, 0, [](AdoError& e, Args&) { return Variant(e.Description()); },
          0},
        E{"HelpFile", InvokeKind::PropertyGet, 0, [](AdoError&, Args&) { return Variant(std::string()); }},
        E{"HelpContext", InvokeKind::PropertyGet, 0, [](AdoError&, Args&) { return Variant(int32_t(0)); }},
        E{"SQLState", InvokeKind::PropertyGet, 0, [](AdoError& e, Args&) { return Variant(e.SQLState()); }},
        E{"NativeError", InvokeKind::PropertyGet, 0, [](AdoError& e, Args&) { return Variant(e.NativeError()); }},
    });
    return table;
}

std::shared_ptr<AdoError> Errors::Item(int32_t index) const
{
    if (index < 0 || index >= Count())
        raise(hr::ItemNotFound, "ADODB.Errors",
              "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    return m_items[static_cast<size_t>(index)];
}

void Errors::record(const platform::Error& e)
{
    m_items.clear();
    int32_t native = 0;
    std::string state;
    if (auto p = dynamic_cast<const ProviderError*>(&e)) {
        native = p->nativeError();
        state = p->sqlState();
    }
    m_items.push_back(std::make_shared<AdoError>(e.number(), e.description(), e.source(), native, state));
}

const DispatchTable& Errors::dispatchTable() const
{
    using E = DispatchTable::Entry<Errors>;
    static const DispatchTable table = DispatchTable::of<Errors>({
        E{"Count", InvokeKind::PropertyGet, 0, [](Errors& e, Args&) { return Variant(e.Count()); }},
        E{"Item", InvokeKind::PropertyGet, 1,
          [](Errors& e, Args& a) { return Variant(e.Item(CLng(a.required(0)))); }, 0},
        E{"Refresh", InvokeKind::Method, 0, [](Errors&, Args&) { return Variant(); }},
        E{"Clear", InvokeKind::Method, 0, [](Errors& e, Args&) {
              e.Clear();
              return Variant();
          }},
    });
    return table;
}

}  // namespace platform::ado
