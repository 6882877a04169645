// ProductXML's field checks: the existence query they share with the validation, the
// faulty fields of one product and the checked product lists. Nothing here writes.
#include <cmath>
#include <cstdio>
#include <limits>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/product/Util.h"
#include "components/pellion/xmlimport/ColumnRanges.h"
#include "components/pellion/xmlimport/ProductXML.h"
#include "components/support/ErrorHandling.h"
#include "components/support/Sql.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Command.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"
#include "platform/xml/DomNode.h"

namespace pellion {

using platform::Variant;
using namespace platform::xml;

namespace {

// The columns the checks look values up in, with how each stores its values. Level codes
// of the classification tree are kept as two digits.
struct KeyColumn {
    // The table's name as it goes into the statement.
    const char* table;
    // The column's own spelling, used in the SQL text instead of the caller's spelling.
    const char* column;
    // True means the value is bound as wide text of up to 4000 characters; false means it is bound
    // as an integer.
    bool text;
    // For a text column given a number, this is how many digits it is zero-padded to; 0 means no
    // padding.
    int padTo;
};
// Only these table and column pairs can be looked up. Exists fails with E_INVALIDARG for any other
// pair.
constexpr KeyColumn keyColumns[] = {
    {"COMMODITY", "COMMODITYCODE", true, 0},  {"UNIT", "UNITCODE", true, 0},
    {"UNIT", "UNITDESCRIPTION", true, 0},     {"CONTRACTLINES", "CONTRACTCODE", true, 0},
    {"CONTRACTLINES", "NUMBER", false, 0},    {"UNSPSCCODES", "PARENTCODE", true, 0},
    {"UNSPSCCODES", "UNSPSCCODE", true, 2},   {"HAZARDOUSCLASS", "CLASSCODE", true, 0},
};

const KeyColumn& keyColumn(const std::string& table, const std::string& column)
{
    // The table must match exactly, while the column is compared after upper-casing.
    for (const auto& key : keyColumns)
        if (table == key.table && platform::UCase(column) == key.column)
            return key;
    throw platform::Error(platform::err::E_INVALIDARG, "Pellion.ProductXML",
                          "No look-up is known for " + table + "." + column);
}

[[noreturn]] void notANumber(const std::string& column, const Variant& value)
{
    throw platform::Error(platform::err::TypeMismatch, "Pellion.ProductXML",
                          "Type mismatch: " + column + " needs a number, not '" + platform::CStr(value) + "'");
}

// The value must be numeric and exactly 0 or 1: "1" and "0.0" pass, "2" and "yes" fail.
bool isZeroOrOne(const Variant& value)
{
    if (!platform::IsNumeric(value))
        return false;
    double number = platform::CDbl(value);
    return number == 0 || number == 1;
}

}  // namespace

bool ProductXML::Exists(const std::string& table, const std::vector<std::string>& keyNames,
                        const std::vector<Variant>& keyValues, const std::vector<std::string>& keyTypes)
{
    std::shared_ptr<platform::ado::Connection> connection;
    std::shared_ptr<platform::ado::Recordset> rs;
    try {
        // Every value is bound by its column's type; names come from the known columns.
        auto cmd = platform::ado::Command::create();
        std::string where;
        // The i-th name, value and type belong together. A missing value or type at an index
        // throws from at().
        for (size_t i = 0; i < keyNames.size(); ++i) {
            const KeyColumn& key = keyColumn(table, keyNames[i]);
            const Variant& value = keyValues.at(i);
            Variant bound;
            // A value is bound as text only when the caller says STRING and the column stores
            // text. Every other case takes the numeric path.
            if (keyTypes.at(i) == "STRING" && key.text) {
                bound = Variant(platform::CStr(value));
            } else {
                // An absent companion is no number either: the look-up cannot be made.
                if (!platform::IsNumeric(value) || platform::CStr(value).empty())
                    notANumber(key.column, value);
                double number = platform::CDbl(value);
                // A fraction such as 2.5 can equal no stored integer key, so the answer is false
                // without a query.
                if (number != std::floor(number) || std::fabs(number) > std::numeric_limits<int32_t>::max())
                    return false;  // no stored key equals it
                if (key.text) {
                    char digits[16];
                    // With padTo 2, 7 becomes "07" and 123 stays "123". With padTo 0 no zeros are
                    // added.
                    std::snprintf(digits, sizeof digits, "%0*d", key.padTo, static_cast<int>(number));
                    bound = Variant(std::string(digits));
                } else {
                    bound = Variant(static_cast<int32_t>(number));
                }
            }
            where += std::string(i ? " AND " : "") + key.column + "=?";
            cmd->GetParameters()->Append(cmd->CreateParameter(
                key.column, key.text ? platform::ado::adVarWChar : platform::ado::adInteger,
                platform::ado::adParamInput, key.text ? 4000 : 0, bound));
        }
        // A fresh connection is opened per look-up, separate from the one kept in m_connection.
        connection = OpenCatalogConnection(CatalogConnectionString(), true);
        cmd->setActiveConnection(connection);
        cmd->setCommandType(platform::ado::adCmdText);
        // Only whether a row exists matters, so just the first key's column is selected.
        cmd->setCommandText("SELECT " + std::string(keyColumn(table, keyNames.at(0)).column) + " FROM " + table +
                            " WHERE " + where);
        rs = cmd->Execute();
        bool found = !rs->AtEOF();
        support::Sql_CloseRecordset(rs);
        support::Sql_CloseConnection(connection);
        return found;
    } catch (...) {
        try {
            support::Sql_CloseRecordset(rs);
            support::Sql_CloseConnection(connection);
        } catch (...) {
        }
        support::Err_Raise("Pellion.ProductXML.Exists");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> ProductXML::getErrorFields(platform::Dictionary& product)
{
    try {
        auto errors = platform::Dictionary::create();
        if (product.Count() > 0) {
            const auto fields = product.entries();  // as they stand when the check starts
            // The switch is read before the loop, because the UNSPSCCODE branch reads m_switch
            // directly.
            classificationSwitch();
            for (const auto& field : fields) {
                const std::string name = platform::UCase(platform::CStr(field.key));
                const Variant& value = field.item;
                // The key keeps its original spelling for Exists, which upper-cases it when it
                // matches the column.
                const std::string heldName = platform::CStr(field.key);
                bool ok = true;
                if (name == "BUYERID") {
                    auto users = user();
                    // The ids are split by the separator current at this point. fillProduct sets
                    // it from the product's own MULTIPLEBUYERSEPARATOR, if the product has one.
                    const std::string separator = separatorOrDefault();
                    platform::SafeArray parts = platform::Split(platform::CStr(value), separator);
                    for (int32_t i = parts.lbound(); i <= parts.ubound() && ok; ++i) {
                        std::string part = platform::CStr(parts.at(i));
                        // Each non-empty id is trimmed and must exist and hold the buyer role. The
                        // loop stops at the first id that fails.
                        if (part.empty() || part == separator)
                            continue;
                        Variant id(platform::Trim(part));
                        ok = platform::CBool(users->call("CheckUserExists", id)) &&
                             platform::CBool(users->call("GetBuyerRole", id));
                    }
                } else if (name == "COMMODITYCODE") {
                    ok = Exists("COMMODITY", {heldName}, {value}, {"STRING"});
                } else if (name == "UNITCODE") {
                    // Both look-ups always run. The unit passes if it matches either a description
                    // or a code.
                    bool byDescription = Exists("UNIT", {"UNITDESCRIPTION"}, {value}, {"STRING"});
                    bool byCode = Exists("UNIT", {"UNITCODE"}, {value}, {"STRING"});
                    ok = byDescription || byCode;
                } else if (name == "CONTRACTCODE") {
                    // The contract code and number are checked as a pair. The companion comes from
                    // the same product, so a missing or non-numeric NUMBER makes Exists raise.
                    ok = Exists("CONTRACTLINES", {heldName, "NUMBER"}, {value, product.Item(Variant("NUMBER"))},
                                {"STRING", "SMALLINT"});
                } else if (name == "NUMBER") {
                    ok = Exists("CONTRACTLINES", {heldName, "CONTRACTCODE"},
                                {value, product.Item(Variant("CONTRACTCODE"))}, {"SMALLINT", "STRING"});
                } else if (name == "BUSINESSID") {
                    // The component answers -1 for a business id it does not find.
                    ok = platform::CLng(businessPartner()->call("GetBusinessPartnerIDByBusinessID",
                                                                platform::CStr(value))) != -1;
                } else if (name == "PRODUCTEFFECTIVITYDATE" || name == "PRODUCTEXPIRYDATE") {
                    ok = IsValidUSDate(platform::CStr(value)) && xmlimport::fitsDateTime(platform::CStr(value));
                } else if (name == "GTIN") {
                    ok = xmlimport::isGtin(value);
                } else if (name == "DELIVERYLEADTIME") {
                    ok = xmlimport::fitsInt(value);
                } else if (name == "MINORDERQTY" || name == "MULTIPLEOF" || name == "LOTSIZE") {
                    ok = platform::IsNumeric(value);
                } else if (name == "MULTIPLEBUYER" || name == "SERVICEITEM") {
                    ok = isZeroOrOne(value);
                } else if (name == "MULTIPLEBUYERSEPARATOR") {
                    m_separator = platform::CStr(value);
                    // The value is kept as the separator even when it is not one of the five
                    // accepted characters.
                    ok = m_separator == "\\" || m_separator == "/" || m_separator == "\"" || m_separator == ";" ||
                         m_separator == ",";
                } else if (name == "UNSPSCCODE") {
                    if (m_switch == "YES") {
                        std::string code = platform::Trim(platform::CStr(value));
                        // Example: "43211507" splits into parent "432115" and level 7, which
                        // Exists pads back to "07" for the look-up.
                        std::string parent = platform::Left(code, platform::Len(code) - 2);
                        int16_t level = platform::CInt(Variant(platform::Right(code, 2)));
                        ok = Exists("UNSPSCCODES", {"PARENTCODE", "UNSPSCCODE"}, {Variant(parent), Variant(level)},
                                    {"STRING", "INTEGER"});
                    }
                } else if (name == "CLASSCODE") {
                    ok = Exists("HAZARDOUSCLASS", {"CLASSCODE"}, {value}, {"STRING"});
                }
                // Only the first failure of a key is recorded, together with the value that
                // failed.
                if (!ok && !errors->Exists(field.key))
                    errors->Add(field.key, value);
            }
        }
        // These checks also run for an empty product. A missing or empty required field is added
        // with "", unless it is already recorded.
        for (const char* required : {"PRODUCTDESCRIPTION", "PARTNUMBER", "UNITCODE"}) {
            Variant name(required);
            if (platform::CStr(product.Item(name)).empty() && !errors->Exists(name))
                errors->Add(name, Variant(std::string()));
        }
        return errors;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.getErrorFields");
        throw;
    }
}

bool ProductXML::isProductValid(platform::Dictionary& product) { return getErrorFields(product)->Count() == 0; }

std::shared_ptr<platform::Dictionary> ProductXML::getErrorsInProductValues(const std::string& iStringOrUrl,
                                                                           bool iIsUrl,
                                                                           const std::string& iBuyFromPartNr)
{
    try {
        auto product = readOneProductFromXML(iStringOrUrl, iIsUrl, iBuyFromPartNr);
        return getErrorFields(*product);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.getErrorsInProductValues");
        throw;
    }
}

std::shared_ptr<platform::Collection> ProductXML::checkedList(const std::string& iStringOrUrl, bool iIsUrl,
                                                              bool updates)
{
    DomDocumentPtr document;
    auto products = getProductNodeList(document, iStringOrUrl, iIsUrl);
    auto list = platform::Collection::create();
    for (const auto& element : *products) {
        auto number = element->getAttribute("buyfrompartnumber");
        // Elements that are empty or have no part number are skipped, as in
        // readBFPartNumbersFromXML.
        if (!element->hasChildNodes() || !number)
            continue;
        Variant description;
        // The update list shows only stored products, with the catalog's description.
        if (updates) {
            description = getProductName(*number);
            if (description.isNull())
                continue;  // not in the catalog
        }
        auto product = platform::Dictionary::create();
        // Update checks keep names as written and insert checks upper-case them. Neither pads
        // GTINs.
        fillProduct(*product, *element->childNodes(), updates ? NameCase::AsWritten : NameCase::Upper, false);
        bool valid = isProductValid(*product);
        // The insert list takes its description from the document's own field.
        if (!updates)
            description = Variant(platform::CStr(product->Item(Variant("PRODUCTDESCRIPTION"))));
        // Each entry is a collection of part number, description and validity, in that order.
        auto item = platform::Collection::create();
        item->Add(Variant(*number));
        item->Add(description);
        item->Add(Variant(valid));
        list->Add(Variant(item));
    }
    return list;
}

std::shared_ptr<platform::Collection> ProductXML::GetCheckedProductUpdateList(const std::string& iStringOrUrl,
                                                                              bool iIsUrl)
{
    try {
        return checkedList(iStringOrUrl, iIsUrl, true);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.GetCheckedProductUpdateList");
        throw;
    }
}

std::shared_ptr<platform::Collection> ProductXML::GetCheckedProductInsertList(const std::string& iStringOrUrl,
                                                                              bool iIsUrl)
{
    try {
        return checkedList(iStringOrUrl, iIsUrl, false);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.GetCheckedProductInsertList");
        throw;
    }
}

}  // namespace pellion
