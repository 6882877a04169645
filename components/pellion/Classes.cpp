// The classes Pellion registers when its library is loaded.
#include "components/pellion/catalog/Catalog.h"
#include "platform/automation/ClassRegistry.h"

namespace pellion {
namespace {

platform::ClassRegistration catalogClass({Catalog::ProgID, Catalog::ClassID, platform::TransactionAttribute::Supported,
                                          platform::ThreadingModel::Apartment,
                                          [] { return platform::makeObject<Catalog>(); }});

}  // namespace
}  // namespace pellion
