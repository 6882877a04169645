// Faqlist: the FAQ entries and their two option lists.
#include "components/pellion/catalog/Faqlist.h"

#include "components/pellion/catalog/CodeTables.h"
#include "components/support/ErrorHandling.h"
#include "components/support/MTS.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Dictionary.h"

namespace pellion {

using namespace platform;

namespace {

ObjectPtr optionList(const char* sql)
{
    // Column 0 becomes the key and column 1 the value, so every query given here must select the
    // id first and the description second.
    auto rs = support::Sql_GetDisconnectedRecordset(sql, codes::CatalogConnectionString(), true);
    auto list = Dictionary::create();
    for (; !rs->AtEOF(); rs->MoveNext())
        list->Add(rs->GetFields()->Item(int32_t(0))->Value(), rs->GetFields()->Item(int32_t(1))->Value());
    // The recordset is closed before returning; the dictionary already holds the values it needs.
    rs->Close();
    return list;
}

}  // namespace

int32_t Faqlist::AddIssue(int32_t iProductID, int32_t iProductCategoryID, int32_t iFAQCategoryID,
                          int32_t iVisibilityOption, const std::string& iDescription, const std::string& iQuestion,
                          const std::string& iAnswer, const std::string&, const std::string& iAttachment,
                          const std::string& iLink)
{
    try {
        auto cn = ado::Connection::create();
        // This is a plain connection on the shared catalog string, opened directly rather than
        // through OpenCatalogConnection.
        cn->Open(codes::CatalogConnectionString(), "", "");
        auto rs = ado::Recordset::create();
        // A client cursor with a keyset, optimistic recordset lets AddNew and Update run on it.
        // The new row's FAQISSUEID is then read from that same row after Update.
        rs->setCursorLocation(ado::adUseClient);
        // The condition 1=0 returns the table's columns with no rows, so AddNew starts from an
        // empty set.
        rs->Open(Variant("SELECT * FROM FAQISSUE WHERE 1=0"), Variant(ObjectPtr(cn)), ado::adOpenKeyset,
                 ado::adLockOptimistic);
        rs->AddNew();
        // Each field is looked up by column name. A misspelt name throws at the Item lookup and
        // lands in the catch below.
        auto set = [&](const char* name, Variant value) {
            rs->GetFields()->Item(std::string_view(name))->setValue(std::move(value));
        };
        set("PRODUCTID", iProductID == 0 ? Variant::null() : Variant(iProductID));
        set("PRODUCTCATEGORYID", Variant(iProductCategoryID));
        set("FAQCATEGORYID", Variant(iFAQCategoryID));
        set("DESCRIPTION", Variant(iDescription));
        set("QUESTION", Variant(iQuestion));
        set("VISIBILITY", Variant(iVisibilityOption));
        set("ANSWER", Variant(iAnswer));
        set("DATE", Variant(Today()));
        set("ATTACHMENT", Variant(iAttachment));
        set("LINK", Variant(iLink));
        // Update writes the row. FAQISSUEID is assigned by the database, so it can be read only
        // after this call.
        rs->Update();
        int32_t id = CLng(rs->GetFields()->Item(std::string_view("FAQISSUEID"))->Value());
        cn->Close();
        return id;
    } catch (...) {
        // On any failure the transaction is voted to abort and the error is raised with the method
        // name. The exception is then rethrown to the caller.
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.Faqlist.AddIssue()");
        throw;
    }
}

ObjectPtr Faqlist::GetFAQCategories()
{
    try {
        // The categories are keyed by FAQCATEGORYID, with the description as the value.
        return optionList("SELECT FAQCATEGORYID, FAQCATEGORYDESCRIPTION FROM FAQCATEGORY");
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.Faqlist.GetFAQCategories()");
        throw;
    }
}

ObjectPtr Faqlist::GetFAQVisibilityOptions()
{
    try {
        return optionList("SELECT VISIBILITYID, VISIBILITYDESCRIPTION FROM FAQVISIBILITY");
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.Faqlist.GetFAQVisibilityOptions()");
        throw;
    }
}

// Slot order of _Faqlist.
const DispatchTable& Faqlist::dispatchTable() const
{
    using E = DispatchTable::Entry<Faqlist>;
    const auto M = InvokeKind::Method;
    // The table is built once, on first use. The entries must stay in the interface's slot order,
    // and each number is the count of arguments the entry takes.
    static const DispatchTable table = DispatchTable::of<Faqlist>({
        E{"AddIssue", M, 10,
          [](Faqlist& t, Args& a) {
              // All ten arguments are required and converted before AddIssue runs; a failed CLng
              // or CStr throws first. The eighth (iDate) is converted too, although AddIssue
              // ignores it.
              return Variant(t.AddIssue(CLng(a.required(0)), CLng(a.required(1)), CLng(a.required(2)),
                                        CLng(a.required(3)), CStr(a.required(4)), CStr(a.required(5)),
                                        CStr(a.required(6)), CStr(a.required(7)), CStr(a.required(8)),
                                        CStr(a.required(9))));
          }},
        E{"GetFAQCategories", M, 0, [](Faqlist& t, Args&) { return Variant(t.GetFAQCategories()); }},
        E{"GetFAQVisibilityOptions", M, 0, [](Faqlist& t, Args&) { return Variant(t.GetFAQVisibilityOptions()); }},
    });
    return table;
}

}  // namespace pellion
