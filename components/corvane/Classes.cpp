// The classes Corvane registers when its library is loaded.
#include "components/corvane/currency/Locale.h"
#include "platform/automation/ClassRegistry.h"

namespace corvane {
namespace {

platform::ClassRegistration localeClass({Locale::ProgID, Locale::ClassID, platform::TransactionAttribute::None,
                                         platform::ThreadingModel::Apartment,
                                         [] { return platform::makeObject<Locale>(); }});

}  // namespace
}  // namespace corvane
