/*
 * Registers IDSXValidator with the platform class registry under its ProgID and CLSID,
 * apartment-threaded and with no transaction attribute.
 */
#include "directory/profacet/IDSXValidator.h"

#include "platform/automation/ClassRegistry.h"

namespace profacet {

namespace {
// The lambda is the factory, so the test's creation by the CLSID string also yields a new
// IDSXValidator.
const platform::ClassRegistration theIDSXValidatorRegistration({IDSXValidator::progId, IDSXValidator::clsid, platform::TransactionAttribute::None,
                                                platform::ThreadingModel::Apartment,
                                                [] { return platform::makeObject<IDSXValidator>(); }});
}  // namespace

}  // namespace profacet
