// The classes Corvane registers when its library is loaded.
#include "components/corvane/currency/Currency.h"
#include "platform/automation/ClassRegistry.h"

namespace corvane {
namespace {

platform::ClassRegistration currencyClass({Currency::ProgID, Currency::ClassID,
                                           platform::TransactionAttribute::NotSupported,
                                           platform::ThreadingModel::Apartment,
                                           [] { return platform::makeObject<Currency>(); }});

}  // namespace
}  // namespace corvane
