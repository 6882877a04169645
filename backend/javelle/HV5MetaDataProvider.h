// HV5MetaDataProvider: the COM class "Javelle.HV5MetaDataProvider" (interface
// IMetaDataProvider).
//
// It tells which fields, key fields and structures a data provider of the back end has
// and which field it sorts by. CloseMetaProvider ends it for good: later operations,
// except BackendType, fail. Operations follow the bridge's method convention.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/javelle/CMetaDataProviderImpl.h"
#include "platform/automation/Object.h"

namespace javelle {

class HV5MetaDataProvider : public platform::Object {
public:
    static constexpr const char* kProgId = "Javelle.HV5MetaDataProvider";
    static constexpr const char* kClsid = "{C836B0CB-A92B-4249-9905-C23C8A0D9B4B}";

    HV5MetaDataProvider();

    std::string className() const override { return "HV5MetaDataProvider"; }
    const platform::DispatchTable& dispatchTable() const override;

    // A null selector (nullopt) does nothing and answers no dictionary.
    platform::ObjectPtr GetFields(int32_t applicationId, const std::string& providerName,
                                  const std::optional<platform::Variant>& selector);
    platform::ObjectPtr GetKeyFields(int32_t applicationId, const std::string& providerName);
    platform::ObjectPtr GetStructs(int32_t applicationId, const std::string& providerName,
                                   const std::optional<platform::Variant>& selector);
    std::string GetSortField(int32_t applicationId, const std::string& providerName);
    std::string BackendType() const { return "HV5"; }
    void CloseMetaProvider();

private:
    CMetaDataProviderImpl& impl();

    std::unique_ptr<CMetaDataProviderImpl> m_impl;
};

}  // namespace javelle
