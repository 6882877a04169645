#include "outside/messages/MessageManager.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/win/Settings.h"

namespace messages {

using namespace platform;

namespace {
ClassRegistration registration{ClassInfo{"Commerce.MessageManager", "{6F1D2C40-7A3B-4E0B-9B52-0D5E8C4A7110}",
                                         TransactionAttribute::None, ThreadingModel::Both,
                                         [] { return std::make_shared<MessageManager>(); }}};
}

MessageManager::MessageManager() : MessageManager(win::installDirectory() / "config" / "messages.ini") {}

MessageManager::MessageManager(const std::filesystem::path& file) : m_store(traxis::IniStore::load(file)) {}

std::string MessageManager::getMessage(std::string_view key, std::string_view language) const
{
    if (auto text = m_store.value(language, key))
        return *text;
    throw Error(err::E_FAIL, "Commerce.MessageManager",
                "No message " + std::string(key) + " for language " + std::string(language) + ".");
}

const DispatchTable& MessageManager::dispatchTable() const
{
    using E = DispatchTable::Entry<MessageManager>;
    static const DispatchTable t = DispatchTable::of<MessageManager>({
        E{"getMessage", InvokeKind::Method, 2,
          [](MessageManager& m, Args& a) { return Variant(m.getMessage(CStr(a.required(0)), CStr(a.required(1)))); }},
    });
    return t;
}

}  // namespace messages
