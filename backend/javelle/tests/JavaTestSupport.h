// Helpers of the bridge's tests: the test back end on the class path, and JNI reads of
// what the back end journaled.
#pragma once

#include <jni.h>

#include <string>

#include "backend/javelle/CJNIBase.h"

namespace javelle::test {

// Puts the compiled test back end on CLASSPATH; call before the VM is created.
void useTestBackend();
const char* testClassPath();
// The folder of the compiled test back end alone.
const char* testClassesDirectory();

// A CJNIBase with the calling thread's environment, for tests that call Java directly.
class JavaCaller : public CJNIBase {
public:
    JavaCaller() { EnsureEnv(); }
    ~JavaCaller() override { ReleaseEnv(); }

    // The test back end's journal, one call per line, and its reset.
    std::string journal();
    void clearJournal();
    std::string systemProperty(const char* name);
    // Calls a static String method (no arguments) of a class.
    std::string callStaticText(const char* cls, const char* method);
};

// Whether the calling thread is attached to the VM.
bool threadAttached();

}  // namespace javelle::test
