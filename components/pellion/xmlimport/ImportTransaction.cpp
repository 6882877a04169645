#include "components/pellion/xmlimport/ImportTransaction.h"

#include "components/support/MTS.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/context/ObjectContext.h"

namespace pellion::xmlimport {

namespace {

// The object the activity belongs to; it does nothing of its own.
class ImportWrite : public platform::Object {
public:
    std::string className() const override { return "ImportWrite"; }
};

const platform::ClassInfo& activityOf(Joins joins)
{
    static const platform::ClassInfo own{"Pellion.ProductXML.ProductWrite", "{7D0C4E51-2B8A-4F3C-9E61-0A5B8C2D4F17}",
                                         platform::TransactionAttribute::RequiresNew,
                                         platform::ThreadingModel::Apartment,
                                         [] { return platform::makeObject<ImportWrite>(); }};
    static const platform::ClassInfo joining{"Pellion.PriceXML.PriceWrite", "{3B9E2A71-5C4D-4E8F-A1B6-0D7C9E2F4A83}",
                                             platform::TransactionAttribute::Required,
                                             platform::ThreadingModel::Apartment,
                                             [] { return platform::makeObject<ImportWrite>(); }};
    return joins == Joins::Nothing ? own : joining;
}

}  // namespace

void inImportTransaction(Joins joins, const std::function<void()>& body)
{
    auto activity = platform::context::activate(activityOf(joins), platform::context::GetObjectContext());
    platform::context::callInContext(*activity, [&] {
        try {
            body();
            support::MTS_SetComplete();
        } catch (...) {
            auto* context = platform::context::GetObjectContext();
            if (context && context->isRoot())
                support::MTS_SetAbort();
            throw;
        }
    });
}

}  // namespace pellion::xmlimport
