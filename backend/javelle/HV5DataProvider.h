// HV5DataProvider: the COM class "Javelle.HV5DataProvider" (interface IDataProvider).
//
// The caller sets key values, return fields, a maximum and a locale, asks for the number
// of records and receives the result as an XML document that the Java back end fills.
// Every operation runs under the bridge's method convention: a Java failure raises
// 0x80047010 with the exception's message; any other failure is logged as
// "Not Handled <operation>" and raised. The entry object creates and initialises it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/javelle/CDataProviderImpl.h"
#include "platform/automation/Object.h"

namespace javelle {

class HV5DataProvider : public platform::Object {
public:
    static constexpr const char* kProgId = "Javelle.HV5DataProvider";
    static constexpr const char* kClsid = "{4FEBDC9C-7BD9-4CBF-9C9E-EA750A43CC25}";

    std::string className() const override { return "HV5DataProvider"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Called once by the entry object right after creation.
    void Initialize(int32_t applicationId, const std::string& providerName, int32_t bisId,
                    const platform::Variant& implementationInformation);

    void SetKeyValue(const std::string& fieldName, int32_t op, const platform::Variant& value);
    // Items of a Scripting.Dictionary; Nothing does nothing.
    void SetReturnFields(const platform::Variant& fields);
    std::string ImplementationInformation();
    void putMaxNumberOfRecords(int32_t maximum);
    int32_t getMaxNumberOfRecords();
    void putLocale(int32_t localeId);
    int32_t getLocale();
    int32_t NumberOfRecords();
    platform::ObjectPtr XMLTree();
    std::string XMLString();
    void setTranslatedFieldNames(const platform::Variant& fieldNames);
    void setTranslatedFieldValues(const platform::Variant& fieldNames);
    void setMessageManager(const platform::Variant& catalogue);
    void CloseProvider();
    void setTranslatedFieldNamesEx(const platform::Variant& fieldNames);
    void setTranslatedFieldValuesEx(const platform::Variant& fieldNames);
    void SetReturnFieldsEx(const platform::Variant& fields);

    CDataProviderImpl& impl() { return m_impl; }

private:
    CDataProviderImpl m_impl;
};

}  // namespace javelle
