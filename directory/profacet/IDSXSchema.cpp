/*
 * Registers IDSXSchema with the platform class registry under its ProgID and CLSID,
 * apartment-threaded and with no transaction attribute.
 */
#include "directory/profacet/IDSXSchema.h"

#include "platform/automation/ClassRegistry.h"

namespace profacet {

namespace {
// The lambda is the factory: each creation makes a new IDSXSchema.
const platform::ClassRegistration theIDSXSchemaRegistration({IDSXSchema::progId, IDSXSchema::clsid, platform::TransactionAttribute::None,
                                                platform::ThreadingModel::Apartment,
                                                [] { return platform::makeObject<IDSXSchema>(); }});
}  // namespace

}  // namespace profacet
