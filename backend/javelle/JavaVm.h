// JavaVm: the process's one Java VM and the attachment of threads to it.
//
// The VM is created on the first Java operation (or, when another component already
// started one, found) and is never destroyed. GetJNIEnv attaches the calling thread;
// attachments are counted per thread, so a provider that detaches on closing does not
// pull the environment from under another provider of the same thread. A thread the
// bridge attached is detached when its count drops to zero, and at the latest when the
// thread ends.
#pragma once

#include <jni.h>

#include <cstdint>

namespace javelle {

// The calling thread's JNI environment; creates or finds the VM and attaches the thread.
// Throws CErr with code 0x80047010 when the VM cannot be created, found or attached to.
JNIEnv* GetJNIEnv();

// Gives back one attachment of the calling thread; the thread is detached when it was
// the last. Always true.
bool DetachJNIEnv();

// Counters for diagnostics: VMs this process created, VMs found already running, and the
// thread attachments and detachments the bridge made.
struct JavaVmCounters {
    int64_t created = 0;
    int64_t found = 0;
    int64_t attached = 0;
    int64_t detached = 0;
};
JavaVmCounters javaVmCounters();

// The VM once it exists, else null.
JavaVM* currentJavaVM();

}  // namespace javelle
