// The classes Corvane registers when its library is loaded.
#include "components/corvane/currency/Currency.h"
#include "components/corvane/currency/Locale.h"
#include "components/corvane/currency/TCurrency.h"
#include "components/corvane/partner/BusinessPartner.h"
#include "components/corvane/partner/TermsAndConditions.h"
#include "components/corvane/user/TUser.h"
#include "components/corvane/user/User.h"
#include "platform/automation/ClassRegistry.h"

namespace corvane {
namespace {

platform::ClassRegistration currencyClass({Currency::ProgID, Currency::ClassID,
                                           platform::TransactionAttribute::NotSupported,
                                           platform::ThreadingModel::Apartment,
                                           [] { return platform::makeObject<Currency>(); }});

platform::ClassRegistration tcurrencyClass({TCurrency::ProgID, TCurrency::ClassID,
                                            platform::TransactionAttribute::Required,
                                            platform::ThreadingModel::Apartment,
                                            [] { return platform::makeObject<TCurrency>(); }});

platform::ClassRegistration localeClass({Locale::ProgID, Locale::ClassID, platform::TransactionAttribute::None,
                                         platform::ThreadingModel::Apartment,
                                         [] { return platform::makeObject<Locale>(); }});

platform::ClassRegistration businessPartnerClass({BusinessPartner::ProgID, BusinessPartner::ClassID,
                                                  platform::TransactionAttribute::Required,
                                                  platform::ThreadingModel::Apartment,
                                                  [] { return platform::makeObject<BusinessPartner>(); }});

platform::ClassRegistration termsAndConditionsClass({TermsAndConditions::ProgID, TermsAndConditions::ClassID,
                                                     platform::TransactionAttribute::None,
                                                     platform::ThreadingModel::Apartment,
                                                     [] { return platform::makeObject<TermsAndConditions>(); }});

platform::ClassRegistration userClass({User::ProgID, User::ClassID, platform::TransactionAttribute::NotSupported,
                                       platform::ThreadingModel::Apartment, [] { return platform::makeObject<User>(); }});

platform::ClassRegistration tuserClass({TUser::ProgID, TUser::ClassID, platform::TransactionAttribute::Required,
                                        platform::ThreadingModel::Apartment, [] { return platform::makeObject<TUser>(); }});

}  // namespace
}  // namespace corvane
