// LocalRef, GlobalRef and JStringChars: JNI references and string characters that give
// themselves back when they go out of scope, so no path out of a Java call (a CErr
// included) leaves a reference behind.
#pragma once

#include <jni.h>

#include <utility>

namespace javelle {

template <class T>
class LocalRef {
public:
    LocalRef() = default;
    LocalRef(JNIEnv* env, T ref) : m_env(env), m_ref(ref) {}
    LocalRef(LocalRef&& other) noexcept : m_env(other.m_env), m_ref(std::exchange(other.m_ref, nullptr)) {}
    LocalRef& operator=(LocalRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_env = other.m_env;
            m_ref = std::exchange(other.m_ref, nullptr);
        }
        return *this;
    }
    ~LocalRef() { reset(); }

    T get() const { return m_ref; }
    explicit operator bool() const { return m_ref != nullptr; }
    void reset()
    {
        if (m_ref)
            m_env->DeleteLocalRef(m_ref);
        m_ref = nullptr;
    }

private:
    JNIEnv* m_env = nullptr;
    T m_ref = nullptr;
};

// A global reference owned by one object; deleted through the environment it was made
// with, which must belong to the thread that deletes it.
class GlobalRef {
public:
    GlobalRef() = default;
    GlobalRef(JNIEnv* env, jobject ref) : m_env(env), m_ref(ref) {}
    GlobalRef(GlobalRef&& other) noexcept : m_env(other.m_env), m_ref(std::exchange(other.m_ref, nullptr)) {}
    GlobalRef& operator=(GlobalRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_env = other.m_env;
            m_ref = std::exchange(other.m_ref, nullptr);
        }
        return *this;
    }
    ~GlobalRef() { reset(); }

    jobject get() const { return m_ref; }
    explicit operator bool() const { return m_ref != nullptr; }
    void reset()
    {
        if (m_ref)
            m_env->DeleteGlobalRef(m_ref);
        m_ref = nullptr;
    }

private:
    JNIEnv* m_env = nullptr;
    jobject m_ref = nullptr;
};

}  // namespace javelle
