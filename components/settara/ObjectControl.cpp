#include "components/settara/ObjectControl.h"

#include "platform/automation/ClassRegistry.h"

namespace settara {

namespace {
platform::ClassRegistration objectControlClass(platform::ClassInfo{
    "Settara.ObjectControl", "{BD95BF54-C97D-4F0C-8778-7A1B0F9EA1D2}", platform::TransactionAttribute::None,
    platform::ThreadingModel::Both, [] { return std::make_shared<ObjectControl>(); }});
}  // namespace

}  // namespace settara
