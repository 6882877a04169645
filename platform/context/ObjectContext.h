// ObjectContext: the context an object runs in, as the transaction service gives it.
//
// An object of a class with a transaction attribute is activated in a context when it is
// created (CreateObject from outside, or CreateInstance from another context, which
// passes the caller's transaction on where the attribute allows). While one of its calls
// runs, its context is the thread's current one (GetObjectContext). A vote ends the
// object's activation when the call returns: SetAbort dooms the transaction; when the
// object is the transaction's root, its end commits or rolls back. A root released
// without a vote commits unless doomed. The objects created into a root's transaction
// keep to the root: each call of one runs in the transaction the root runs in then, the
// next one once the root began it. Outside any context GetObjectContext is null and the
// votes do nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Object.h"
#include "platform/context/Transaction.h"

namespace platform::context {

class ObjectContext : public Object, public ContextBinding {
public:
    ObjectContext(ClassInfo info, ObjectContext* creator);
    ~ObjectContext() override;

    std::string className() const override { return "ObjectContext"; }
    const DispatchTable& dispatchTable() const override;

    // Creates an object of a registered class in this context's activity, passing the
    // transaction on by the class's attribute. Unknown classes raise 429.
    ObjectPtr CreateInstance(std::string_view progId);
    void SetComplete();
    void SetAbort();
    void EnableCommit();
    void DisableCommit();
    bool IsInTransaction() const { return m_transaction && m_transaction->state() == Transaction::State::Active; }
    // "Request", "Response", "Server", "Session", "Application" of the current request;
    // Nothing when the thread serves no request.
    Variant Item(std::string_view name) const;

    const std::shared_ptr<Transaction>& transaction() const { return m_transaction; }
    bool isRoot() const { return m_root; }
    const ClassInfo& classInfo() const { return m_class; }

    // Used by the call interception.
    // enterCall answers the context that was current, which the end of the call restores.
    ObjectContext* enterCall(Object& target);
    void finishCall(ObjectContext* previous);  // may raise a failed commit
    void leaveCall(ObjectContext* previous) noexcept;

private:
    // What a root and the objects created into its transaction share: the transaction the
    // root runs in now. Each activation of the root begins the next one.
    struct Stream {
        std::shared_ptr<Transaction> transaction;
    };

    void joinTransaction(ObjectContext* creator);
    // Makes this context the root of a stream of its own, in a new transaction.
    void beginRoot();
    // At the start of a call of an object the root brought in: the root's transaction.
    void followRoot();
    void deactivate(bool mayRaise);

    ClassInfo m_class;
    Object* m_object = nullptr;  // the object that owns this context
    std::shared_ptr<Stream> m_stream;
    std::shared_ptr<Transaction> m_transaction;
    bool m_root = false;
    bool m_active = true;
    bool m_done = false;
    bool m_consistent = true;
    int m_depth = 0;
};

// The context of the call running on this thread, or null.
ObjectContext* GetObjectContext();
// The transaction of the current context, or null.
std::shared_ptr<Transaction> currentTransaction();

// Creates an object of `info` in a new context whose creator is `creator` (may be null).
ObjectPtr activate(const ClassInfo& info, ObjectContext* creator);

// Runs a typed method of a context-bound object as a late-bound call would run.
template <class F>
auto callInContext(Object& target, F&& body)
{
    auto scope = interceptCall(target);
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        if (scope)
            scope->finish();
    } else {
        auto result = body();
        if (scope)
            scope->finish();
        return result;
    }
}

}  // namespace platform::context
