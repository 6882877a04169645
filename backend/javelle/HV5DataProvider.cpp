// The data provider's interface: each operation in its slot, under the method convention.
#include "backend/javelle/HV5DataProvider.h"

#include "backend/javelle/ErrorReport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"

namespace javelle {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

namespace {

// An array argument of the translation operations: Nothing, Empty, Null or a missing
// argument stand for a null array; anything else must be an array.
const platform::SafeArray* arrayArgument(const Variant& value)
{
    // Nothing (an object variant holding no object), Empty, Null and a missing argument all give
    // nullptr, and the caller then skips the implementation call entirely.
    if (value.isEmpty() || value.isNull() || value.isMissing() || (value.isObject() && !value.asObject()))
        return nullptr;
    // Any other value that is not an array, such as a number or a text, raises the standard type
    // mismatch with source "Java". BridgeMethod then logs it as not handled and rethrows it.
    if (!value.isArray())
        platform::raiseStandard(platform::err::TypeMismatch, "Java");
    // The pointer refers into the caller's variant, so it stays valid only while that argument
    // lives. That covers the lambda that uses it.
    return &value.asArray();
}

// Registers the version-independent ProgID. Each creation goes through makeObject with apartment
// threading and no transaction.
const platform::ClassRegistration s_dataProviderRegistration({HV5DataProvider::kProgId, HV5DataProvider::kClsid,
                                                  platform::TransactionAttribute::None,
                                                  platform::ThreadingModel::Apartment,
                                                  [] { return platform::makeObject<HV5DataProvider>(); }});
// The versioned ProgID maps to the same CLSID and factory, so either name creates the same kind of
// object.
const platform::ClassRegistration s_dataProviderVersionRegistration({"Javelle.HV5DataProvider.1", HV5DataProvider::kClsid,
                                                         platform::TransactionAttribute::None,
                                                         platform::ThreadingModel::Apartment,
                                                         [] { return platform::makeObject<HV5DataProvider>(); }});

}  // namespace

void HV5DataProvider::Initialize(int32_t applicationId, const std::string& providerName, int32_t bisId,
                                 const Variant& implementationInformation)
{
    // Runs outside BridgeMethod, so a failure here reaches the entry object as it is, with no
    // event-log entry.
    m_impl.Initialize(applicationId, providerName, bisId, implementationInformation);
}

void HV5DataProvider::SetKeyValue(const std::string& fieldName, int32_t op, const Variant& value)
{
    // The field name, operator code and value arrive already converted by the dispatch table and
    // pass on unchanged.
    BridgeMethod("Not Handled SetKeyValue", [&] { m_impl.SetKeyValue(fieldName, op, value); });
}

void HV5DataProvider::SetReturnFields(const Variant& fields)
{
    BridgeMethod("Not Handled SetReturnFields", [&] {
        // Nothing keeps the current return fields. It is tested before the cast because an empty
        // object reference has no dictionary to give.
        if (fields.isObject() && !fields.asObject())
            return;
        auto dictionary = fields.as<platform::Dictionary>();
        // A variant that does not hold a dictionary gives null here.
        if (!dictionary) {
            // Empty, Null and a missing argument are ignored too. Any other value, an object that
            // is not a dictionary included, raises type mismatch.
            if (fields.isEmpty() || fields.isNull() || fields.isMissing())
                return;
            platform::raiseStandard(platform::err::TypeMismatch, "Java");
        }
        m_impl.SetReturnFields(dictionary);
    });
}

std::string HV5DataProvider::ImplementationInformation()
{
    // A fixed text with no Java call behind it, so it cannot fail and needs no method convention.
    return "HV5 Backend Integration Component version 3.0.0";
}

void HV5DataProvider::putMaxNumberOfRecords(int32_t maximum)
{
    BridgeMethod("Not Handled put_MaxNumberOfRecords", [&] { m_impl.putMaxNumberOfRecords(maximum); });
}

int32_t HV5DataProvider::getMaxNumberOfRecords()
{
    // This getter and getLocale read the implementation directly, outside BridgeMethod, so a
    // failure in them is never logged.
    return m_impl.getMaxNumberOfRecords();
}

void HV5DataProvider::putLocale(int32_t localeId)
{
    BridgeMethod("Not Handled put_Locale", [&] { m_impl.putLocale(localeId); });
}

int32_t HV5DataProvider::getLocale()
{
    return m_impl.getLocale();
}

int32_t HV5DataProvider::NumberOfRecords()
{
    // The count runs under the convention, so a Java failure while counting raises its own code
    // and message.
    return BridgeMethod("Not Handled get_NumberOfRecords", [&] { return m_impl.NumberOfRecords(); });
}

platform::ObjectPtr HV5DataProvider::XMLTree()
{
    // A Java failure while building the document raises through the convention like every other
    // operation.
    return BridgeMethod("Not Handled get_XMLTree", [&] { return m_impl.XMLTree(); });
}

std::string HV5DataProvider::XMLString()
{
    return BridgeMethod("Not Handled get_XMLString", [&] { return m_impl.XMLString(); });
}

void HV5DataProvider::setTranslatedFieldNames(const Variant& fieldNames)
{
    BridgeMethod("Not Handled setTranslatedFieldNames", [&] {
        // A null array argument ends the call here without reaching the implementation.
        if (auto* names = arrayArgument(fieldNames))
            m_impl.setTranslatedFieldNames(*names);
    });
}

void HV5DataProvider::setTranslatedFieldValues(const Variant& fieldNames)
{
    BridgeMethod("Not Handled setTranslatedFieldValues", [&] {
        if (auto* names = arrayArgument(fieldNames))
            m_impl.setTranslatedFieldValues(*names);
    });
}

void HV5DataProvider::setMessageManager(const Variant& catalogue)
{
    BridgeMethod("Not Handled setMessageManager", [&] {
        // Any object goes on, Nothing included, which hands the implementation a null object.
        // Empty, Null and a missing argument do nothing, and everything else raises object
        // required.
        if (catalogue.isObject())
            m_impl.setMessageManager(catalogue.asObject());
        else if (!catalogue.isEmpty() && !catalogue.isNull() && !catalogue.isMissing())
            platform::raiseStandard(platform::err::ObjectRequired, "Java");
    });
}

void HV5DataProvider::CloseProvider()
{
    BridgeMethod("Not Handled CloseProvider", [&] { m_impl.CloseProvider(); });
}

void HV5DataProvider::setTranslatedFieldNamesEx(const Variant& fieldNames)
{
    BridgeMethod("Not Handled setTranslatedFieldNamesEx", [&] {
        // The Ex name calls the same implementation method as setTranslatedFieldNames, so the two
        // behave alike.
        if (auto* names = arrayArgument(fieldNames))
            m_impl.setTranslatedFieldNames(*names);
    });
}

void HV5DataProvider::setTranslatedFieldValuesEx(const Variant& fieldNames)
{
    BridgeMethod("Not Handled setTranslatedFieldValuesEx", [&] {
        // Same implementation call as setTranslatedFieldValues.
        if (auto* names = arrayArgument(fieldNames))
            m_impl.setTranslatedFieldValues(*names);
    });
}

void HV5DataProvider::SetReturnFieldsEx(const Variant& fields)
{
    // Unlike SetReturnFields, the raw variant is passed on, and every check on it is left to the
    // implementation.
    BridgeMethod("Not Handled SetReturnFieldsEx", [&] { m_impl.SetReturnFieldsEx(fields); });
}

const platform::DispatchTable& HV5DataProvider::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<HV5DataProvider>;
    // Wraps a call without a result so that every entry answers a Variant. Those entries answer
    // Empty.
    auto none = [](auto&& f) {
        return [f](HV5DataProvider& self, Args& a) {
            f(self, a);
            return Variant();
        };
    };
    // Built once, on the first call. The put and get of one property are separate entries told
    // apart by their invoke kind, and the number is the count of arguments.
    static const platform::DispatchTable table = platform::DispatchTable::of<HV5DataProvider>({
        E{"SetKeyValue", InvokeKind::Method, 3, none([](HV5DataProvider& s, Args& a) {
              // required arguments must be present. The translation and message-manager entries
              // read a[0] instead, so a missing argument reaches their null handling.
              s.SetKeyValue(platform::CStr(a.required(0)), platform::CLng(a.required(1)), a.required(2));
          })},
        E{"SetReturnFields", InvokeKind::Method, 1,
          none([](HV5DataProvider& s, Args& a) { s.SetReturnFields(a.required(0)); })},
        E{"ImplementationInformation", InvokeKind::PropertyGet, 0,
          [](HV5DataProvider& s, Args&) { return Variant(s.ImplementationInformation()); }},
        E{"MaxNumberOfRecords", InvokeKind::PropertyPut, 1,
          none([](HV5DataProvider& s, Args& a) { s.putMaxNumberOfRecords(platform::CLng(a.required(0))); })},
        E{"MaxNumberOfRecords", InvokeKind::PropertyGet, 0,
          [](HV5DataProvider& s, Args&) { return Variant(s.getMaxNumberOfRecords()); }},
        E{"Locale", InvokeKind::PropertyPut, 1,
          none([](HV5DataProvider& s, Args& a) { s.putLocale(platform::CLng(a.required(0))); })},
        E{"Locale", InvokeKind::PropertyGet, 0, [](HV5DataProvider& s, Args&) { return Variant(s.getLocale()); }},
        E{"NumberOfRecords", InvokeKind::PropertyGet, 0,
          [](HV5DataProvider& s, Args&) { return Variant(s.NumberOfRecords()); }},
        E{"XMLTree", InvokeKind::PropertyGet, 0, [](HV5DataProvider& s, Args&) { return Variant(s.XMLTree()); }},
        E{"XMLString", InvokeKind::PropertyGet, 0, [](HV5DataProvider& s, Args&) { return Variant(s.XMLString()); }},
        E{"setTranslatedFieldNames", InvokeKind::Method, 1,
          none([](HV5DataProvider& s, Args& a) { s.setTranslatedFieldNames(a[0]); })},
        E{"setTranslatedFieldValues", InvokeKind::Method, 1,
          none([](HV5DataProvider& s, Args& a) { s.setTranslatedFieldValues(a[0]); })},
        E{"setMessageManager", InvokeKind::Method, 1,
          none([](HV5DataProvider& s, Args& a) { s.setMessageManager(a[0]); })},
        E{"CloseProvider", InvokeKind::Method, 0, none([](HV5DataProvider& s, Args&) { s.CloseProvider(); })},
        E{"setTranslatedFieldNamesEx", InvokeKind::Method, 1,
          none([](HV5DataProvider& s, Args& a) { s.setTranslatedFieldNamesEx(a[0]); })},
        E{"setTranslatedFieldValuesEx", InvokeKind::Method, 1,
          none([](HV5DataProvider& s, Args& a) { s.setTranslatedFieldValuesEx(a[0]); })},
        E{"SetReturnFieldsEx", InvokeKind::Method, 1,
          none([](HV5DataProvider& s, Args& a) { s.SetReturnFieldsEx(a[0]); })},
    });
    // The same static table serves every object of the class.
    return table;
}

}  // namespace javelle
