/*
 * Registers the do-nothing IDSX class under its progId and clsid, so that creation by the name
 * "Profacet.IDSX" makes one.
 */
#include "directory/profacet/IDSX.h"

#include "platform/automation/ClassRegistry.h"

namespace profacet {

namespace {
const platform::ClassRegistration theIDSXRegistration({IDSX::progId, IDSX::clsid, platform::TransactionAttribute::None,
                                                platform::ThreadingModel::Apartment,
                                                [] { return platform::makeObject<IDSX>(); }});
}  // namespace

}  // namespace profacet
