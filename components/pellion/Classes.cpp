// The classes Pellion registers when its library is loaded.
#include "components/pellion/catalog/Faqlist.h"
#include "components/pellion/catalog/HazardousClass.h"
#include "components/pellion/catalog/THazardousClass.h"
#include "components/pellion/catalog/TUNSPSC.h"
#include "components/pellion/catalog/TUnit.h"
#include "components/pellion/catalog/UNSPSC.h"
#include "components/pellion/catalog/Unit.h"
#include "platform/automation/ClassRegistry.h"

namespace pellion {
namespace {

template <typename T>
platform::ClassRegistration registration(platform::TransactionAttribute attribute)
{
    return platform::ClassRegistration({T::ProgID, T::ClassID, attribute, platform::ThreadingModel::Apartment,
                                        [] { return platform::makeObject<T>(); }});
}

// Units, hazardous classes, the classification code tree, the FAQ list
platform::ClassRegistration unitClass = registration<Unit>(platform::TransactionAttribute::Supported);
platform::ClassRegistration hazardousClassClass =
    registration<HazardousClass>(platform::TransactionAttribute::Supported);
platform::ClassRegistration tunitClass = registration<TUnit>(platform::TransactionAttribute::Required);
platform::ClassRegistration thazardousClassClass =
    registration<THazardousClass>(platform::TransactionAttribute::Required);
platform::ClassRegistration unspscClass = registration<UNSPSC>(platform::TransactionAttribute::Supported);
platform::ClassRegistration tunspscClass = registration<TUNSPSC>(platform::TransactionAttribute::Required);
platform::ClassRegistration faqlistClass = registration<Faqlist>(platform::TransactionAttribute::None);

}  // namespace
}  // namespace pellion
