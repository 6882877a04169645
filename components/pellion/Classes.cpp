// The classes Pellion registers when its library is loaded.
#include "components/pellion/catalog/Catalog.h"
#include "components/pellion/catalog/TCatalog.h"
#include "platform/automation/ClassRegistry.h"

namespace pellion {
namespace {

platform::ClassRegistration catalogClass({Catalog::ProgID, Catalog::ClassID, platform::TransactionAttribute::Supported,
                                          platform::ThreadingModel::Apartment,
                                          [] { return platform::makeObject<Catalog>(); }});

platform::ClassRegistration tcatalogClass({TCatalog::ProgID, TCatalog::ClassID, platform::TransactionAttribute::Required,
                                           platform::ThreadingModel::Apartment,
                                           [] { return platform::makeObject<TCatalog>(); }});

}  // namespace
}  // namespace pellion
