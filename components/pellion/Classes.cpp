// The classes Pellion registers when its library is loaded.
#include "components/pellion/catalog/Catalog.h"
#include "components/pellion/catalog/Faqlist.h"
#include "components/pellion/catalog/HazardousClass.h"
#include "components/pellion/catalog/TCatalog.h"
#include "components/pellion/catalog/THazardousClass.h"
#include "components/pellion/catalog/TUNSPSC.h"
#include "components/pellion/catalog/TUnit.h"
#include "components/pellion/catalog/UNSPSC.h"
#include "components/pellion/catalog/Unit.h"
#include "components/pellion/product/Contract.h"
#include "components/pellion/product/Product.h"
#include "components/pellion/product/Property.h"
#include "components/pellion/product/PropertyGroup.h"
#include "components/pellion/product/RPropertyGroup.h"
#include "components/pellion/xmlimport/PriceXML.h"
#include "components/pellion/xmlimport/ProductXML.h"
#include "platform/automation/ClassRegistry.h"

namespace pellion {
namespace {

using platform::ThreadingModel;
using platform::TransactionAttribute;

// Each class carries the transaction attribute its own description gives, which wins over
// the general rule that reader classes refuse transactions: Pellion's readers support one.

// Products
platform::ClassRegistration productClass({Product::ProgID, Product::ClassID, TransactionAttribute::Required,
                                          ThreadingModel::Apartment, [] { return platform::makeObject<Product>(); }});
// Contract is registered with None, as are Faqlist and ProductXML further down.
platform::ClassRegistration contractClass({Contract::ProgID, Contract::ClassID, TransactionAttribute::None,
                                           ThreadingModel::Apartment, [] { return platform::makeObject<Contract>(); }});
// Every class in this file is registered apartment-threaded, with a capture-free lambda that calls
// makeObject for that class.
platform::ClassRegistration propertyClass({Property::ProgID, Property::ClassID, TransactionAttribute::Required,
                                           ThreadingModel::Apartment, [] { return platform::makeObject<Property>(); }});
platform::ClassRegistration propertyGroupClass({PropertyGroup::ProgID, PropertyGroup::ClassID,
                                                TransactionAttribute::Required, ThreadingModel::Apartment,
                                                [] { return platform::makeObject<PropertyGroup>(); }});
// RPropertyGroup only supports a transaction, while Product, Property and PropertyGroup require
// one.
platform::ClassRegistration rPropertyGroupClass({RPropertyGroup::ProgID, RPropertyGroup::ClassID,
                                                 TransactionAttribute::Supported, ThreadingModel::Apartment,
                                                 [] { return platform::makeObject<RPropertyGroup>(); }});

// Catalogs
platform::ClassRegistration catalogClass({Catalog::ProgID, Catalog::ClassID, platform::TransactionAttribute::Supported,
                                          platform::ThreadingModel::Apartment,
                                          [] { return platform::makeObject<Catalog>(); }});

// Each T-prefixed class here requires a transaction while its plain counterpart (Catalog, Unit,
// HazardousClass, UNSPSC) only supports one.
platform::ClassRegistration tcatalogClass({TCatalog::ProgID, TCatalog::ClassID, platform::TransactionAttribute::Required,
                                           platform::ThreadingModel::Apartment,
                                           [] { return platform::makeObject<TCatalog>(); }});

// Builds the same five-field description as the hand-written registrations above, with the
// threading model fixed to Apartment; only the class and its transaction attribute vary.
template <typename T>
platform::ClassRegistration registration(platform::TransactionAttribute attribute)
{
    // C++17 guaranteed elision builds the returned ClassRegistration directly in the variable that
    // receives it, so no copy or move is made.
    return platform::ClassRegistration({T::ProgID, T::ClassID, attribute, platform::ThreadingModel::Apartment,
                                        [] { return platform::makeObject<T>(); }});
}

// Units, hazardous classes, the classification code tree, the FAQ list
platform::ClassRegistration unitClass = registration<Unit>(platform::TransactionAttribute::Supported);
// These variables sit in an anonymous namespace and nothing refers to them; they exist for their
// construction during static initialization.
platform::ClassRegistration hazardousClassClass =
    registration<HazardousClass>(platform::TransactionAttribute::Supported);
// Within this file the registrations are constructed in the order they are defined; the order
// relative to other files is unspecified.
platform::ClassRegistration tunitClass = registration<TUnit>(platform::TransactionAttribute::Required);
platform::ClassRegistration thazardousClassClass =
    registration<THazardousClass>(platform::TransactionAttribute::Required);
// UNSPSC and TUNSPSC follow the same Supported and Required split as the unit and hazardous-class
// pairs.
platform::ClassRegistration unspscClass = registration<UNSPSC>(platform::TransactionAttribute::Supported);
platform::ClassRegistration tunspscClass = registration<TUNSPSC>(platform::TransactionAttribute::Required);
// Faqlist and ProductXML are the two helper-made classes registered with None.
platform::ClassRegistration faqlistClass = registration<Faqlist>(platform::TransactionAttribute::None);

// Supplier XML import
platform::ClassRegistration priceXmlClass = registration<PriceXML>(platform::TransactionAttribute::Supported);
// The supplier XML import
platform::ClassRegistration productXMLClass = registration<ProductXML>(platform::TransactionAttribute::None);

}  // namespace
}  // namespace pellion
