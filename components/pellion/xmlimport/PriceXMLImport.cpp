// PriceXML's import run: the prices of the given part numbers into CATALOGPRODUCTPRICE
// within the time box, and the rest of the document into the rest file.
//
// The price elements are indexed by part number once per run, so a run costs one pass
// over the document however many part numbers it takes; each price costs one keyed
// query on the run's writer connection.
#include <cmath>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/PellionErrors.h"
#include "components/pellion/xmlimport/ImportFiles.h"
#include "components/pellion/xmlimport/PriceXML.h"
#include "components/support/ErrorHandling.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/xml/DomNodeList.h"
#include "platform/xml/ParseError.h"

namespace pellion {

using namespace platform;
using platform::xml::DomDocument;

namespace {

constexpr const char* RunSource = "Pellion.PriceXML.UpdateInsertPricesFromXML";
// The run name and the document are one text, separated by these two characters.
constexpr std::string_view NameSeparator = "/\\";
// Kept on a price element that the run left in the document because it failed a check.
constexpr const char* ReasonAttribute = "importerrors";

// Rounds to two decimals, halves to the even neighbour (0.125 -> 0.12, 0.375 -> 0.38).
// The scaled value is read back at 15 digits first, so a decimal half that binary
// cannot hold exactly still counts as a half.
double roundCents(double value)
{
    double scaled = value * 100.0;
    scaled = parseNumber(formatDouble(scaled)).value_or(scaled);
    return roundHalfEven(scaled) / 100.0;
}

bool isDateType(ado::DataTypeEnum type)
{
    return type == ado::adDate || type == ado::adDBDate || type == ado::adDBTimeStamp;
}

bool isNumberType(ado::DataTypeEnum type)
{
    switch (type) {
    case ado::adSmallInt: case ado::adInteger: case ado::adSingle: case ado::adDouble: case ado::adCurrency:
    case ado::adDecimal: case ado::adTinyInt: case ado::adUnsignedTinyInt: case ado::adUnsignedSmallInt:
    case ado::adUnsignedInt: case ado::adBigInt: case ado::adUnsignedBigInt: case ado::adNumeric:
        return true;
    default:
        return false;
    }
}

// "name=value; name=value" of an error record.
std::string reasonText(const Dictionary& errors)
{
    std::string text;
    for (const auto& [name, value] : errors.entries())
        text += (text.empty() ? "" : "; ") + CStr(name) + "=" + (value.isNull() ? std::string() : CStr(value));
    return text;
}

}  // namespace

// The run's connection for the price rows, opened on the first row and closed with the
// run, on the error path too: the page's transaction's connection when it has one, else
// one of the run's own, on which each price row's look-up and write are a transaction of
// their own, so a failure undoes nothing written before it. The look-up holds its lock on
// the price's key to the end of that transaction, so a run beside it cannot add the same
// row again.
class PriceXML::PriceWriter {
public:
    ~PriceWriter()
    {
        if (!m_connection)
            return;
        try {
            if (m_inTransaction)
                m_connection->RollbackTrans();
        } catch (...) {
        }
        try {
            m_connection->Close();
        } catch (...) {
        }
    }

    // Runs one price row's look-up and write as one transaction (inside the page's
    // transaction, as a part of it).
    template <class F>
    void priceRow(F&& body)
    {
        m_inRow = true;
        try {
            body();
        } catch (...) {
            m_inRow = false;
            if (m_inTransaction) {
                m_inTransaction = false;
                m_connection->RollbackTrans();
            }
            throw;
        }
        m_inRow = false;
        if (m_inTransaction) {
            m_inTransaction = false;
            m_connection->CommitTrans();
        }
    }

    // The rows of the product, effective date, quantity limit and currency that an
    // import matches (GROUPBY empty or Null), as a keyset recordset open for changes.
    std::shared_ptr<ado::Recordset> find(const Variant& productId, Date effectiveDate, double quantityLimit,
                                         const Variant& currencyCode)
    {
        if (!m_connection) {
            m_connection = OpenCatalogConnection(CatalogConnectionString(), false);
            m_query = ado::Command::create();
            m_query->setActiveConnection(m_connection);
            m_query->setCommandText(
                "SELECT * FROM CATALOGPRODUCTPRICE WITH (UPDLOCK, HOLDLOCK) WHERE PRODUCTID=? AND"
                " PRICEEFFECTIVEDATE=? AND QUANTITYTO=?"
                " AND CURRENCYCODE=? AND (GROUPBY = '' OR GROUPBY IS NULL)");
            m_query->setCommandType(ado::adCmdText);
            auto& parameters = *m_query->GetParameters();
            parameters.Append(m_query->CreateParameter("PRODUCTID", ado::adInteger, ado::adParamInput, 0));
            parameters.Append(m_query->CreateParameter("PRICEEFFECTIVEDATE", ado::adDBTimeStamp, ado::adParamInput, 0));
            parameters.Append(m_query->CreateParameter("QUANTITYTO", ado::adDouble, ado::adParamInput, 0));
            parameters.Append(m_query->CreateParameter("CURRENCYCODE", ado::adVarWChar, ado::adParamInput, 4000));
        }
        if (m_inRow && !m_inTransaction && !m_connection->enlisted()) {
            m_connection->BeginTrans();
            m_inTransaction = true;
        }
        // The lock is taken on the key the values bound here name, as the look-up runs.
        auto& parameters = *m_query->GetParameters();
        parameters.Item(Variant(int32_t(0)))->setValue(Variant(CLng(productId)));
        parameters.Item(Variant(int32_t(1)))->setValue(Variant(effectiveDate));
        parameters.Item(Variant(int32_t(2)))->setValue(Variant(quantityLimit));
        parameters.Item(Variant(int32_t(3)))->setValue(currencyCode);
        auto rs = ado::Recordset::create();
        rs->Open(Variant(ObjectPtr(m_query)), Variant::missing(), ado::adOpenKeyset, ado::adLockOptimistic);
        return rs;
    }

private:
    std::shared_ptr<ado::Connection> m_connection;
    std::shared_ptr<ado::Command> m_query;
    bool m_inRow = false;
    bool m_inTransaction = false;  // begun on the connection for the current price row
};

bool PriceXML::InsertUpdatePrice(PriceWriter& writer, const Variant& productId, Date effectiveDate,
                                 double quantityLimit, const Dictionary& price)
{
    std::shared_ptr<ado::Recordset> rs;
    try {
        const Variant* currency = price.find(Variant("CurrencyCode"));
        rs = writer.find(productId, effectiveDate, quantityLimit, currency ? *currency : Variant());
        auto& fields = *rs->GetFields();
        if (rs->AtEOF()) {
            rs->AddNew();
            fields.Item(std::string_view("PRODUCTID"))->setValue(Variant(CLng(productId)));
            fields.Item(std::string_view("PRICEEFFECTIVEDATE"))->setValue(Variant(effectiveDate));
            fields.Item(std::string_view("QUANTITYTO"))->setValue(Variant(quantityLimit));
        }
        for (const auto& [name, value] : price.entries()) {
            const std::string column = UCase(CStr(name));
            auto field = fields.Item(std::string_view(column));
            Variant stored = value;
            if (value.isEmpty() || (value.isString() && value.asString().empty()))
                stored = Variant::null();
            else if (column == "DISCOUNTPERC" || column == "PRICETAXPERCENTAGE")
                stored = Variant(roundCents(CDbl(value)));
            else if (value.isString() && isDateType(field->Type()))
                stored = Variant(usDate(value));
            else if (value.isString() && isNumberType(field->Type()))
                stored = Variant(CDbl(value));
            field->setValue(stored);
        }
        rs->Update();
        rs->Close();
        return true;
    } catch (...) {
        if (rs) {
            try {
                if (rs->State() == ado::adStateOpen)
                    rs->Close();
            } catch (...) {
            }
        }
        support::Err_Raise("Pellion.PriceXML.InsertUpdatePrice");
        throw;
    }
}

void PriceXML::updateInsertPriceFromXMLFile2(PriceWriter& writer, PriceIndex& prices, const std::string& partNr)
{
    try {
        Product product = getProductNameOrID(partNr);
        if (!product.found)
            return;  // its prices stay for the rest file
        auto listed = prices.find(partNr);
        if (listed == prices.end())
            return;
        // Taken out of the index: a part number named twice is imported once.
        const ElementList elements = std::move(listed->second);
        prices.erase(listed);
        for (const auto& element : elements) {
            auto price = priceRecord(*element);
            Variant& quantity = price->Item(Variant("QuantityTo"));
            if (Trim(quantity.isNull() ? std::string() : CStr(quantity)).empty())
                quantity = Variant("999999999");
            auto errors = getErrorFields(*price);
            if (errors->Count() > 0) {
                // Not written: it stays in the rest file with what failed.
                element->setAttribute(ReasonAttribute, reasonText(*errors));
                continue;
            }
            writer.priceRow([&] {
                InsertUpdatePrice(writer, product.id, usDate(price->Item(Variant("PriceEffectiveDate"))),
                                  CDbl(price->Item(Variant("QuantityTo"))), *price);
            });
            if (auto parent = element->parentNode())
                parent->removeChild(element);
        }
    } catch (...) {
        support::Err_Raise("Pellion.PriceXML.updateInsertPriceFromXMLFile2");
        throw;
    }
}

void PriceXML::UpdateInsertPricesFromXML(const std::string& iStringOrUrl, bool iIsUrl, Variant& iBuyFromPartNrs)
{
    std::optional<std::string> loadFailure;
    try {
        xmlimport::TimeBox timeBox(TimeBox);
        const size_t separator = iStringOrUrl.find(NameSeparator);
        if (separator == std::string::npos)
            throw Error(err::InvalidProcedureCall, RunSource,
                        "Invalid procedure call or argument: the run name and the document are to be separated by /\\");
        const std::string name = iStringOrUrl.substr(0, separator);
        const std::string source = iStringOrUrl.substr(separator + NameSeparator.size());

        auto document = DomDocument::create();
        document->async = false;
        document->setProperty("ServerHTTPRequest", Variant(true));
        if (!xmlimport::LoadImportDocument(*document, source, iIsUrl)) {
            loadFailure = document->parseError()->reason;
            throw Error(perr::eUnableToLoadXML, RunSource, "Unable to load XML");
        }
        if (!iBuyFromPartNrs.isArray())
            raiseStandard(err::TypeMismatch, RunSource);
        SafeArray& partNrs = iBuyFromPartNrs.asArray();
        if (partNrs.dims() != 1)
            raiseStandard(err::TypeMismatch, RunSource);

        PriceIndex prices;
        for (const auto& element : getPriceNodeList(*document))
            if (auto partNr = element->getAttribute("buyfrompartnumber"))
                prices[*partNr].push_back(element);

        const int32_t lower = partNrs.lbound();
        const int32_t upper = partNrs.ubound();
        int32_t next = lower;
        {
            PriceWriter writer;
            for (; next <= upper && !timeBox.used(); ++next)
                updateInsertPriceFromXMLFile2(writer, prices, CStr(partNrs.at(next)));
        }
        // The array keeps the part numbers dealt with; when the loading alone used the
        // time box, it keeps none.
        if (next <= upper) {
            if (next == lower)
                partNrs.redim({SafeArray::Bound{lower, 0}});
            else
                partNrs.redimPreserve(next - 1);
        }

        const auto restFile = xmlimport::RestFolder() / ("remaining_prices_" + xmlimport::SafeFileNamePart(name) + ".xml");
        const bool pricesLeft = !getPriceNodeList(*document).empty();
        xmlimport::WriteRestFile(*document, restFile, pricesLeft);
    } catch (...) {
        support::Err_Raise(RunSource, loadFailure ? support::Info(Variant(*loadFailure)) : support::Info());
        throw;
    }
}

}  // namespace pellion
