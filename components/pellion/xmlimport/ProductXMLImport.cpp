// ProductXML's import runs: one product, a list of products, and the time-boxed batch
// that loads its document once and parks what it has not imported in a rest file.
//
// Each product is written in a transaction of its own (its row, buyers, property values
// and category links together), so a failure or a killed process never leaves half a
// product; products written before a failure stay written.
#include <chrono>
#include <filesystem>

#include "components/pellion/PellionErrors.h"
#include "components/pellion/xmlimport/ImportFiles.h"
#include "components/pellion/xmlimport/ImportTransaction.h"
#include "components/pellion/xmlimport/ProductXML.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"
#include "platform/xml/DomNode.h"

namespace pellion {

using platform::Variant;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::duration<double> TimeBox{180.0};

[[noreturn]] void notWritten(const std::string& partNumber, const std::string& why)
{
    throw platform::Error(platform::err::InvalidProcedureCall, "Pellion.ProductXML",
                          "The product " + partNumber + " was not written: " + why);
}

}  // namespace

std::string ProductXML::importProduct(platform::Dictionary& product, const std::string& partNumber,
                                      bool updateOnErrors, bool stored, bool& abandoned)
{
    abandoned = false;
    const int32_t count = product.Count();
    if (count == 0)
        return "";
    const auto given = product.entries();
    getValidatedProductValues(product);
    if (!updateOnErrors && product.Count() != count) {
        std::string refused;
        for (const auto& field : given) {
            std::string name = platform::UCase(platform::CStr(field.key));
            if (!product.Exists(field.key) && name != "BUSINESSID" && name != "BUYERID" && name != "UNIT")
                refused += (refused.empty() ? "" : ", ") + platform::CStr(field.key);
        }
        return refused.empty() ? "the checks changed the number of its fields" : "the checks refused " + refused;
    }
    if (product.Count() == 0)
        return "";
    auto columns = takeProductColumnValues(product);
    xmlimport::inImportTransaction([&] {
        // Asked again under a lock that lasts to the end of the product's transaction, so
        // two imports of the same part number at once write one product, not two.
        if (!stored)
            stored = lockedProductId(partNumber) != -1;
        if (stored) {
            int32_t productId = updateProductValues(*columns, partNumber);
            updateProductProperties(product, productId);
        } else {
            int32_t productId = insertProductValues(*columns, partNumber);
            if (productId == -1) {
                abandoned = true;
                return;
            }
            insertProductProperties(product, productId);
        }
    });
    return abandoned ? m_abandoned : "";
}

bool ProductXML::updateInsertProductFromXML(const std::string& iStringOrUrl, bool iIsUrl, const std::string& partNumber,
                                            bool updateOnErrors, bool update)
{
    try {
        bool stored = update || !getProductName(partNumber).isNull();
        auto product = readOneProductFromXML(iStringOrUrl, iIsUrl, partNumber);
        bool abandoned = false;
        std::string why = importProduct(*product, partNumber, updateOnErrors, stored, abandoned);
        if (abandoned)
            notWritten(partNumber, why);
        return true;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.updateInsertProductFromXML");
        throw;
    }
}

bool ProductXML::updateInsertProductFromXML2(ProductIndex& index, const std::string& partNumber, bool updateOnErrors,
                                             bool update)
{
    try {
        bool stored = update || !getProductName(partNumber).isNull();
        auto product = readOneProductFromXML2(index, partNumber);
        bool abandoned = false;
        std::string why = importProduct(*product, partNumber, updateOnErrors, stored, abandoned);
        auto found = index.find(partNumber);
        if (found != index.end() && !found->second.empty()) {
            auto element = found->second.front();
            // A product not written stays in the rest file, with the reason.
            if (why.empty()) {
                element->parentNode()->removeChild(element);
                found->second.pop_front();
            } else {
                element->setAttribute("importerror", why);
            }
        }
        return true;
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.updateInsertProductFromXML2");
        throw;
    }
}

void ProductXML::insertProductFromXML(const std::string& iStringOrUrl, bool iIsUrl, const std::string& iBuyFromPartNr,
                                      bool iUpdateOnErrors)
{
    try {
        updateInsertProductFromXML(iStringOrUrl, iIsUrl, iBuyFromPartNr, iUpdateOnErrors, false);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.insertProductFromXML");
        throw;
    }
}

void ProductXML::updateProductFromXML(const std::string& iStringOrUrl, bool iIsUrl, const std::string& iBuyFromPartNr,
                                      bool iUpdateOnErrors)
{
    try {
        updateInsertProductFromXML(iStringOrUrl, iIsUrl, iBuyFromPartNr, iUpdateOnErrors, true);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.updateProductFromXML");
        throw;
    }
}

void ProductXML::updateProductsFromXML(const std::string& iStringOrUrl, bool iIsUrl, const Variant& iBuyFromPartNrs,
                                       bool iUpdateOnErrors)
{
    try {
        if (!iBuyFromPartNrs.isArray())
            platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
        const platform::SafeArray& numbers = iBuyFromPartNrs.asArray();
        // The positions are 16-bit, as they have always been.
        if (numbers.lbound() < INT16_MIN || numbers.ubound() > INT16_MAX)
            platform::raiseStandard(platform::err::Overflow, "Pellion");
        for (int32_t i = numbers.lbound(); i <= numbers.ubound(); ++i)
            updateInsertProductFromXML(iStringOrUrl, iIsUrl, platform::CStr(numbers.at(i)), iUpdateOnErrors, true);
    } catch (...) {
        support::Err_Raise("Pellion.ProductXML.updateProductsFromXML");
        throw;
    }
}

void ProductXML::insertProductsFromXML(const std::string& iStringOrUrl, bool iIsUrl, Variant& iBuyFromPartNrs,
                                       bool iUpdateOnErrors)
{
    constexpr const char* source = "Pellion.ProductXML.insertProductsFromXML";
    try {
        const auto start = xmlimport::ImportClockNow();
        size_t mark = iStringOrUrl.find("/\\");
        if (mark == std::string::npos)
            throw platform::Error(platform::err::InvalidProcedureCall, source,
                                  "The batch text needs a run name and \"/\\\" before the document");
        const std::string runName = iStringOrUrl.substr(0, mark);
        auto document = xmlimport::LoadImportDocumentOrRaise(iStringOrUrl.substr(mark + 2), iIsUrl, perr::eUnableToLoadXML, source);
        if (!iBuyFromPartNrs.isArray())
            platform::raiseStandard(platform::err::TypeMismatch, "Pellion");

        auto index = getProductNodes2(*document);
        std::vector<Variant> dealt;
        {
            const platform::SafeArray& numbers = iBuyFromPartNrs.asArray();
            for (int32_t i = numbers.lbound(); i <= numbers.ubound(); ++i) {
                if (xmlimport::ImportClockNow() - start >= TimeBox)
                    break;
                updateInsertProductFromXML2(index, platform::Trim(platform::CStr(numbers.at(i))), iUpdateOnErrors,
                                            false);
                dealt.push_back(numbers.at(i));
            }
        }
        iBuyFromPartNrs = Variant(platform::SafeArray::vector(std::move(dealt)));

        fs::path restFile =
            xmlimport::RestFolder() / ("remaining_products_" + xmlimport::SafeFileNamePart(runName) + ".xml");
        xmlimport::WriteRestFile(*document, restFile, getProductNodeList2(*document)->length() > 0);
    } catch (...) {
        support::Err_Raise(source);
        throw;
    }
}

}  // namespace pellion
