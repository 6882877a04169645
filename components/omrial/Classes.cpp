// The classes Omrial registers when its library is loaded.
#include "components/omrial/CatalogQuery.h"
#include "components/omrial/DGrid.h"
#include "components/omrial/DRecordset.h"
#include "components/omrial/DataFunctions.h"
#include "components/omrial/Page.h"
#include "components/omrial/PageUtil.h"
#include "components/omrial/Table.h"
#include "components/omrial/Upload.h"
#include "components/support/Utilities.h"
#include "platform/automation/ClassRegistry.h"

namespace omrial {
namespace {

platform::ClassRegistration recordsetClass({DRecordset::ProgID, DRecordset::ClassID,
                                            platform::TransactionAttribute::NotSupported,
                                            platform::ThreadingModel::Apartment,
                                            [] { return platform::makeObject<DRecordset>(); }});

platform::ClassRegistration pageClass({Page::ProgID, Page::ClassID, platform::TransactionAttribute::NotSupported,
                                       platform::ThreadingModel::Apartment, [] { return platform::makeObject<Page>(); }});

platform::ClassRegistration pageUtilClass({PageUtil::ProgID, PageUtil::ClassID, platform::TransactionAttribute::NotSupported,
                                           platform::ThreadingModel::Apartment,
                                           [] { return platform::makeObject<PageUtil>(); }});

platform::ClassRegistration tableClass({Table::ProgID, Table::ClassID, platform::TransactionAttribute::NotSupported,
                                        platform::ThreadingModel::Apartment, [] { return platform::makeObject<Table>(); }});

platform::ClassRegistration gridClass({DGrid::ProgID, DGrid::ClassID, platform::TransactionAttribute::NotSupported,
                                       platform::ThreadingModel::Apartment, [] { return platform::makeObject<DGrid>(); }});

platform::ClassRegistration dataFunctionsClass({DataFunctions::ProgID, DataFunctions::ClassID,
                                                platform::TransactionAttribute::NotSupported,
                                                platform::ThreadingModel::Apartment,
                                                [] { return platform::makeObject<DataFunctions>(); }});

platform::ClassRegistration uploadClass({Upload::ProgID, Upload::ClassID, platform::TransactionAttribute::NotSupported,
                                         platform::ThreadingModel::Apartment,
                                         [] { return platform::makeObject<Upload>(); }});
platform::ClassRegistration catalogQueryClass({CatalogQuery::ProgID, CatalogQuery::ClassID,
                                               platform::TransactionAttribute::None, platform::ThreadingModel::Apartment,
                                               [] { return platform::makeObject<CatalogQuery>(); }});

// The support library's encoders, published under Omrial's name.
platform::ClassRegistration utilitiesClass({support::Utilities::ProgID, support::Utilities::ClassID,
                                            platform::TransactionAttribute::None, platform::ThreadingModel::Apartment,
                                            [] { return platform::makeObject<support::Utilities>(); }});

}  // namespace
}  // namespace omrial
