// DRecordset's members in interface slot order for late binding.
#include "components/omrial/DRecordset.h"

#include "platform/ado/Connection.h"
#include "platform/automation/Conversions.h"

namespace omrial {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;
using platform::CStr;

// Builds the late-binding table on the first call and keeps it in a function-local static, so
// every DRecordset shares one table. Each entry pairs a script-visible name and invoke kind with
// an argument count and a lambda. The lambda converts the Variant arguments, calls the member and
// wraps the result. Members that return nothing give an empty Variant.
const platform::DispatchTable& DRecordset::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<DRecordset>;
    using R = DRecordset;
    // M, G and P keep the entry lines short. Only the Fields, EOF and m_-field entries use G or P,
    // so those names are properties and every other name is a method.
    const auto M = InvokeKind::Method;
    const auto G = InvokeKind::PropertyGet;
    const auto P = InvokeKind::PropertyPut;
    // The static is built once under the language's guarded initialization; later calls only
    // return it.
    static const platform::DispatchTable table = platform::DispatchTable::of<DRecordset>({
        E{"Initialize", M, 3, [](R& r, Args& a) {
              // The page argument is not required: anything that is not an object reaches
              // Initialize as nullptr. The recordset ID goes through CInt to int16_t. The
              // connection argument is taken as a Connection object.
              r.Initialize(a[0].isObject() ? a[0].asObject() : nullptr, platform::CInt(a.required(1)),
                           a[2].as<platform::ado::Connection>());
              // Initialize returns nothing, so the call gets an empty Variant rather than a value.
              return Variant();
          }},
        E{"SetConnection", M, 1, [](R& r, Args& a) { r.SetConnection(CStr(a.required(0))); return Variant(); }},
        E{"SetState", M, 1, [](R& r, Args& a) { r.SetState(CStr(a.required(0))); return Variant(); }},
        E{"SetDefaultSortReversed", M, 1, [](R& r, Args& a) { r.SetDefaultSortReversed(platform::CBool(a.required(0))); return Variant(); }},
        E{"GetState", M, 0, [](R& r, Args&) { return Variant(r.GetState()); }},
        E{"GetCurrentSortOrder", M, 1, [](R& r, Args& a) { return Variant(r.GetCurrentSortOrder(CStr(a.required(0)))); }},
        E{"GetStateSorted", M, 1, [](R& r, Args& a) { return Variant(r.GetStateSorted(CStr(a.required(0)))); }},
        E{"GetStateFirst", M, 0, [](R& r, Args&) { return Variant(r.GetStateFirst()); }},
        E{"GetStatePrev", M, 0, [](R& r, Args&) { return Variant(r.GetStatePrev()); }},
        E{"GetStateNext", M, 0, [](R& r, Args&) { return Variant(r.GetStateNext()); }},
        E{"GetStateLast", M, 0, [](R& r, Args&) { return Variant(r.GetStateLast()); }},
        E{"GetUrlSorted", M, 1, [](R& r, Args& a) { return Variant(r.GetUrlSorted(CStr(a.required(0)))); }},
        E{"GetUrlFirst", M, 0, [](R& r, Args&) { return Variant(r.GetUrlFirst()); }},
        E{"GetUrlPrev", M, 0, [](R& r, Args&) { return Variant(r.GetUrlPrev()); }},
        E{"GetUrlNext", M, 0, [](R& r, Args&) { return Variant(r.GetUrlNext()); }},
        E{"GetUrlLast", M, 0, [](R& r, Args&) { return Variant(r.GetUrlLast()); }},
        E{"SetPageSize", M, 1, [](R& r, Args& a) { r.SetPageSize(platform::CInt(a.required(0))); return Variant(); }},
        E{"GetPageSize", M, 0, [](R& r, Args&) { return Variant(r.GetPageSize()); }},
        E{"SetRecCountON", M, 0, [](R& r, Args&) { r.SetRecCountON(); return Variant(); }},
        E{"SetRecCountOFF", M, 0, [](R& r, Args&) { r.SetRecCountOFF(); return Variant(); }},
        E{"GetIsRecCountON", M, 0, [](R& r, Args&) { return Variant(r.GetIsRecCountON()); }},
        E{"GetTotalNumberOfRecords", M, 0, [](R& r, Args&) { return Variant(r.GetTotalNumberOfRecords()); }},
        E{"GetRecordNumberForFirstRecordOnPage", M, 0, [](R& r, Args&) { return Variant(r.GetRecordNumberForFirstRecordOnPage()); }},
        E{"GetRecordNumberForLastRecordOnPage", M, 0, [](R& r, Args&) { return Variant(r.GetRecordNumberForLastRecordOnPage()); }},
        E{"IsOpen", M, 0, [](R& r, Args&) { return Variant(r.IsOpen()); }},
        E{"SetDefaultSortFields", M, 1, [](R& r, Args& a) { r.SetDefaultSortFields(CStr(a.required(0))); return Variant(); }},
        E{"GetDefaultSortFields", M, 0, [](R& r, Args&) { return Variant(r.GetDefaultSortFields()); }},
        E{"OpenRS", M, 2, [](R& r, Args& a) { r.OpenRS(CStr(a.required(0)), CStr(a.required(1))); return Variant(); }},
        E{"GetDefault", M, 1, [](R& r, Args& a) { return Variant(r.GetDefault(a.required(0))); }, 0},
        E{"Fields", G, 0, [](R& r, Args&) { return r.Fields() ? Variant(r.Fields()) : Variant::nothing(); }},
        E{"EOF", G, 0, [](R& r, Args&) { return Variant(r.EOF_()); }},
        E{"MoveNext", M, 0, [](R& r, Args&) { r.MoveNext(); return Variant(); }},
        E{"GetRecordsetName", M, 0, [](R& r, Args&) { return r.GetRecordsetName(); }},
        E{"MoveFirst", M, 0, [](R& r, Args&) { r.MoveFirst(); return Variant(); }},
        E{"GetDataAsRecordSet", M, 1, [](R& r, Args& a) { r.GetDataAsRecordSet(a.ref(0)); return Variant(); }},
        E{"m_lDisplayPage", G, 0, [](R& r, Args&) { return Variant(r.m_lDisplayPage); }},
        E{"m_lDisplayPage", P, 1, [](R& r, Args& a) { r.m_lDisplayPage = platform::CLng(a.required(0)); return Variant(); }},
        E{"m_lTotalPages", G, 0, [](R& r, Args&) { return Variant(r.m_lTotalPages); }},
        E{"m_lTotalPages", P, 1, [](R& r, Args& a) { r.m_lTotalPages = platform::CLng(a.required(0)); return Variant(); }},
        E{"m_leftPageNumber", G, 0, [](R& r, Args&) { return Variant(r.m_leftPageNumber); }},
        E{"m_leftPageNumber", P, 1, [](R& r, Args& a) { r.m_leftPageNumber = platform::CLng(a.required(0)); return Variant(); }},
        E{"m_rightPageNumber", G, 0, [](R& r, Args&) { return Variant(r.m_rightPageNumber); }},
        E{"m_rightPageNumber", P, 1, [](R& r, Args& a) { r.m_rightPageNumber = platform::CLng(a.required(0)); return Variant(); }},
        E{"SetPageJump", M, 2, [](R& r, Args& a) {
              // The flag goes through CBool and the count of displayable pages through CInt, which
              // fits the int16_t parameter.
              r.SetPageJump(platform::CBool(a.required(0)), platform::CInt(a.required(1)));
              return Variant();
          }},
        E{"GetPageJump", M, 0, [](R& r, Args&) { return Variant(r.GetPageJump()); }},
        E{"SetPageState", M, 2, [](R& r, Args& a) {
              // The position goes through CLng because SetPageState takes a 32-bit page position,
              // unlike the 16-bit counts elsewhere.
              r.SetPageState(CStr(a.required(0)), platform::CLng(a.required(1)));
              return Variant();
          }},
        E{"GetStatePrevPage", M, 0, [](R& r, Args&) { return Variant(r.GetStatePrevPage()); }},
        E{"GetStateNextPage", M, 0, [](R& r, Args&) { return Variant(r.GetStateNextPage()); }},
        E{"GetUrlForPage", M, 1, [](R& r, Args& a) {
              // GetUrlForPage takes its page number by reference, so the wrapper works on a local
              // copy first.
              int32_t p = platform::CLng(a.required(0));
              // GetUrlForPage may change p, for example to keep the requested page within the
              // pages that exist.
              std::string url = r.GetUrlForPage(p);
              // The possibly changed page number is written back into the caller's own variable
              // through a.ref(0), but only when an argument was passed. This lets a script see the
              // page the URL actually points to.
              if (a.count() > 0)
                  a.ref(0) = Variant(p);
              // The URL is the return value, while the page number comes back through the
              // by-reference argument.
              return Variant(url);
          }},
        E{"GetCurrentState", M, 0, [](R& r, Args&) { return Variant(r.GetCurrentState()); }},
    });
    // Every call after the first returns the same table object.
    return table;
}

}  // namespace omrial
