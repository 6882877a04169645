// MessageManager: the message catalogue that web applications keep in the Application
// value "I18NMessageManager". Texts come from $PORTALIX_HOME/config/messages.ini, one
// section per language identifier ("[1033]", or a language name such as "[en]") with
// "KEY=text" lines. An unknown key (or language) fails with E_FAIL, which pages turn
// into a visible placeholder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "outside/traxis/IniStore.h"
#include "platform/automation/Object.h"

namespace messages {

class MessageManager : public platform::Object {
public:
    MessageManager();
    explicit MessageManager(const std::filesystem::path& file);
    std::string className() const override { return "MessageManager"; }
    const platform::DispatchTable& dispatchTable() const override;

    std::string getMessage(std::string_view key, std::string_view language) const;

private:
    traxis::IniStore m_store;
};

}  // namespace messages
