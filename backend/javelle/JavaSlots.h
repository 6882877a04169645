// JavaClassSlot and JavaMethodSlot: the process-wide caches of class references and
// method ids.
//
// Each slot is defined once, as a constant-initialised static next to the code that uses
// it. It is empty until first filled (CJNIBase::FillSlots, under the bridge lock) and then
// holds its value for the life of the process: a class slot holds a JNI global reference,
// so it is valid on every thread. Reading a slot needs no lock because it changes only
// once, from empty to its final value.
#pragma once

#include <jni.h>

#include <atomic>

namespace javelle {

class JavaClassSlot {
public:
    // name in JNI form, e.g. "java/util/Hashtable".
    explicit constexpr JavaClassSlot(const char* name) : m_name(name) {}
    JavaClassSlot(const JavaClassSlot&) = delete;
    JavaClassSlot& operator=(const JavaClassSlot&) = delete;

    const char* name() const { return m_name; }
    jclass get() const { return m_ref.load(std::memory_order_acquire); }
    bool filled() const { return get() != nullptr; }

private:
    friend class CJNIBase;
    const char* m_name;
    std::atomic<jclass> m_ref{nullptr};
};

class JavaMethodSlot {
public:
    // A method of the class that `owner` holds; without an owner the class is given when
    // the slot is filled (for methods looked up on the class of an object received).
    constexpr JavaMethodSlot(JavaClassSlot* owner, const char* name, const char* signature)
        : m_owner(owner), m_name(name), m_signature(signature)
    {
    }
    JavaMethodSlot(const JavaMethodSlot&) = delete;
    JavaMethodSlot& operator=(const JavaMethodSlot&) = delete;

    const char* name() const { return m_name; }
    const char* signature() const { return m_signature; }
    jmethodID get() const { return m_id.load(std::memory_order_acquire); }
    bool filled() const { return get() != nullptr; }

private:
    friend class CJNIBase;
    JavaClassSlot* m_owner;
    const char* m_name;
    const char* m_signature;
    std::atomic<jmethodID> m_id{nullptr};
};

}  // namespace javelle
