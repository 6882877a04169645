#include "outside/traxis/ResultObject.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace traxis {

using namespace platform;

namespace {
ClassRegistration resultObjectRegistration{ClassInfo{"Traxis.ResultObject", "{6F1D2C40-7A3B-4E0B-9B52-0D5E8C4A7102}",
                                         TransactionAttribute::None, ThreadingModel::Both,
                                         [] { return std::make_shared<ResultObject>(); }}};
}

ResultObject::ResultObject() : m_returnKeys(Dictionary::create()) {}

void ResultObject::AddResult(const ResultObject& other)
{
    m_errors.insert(m_errors.end(), other.m_errors.begin(), other.m_errors.end());
    m_fieldErrors.insert(m_fieldErrors.end(), other.m_fieldErrors.begin(), other.m_fieldErrors.end());
    for (const auto& e : other.m_returnKeys->entries())
        m_returnKeys->setItem(e.key, e.item);
}

void ResultObject::AddError(std::string messageKey) { m_errors.push_back(std::move(messageKey)); }

void ResultObject::AddFieldError(std::string messageKey, std::string fieldName)
{
    m_fieldErrors.emplace_back(std::move(messageKey), std::move(fieldName));
}

void ResultObject::AddReturnKey(const Variant& name, const Variant& value) { m_returnKeys->setItem(name, value); }

const DispatchTable& ResultObject::dispatchTable() const
{
    using E = DispatchTable::Entry<ResultObject>;
    static const DispatchTable t = DispatchTable::of<ResultObject>({
        E{"AddResult", InvokeKind::Method, 1,
          [](ResultObject& r, Args& a) {
              auto other = a.required(0).as<ResultObject>();
              if (!other)
                  raiseStandard(err::TypeMismatch, "Traxis.ResultObject");
              r.AddResult(*other);
              return Variant();
          }},
        E{"Errors", InvokeKind::PropertyGet, 0,
          [](ResultObject& r, Args&) {
              std::vector<Variant> keys(r.errors().begin(), r.errors().end());
              return Variant(SafeArray::vector(std::move(keys)));
          }},
        E{"AddError", InvokeKind::Method, 1,
          [](ResultObject& r, Args& a) {
              r.AddError(CStr(a.required(0)));
              return Variant();
          }},
        E{"AddFieldError", InvokeKind::Method, 2,
          [](ResultObject& r, Args& a) {
              r.AddFieldError(CStr(a.required(0)), a.isMissing(1) ? std::string() : CStr(a[1]));
              return Variant();
          }},
        E{"Success", InvokeKind::PropertyGet, 0, [](ResultObject& r, Args&) { return Variant(r.Success()); }},
        E{"FieldErrors", InvokeKind::PropertyGet, 0,
          [](ResultObject& r, Args&) {
              auto d = Dictionary::create();
              for (const auto& [key, field] : r.fieldErrors())
                  d->setItem(Variant(field), Variant(key));
              return Variant(d);
          }},
        E{"ReturnKeys", InvokeKind::PropertyGet, 0, [](ResultObject& r, Args&) { return Variant(r.ReturnKeys()); }},
        E{"AddReturnKey", InvokeKind::Method, 2,
          [](ResultObject& r, Args& a) {
              r.AddReturnKey(a.required(0), a[1]);
              return Variant();
          }},
    });
    return t;
}

}  // namespace traxis
