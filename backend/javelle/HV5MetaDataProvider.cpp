// The metadata provider's interface: each operation in its slot, under the method
// convention.
#include "backend/javelle/HV5MetaDataProvider.h"

#include "backend/javelle/ErrorReport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

namespace javelle {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

namespace {

// Version-independent ProgID; each creation makes a new object with its own implementation.
const platform::ClassRegistration s_metaDataProviderRegistration({HV5MetaDataProvider::kProgId, HV5MetaDataProvider::kClsid,
                                                  platform::TransactionAttribute::None,
                                                  platform::ThreadingModel::Apartment,
                                                  [] { return platform::makeObject<HV5MetaDataProvider>(); }});
// Same CLSID and factory under the versioned ProgID.
const platform::ClassRegistration s_metaDataProviderVersionRegistration({"Javelle.HV5MetaDataProvider.1", HV5MetaDataProvider::kClsid,
                                                         platform::TransactionAttribute::None,
                                                         platform::ThreadingModel::Apartment,
                                                         [] { return platform::makeObject<HV5MetaDataProvider>(); }});

}  // namespace

// The implementation is made eagerly, but its Java object waits until the first list or sort-field
// operation.
HV5MetaDataProvider::HV5MetaDataProvider() : m_impl(std::make_unique<CMetaDataProviderImpl>()) {}

CMetaDataProviderImpl& HV5MetaDataProvider::impl()
{
    // After CloseMetaProvider the pointer is null, so every operation that reaches impl raises
    // E_FAIL. BridgeMethod logs this as not handled, since it is a platform error.
    if (!m_impl)
        throw platform::Error(platform::err::E_FAIL, "Java", "The metadata provider is closed.");
    return *m_impl;
}

platform::ObjectPtr HV5MetaDataProvider::GetFields(int32_t applicationId, const std::string& providerName,
                                                   const std::optional<Variant>& selector)
{
    return BridgeMethod("Not Handled GetFields", [&]() -> platform::ObjectPtr {
        // A null selector answers no dictionary before impl is reached, so this call succeeds even
        // after closing.
        if (!selector)
            return nullptr;
        // An empty text or any non-text selector reaches the Java side as null.
        return impl().GetFields(applicationId, providerName, *selector);
    });
}

platform::ObjectPtr HV5MetaDataProvider::GetKeyFields(int32_t applicationId, const std::string& providerName)
{
    // Key fields take no selector, so this always reaches impl and fails once closed.
    return BridgeMethod("Not Handled GetKeyFields",
                        [&]() -> platform::ObjectPtr { return impl().GetKeyFields(applicationId, providerName); });
}

platform::ObjectPtr HV5MetaDataProvider::GetStructs(int32_t applicationId, const std::string& providerName,
                                                    const std::optional<Variant>& selector)
{
    return BridgeMethod("Not Handled GetStructs", [&]() -> platform::ObjectPtr {
        if (!selector)
            return nullptr;
        return impl().GetStructs(applicationId, providerName, *selector);
    });
}

std::string HV5MetaDataProvider::GetSortField(int32_t applicationId, const std::string& providerName)
{
    // The sort field's text is returned as the Java side gives it.
    return BridgeMethod("Not Handled GetSortField", [&] { return impl().GetSortField(applicationId, providerName); });
}

void HV5MetaDataProvider::CloseMetaProvider()
{
    BridgeMethod("Not Handled CloseMetaProvider", [&] {
        // impl throws when the provider is already closed, so a second close fails instead of
        // passing silently.
        impl();  // closing twice is a failure like any other use after closing
        // Destroying the implementation releases its global reference through the environment it
        // was made with. That environment must belong to the calling thread.
        m_impl.reset();
    });
}

const platform::DispatchTable& HV5MetaDataProvider::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<HV5MetaDataProvider>;
    // A late-bound caller cannot pass a null VARIANT reference: a missing selector is one.
    auto selector = [](Args& a) { return a.isMissing(2) ? std::nullopt : std::optional<Variant>(a[2]); };
    // GetFields and GetStructs declare three arguments. A missing third one becomes nullopt, which
    // answers no dictionary.
    static const platform::DispatchTable table = platform::DispatchTable::of<HV5MetaDataProvider>({
        E{"GetFields", InvokeKind::Method, 3,
          [selector](HV5MetaDataProvider& s, Args& a) {
              // CLng and CStr convert the application id and provider name, and a missing one
              // fails in required.
              return Variant(s.GetFields(platform::CLng(a.required(0)), platform::CStr(a.required(1)), selector(a)));
          }},
        E{"GetKeyFields", InvokeKind::Method, 2,
          [](HV5MetaDataProvider& s, Args& a) {
              return Variant(s.GetKeyFields(platform::CLng(a.required(0)), platform::CStr(a.required(1))));
          }},
        E{"GetStructs", InvokeKind::Method, 3,
          [selector](HV5MetaDataProvider& s, Args& a) {
              return Variant(s.GetStructs(platform::CLng(a.required(0)), platform::CStr(a.required(1)), selector(a)));
          }},
        E{"GetSortField", InvokeKind::Method, 2,
          [](HV5MetaDataProvider& s, Args& a) {
              // Same conversions as GetFields, but with no selector.
              return Variant(s.GetSortField(platform::CLng(a.required(0)), platform::CStr(a.required(1))));
          }},
        E{"BackendType", InvokeKind::PropertyGet, 0,
          [](HV5MetaDataProvider& s, Args&) { return Variant(s.BackendType()); }},
        E{"CloseMetaProvider", InvokeKind::Method, 0,
          [](HV5MetaDataProvider& s, Args&) {
              // Closing answers Empty to a late-bound caller.
              s.CloseMetaProvider();
              return Variant();
          }},
    });
    // Built once and shared by every object of the class.
    return table;
}

}  // namespace javelle
