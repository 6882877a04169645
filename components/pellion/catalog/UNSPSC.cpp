// UNSPSC: the readers of the classification code tree.
#include "components/pellion/catalog/UNSPSC.h"

#include "components/pellion/catalog/CodeTables.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace pellion {

using namespace platform;
using codes::ConnectionGuard;

bool UNSPSC::Delete(const std::string&)
{
    // Raises the retirement error instead of deleting anything; no table is touched.
    codes::raiseDeprecated("This method is depricated, Use Pellion.TUNSPSC.Delete");
}

ObjectPtr UNSPSC::GetAllUNSPSCCodes(int16_t iLevelNumber, const std::string& iParentCode)
{
    try {
        // The level filter is always applied, and the parent filter only when a parent is given.
        // An empty parent therefore returns the whole level across all parents.
        std::string sql = "SELECT * FROM UNSPSCCodes WHERE LEVELNUMBER = " + std::to_string(iLevelNumber);
        if (!iParentCode.empty())
            sql += " AND PARENTCODE = " + codes::quoted(iParentCode);
        sql += " ORDER BY LEVELNUMBER, PARENTCODE, UNSPSCCODE";
        ConnectionGuard cn(ado::Connection::create());
        cn->Open(codes::CatalogConnectionString(), "", "");
        auto rs = ado::Recordset::create();
        // A forward-only, read-only cursor suffices because the rows are read once, in the ORDER
        // BY order.
        rs->Open(Variant(sql), Variant(ObjectPtr(cn.get())), ado::adOpenForwardOnly, ado::adLockReadOnly);
        auto result = Dictionary::create();
        for (; !rs->AtEOF(); rs->MoveNext()) {
            const auto& fields = rs->GetFields();
            // The key is the trimmed parent followed by the row's own code as stored. For example,
            // parent "43" and code "21" give key "4321", mapped to that row's DESCRIPTION.
            std::string code = Trim(CStr(fields->Item(std::string_view("PARENTCODE"))->Value())) +
                               CStr(fields->Item(std::string_view("UNSPSCCODE"))->Value());
            result->Add(Variant(code), fields->Item(std::string_view("DESCRIPTION"))->Value());
        }
        rs->Close();
        cn.close();
        return result;
    } catch (...) {
        support::Err_Raise("Pellion.UNSPSC.getAllUNSPSCCodes");
        throw;
    }
}

ObjectPtr UNSPSC::levelOf(const std::string& code)
{
    // Each level adds two characters, so a code shorter than two characters has no level and
    // raises InvalidProcedureCall.
    if (code.size() < 2)
        raiseStandard(err::InvalidProcedureCall, "Pellion");
    // The level is half the length and the parent is everything but the last two characters. For
    // example, "432115" gives level 3 under "4321", and "43211" gives level 2 under "432".
    return GetAllUNSPSCCodes(static_cast<int16_t>(code.size() / 2), code.substr(0, code.size() - 2));
}

std::string UNSPSC::getUNSPSCDescription(const std::string& i_UNSPSCCode)
{
    // An empty code answers "" without a query. Otherwise the whole level under the code's parent
    // is loaded and the code is looked up as a key.
    if (i_UNSPSCCode.empty())
        return "";
    auto level = std::static_pointer_cast<Dictionary>(levelOf(i_UNSPSCCode));
    return level->Exists(Variant(i_UNSPSCCode)) ? CStr(level->Item(Variant(i_UNSPSCCode))) : "";
}

bool UNSPSC::IsUNSPSCCodeExists(const std::string& i_UNSPSCCode)
{
    // Same lookup as getUNSPSCDescription: empty is false without a query, otherwise the code is
    // tested for membership in its own level.
    if (i_UNSPSCCode.empty())
        return false;
    auto level = std::static_pointer_cast<Dictionary>(levelOf(i_UNSPSCCode));
    return level->Exists(Variant(i_UNSPSCCode));
}

bool UNSPSC::CheckifChildExists(const std::string& i_sParentCode)
{
    try {
        ConnectionGuard cn(ado::Connection::create());
        cn->Open(codes::CatalogConnectionString(), "", "");
        auto rs = ado::Recordset::create();
        // The parent is escaped so its own characters match literally, and the trailing % accepts
        // any PARENTCODE that starts with it, so rows at any depth below count.
        rs->Open(Variant("SELECT * FROM UNSPSCCodes WHERE PARENTCODE LIKE N'" +
                         support::Gen_SqlLikeEscape(i_sParentCode) + "%'"),
                 Variant(ObjectPtr(cn.get())), ado::adOpenKeyset, ado::adLockReadOnly);
        bool found = rs->RecordCount() != 0;
        rs->Close();
        cn.close();
        return found;
    } catch (...) {
        support::Err_Raise("Pellion.UNSPSC.CheckifChildExists");
        throw;
    }
}

bool UNSPSC::Exists(const Variant&, const Variant&, const Variant&)
{
    codes::raiseDeprecated("This method is depricated, Use Pellion.TUNSPSC.Exists");
}

bool UNSPSC::BeforeDelete(const Variant&, const Variant&, const Variant&)
{
    codes::raiseDeprecated("This method is depricated, Use Pellion.TUNSPSC.IReferentialIntegrity_BeforeDelete");
}

// Slot order of _UNSPSC, then IReferentialIntegrity's members.
const DispatchTable& UNSPSC::dispatchTable() const
{
    using E = DispatchTable::Entry<UNSPSC>;
    const auto M = InvokeKind::Method;
    static const DispatchTable table = DispatchTable::of<UNSPSC>({
        E{"Delete", M, 1, [](UNSPSC& t, Args& a) { return Variant(t.Delete(CStr(a.required(0)))); }},
        E{"GetAllUNSPSCCodes", M, 2,
          [](UNSPSC& t, Args& a) {
              // Both arguments are required. The level is converted with CInt to the 16-bit
              // parameter type.
              return Variant(t.GetAllUNSPSCCodes(CInt(a.required(0)), CStr(a.required(1))));
          }},
        E{"getUNSPSCDescription", M, 1,
          [](UNSPSC& t, Args& a) { return Variant(t.getUNSPSCDescription(CStr(a.required(0)))); }},
        E{"IsUNSPSCCodeExists", M, 1,
          [](UNSPSC& t, Args& a) { return Variant(t.IsUNSPSCCodeExists(CStr(a.required(0)))); }},
        E{"CheckifChildExists", M, 1,
          [](UNSPSC& t, Args& a) { return Variant(t.CheckifChildExists(CStr(a.required(0)))); }},
        E{"Exists", M, 3, [](UNSPSC& t, Args& a) { return Variant(t.Exists(a[0], a[1], a[2])); }},
        E{"BeforeDelete", M, 3, [](UNSPSC& t, Args& a) { return Variant(t.BeforeDelete(a[0], a[1], a[2])); }},
    });
    return table;
}

}  // namespace pellion
