#include "platform/automation/ClassRegistry.h"

#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/automation/Error.h"

namespace platform {

namespace {

std::string normalizeKey(std::string_view key)
{
    std::string k(key);
    for (auto& c : k)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!k.empty() && k.front() != '{' && k.size() == 36 && k[8] == '-')
        k = "{" + k + "}";
    return k;
}

std::filesystem::path classTablePath()
{
    if (const char* env = std::getenv("PORTALIX_CLASSES"); env && *env)
        return env;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&normalizeKey), &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path() / "classes.tsv";
    return "classes.tsv";
}

}  // namespace

ClassRegistry& ClassRegistry::instance()
{
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::add(ClassInfo info)
{
    std::lock_guard lock(m_mutex);
    info.clsid = normalizeKey(info.clsid);
    std::string pk = normalizeKey(info.progId);
    size_t index = m_classes.size();
    if (auto it = m_byKey.find(pk); it != m_byKey.end()) {
        index = it->second;
        m_classes[index] = info;
    } else {
        m_classes.push_back(info);
    }
    m_byKey[pk] = index;
    if (!info.clsid.empty())
        m_byKey[info.clsid] = index;
}

std::optional<ClassInfo> ClassRegistry::lookup(const std::string& key) const
{
    auto it = m_byKey.find(key);
    if (it == m_byKey.end())
        return std::nullopt;
    return m_classes[it->second];
}

bool ClassRegistry::loadLibraryFor(const std::string& key)
{
    std::ifstream table(classTablePath());
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string progId, clsid, library;
        if (!std::getline(fields, progId, '\t') || !std::getline(fields, clsid, '\t') ||
            !std::getline(fields, library, '\t'))
            continue;
        if (normalizeKey(progId) != key && normalizeKey(clsid) != key)
            continue;
        if (m_loaded[library])
            return false;
        m_loaded[library] = true;
        auto path = classTablePath().parent_path() / library;
        // Deliverables stay loaded for the life of the process, as in-process servers do.
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL))
            return true;
        // The caller sees only error 429; say why the library did not load.
        const char* why = dlerror();
        std::fprintf(stderr, "CreateObject(%s): %s\n", key.c_str(), why ? why : path.c_str());
        return false;
    }
    return false;
}

std::optional<ClassInfo> ClassRegistry::find(std::string_view progIdOrClsid)
{
    std::lock_guard lock(m_mutex);
    std::string key = normalizeKey(progIdOrClsid);
    if (auto info = lookup(key))
        return info;
    if (loadLibraryFor(key))
        return lookup(key);
    return std::nullopt;
}

std::vector<ClassInfo> ClassRegistry::registered() const
{
    std::lock_guard lock(m_mutex);
    return m_classes;
}

namespace {
std::atomic<ActivationHook> g_activationHook{nullptr};
}

void setActivationHook(ActivationHook hook) { g_activationHook.store(hook); }

ObjectPtr createPlainObject(const ClassInfo& info)
{
    ObjectPtr object = info.factory ? info.factory() : nullptr;
    if (!object)
        raiseStandard(err::CannotCreateObject, "Portalix");
    return object;
}

ObjectPtr CreateObject(std::string_view progIdOrClsid)
{
    auto info = ClassRegistry::instance().find(progIdOrClsid);
    if (!info)
        raiseStandard(err::CannotCreateObject, "Portalix");
    if (auto hook = g_activationHook.load(); hook && info->transaction != TransactionAttribute::None)
        return hook(*info);
    return createPlainObject(*info);
}

}  // namespace platform
