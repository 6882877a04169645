// ProductXML's import runs.
#include "components/pellion/PellionErrors.h"
#include "components/pellion/xmlimport/ProductXML.h"

namespace pellion {

void ProductXML::insertProductFromXML(const std::string&, bool, const std::string&, bool)
{
    raiseNotAvailable("ProductXML", "insertProductFromXML");
}

void ProductXML::updateProductFromXML(const std::string&, bool, const std::string&, bool)
{
    raiseNotAvailable("ProductXML", "updateProductFromXML");
}

void ProductXML::updateProductsFromXML(const std::string&, bool, const platform::Variant&, bool)
{
    raiseNotAvailable("ProductXML", "updateProductsFromXML");
}

void ProductXML::insertProductsFromXML(const std::string&, bool, platform::Variant&, bool)
{
    raiseNotAvailable("ProductXML", "insertProductsFromXML");
}

}  // namespace pellion
