// Object: the base of every automation class, and late binding by name.
//
// Objects are reference counted through std::shared_ptr (ObjectPtr); the last release
// destroys them. Each class lists its members in a DispatchTable in the order of its
// interface, so callers that bind by slot and callers that bind by name see the same
// thing. Invoke passes arguments as a span of Variants: a member that takes an argument
// by reference writes its result back into the caller's Variant.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Variant.h"

namespace platform {

enum class InvokeKind { Method = 1, PropertyGet = 2, PropertyPut = 4, PropertyPutRef = 8 };

// The arguments of one late-bound call. Positions past the caller's count read as
// missing optional arguments.
class Args {
public:
    explicit Args(std::span<Variant> values) : m_values(values) {}
    size_t count() const { return m_values.size(); }
    // By-reference access: writing to it changes the caller's Variant.
    Variant& ref(size_t i);
    // By-value access; a position the caller left out reads as missing.
    const Variant& operator[](size_t i) const;
    bool isMissing(size_t i) const { return i >= m_values.size() || m_values[i].isMissing(); }
    // Raises "Parameter not optional" when the argument is missing.
    const Variant& required(size_t i) const;

private:
    std::span<Variant> m_values;
};

class Object;

// What the object-context layer keeps on an object it activated (opaque here).
class ContextBinding {
public:
    virtual ~ContextBinding() = default;
};

struct Member {
    std::string name;
    InvokeKind kind = InvokeKind::Method;
    size_t maxArgs = 0;  // more arguments than this raise DISP_E_BADPARAMCOUNT
    std::function<Variant(Object&, Args&)> call;
    int32_t dispid = -1;  // -1: assigned from the slot order; 0 is the default member
};

class DispatchTable {
public:
    DispatchTable() = default;
    explicit DispatchTable(std::vector<Member> members);

    // Builds a table for class T from members whose callbacks take T&.
    template <class T>
    struct Entry {
        std::string name;
        InvokeKind kind;
        size_t maxArgs;
        std::function<Variant(T&, Args&)> call;
        int32_t dispid = -1;
    };
    template <class T>
    static DispatchTable of(std::vector<Entry<T>> entries)
    {
        std::vector<Member> members;
        members.reserve(entries.size());
        for (auto& e : entries) {
            auto call = std::move(e.call);
            members.push_back(Member{std::move(e.name), e.kind, e.maxArgs,
                                     [call](Object& self, Args& args) { return call(static_cast<T&>(self), args); },
                                     e.dispid});
        }
        return DispatchTable(std::move(members));
    }

    // Case-insensitive lookup by name and kind; nullptr when absent.
    const Member* find(std::string_view name, InvokeKind kind) const;
    const Member* findDispid(int32_t dispid, InvokeKind kind) const;
    // Members in interface order; slot = firstSlot + index (7 for dual interfaces).
    const std::vector<Member>& members() const { return m_members; }
    static constexpr int firstSlot = 7;

private:
    std::vector<Member> m_members;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The class name that TypeName reports.
    virtual std::string className() const = 0;
    virtual const DispatchTable& dispatchTable() const;

    // Late-bound call by name. A method call on a name that is only a property reads the
    // property, as scripts may write obj.Prop without parentheses. Unknown names raise 438.
    Variant invoke(std::string_view name, InvokeKind kind, std::span<Variant> args);
    Variant invoke(std::string_view name, std::span<Variant> args) { return invoke(name, InvokeKind::Method, args); }
    Variant invokeDispid(int32_t dispid, InvokeKind kind, std::span<Variant> args);

    // Convenience for callers holding values: arguments passed by value.
    template <class... A>
    Variant call(std::string_view name, A&&... args)
    {
        Variant values[] = {Variant(std::forward<A>(args))..., Variant()};
        return invoke(name, InvokeKind::Method, std::span<Variant>(values, sizeof...(A)));
    }
    Variant get(std::string_view name) { return invoke(name, InvokeKind::PropertyGet, {}); }
    void put(std::string_view name, Variant value);

    // Set by the object-context layer when it activates the object in a context.
    const std::shared_ptr<ContextBinding>& contextBinding() const { return m_binding; }
    void setContextBinding(std::shared_ptr<ContextBinding> binding) { m_binding = std::move(binding); }

private:
    std::shared_ptr<ContextBinding> m_binding;
};

// One call into a context-bound object, as the object-context layer tracks it. finish()
// runs when the call returns normally and may raise (a transaction that fails to commit);
// the destructor ends the call on every path and never raises.
class CallScope {
public:
    virtual ~CallScope() = default;
    virtual void finish() {}
};

// The object-context layer installs this; it runs around every late-bound call of an
// object that has a context binding.
using CallInterceptor = std::unique_ptr<CallScope> (*)(Object& target);
void setCallInterceptor(CallInterceptor interceptor);
// Starts a call into `target` (typed methods of context-bound classes use this too); null
// when the object has no binding or no context layer is loaded.
std::unique_ptr<CallScope> interceptCall(Object& target);

// Creates an object of class T (which must derive from Object) held by an ObjectPtr.
template <class T, class... A>
std::shared_ptr<T> makeObject(A&&... args)
{
    return std::make_shared<T>(std::forward<A>(args)...);
}

}  // namespace platform
