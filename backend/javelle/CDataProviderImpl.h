// CDataProviderImpl: one data provider of the Java back end.
//
// It holds the provider's settings, reads its configuration from the bridge tables when
// the entry object creates it, and drives one Java object of the back-end class
// "com/zendrel/px/quilmar/integration/CPXHVDataProvider". The Java object is created on
// the first Java operation and released by CloseProvider or destruction, which also give
// back the thread's attachment to the VM.
#pragma once

#include <cstdint>
#include <string>

#include "backend/javelle/CDBQuery.h"
#include "backend/javelle/CJNIBase.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace platform {
class Dictionary;
}
namespace platform::xml {
class DomDocument;
}

namespace javelle {

class CDataProviderImpl : public CJNIBase {
public:
    CDataProviderImpl() = default;
    ~CDataProviderImpl() override;

    void Initialize(int32_t applicationId, const std::string& providerName, int32_t bisId,
                    const platform::Variant& implementationInformation);

    void SetKeyValue(const std::string& fieldName, int32_t op, const platform::Variant& value);
    // A null dictionary does nothing.
    void SetReturnFields(const std::shared_ptr<platform::Dictionary>& fields);
    // An array of field names; Null does nothing.
    void SetReturnFieldsEx(const platform::Variant& fields);
    void putMaxNumberOfRecords(int32_t maximum);
    int32_t getMaxNumberOfRecords() const { return m_maxNumberOfRecords; }
    void putLocale(int32_t localeId);
    int32_t getLocale() const { return m_locale; }
    int32_t NumberOfRecords();
    // A new document <BACKENDDATA> that the back end filled below its root.
    platform::ObjectPtr XMLTree();
    std::string XMLString();
    void setMessageManager(platform::ObjectPtr catalogue);
    void CloseProvider();

    // Field label translations: a one-dimensional array of field names.
    void setTranslatedFieldNames(const platform::SafeArray& fieldNames);
    void setTranslatedFieldValues(const platform::SafeArray& fieldNames);

    // The settings read by Initialize, for whoever needs to look.
    int32_t applicationId() const { return m_applicationId; }
    int32_t bisId() const { return m_bisId; }
    const std::string& providerName() const { return m_providerName; }
    const std::string& implementationInformation() const { return m_implementationInformation; }
    bool asmRequired() const { return m_asmRequired; }
    const std::string& componentId() const { return m_componentId; }
    const std::string& asmLogin() const { return m_asmLogin; }
    const std::string& asmPassword() const { return m_asmPassword; }
    bool hasJavaObject() const { return static_cast<bool>(m_javaObject); }

private:
    void ensureJavaObject();
    std::shared_ptr<platform::xml::DomDocument> buildTree();
    void closeJavaObject();
    void translate(const platform::SafeArray& fieldNames, bool values);
    std::string caption(const std::string& label, const std::string& localeText, bool& found);

    int32_t m_applicationId = 0;
    int32_t m_bisId = 0;
    int32_t m_maxNumberOfRecords = 0;
    int32_t m_locale = 1033;
    bool m_asmRequired = false;
    std::string m_implementationInformation;
    std::string m_componentId;
    std::string m_providerName;
    std::string m_asmPassword;
    std::string m_asmLogin;
    platform::ObjectPtr m_messageCatalogue;
    CDBQuery m_query;
    GlobalRef m_javaObject;
};

}  // namespace javelle
