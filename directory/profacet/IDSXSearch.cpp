/*
 * Registers IDSXSearch with the platform class registry under its ProgID and CLSID,
 * apartment-threaded and with no transaction attribute.
 */
#include "directory/profacet/IDSXSearch.h"

#include "platform/automation/ClassRegistry.h"

namespace profacet {

namespace {
// The lambda is the factory: each creation makes a new IDSXSearch.
const platform::ClassRegistration theIDSXSearchRegistration({IDSXSearch::progId, IDSXSearch::clsid, platform::TransactionAttribute::None,
                                                platform::ThreadingModel::Apartment,
                                                [] { return platform::makeObject<IDSXSearch>(); }});
}  // namespace

}  // namespace profacet
