// TUNSPSC: the code delete, the integrity answers and the per-code store the uploads use.
#include "components/pellion/catalog/TUNSPSC.h"

#include <algorithm>

#include "components/pellion/catalog/CodeTables.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using namespace platform;
using codes::ConnectionGuard;

namespace {

// The WHERE clause of the row of a full code: its parent and its last two digits.
std::string rowOf(const std::string& parent, const std::string& levelCode)
{
    // A row is keyed by everything before the last two digits plus those two digits; e.g. code
    // 432115 sits in the row with PARENTCODE 4321 and UNSPSCCODE 15.
    return " WHERE PARENTCODE = " + codes::quoted(parent) + " and UNSPSCCODE = " + codes::quoted(levelCode);
}

bool allDigits(std::string_view s)
{
    // The size check in StoreUNSPSCCode runs first, so the empty string, for which all_of is true,
    // never reaches this.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allZero(std::string_view s)
{
    // Used both on the whole code and on the digits after a "00" pair.
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
}

}  // namespace

// "Already there" is read from the data before the insert, so a failing database raises
// rather than passing for a code that exists.
int16_t StoreUNSPSCCode(const support::ConnectionPtr& connection, const std::string& code,
                        const std::string& description, bool overwrite, bool updateCommodity)
{
    // Only plain digits: a sign, a point or an exponent makes no code. A code of "00"
    // pairs alone names no level at all.
    if ((code.size() != 8 && code.size() != 10) || !allDigits(code) || allZero(code))
        return BadCode;
    // After the loop, parent, levelCode and level describe the last pair that is not "00".
    std::string parent, levelCode;
    int level = 0;
    const int levels = static_cast<int>(code.size() / 2);
    // Worked case 43211500: pairs 43, 21, 15 set level 3, parent 4321, levelCode 15; the final 00
    // is a trailing pair and is skipped.
    for (int i = 1; i <= levels; ++i) {
        std::string pair = code.substr(2 * (i - 1), 2);
        if (pair != "00") {
            parent = code.substr(0, 2 * (i - 1));
            levelCode = pair;
            level = i;
        } else if (i < levels && !allZero(std::string_view(code).substr(2 * i))) {
            return BadCode;
        }
    }
    // The parent row is found by splitting the parent the same way, e.g. 4321 into 43 and 21; a
    // level-1 code such as 43000000 has an empty parent and skips the check.
    if (!parent.empty() &&
        !codes::returnsRow(connection, "Select * from UNSPSCCODES" +
                                           rowOf(parent.substr(0, parent.size() - 2), parent.substr(parent.size() - 2))))
        return ParentMissing;

    int16_t result = Stored;
    // The insert lists no columns, so its values must follow the table's column order: parent,
    // level code, level, description.
    if (!codes::returnsRow(connection, "Select * from UNSPSCCODES" + rowOf(parent, levelCode))) {
        codes::executeCount(connection, "INSERT INTO UNSPSCCODES VALUES (" + codes::quoted(parent) + "," +
                                            codes::quoted(levelCode) + "," + std::to_string(level) + ", " +
                                            codes::quoted(description) + ")");
    } else {
        // An existing row is refused unless overwrite is set and the update touches at least one
        // row.
        result = CodeNotWritten;
        if (overwrite && codes::executeCount(connection, "UPDATE UNSPSCCODES SET DESCRIPTION = " +
                                                             codes::quoted(description) + rowOf(parent, levelCode)) > 0)
            result = Stored;
    }
    // The commodity is touched only once the code row is written and the caller asked for it.
    if (result != Stored || !updateCommodity)
        return result;

    // The commodity is keyed by the full code as given, trailing zeros included.
    if (!codes::returnsRow(connection,
                           "SELECT COMMODITYCODE FROM COMMODITY WHERE COMMODITYCODE = " + codes::quoted(code))) {
        codes::executeCount(connection, "INSERT INTO COMMODITY(COMMODITYCODE, DESCRIPTION) VALUES (" +
                                            codes::quoted(code) + ", " + codes::quoted(description) + ")");
        return Stored;
    }
    // The code row is already written at this point; this result reports only that the commodity
    // was refused.
    result = CommodityNotWritten;
    if (overwrite && codes::executeCount(connection, "UPDATE COMMODITY SET DESCRIPTION = " +
                                                         codes::quoted(description) +
                                                         " WHERE COMMODITYCODE = " + codes::quoted(code)) > 0)
        result = Stored;
    return result;
}

bool TUNSPSC::Delete(const std::string& iUNSPSCCode)
{
    try {
        Variant names(SafeArray::vector({Variant("UNSPSCCode")}));
        Variant values(SafeArray::vector({Variant(iUNSPSCCode)}));
        ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        Variant checkArgs[] = {Variant("Pellion"), Variant("UNSPSCCodes"), names, values};
        // The checker sees the code as passed, untrimmed; a False answer returns False with an
        // abort vote and deletes nothing.
        if (!CBool(checker->invoke("CheckDelete", checkArgs))) {
            support::MTS_SetAbort();
            return false;
        }
        // The trimmed code is split at its last two digits: 432115 gives parent 4321 and level
        // code 15; a two-digit code such as 43 gives an empty parent.
        const std::string code = Trim(iUNSPSCCode);
        const std::string parent = code.size() > 2 ? code.substr(0, code.size() - 2) : "";
        const std::string levelCode = code.size() > 2 ? code.substr(code.size() - 2) : code;
        ConnectionGuard cn(codes::OpenCatalogConnection());
        // No matching row raises not found, and the catch votes abort.
        if (codes::executeCount(cn.get(), "DELETE FROM UNSPSCCODES" + rowOf(parent, levelCode)) == 0)
            throw Error(codes::eUNSPSCCodeNotFound, "Pellion.UNSPSCCode.Delete", "UNSPSCCode not found");
        cn.close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.UNSPSCCode.Delete");
        throw;
    }
}

bool TUNSPSC::Exists(const Variant&, const Variant& iKeys, const Variant& iValues)
{
    try {
        bool found = false;
        std::string value;
        // The code is split the same way as in Delete; a missing key leaves the answer False
        // without a query.
        if (codes::lookupKey(iKeys, iValues, "UNSPSCCODES", value)) {
            const std::string code = Trim(value);
            const std::string parent = code.size() > 2 ? code.substr(0, code.size() - 2) : "";
            const std::string levelCode = code.size() > 2 ? code.substr(code.size() - 2) : code;
            ConnectionGuard cn(codes::OpenCatalogConnection(true));
            found = codes::returnsRow(cn.get(), "Select * from UNSPSCCODES" + rowOf(parent, levelCode));
            cn.close();
        }
        // A code that is not found still votes complete.
        support::MTS_SetComplete();
        return found;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Pellion.UNSPSCCode.Exists");
        throw;
    }
}

bool TUNSPSC::BeforeDelete(const Variant&, const Variant&, const Variant&)
{
    // Votes complete and allows the delete without looking at its arguments.
    support::MTS_SetComplete();
    return true;
}

// Slot order of _TUNSPSC, then IReferentialIntegrity's members.
const DispatchTable& TUNSPSC::dispatchTable() const
{
    using E = DispatchTable::Entry<TUNSPSC>;
    const auto M = InvokeKind::Method;
    static const DispatchTable table = DispatchTable::of<TUNSPSC>({
        E{"Delete", M, 1, [](TUNSPSC& t, Args& a) { return Variant(t.Delete(CStr(a.required(0)))); }},
        E{"UploadFromXLS", M, 3,
          [](TUNSPSC& t, Args& a) {
              // Both flags are required, and they are converted with CBool before the upload
              // starts.
              return Variant(t.UploadFromXLS(CStr(a.required(0)), CBool(a.required(1)), CBool(a.required(2))));
          }},
        E{"UploadFromXML", M, 3,
          [](TUNSPSC& t, Args& a) {
              return Variant(t.UploadFromXML(CStr(a.required(0)), CBool(a.required(1)), CBool(a.required(2))));
          }},
        E{"Exists", M, 3, [](TUNSPSC& t, Args& a) { return Variant(t.Exists(a[0], a[1], a[2])); }},
        E{"BeforeDelete", M, 3, [](TUNSPSC& t, Args& a) { return Variant(t.BeforeDelete(a[0], a[1], a[2])); }},
    });
    return table;
}

}  // namespace pellion
