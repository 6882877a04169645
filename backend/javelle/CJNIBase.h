// CJNIBase: the JNI environment of one provider object and the calls made through it.
//
// Both provider implementations derive from it. The environment belongs to the thread
// that obtained it (GetJNIEnv); a provider is used only on that thread. Every call that
// can raise a Java exception is followed by CheckJavaException, which clears the
// exception and throws it on as a CErr with the exception's message and code 0x80047010.
// Texts cross in both directions as UTF-8 on our side and UTF-16 on Java's.
#pragma once

#include <jni.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "backend/javelle/JavaRefs.h"
#include "backend/javelle/JavaSlots.h"

namespace javelle {

using JavaSlot = std::variant<JavaClassSlot*, JavaMethodSlot*>;

class CJNIBase {
public:
    CJNIBase() = default;
    CJNIBase(const CJNIBase&) = delete;
    CJNIBase& operator=(const CJNIBase&) = delete;
    virtual ~CJNIBase() = default;

    JNIEnv* env() const { return m_env; }
    bool hasEnv() const { return m_env != nullptr; }
    // Obtains the thread's environment (GetJNIEnv) when the object has none.
    void EnsureEnv();
    // Gives the thread's attachment back (DetachJNIEnv) and forgets the environment.
    void ReleaseEnv();

    // Fills every empty slot, in the order given, under the bridge lock: classes with
    // FindClassGlobal, methods with GetMethodId on their owner's class (or on
    // `methodClass` for slots without an owner). Slots already filled cost no lock.
    void FillSlots(std::initializer_list<JavaSlot> slots, jclass methodClass = nullptr);

    jclass FindClassGlobal(const char* name);
    jmethodID GetMethodId(jclass cls, const char* name, const char* signature);

    template <class... A>
    jobject NewObjectGlobal(jclass cls, jmethodID constructor, A... args)
    {
        LocalRef<jobject> local(m_env, m_env->NewObject(cls, constructor, args...));
        if (!local) {
            CheckJavaException();
            return nullptr;
        }
        return m_env->NewGlobalRef(local.get());
    }
    template <class... A>
    void CallVoid(jobject object, jmethodID method, A... args)
    {
        m_env->CallVoidMethod(object, method, args...);
        CheckJavaException();
    }
    template <class... A>
    jint CallInt(jobject object, jmethodID method, A... args)
    {
        jint result = m_env->CallIntMethod(object, method, args...);
        CheckJavaException();
        return result;
    }
    // The result is a local reference for the caller to own (null when an exception is
    // pending, so nothing is left behind when the check throws).
    template <class... A>
    jobject CallObject(jobject object, jmethodID method, A... args)
    {
        jobject result = m_env->CallObjectMethod(object, method, args...);
        CheckJavaException();
        return result;
    }
    jclass GetJObjectClass(jobject object);

    // A Java String of the text (UTF-16, its length in UTF-16 units).
    jstring NewJString(std::string_view text);
    const jchar* GetJStringChars(jstring string);
    void ReleaseJStringChars(jstring string, const jchar* characters);
    // The text of a Java String; empty for a null string.
    std::string JStringText(jstring string);

    template <class T>
    void DeleteLocal(T& ref)
    {
        if (ref)
            m_env->DeleteLocalRef(ref);
        ref = nullptr;
    }
    template <class T>
    void DeleteGlobal(T& ref)
    {
        if (ref)
            m_env->DeleteGlobalRef(ref);
        ref = nullptr;
    }

    void ClearJavaException();
    // Throws CErr when a Java exception is pending; clears it first.
    void CheckJavaException();

protected:
    JNIEnv* m_env = nullptr;

private:
    std::string exceptionMessage(jthrowable exception);
};

}  // namespace javelle
