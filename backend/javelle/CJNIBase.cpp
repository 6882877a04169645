// JNI calls of a provider object, exception checks and the cached lookups.
#include "backend/javelle/CJNIBase.h"

#include <mutex>

#include "backend/javelle/BridgeLock.h"
#include "backend/javelle/CErr.h"
#include "backend/javelle/ErrorReport.h"
#include "backend/javelle/JavaVm.h"
#include "platform/automation/Text.h"

namespace javelle {

void CJNIBase::EnsureEnv()
{
    // The environment is fetched once per object and reused until ReleaseEnv clears it.
    if (!m_env)
        m_env = GetJNIEnv();
}

void CJNIBase::ReleaseEnv()
{
    if (m_env) {
        // The thread is detached only when this object holds an environment. m_env is reset so
        // that a later EnsureEnv attaches again.
        DetachJNIEnv();
        m_env = nullptr;
    }
}

void CJNIBase::FillSlots(std::initializer_list<JavaSlot> slots, jclass methodClass)
{
    auto filled = [](const JavaSlot& slot) {
        return std::visit([](auto* s) { return s->filled(); }, slot);
    };
    // This lock-free first pass checks every slot. When all are filled, the release stores below
    // guarantee their values are visible.
    bool allFilled = true;
    for (const auto& slot : slots)
        allFilled = allFilled && filled(slot);
    if (allFilled)
        return;

    // Under the lock each slot is checked again, because another thread may have filled it between
    // the first pass and taking the lock.
    std::lock_guard lock(BridgeLock());
    try {
        for (const auto& slot : slots) {
            // Order matters because slots are filled in list order. A method slot's owner class
            // must come earlier in the list or be filled already, as in {&providerClass,
            // &s_providerConstructor}; otherwise get() yields null and the lookup throws.
            if (auto* cls = std::get_if<JavaClassSlot*>(&slot)) {
                if ((*cls)->filled())
                    continue;
                jclass ref = FindClassGlobal((*cls)->name());
                if (!ref)
                    throw CErr(std::string("Java class not found: ") + (*cls)->name(), kJavaFailure);
                (*cls)->m_ref.store(ref, std::memory_order_release);
            } else {
                JavaMethodSlot* method = std::get<JavaMethodSlot*>(slot);
                if (method->filled())
                    continue;
                // Slots without an owner use methodClass. With its default of null, such a slot
                // throws here.
                jclass owner = method->m_owner ? method->m_owner->get() : methodClass;
                if (!owner)
                    throw CErr(std::string("No class to look up the Java method ") + method->name(), kJavaFailure);
                jmethodID id = GetMethodId(owner, method->name(), method->signature());
                method->m_id.store(id, std::memory_order_release);
            }
        }
    } catch (const CErr&) {
        // Only CErr is caught here. Any pending exception is cleared before rethrowing, so the
        // environment stays usable for the next call.
        ClearJavaException();
        throw;
    }
}

jclass CJNIBase::FindClassGlobal(const char* name)
{
    // The LocalRef deletes the local reference on return, so only the global reference survives.
    LocalRef<jclass> local(m_env, m_env->FindClass(name));
    if (!local) {
        // A pending Java exception becomes a CErr here. With none pending, null is returned and
        // FillSlots reports the class as not found.
        CheckJavaException();
        return nullptr;
    }
    return static_cast<jclass>(m_env->NewGlobalRef(local.get()));
}

jmethodID CJNIBase::GetMethodId(jclass cls, const char* name, const char* signature)
{
    jmethodID id = m_env->GetMethodID(cls, name, signature);
    if (!id) {
        CheckJavaException();
        // No id and no Java exception to say why: never hand a null id to a call.
        LogEvent("Unhandled exception occured in getMethodID");
        throw CErr(std::string("Java method not found: ") + name + " " + signature, kJavaFailure);
    }
    return id;
}

jclass CJNIBase::GetJObjectClass(jobject object)
{
    jclass cls = m_env->GetObjectClass(object);
    CheckJavaException();
    return cls;
}

jstring CJNIBase::NewJString(std::string_view text)
{
    std::u16string utf16 = platform::toUtf16(text);
    static_assert(sizeof(char16_t) == sizeof(jchar));
    // The length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as two.
    jstring string = m_env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
    if (!string)
        CheckJavaException();  // out of memory in the VM
    return string;
}

const jchar* CJNIBase::GetJStringChars(jstring string)
{
    if (!string)
        return nullptr;
    return m_env->GetStringChars(string, nullptr);
}

void CJNIBase::ReleaseJStringChars(jstring string, const jchar* characters)
{
    if (string && characters)
        m_env->ReleaseStringChars(string, characters);
}

std::string CJNIBase::JStringText(jstring string)
{
    const jchar* characters = GetJStringChars(string);
    if (!characters)
        return {};
    jsize length = m_env->GetStringLength(string);
    // The length comes from GetStringLength in UTF-16 units. The characters are released once they
    // have been converted to UTF-8.
    std::string text = platform::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(characters), length));
    ReleaseJStringChars(string, characters);
    return text;
}

void CJNIBase::ClearJavaException()
{
    if (m_env)
        m_env->ExceptionClear();
}

void CJNIBase::CheckJavaException()
{
    // ExceptionOccurred returns a local reference. It is wrapped after clearing so that the
    // reference gets deleted.
    jthrowable pending = m_env->ExceptionOccurred();
    if (!pending)
        return;
    // The exception is cleared before any further JNI call, because most JNI calls may not run
    // while an exception is pending.
    m_env->ExceptionClear();
    LocalRef<jthrowable> exception(m_env, pending);
    std::string message = exceptionMessage(exception.get());
    throw CErr(std::move(message), kJavaFailure);
}

std::string CJNIBase::exceptionMessage(jthrowable exception)
{
    // Each step clears any exception its own lookup or call raised. A failure then yields one of
    // the fixed texts instead of throwing while an exception is being handled.
    m_env->ExceptionClear();
    LocalRef<jclass> cls(m_env, m_env->GetObjectClass(exception));
    if (!cls)
        return "Unable to Create jthrowable Exception Object";
    jmethodID getMessage = m_env->GetMethodID(cls.get(), "getMessage", "()Ljava/lang/String;");
    m_env->ExceptionClear();
    if (!getMessage)
        return "Unable to Create jthrowable Method getMessage";
    LocalRef<jstring> message(m_env, static_cast<jstring>(m_env->CallObjectMethod(exception, getMessage)));
    m_env->ExceptionClear();
    if (!message)
        return "Call Object Method Failed to Retrieve Error Message";
    std::string text = JStringText(message.get());
    m_env->ExceptionClear();
    return text;
}

}  // namespace javelle
