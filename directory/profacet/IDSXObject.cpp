/*
 * Registers IDSXObject with the platform class registry under its ProgID and CLSID,
 * apartment-threaded and with no transaction attribute.
 */
#include "directory/profacet/IDSXObject.h"

#include "platform/automation/ClassRegistry.h"

namespace profacet {

namespace {
// The lambda is the factory: each creation makes a new IDSXObject.
const platform::ClassRegistration theIDSXObjectRegistration({IDSXObject::progId, IDSXObject::clsid, platform::TransactionAttribute::None,
                                                platform::ThreadingModel::Apartment,
                                                [] { return platform::makeObject<IDSXObject>(); }});
}  // namespace

}  // namespace profacet
