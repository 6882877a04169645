// Javelle: the COM class "Javelle.Javelle" (interface IBackendIntegration), the entry
// object an outside caller creates first.
//
// It hands out the two provider objects of the back end, reads the configured properties
// of one back-end system instance (BISID) from the bridge tables, and takes the database
// connection string that the whole bridge then uses: the first non-empty one given in
// the process stays in force.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/Object.h"

namespace platform {
class Dictionary;
}

namespace javelle {

class Javelle : public platform::Object {
public:
    static constexpr const char* kProgId = "Javelle.Javelle";
    static constexpr const char* kClsid = "{272D8C0B-6F23-4A68-A76D-A0E4FDF88A7B}";

    std::string className() const override { return "Javelle"; }
    const platform::DispatchTable& dispatchTable() const override;

    // A new, initialised data provider for the current BISID; its Java object is made
    // on its first Java operation.
    platform::ObjectPtr CreateDataProvider(int32_t applicationId, const std::string& providerName,
                                           const platform::Variant& implementationInformation);
    platform::ObjectPtr CreateMetaDataProvider();
    // The instance's properties: PROPERTYNAME -> VALUE, both as text.
    std::shared_ptr<platform::Dictionary> GetInstanceProperties();
    int32_t getBISID() const { return m_bisId; }
    void putBISID(int32_t bisId) { m_bisId = bisId; }
    std::string BackendType() const { return "HV5"; }
    void SetConnectionString(const std::string& connectionString);

private:
    int32_t m_bisId = 0;
};

}  // namespace javelle
