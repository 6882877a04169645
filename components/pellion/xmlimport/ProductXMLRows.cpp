// ProductXML's product rows: the column values of one product written as its PRODUCT row,
// then its buyers, its property group's values and its category links brought in step.
// The import run calls these inside the product's own transaction (ProductXMLImport.cpp).
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/pellion/RecordAccess.h"
#include "components/pellion/product/UNSPSCLib.h"
#include "components/pellion/xmlimport/ProductXML.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

bool isOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

bool equalsNumber(const Variant& value, double number)
{
    return !value.isNull() && platform::IsNumeric(value) && !platform::CStr(value).empty() &&
           platform::CDbl(value) == number;
}

}  // namespace

void ProductXML::nullIfBlank(Variant& value)
{
    if (!value.isNull() && platform::Trim(platform::CStr(value)).empty())
        value = Variant::null();
}

// The first id of the list that is not empty, or nothing.
std::optional<std::string> ProductXML::firstBuyer(const std::string& list)
{
    const std::string separator = separatorOrDefault();
    platform::SafeArray parts = platform::Split(list, separator);
    for (int32_t i = parts.lbound(); i <= parts.ubound(); ++i)
        if (!platform::CStr(parts.at(i)).empty())
            return platform::CStr(parts.at(i));
    return std::nullopt;
}

void ProductXML::linkClassification(int32_t productId, const std::string& oldCode, const std::string& newCode,
                                    bool newProduct)
{
    if (classificationSwitch() == "YES")
        UpdateProductLinksForUNSPSCCode(productId, oldCode, newCode, newProduct);
}

int32_t ProductXML::Insert20(const platform::Dictionary& columns)
{
    std::shared_ptr<Connection> cn;
    std::shared_ptr<Recordset> rs;
    try {
        m_abandoned.clear();
        cn = openConnection();
        rs = Recordset::create();
        rs->Open(Variant("SELECT * FROM PRODUCT WHERE 0=1"), Variant(cn), adOpenKeyset, adLockOptimistic);
        rs->AddNew();
        Variant newCode = Variant::null();
        int32_t groupId = 0;
        std::string buyers;
        auto abandon = [&](const std::string& why) {
            m_abandoned = why;
            closeQuietly(rs);  // the pending row goes with it
            support::Sql_CloseConnection(cn);
            return -1;
        };
        for (const auto& entry : columns.entries()) {
            const std::string name = platform::CStr(entry.key);
            Variant value = entry.item;
            if (isOneOf(name, {"UNITCODE", "COMMODITYCODE", "CLASSCODE", "MANUFACTURERID", "MULTIPLEBUYER",
                               "MFRPARTNUMBER", "CONTRACTCODE", "IMAGEFILENAME", "TECHNICALIMAGE", "URL", "PRODUCTXML",
                               "DISABLED", "CONFIGURABLE", "BUYFROMPARTNUMBER", "BUYFROMCONTACTEMAIL",
                               "PRICINGMETHOD", "USERID"})) {
                nullIfBlank(value);
            } else if (isOneOf(name, {"NUMBER", "BUSINESSPARTNERID", "LOTSIZE", "DELIVERYLEADTIME"})) {
                if (equalsNumber(value, -1))
                    value = Variant::null();
            } else if (name == "PROPERTYGROUPID") {
                groupId = platform::CLng(value);
                if (groupId == -1)
                    value = Variant::null();
            } else if (name == "PARTNUMBER" || name == "PRODUCTDESCRIPTION") {
                value = Variant(platform::CStr(value));
                if (value.asString().empty())
                    return abandon(name + " is empty");
            } else if (value.isNull()) {
                // Null stays Null under the text rules below.
            } else if (name == "PRODUCTREMARK" || name == "BUYFROMCONTACTINFO") {
                // Stored as given: a recordset write needs no quoting.
                if (platform::CStr(value).empty())
                    value = Variant::null();
                else if (platform::Len(platform::CStr(value)) > 255)
                    return abandon(name + " is longer than 255 characters");
            } else if (name == "PRODUCTEFFECTIVITYDATE" || name == "PRODUCTEXPIRYDATE") {
                if (platform::CStr(value).empty())
                    value = Variant::null();
                else if (platform::CStr(value) == "-1")
                    return abandon(name + " is -1");
            } else if (name == "UNSPSCCODE") {
                nullIfBlank(value);
                newCode = value;
            } else if (name == "GTIN") {
                nullIfBlank(value);
                if (!value.isNull() && platform::Len(platform::CStr(value)) < 14)
                    value = Variant(std::string(static_cast<size_t>(14 - platform::Len(platform::CStr(value))), '0') +
                                    platform::CStr(value));
            } else if (name == "MINORDERQTY" || name == "MULTIPLEOF") {
                if (equalsNumber(value, 0))
                    value = Variant(int32_t{1});
            }
            if (name == "USERID") {
                buyers = value.isNull() ? std::string() : platform::CStr(value);
                if (auto first = firstBuyer(buyers))
                    setField(*rs, "USERID", Variant(*first));
            } else if (platform::UCase(name) != "MULTIPLEBUYERSEPARATOR") {
                setField(*rs, name, value);
            }
        }
        setField(*rs, "DATEUPDATED", Variant(platform::Today()));
        rs->Update();
        int32_t productId = platform::CLng(field(*rs, "PRODUCTID"));
        if (!buyers.empty())
            writeBuyers(productId, Variant(buyers));
        if (!field(*rs, "PROPERTYGROUPID").isNull())
            support::Gen_GetComponent("Pellion.PropertyGroup")->call("UpdateGroupChange", groupId, productId);
        support::Sql_CloseConnection(cn);
        linkClassification(productId, "", codeText(newCode), true);
        closeQuietly(rs);
        return productId;
    } catch (...) {
        closeQuietly(rs);
        try {
            support::Sql_CloseConnection(cn);
        } catch (...) {
        }
        support::Err_Raise("Pellion.ProductXML.Insert20");
        throw;
    }
}

bool ProductXML::Update20(int32_t productId, const platform::Dictionary& columns)
{
    std::shared_ptr<Connection> cn;
    std::shared_ptr<Recordset> rs;
    try {
        cn = openConnection();
        rs = Recordset::create();
        rs->Open(Variant("SELECT * FROM PRODUCT WHERE PRODUCTID=" + std::to_string(productId)), Variant(cn),
                 adOpenStatic, adLockOptimistic);
        if (rs->AtEOF())
            throw platform::Error(perr::eProductNotFound, "Pellion.ProductXML.Update20", "Product not present");
        const Variant& storedGroup = field(*rs, "PROPERTYGROUPID");
        const int32_t oldGroup = storedGroup.isNull() ? 0 : platform::CLng(storedGroup);
        const std::string oldCode = codeText(field(*rs, "UNSPSCCODE"));
        Variant newCode = Variant::null();
        int32_t groupId = 0;
        bool groupGiven = false, buyersGiven = false, codeGiven = false;
        std::string buyers;
        for (const auto& entry : columns.entries()) {
            const std::string name = platform::CStr(entry.key);
            Variant value = entry.item;
            if (isOneOf(name, {"UNITCODE", "COMMODITYCODE", "CLASSCODE", "MANUFACTURERID", "MULTIPLEBUYER",
                               "MFRPARTNUMBER"})) {
                nullIfBlank(value);
            } else if (name == "PRICINGMETHOD") {
                if (!value.isNull() && platform::CStr(value).empty())
                    value = Variant::null();
            } else if (isOneOf(name, {"NUMBER", "BUSINESSPARTNERID", "LOTSIZE", "DELIVERYLEADTIME"})) {
                if (equalsNumber(value, -1))
                    value = Variant::null();
            } else if (name == "PROPERTYGROUPID") {
                groupId = platform::CLng(value);
                groupGiven = true;
                if (groupId == -1)
                    value = Variant::null();
            } else if (name == "UNSPSCCODE") {
                if (!value.isNull() && platform::CStr(value).empty())
                    value = Variant::null();
                newCode = value;
                codeGiven = true;
            } else if (name == "GTIN") {
                nullIfBlank(value);
                if (!value.isNull() && platform::Len(platform::CStr(value)) < 14)
                    value = Variant(std::string(static_cast<size_t>(14 - platform::Len(platform::CStr(value))), '0') +
                                    platform::CStr(value));
            } else if (name == "MINORDERQTY" || name == "MULTIPLEOF") {
                if (equalsNumber(value, 0))
                    value = Variant(int32_t{1});
            }
            if (name == "USERID") {
                buyersGiven = true;
                buyers = value.isNull() ? std::string() : platform::CStr(value);
                if (auto first = firstBuyer(buyers))
                    setField(*rs, "USERID", Variant(*first));
            } else if (platform::UCase(name) != "MULTIPLEBUYERSEPARATOR" && name != "PRODUCTID") {
                setField(*rs, name, value);
            }
        }
        setField(*rs, "DATEUPDATED", Variant(platform::Today()));
        rs->Update();
        // A document that names no buyers leaves the product's buyers as they are.
        if (buyersGiven)
            writeBuyers(productId, Variant(buyers));
        if (groupGiven && groupId != oldGroup) {
            if (field(*rs, "PROPERTYGROUPID").isNull())
                cn->Execute("DELETE FROM productpropvalue WHERE productid=" + std::to_string(productId));
            else
                support::Gen_GetComponent("Pellion.PropertyGroup")->call("UpdateGroupChange", groupId, productId);
        }
        // Without a code in the document the product keeps its category links.
        if (codeGiven)
            linkClassification(productId, oldCode, codeText(newCode), false);
        support::Sql_CloseConnection(cn);
        closeQuietly(rs);
        return true;
    } catch (...) {
        closeQuietly(rs);
        try {
            support::Sql_CloseConnection(cn);
        } catch (...) {
        }
        support::Err_Raise("Pellion.ProductXML.Update20");
        throw;
    }
}

int32_t ProductXML::lockedProductId(const std::string& partNumber)
{
    std::shared_ptr<Connection> cn;
    try {
        cn = openConnection();
        auto rs = cn->Execute("SELECT PRODUCTID FROM PRODUCT WITH (UPDLOCK, HOLDLOCK) WHERE BUYFROMPARTNUMBER=N'" +
                              support::Gen_SqlQuote(partNumber) + "'");
        int32_t productId = rs->AtEOF() ? -1 : platform::CLng(rs->GetFields()->Item(int32_t(0))->Value());
        rs->Close();
        support::Sql_CloseConnection(cn);
        return productId;
    } catch (...) {
        try {
            support::Sql_CloseConnection(cn);
        } catch (...) {
        }
        support::Err_Raise("Pellion.ProductXML.lockedProductId");
        throw;
    }
}

int32_t ProductXML::insertProductValues(platform::Dictionary& columns, const std::string& partNumber)
{
    try {
        columns.setItem(Variant("BUYFROMPARTNUMBER"), Variant(partNumber));
        return Insert20(columns);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.insertProductValues");
        throw;
    }
}

int32_t ProductXML::updateProductValues(platform::Dictionary& columns, const std::string& partNumber)
{
    std::shared_ptr<Connection> cn;
    try {
        cn = openConnection();
        auto rs = cn->Execute("SELECT PRODUCTID FROM PRODUCT WHERE BUYFROMPARTNUMBER =N'" +
                              support::Gen_SqlQuote(partNumber) + "'");
        int32_t productId = rs->AtEOF() ? -1 : platform::CLng(rs->GetFields()->Item(int32_t(0))->Value());
        rs->Close();
        support::Sql_CloseConnection(cn);
        if (productId != -1 && columns.Count() > 0)
            Update20(productId, columns);
        return productId;
    } catch (...) {
        try {
            support::Sql_CloseConnection(cn);
        } catch (...) {
        }
        support::Err_Raise("Pellion.ProductXML.updateProductValues");
        throw;
    }
}

}  // namespace pellion
