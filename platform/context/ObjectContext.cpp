#include "platform/context/ObjectContext.h"

#include "platform/automation/AsciiText.h"

#include <strings.h>

#include "platform/automation/Error.h"
#include "platform/context/Intrinsics.h"
#include "platform/context/ObjectControl.h"

namespace platform::context {

namespace {

thread_local ObjectContext* t_current = nullptr;

class ContextCallScope : public CallScope {
public:
    ContextCallScope(ObjectContext& ctx, ObjectContext* previous) : m_ctx(ctx), m_previous(previous) {}
    void finish() override
    {
        m_finished = true;
        m_ctx.finishCall(m_previous);
    }
    ~ContextCallScope() override
    {
        if (!m_finished)
            m_ctx.leaveCall(m_previous);
    }

private:
    ObjectContext& m_ctx;
    ObjectContext* m_previous;
    bool m_finished = false;
};

std::unique_ptr<CallScope> intercept(Object& target)
{
    auto* ctx = dynamic_cast<ObjectContext*>(target.contextBinding().get());
    if (!ctx)
        return nullptr;
    auto* previous = ctx->enterCall(target);
    return std::make_unique<ContextCallScope>(*ctx, previous);
}

ObjectPtr activateFromOutside(const ClassInfo& info) { return activate(info, nullptr); }

// Installed when the library loads, so CreateObject and late-bound calls know contexts.
struct Installer {
    Installer()
    {
        setCallInterceptor(&intercept);
        setActivationHook(&activateFromOutside);
    }
} installer;


}  // namespace

ObjectContext::ObjectContext(ClassInfo info, ObjectContext* creator) : m_class(std::move(info))
{
    joinTransaction(creator);
}

ObjectContext::~ObjectContext()
{
    // The object is gone: a root that never voted ends its transaction now.
    if (m_root && m_transaction) {
        try {
            m_transaction->complete();
        } catch (...) {
            // Nobody is left to receive the failure; the database has rolled back.
        }
    }
}

void ObjectContext::joinTransaction(ObjectContext* creator)
{
    ObjectContext* inherited = creator && creator->IsInTransaction() ? creator : nullptr;
    m_root = false;
    m_stream = nullptr;
    m_transaction = nullptr;
    switch (m_class.transaction) {
    case TransactionAttribute::Required:
        if (!inherited) {
            beginRoot();
            break;
        }
        [[fallthrough]];
    case TransactionAttribute::Supported:
        if (inherited) {
            m_stream = inherited->m_stream;
            m_transaction = inherited->m_transaction;
        }
        break;
    case TransactionAttribute::RequiresNew:
        beginRoot();
        break;
    case TransactionAttribute::NotSupported:
    case TransactionAttribute::None:
        break;
    }
}

void ObjectContext::beginRoot()
{
    m_stream = std::make_shared<Stream>();
    m_stream->transaction = std::make_shared<Transaction>();
    m_transaction = m_stream->transaction;
    m_root = true;
}

void ObjectContext::followRoot()
{
    if (!m_stream || m_root)
        return;
    const auto& current = m_stream->transaction;
    if (current && current->state() == Transaction::State::Active) {
        m_transaction = current;
        return;
    }
    // Called between the root's transactions: an object that requires one is the root of
    // its own from now on; one that merely supports it runs without.
    if (m_class.transaction == TransactionAttribute::Required)
        beginRoot();
    else
        m_transaction = nullptr;
}

ObjectPtr ObjectContext::CreateInstance(std::string_view progId)
{
    auto info = ClassRegistry::instance().find(progId);
    if (!info)
        raiseStandard(err::CannotCreateObject, "Portalix");
    if (info->transaction == TransactionAttribute::None)
        return createPlainObject(*info);
    return activate(*info, this);
}

void ObjectContext::SetComplete()
{
    m_done = true;
    m_consistent = true;
}

void ObjectContext::SetAbort()
{
    m_done = true;
    m_consistent = false;
    // The vote counts when the call ends: a later SetComplete in the same call wins.
}

void ObjectContext::EnableCommit()
{
    m_done = false;
    m_consistent = true;
}

void ObjectContext::DisableCommit()
{
    m_done = false;
    m_consistent = false;
}

Variant ObjectContext::Item(std::string_view name) const
{
    const Intrinsics* in = currentIntrinsics();
    if (!in)
        return Variant::nothing();
    if (equalsNoCase(name, "Request"))
        return in->request;
    if (equalsNoCase(name, "Response"))
        return in->response;
    if (equalsNoCase(name, "Server"))
        return in->server;
    if (equalsNoCase(name, "Session"))
        return in->session;
    if (equalsNoCase(name, "Application"))
        return in->application;
    throw Error(err::E_INVALIDARG, "ObjectContext", standardErrorText(err::E_INVALIDARG));
}

ObjectContext* ObjectContext::enterCall(Object& target)
{
    m_object = &target;
    if (m_depth == 0) {
        if (m_root && !m_active) {
            // Just-in-time activation of a root: the next transaction of its stream.
            m_stream->transaction = std::make_shared<Transaction>();
            m_transaction = m_stream->transaction;
        }
        followRoot();
        if (!m_active) {
            m_active = true;
            if (auto* control = dynamic_cast<ObjectControl*>(&target))
                control->Activate();
        }
        m_done = false;
        m_consistent = true;
    }
    ++m_depth;
    auto* previous = t_current;
    t_current = this;
    return previous;
}

void ObjectContext::finishCall(ObjectContext* previous)
{
    t_current = previous;
    if (--m_depth == 0 && m_done)
        deactivate(true);
}

void ObjectContext::leaveCall(ObjectContext* previous) noexcept
{
    t_current = previous;
    if (--m_depth == 0 && m_done)
        deactivate(false);
}

void ObjectContext::deactivate(bool mayRaise)
{
    m_active = false;
    m_done = false;
    if (auto* control = dynamic_cast<ObjectControl*>(m_object)) {
        try {
            control->Deactivate();
        } catch (...) {
        }
    }
    if (!m_consistent && m_transaction)
        m_transaction->doom();
    if (m_root && m_transaction) {
        auto tx = m_transaction;
        if (mayRaise) {
            tx->complete();
        } else {
            try {
                tx->complete();
            } catch (...) {
                // The call is already failing; its own error reaches the caller.
            }
        }
    }
}

const DispatchTable& ObjectContext::dispatchTable() const
{
    using E = DispatchTable::Entry<ObjectContext>;
    static const DispatchTable table = DispatchTable::of<ObjectContext>({
        E{"CreateInstance", InvokeKind::Method, 1,
          [](ObjectContext& c, Args& a) { return Variant(c.CreateInstance(a.required(0).asString())); }},
        E{"SetComplete", InvokeKind::Method, 0, [](ObjectContext& c, Args&) { c.SetComplete(); return Variant(); }},
        E{"SetAbort", InvokeKind::Method, 0, [](ObjectContext& c, Args&) { c.SetAbort(); return Variant(); }},
        E{"EnableCommit", InvokeKind::Method, 0, [](ObjectContext& c, Args&) { c.EnableCommit(); return Variant(); }},
        E{"DisableCommit", InvokeKind::Method, 0, [](ObjectContext& c, Args&) { c.DisableCommit(); return Variant(); }},
        E{"IsInTransaction", InvokeKind::Method, 0, [](ObjectContext& c, Args&) { return Variant(c.IsInTransaction()); }},
        E{"Item", InvokeKind::PropertyGet, 1,
          [](ObjectContext& c, Args& a) { return c.Item(a.required(0).asString()); }, 0},
    });
    return table;
}

ObjectContext* GetObjectContext() { return t_current; }

std::shared_ptr<Transaction> currentTransaction()
{
    auto* ctx = t_current;
    if (!ctx || !ctx->transaction() || ctx->transaction()->state() != Transaction::State::Active)
        return nullptr;
    return ctx->transaction();
}

ObjectPtr activate(const ClassInfo& info, ObjectContext* creator)
{
    auto object = createPlainObject(info);
    auto ctx = std::make_shared<ObjectContext>(info, creator);
    object->setContextBinding(ctx);
    if (auto* control = dynamic_cast<ObjectControl*>(object.get()))
        control->Activate();
    return object;
}

}  // namespace platform::context
