// CMetaDataProviderImpl: the metadata provider of the Java back end.
//
// It drives one Java object of "com/zendrel/px/quilmar/integration/CPXHVMetaDataProvider"
// in its generic mode, created on the first list or sort-field operation. Every
// operation names the data provider it asks about and reads that provider's
// implementation information again, over a query helper of its own. Lists come back as
// dictionaries keyed "0", "1", ... in the Java vector's order. The thread stays attached
// to the VM: the metadata provider never detaches.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend/javelle/CJNIBase.h"
#include "platform/automation/Variant.h"

namespace platform {
class Dictionary;
}

namespace javelle {

class CMetaDataProviderImpl : public CJNIBase {
public:
    CMetaDataProviderImpl() = default;
    ~CMetaDataProviderImpl() override = default;

    // The selector: a text passes as it is; anything else, and an empty text, as null.
    std::shared_ptr<platform::Dictionary> GetFields(int32_t applicationId, const std::string& providerName,
                                                    const platform::Variant& selector);
    std::shared_ptr<platform::Dictionary> GetKeyFields(int32_t applicationId, const std::string& providerName);
    std::shared_ptr<platform::Dictionary> GetStructs(int32_t applicationId, const std::string& providerName,
                                                     const platform::Variant& selector);
    std::string GetSortField(int32_t applicationId, const std::string& providerName);

private:
    enum class List { KeyFields, Fields, Structs };
    std::shared_ptr<platform::Dictionary> list(List which, int32_t applicationId, const std::string& providerName,
                                               const platform::Variant* selector);
    void ensureJavaObject();
    std::shared_ptr<platform::Dictionary> vectorToDictionary(jobject vector);

    GlobalRef m_javaObject;
};

}  // namespace javelle
