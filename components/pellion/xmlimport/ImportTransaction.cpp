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

const platform::ClassInfo& ownActivity()
{
    static const platform::ClassInfo own{"Pellion.ProductXML.ProductWrite", "{7D0C4E51-2B8A-4F3C-9E61-0A5B8C2D4F17}",
                                         platform::TransactionAttribute::RequiresNew,
                                         platform::ThreadingModel::Apartment,
                                         [] { return platform::makeObject<ImportWrite>(); }};
    return own;
}

}  // namespace

void inImportTransaction(const std::function<void()>& body)
{
    auto activity = platform::context::activate(ownActivity(), platform::context::GetObjectContext());
    platform::context::callInContext(*activity, [&] {
        try {
            body();
            support::MTS_SetComplete();
        } catch (...) {
            support::MTS_SetAbort();
            throw;
        }
    });
}

}  // namespace pellion::xmlimport
