// Test helpers for the directory components: an event sink that keeps the entries, a
// scripted LDAP client for what a test server cannot show, and the settings file.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "directory/dirbridge/EventSink.h"
#include "directory/dirbridge/LdapClient.h"
#include "platform/automation/Error.h"

namespace directory_test {

// Keeps every event entry written while it lives.
class EventCapture {
public:
    EventCapture()
    {
        dirbridge::SetEventWriter([this](const dirbridge::EventEntry& e) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(e);
        });
    }
    ~EventCapture() { dirbridge::SetEventWriter({}); }
    std::vector<dirbridge::EventEntry> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<dirbridge::EventEntry> m_entries;
};

// What the scripted server answers, and what it was asked.
struct Script {
    std::mutex mutex;
    bool openFails = false;
    int bindResult = 0;
    int anonymousBindResult = 0;
    dirbridge::LdapBindAnswer bindAnswer;
    int modifyResult = 0;
    int searchResult = 0;
    std::vector<dirbridge::LdapEntry> searchEntries;

    std::vector<std::pair<std::string, int>> opened;  // host, port
    std::vector<std::pair<std::string, std::vector<dirbridge::LdapMod>>> modified;
    std::vector<std::string> searchedBases;
};

class FakeSession : public dirbridge::LdapSession {
public:
    explicit FakeSession(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    int SetProtocolVersion3() override { return 0; }
    int GetTimeLimit(int& seconds) override
    {
        seconds = 0;
        return 0;
    }
    int SimpleBind(const std::string& dn, const std::string&) override
    {
        std::lock_guard lock(m_script->mutex);
        return dn.empty() ? m_script->anonymousBindResult : m_script->bindResult;
    }
    dirbridge::LdapBindAnswer BindWithControls(const std::string&, const std::string&) override
    {
        std::lock_guard lock(m_script->mutex);
        return m_script->bindAnswer;
    }
    int Search(const std::string& base, dirbridge::LdapScope, const std::string&, const std::vector<std::string>*,
               std::vector<dirbridge::LdapEntry>& entries) override
    {
        std::lock_guard lock(m_script->mutex);
        m_script->searchedBases.push_back(base);
        entries = m_script->searchEntries;
        return m_script->searchResult;
    }
    int Modify(const std::string& dn, const std::vector<dirbridge::LdapMod>& mods) override
    {
        std::lock_guard lock(m_script->mutex);
        m_script->modified.emplace_back(dn, mods);
        return m_script->modifyResult;
    }
    int Add(const std::string&, const std::vector<dirbridge::LdapMod>&) override { return 0; }
    int Delete(const std::string&) override { return 0; }
    std::string LastErrorText() override { return "Invalid credentials"; }

private:
    std::shared_ptr<Script> m_script;
};

class FakeClient : public dirbridge::LdapClient {
public:
    explicit FakeClient(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    std::unique_ptr<dirbridge::LdapSession> Open(const std::string& host, int port) override
    {
        std::lock_guard lock(m_script->mutex);
        m_script->opened.emplace_back(host, port);
        if (m_script->openFails)
            return nullptr;
        return std::make_unique<FakeSession>(m_script);
    }

private:
    std::shared_ptr<Script> m_script;
};

// Puts the scripted client in place of libldap while it lives.
class ScriptedDirectory {
public:
    ScriptedDirectory() : script(std::make_shared<Script>())
    {
        dirbridge::SetLdapClient(std::make_shared<FakeClient>(script));
    }
    ~ScriptedDirectory() { dirbridge::SetLdapClient(nullptr); }
    std::shared_ptr<Script> script;
};

// Writes the Dirbridge settings the components read (PORTALIX_SETTINGS names the file).
inline void writeDirbridgeSettings(const std::filesystem::path& file, const std::string& lines)
{
    std::ofstream(file) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nexaris\\Portalix\\Dirbridge]\n" << lines;
}

}  // namespace directory_test

namespace directory_test {

// The error a call raised, or an error numbered 0 when it raised none.
template <class F>
platform::Error errorOf(F&& f)
{
    try {
        f();
    } catch (const platform::Error& e) {
        return e;
    }
    return platform::Error();
}

}  // namespace directory_test
