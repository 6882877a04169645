// Session and Application: the ASP values a web application keeps per user session and
// per application. Names compare without regard to case. Application values are shared
// by every request thread: Lock/Unlock bracket a read-modify-write, and every single read
// or write is safe on its own.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/automation/Object.h"

namespace platform::asp {

struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};

class ValueStore : public Object {
public:
    // An absent name reads as Empty.
    Variant Value(std::string_view name) const;
    void setValue(std::string_view name, Variant value);
    void Remove(std::string_view name);
    int32_t Count() const;

protected:
    mutable std::recursive_mutex m_mutex;
    std::map<std::string, Variant, CaseInsensitiveLess> m_values;
};

class Session : public ValueStore {
public:
    explicit Session(std::string sessionId = {}) : SessionID(std::move(sessionId)) {}
    std::string className() const override { return "ISessionObject"; }
    const DispatchTable& dispatchTable() const override;

    int32_t LCID = 1033;
    int32_t Timeout = 20;
    std::string SessionID;
};

class Application : public ValueStore {
public:
    std::string className() const override { return "IApplicationObject"; }
    const DispatchTable& dispatchTable() const override;
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
};

}  // namespace platform::asp
