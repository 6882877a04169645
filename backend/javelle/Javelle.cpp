// The entry object's operations and its registration.
#include "backend/javelle/Javelle.h"

#include "backend/javelle/CDBQuery.h"
#include "backend/javelle/ConnectionString.h"
#include "backend/javelle/ErrorReport.h"
#include "backend/javelle/HV5DataProvider.h"
#include "backend/javelle/HV5MetaDataProvider.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

namespace javelle {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

namespace {

const platform::ClassRegistration s_javelleRegistration({Javelle::kProgId, Javelle::kClsid,
                                                  platform::TransactionAttribute::None,
                                                  platform::ThreadingModel::Apartment,
                                                  [] { return platform::makeObject<Javelle>(); }});
const platform::ClassRegistration s_javelleVersionRegistration({"Javelle.Javelle.1", Javelle::kClsid,
                                                         platform::TransactionAttribute::None,
                                                         platform::ThreadingModel::Apartment,
                                                         [] { return platform::makeObject<Javelle>(); }});

}  // namespace

platform::ObjectPtr Javelle::CreateDataProvider(int32_t applicationId, const std::string& providerName,
                                                const Variant& implementationInformation)
{
    auto provider = platform::makeObject<HV5DataProvider>();
    // A provider whose configuration cannot be read is not handed out half made.
    BridgeMethod("Not Handled CreateDataProvider",
                 [&] { provider->Initialize(applicationId, providerName, m_bisId, implementationInformation); });
    return provider;
}

platform::ObjectPtr Javelle::CreateMetaDataProvider()
{
    return platform::makeObject<HV5MetaDataProvider>();
}

std::shared_ptr<platform::Dictionary> Javelle::GetInstanceProperties()
{
    return BridgeMethod("Not Handled GetInstanceProperties", [&] {
        std::string statement =
            "SELECT B2.PROPERTYNAME, B3.VALUE FROM \t\t\t\t\t\t\tBISINSTANCE B1, BISPROPERTY B2, "
            "\t\t\t\t\t\t\tBISPROPERTYVALUES B3 WHERE B1.BISTYPE \t\t\t\t\t\t\t= B2.BISTYPE AND B1.BISID = B3.BISID "
            "\t\t\t\t\t\t\tAND B2.PROPERTYID = B3.PROPERTYID  \t\t\t\t\t\t\tAND B1.BISID =" +
            std::to_string(m_bisId);
        auto properties = platform::Dictionary::create();
        CDBQuery query;
        auto rs = query.Execute(statement);
        if (HasRows(*rs)) {
            MoveFirst(*rs);
            for (; !AtEnd(*rs); MoveNext(*rs)) {
                Variant name(FieldText(*rs, "PROPERTYNAME"));
                Variant value(FieldText(*rs, "VALUE"));
                try {
                    properties->Add(name, value);
                } catch (const platform::Error& e) {
                    CErr failure;
                    failure.FromHResult(e.number());
                    throw failure;
                }
            }
        }
        CloseRecordset(*rs);
        return properties;
    });
}

void Javelle::SetConnectionString(const std::string& connectionString)
{
    javelle::SetConnectionString(connectionString);
}

const platform::DispatchTable& Javelle::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<Javelle>;
    static const platform::DispatchTable table = platform::DispatchTable::of<Javelle>({
        E{"CreateDataProvider", InvokeKind::Method, 3,
          [](Javelle& s, Args& a) {
              return Variant(s.CreateDataProvider(platform::CLng(a.required(0)), platform::CStr(a.required(1)), a[2]));
          }},
        E{"CreateMetaDataProvider", InvokeKind::Method, 0,
          [](Javelle& s, Args&) { return Variant(s.CreateMetaDataProvider()); }},
        E{"GetInstanceProperties", InvokeKind::Method, 0,
          [](Javelle& s, Args&) { return Variant(s.GetInstanceProperties()); }},
        E{"BISID", InvokeKind::PropertyGet, 0, [](Javelle& s, Args&) { return Variant(s.getBISID()); }},
        E{"BISID", InvokeKind::PropertyPut, 1,
          [](Javelle& s, Args& a) {
              s.putBISID(platform::CLng(a.required(0)));
              return Variant();
          }},
        E{"BackendType", InvokeKind::PropertyGet, 0, [](Javelle& s, Args&) { return Variant(s.BackendType()); }},
        E{"SetConnectionString", InvokeKind::Method, 1,
          [](Javelle& s, Args& a) {
              s.SetConnectionString(a[0].isString() ? a[0].asString() : std::string());
              return Variant();
          }},
    });
    return table;
}

}  // namespace javelle
