// Registers the creatable CDO class under its ProgID and class identifier.
#include "platform/automation/ClassRegistry.h"
#include "platform/mail/Message.h"

namespace platform::mail {

namespace {
ClassRegistration messageClass({Message::ProgID, Message::ClassID, TransactionAttribute::None, ThreadingModel::Both,
                                [] { return ObjectPtr(std::make_shared<Message>()); }});
}  // namespace

}  // namespace platform::mail
