// ProductXML's property values: each field of a product that is not a product column is
// the value of the catalog property of that name, created (external, text) when the
// catalog does not know the name yet. Values are bound, never spliced into statements.
#include "components/pellion/CatalogConnection.h"
#include "components/pellion/product/Util.h"
#include "components/pellion/xmlimport/ProductXML.h"
#include "components/support/ErrorHandling.h"
#include "components/support/Sql.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Command.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace pellion {

using platform::Variant;
using namespace platform::ado;

namespace {

// ADO's answer to reading a field where there is no row.
constexpr int32_t adErrNoCurrentRecord = 3021;

std::shared_ptr<Recordset> run(const std::shared_ptr<Connection>& cn, const std::string& sql,
                               std::initializer_list<Variant> values)
{
    auto cmd = Command::create();
    cmd->setActiveConnection(cn);
    cmd->setCommandType(adCmdText);
    cmd->setCommandText(sql);
    for (const Variant& value : values)
        cmd->GetParameters()->Append(cmd->CreateParameter(
            "", value.isString() ? adVarWChar : adInteger, adParamInput, value.isString() ? 4000 : 0, value));
    return cmd->Execute();
}

}  // namespace

std::string ProductXML::convertPropertyValue(const Variant& value, int16_t dataType)
{
    if (value.isNull())
        return "";
    switch (dataType) {
    case 1:
    case 3:
        return platform::CStr(value);
    case 2:
        return platform::IsNumeric(value) ? platform::CStr(value) : "";
    case 4:
        return IsValidUSDate(platform::CStr(value)) ? platform::CStr(value) : "";
    default:
        return "";
    }
}

void ProductXML::writeProperties(platform::Dictionary& properties, int32_t productId)
{
    if (productId == -1)
        throw platform::Error(adErrNoCurrentRecord, "Pellion.ProductXML",
                              "Either BOF or EOF is True, or the current record has been deleted. Requested "
                              "operation requires a current record.");
    ScopedConnection cn(openConnection());
    for (const auto& entry : properties.entries()) {
        const std::string name = platform::CStr(entry.key);
        if (platform::UCase(name) == "MULTIPLEBUYERSEPARATOR")
            continue;
        // A value the product has already (its group's default, or an earlier field of the
        // same name) is replaced, so no property holds two values for one product.
        auto held = run(cn.get(),
                        "SELECT PROPERTY.PROPERTYID, DATATYPE FROM PRODUCTPROPVALUE INNER JOIN PROPERTY ON "
                        "PRODUCTPROPVALUE.PROPERTYID = PROPERTY.PROPERTYID WHERE PRODUCTPROPVALUE.PRODUCTID = ? "
                        "AND PROPERTY.PROPERTYNAME = ?",
                        {Variant(productId), Variant(name)});
        if (!held->AtEOF()) {
            int32_t propertyId = platform::CLng(held->GetFields()->Item(int32_t(0))->Value());
            int16_t dataType = platform::CInt(held->GetFields()->Item(int32_t(1))->Value());
            held->Close();
            run(cn.get(), "UPDATE PRODUCTPROPVALUE SET VALUE = ? WHERE PROPERTYID = ? AND PRODUCTID = ?",
                {Variant(convertPropertyValue(entry.item, dataType)), Variant(propertyId), Variant(productId)});
            continue;
        }
        held->Close();
        int32_t propertyId = 0;
        int16_t dataType = 1;
        auto known = run(cn.get(),
                         "SELECT PROPERTY.PROPERTYID, PROPERTY.DATATYPE FROM PROPERTY WHERE PROPERTY.PROPERTYNAME = ?",
                         {Variant(name)});
        if (!known->AtEOF()) {
            propertyId = platform::CLng(known->GetFields()->Item(int32_t(0))->Value());
            dataType = platform::CInt(known->GetFields()->Item(int32_t(1))->Value());
            known->Close();
        } else {
            known->Close();
            auto created = Recordset::create();
            created->Open(Variant("SELECT * FROM PROPERTY WHERE 0=1"), Variant(cn.get()), adOpenKeyset,
                          adLockOptimistic);
            created->AddNew();
            created->GetFields()->Item(std::string_view("PROPERTYNAME"))->setValue(Variant(name));
            created->GetFields()->Item(std::string_view("DATATYPE"))->setValue(Variant(int16_t{1}));
            created->GetFields()->Item(std::string_view("EXTERNAL"))->setValue(Variant(true));
            created->Update();
            propertyId = platform::CLng(created->GetFields()->Item(std::string_view("PROPERTYID"))->Value());
            created->Close();
        }
        run(cn.get(), "INSERT INTO PRODUCTPROPVALUE (PROPERTYID, PRODUCTID, VALUE) VALUES (?, ?, ?)",
            {Variant(propertyId), Variant(productId), Variant(convertPropertyValue(entry.item, dataType))});
    }
    cn.close();
}

void ProductXML::insertProductProperties(platform::Dictionary& properties, int32_t productId)
{
    try {
        writeProperties(properties, productId);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.insertProductProperties");
        throw;
    }
}

void ProductXML::updateProductProperties(platform::Dictionary& properties, int32_t productId)
{
    try {
        writeProperties(properties, productId);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.updateProductProperties");
        throw;
    }
}

}  // namespace pellion
