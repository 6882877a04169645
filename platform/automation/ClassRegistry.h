// ClassRegistry: ProgIDs and class identifiers to factories, in place of the system
// registry's class entries.
//
// A deliverable's shared library registers its classes when it is loaded (a static
// ClassRegistration per class). CreateObject looks a class up; when it is not yet
// registered, the class table written by the build (lib/classes.tsv: ProgID, class
// identifier, library file) names the library to load, and loading it registers the
// class. The table is found through PORTALIX_CLASSES or beside this library.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/Object.h"

namespace platform {

enum class TransactionAttribute { None, NotSupported, Supported, Required, RequiresNew };
enum class ThreadingModel { Apartment, Free, Both };

struct ClassInfo {
    std::string progId;
    std::string clsid;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
    TransactionAttribute transaction = TransactionAttribute::None;
    ThreadingModel threading = ThreadingModel::Apartment;
    std::function<ObjectPtr()> factory;
};

class ClassRegistry {
public:
    static ClassRegistry& instance();

    void add(ClassInfo info);
    // Finds a class by ProgID (case-insensitive) or by class identifier (with or without
    // braces), loading its library from the class table when needed.
    std::optional<ClassInfo> find(std::string_view progIdOrClsid);
    // All registered classes (loaded libraries only).
    std::vector<ClassInfo> registered() const;

private:
    ClassRegistry() = default;
    std::optional<ClassInfo> lookup(const std::string& key) const;
    bool loadLibraryFor(const std::string& key);

    mutable std::recursive_mutex m_mutex;
    std::vector<ClassInfo> m_classes;
    std::unordered_map<std::string, size_t> m_byKey;  // upper-cased ProgID and clsid
    std::unordered_map<std::string, bool> m_loaded;   // library file -> loaded
};

// Registers one class when its library is loaded.
struct ClassRegistration {
    explicit ClassRegistration(ClassInfo info) { ClassRegistry::instance().add(std::move(info)); }
};

// Creates an object by ProgID or class identifier; an unknown class raises 429
// ("ActiveX component can't create object"). When the object-context layer has installed
// an activation hook, a class with a transaction attribute is activated in a context.
ObjectPtr CreateObject(std::string_view progIdOrClsid);

// Creates the object of a class already looked up, without any activation hook.
ObjectPtr createPlainObject(const ClassInfo& info);

using ActivationHook = ObjectPtr (*)(const ClassInfo& info);
void setActivationHook(ActivationHook hook);

}  // namespace platform
