// ProductXML's validated values: a product dictionary turned into what is written (look-ups
// dropped when their reference is missing, conversions, texts cut to their columns'
// widths), and the split into product columns and property values.
#include <set>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/product/Util.h"
#include "components/pellion/xmlimport/ColumnRanges.h"
#include "components/pellion/xmlimport/ProductXML.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;

namespace {

// The PRODUCT columns a document may write.
const std::set<std::string>& productColumns()
{
    static const std::set<std::string> names = {
        "COMMODITYCODE", "UNITCODE",        "CONTRACTCODE",           "NUMBER",           "BUSINESSPARTNERID",
        "PRODUCTDESCRIPTION", "PRODUCTREMARK", "IMAGEFILENAME",       "TECHNICALIMAGE",   "URL",
        "PRODUCTXML",    "BUYFROMCONTACTEMAIL", "PRODUCTEFFECTIVITYDATE", "PRODUCTEXPIRYDATE", "BUYFROMCONTACTINFO",
        "CLASSIFICATION", "MULTIPLEOF",     "MINORDERQTY",            "USERID",           "PARTNUMBER",
        "UNSPSCCODE",    "GTIN",            "DISABLED",               "MULTIPLEBUYER",    "MFRPARTNUMBER",
        "LOTSIZE",       "DELIVERYLEADTIME", "CLASSCODE",             "SERVICEITEM"};
    return names;
}

// The widths that texts are cut to, by field name.
int16_t widthOf(const std::string& name)
{
    if (name == "PARTNUMBER" || name == "MFRPARTNUMBER")
        return 50;
    if (name == "PRODUCTDESCRIPTION" || name == "PRODUCTREMARK" || name == "IMAGEFILENAME" ||
        name == "TECHNICALIMAGE" || name == "URL" || name == "PRODUCTXML" || name == "BUYFROMCONTACTINFO")
        return 255;
    if (name == "CLASSIFICATION")
        return 32;
    if (name == "BUYFROMCONTACTEMAIL")
        return 30;
    return 0;
}

constexpr int32_t OtherWidth = 30;
constexpr int32_t UserIdWidth = 30;

}  // namespace

void ProductXML::truncateValue(platform::Dictionary& values, const Variant& name, const std::string& value,
                               int16_t length)
{
    values.Remove(name);
    values.Add(name, Variant(platform::Left(value, length)));
}

std::shared_ptr<platform::Dictionary> ProductXML::getValidatedProductValues(platform::Dictionary& product)
{
    try {
        auto self = std::static_pointer_cast<platform::Dictionary>(product.shared_from_this());
        if (product.Count() == 0)
            return self;
        const auto fields = product.entries();  // as they stand when the validation starts
        classificationSwitch();
        for (const auto& field : fields) {
            const Variant& key = field.key;
            const Variant& value = field.item;
            const std::string heldName = platform::CStr(key);
            const std::string name = platform::UCase(heldName);
            const std::string text = platform::CStr(value);
            if (name == "COMMODITYCODE") {
                if (!Exists("COMMODITY", {heldName}, {value}, {"STRING"}))
                    product.Remove(key);
            } else if (name == "UNITCODE") {
                std::string code = platform::CStr(unit()->call("getUnitCodeFromDescription", text));
                product.Remove(key);
                if (!code.empty())
                    product.Add(Variant("UNITCODE"), Variant(code));
            } else if (name == "CONTRACTCODE") {
                if (!Exists("CONTRACTLINES", {heldName, "NUMBER"}, {value, product.Item(Variant("NUMBER"))},
                            {"STRING", "SMALLINT"}))
                    product.Remove(key);
            } else if (name == "NUMBER") {
                if (!Exists("CONTRACTLINES", {heldName, "CONTRACTCODE"}, {value, product.Item(Variant("CONTRACTCODE"))},
                            {"SMALLINT", "STRING"}))
                    product.Remove(key);
            } else if (name == "BUSINESSID") {
                int32_t partner = platform::CLng(businessPartner()->call("GetBusinessPartnerIDByBusinessID", text));
                product.Remove(key);
                product.Add(Variant("BUSINESSPARTNERID"), Variant(std::to_string(partner)));
            } else if (name == "BUYERID") {
                // The list starts with the separator: separator, u1, separator, u2. An
                // empty separator falls back to the default, as the checks and the
                // writers do, so a list is never cut to one id's width as a whole.
                const std::string separator = separatorOrDefault();
                std::string buyers;
                platform::SafeArray parts = platform::Split(text, separator);
                for (int32_t i = parts.lbound(); i <= parts.ubound(); ++i) {
                    std::string part = platform::CStr(parts.at(i));
                    if (part.empty() || part == separator)
                        continue;
                    if (platform::Len(part) > UserIdWidth)
                        part = platform::Left(part, UserIdWidth);
                    buyers += separator + part;
                }
                product.Remove(key);
                product.Add(Variant("USERID"), Variant(buyers));
            } else if (int16_t width = widthOf(name)) {
                if (platform::Len(text) > width)
                    truncateValue(product, key, text, width);
            } else if (name == "PRODUCTEFFECTIVITYDATE" || name == "PRODUCTEXPIRYDATE") {
                if (!IsValidUSDate(text) || !xmlimport::fitsDateTime(text))
                    product.Remove(key);
            } else if (name == "GTIN") {
                if (auto gtin = xmlimport::gtinOf(value))
                    product.setItem(key, Variant(*gtin));  // written without the blanks around it
                else
                    product.Remove(key);
            } else if (name == "DELIVERYLEADTIME") {
                if (!xmlimport::fitsInt(value))
                    product.Remove(key);
            } else if (name == "MINORDERQTY" || name == "MULTIPLEOF" || name == "LOTSIZE") {
                if (!platform::IsNumeric(value))
                    product.Remove(key);
            } else if (name == "MULTIPLEBUYER") {
                if (!platform::IsNumeric(value) || (platform::CDbl(value) != 0 && platform::CDbl(value) != 1))
                    product.Remove(key);
            } else if (name == "MULTIPLEBUYERSEPARATOR") {
                m_separator = text;
                separatorOrDefault();
            } else if (name == "UNSPSCCODE") {
                if (m_switch == "YES") {
                    std::string code = platform::Trim(text);
                    std::string parent = platform::Left(code, platform::Len(code) - 2);
                    int16_t level = platform::CInt(Variant(platform::Right(code, 2)));
                    if (!Exists("UNSPSCCODES", {"PARENTCODE", "UNSPSCCODE"}, {Variant(parent), Variant(level)},
                                {"STRING", "INTEGER"}))
                        product.Remove(key);
                }
            } else if (name == "CLASSCODE") {
                ScopedConnection cn(openConnection());
                auto rs = cn->Execute("SELECT * FROM HAZARDOUSCLASS WHERE CLASSCODE = N'" + support::Gen_SqlQuote(text) +
                                      "'");
                bool known = !rs->AtEOF();
                rs->Close();
                cn.close();
                product.Remove(key);
                if (known)
                    product.Add(Variant("CLASSCODE"), value);
            } else if (platform::Len(heldName) > OtherWidth || platform::Len(text) > OtherWidth) {
                product.Remove(key);
                product.Add(Variant(platform::Left(heldName, OtherWidth)), Variant(platform::Left(text, OtherWidth)));
            }
        }
        return self;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.getValidatedProductValues");
        throw;
    }
}

std::shared_ptr<platform::Dictionary> ProductXML::takeProductColumnValues(platform::Dictionary& values)
{
    auto columns = platform::Dictionary::create();
    const auto fields = values.entries();
    for (const auto& field : fields) {
        std::string name = platform::UCase(platform::CStr(field.key));
        if (productColumns().count(name)) {
            columns->Add(Variant(name), field.item);
            values.Remove(field.key);
        }
    }
    return columns;
}

}  // namespace pellion
