// JvmLibrary: the JNI invocation entry points of the installed JDK.
//
// The library is found at run time, so the bridge runs with whichever JDK the machine
// has: a libjvm already loaded into the process first (another component may have
// started a VM), then $JAVA_HOME, /usr/lib/jvm/default-java and the JDK of the `java`
// program on PATH. It is loaded once and stays loaded for the life of the process.
#pragma once

#include <jni.h>

#include <string>

namespace javelle {

struct JvmLibrary {
    using CreateJavaVM = jint(JNICALL*)(JavaVM**, void**, void*);
    using GetCreatedJavaVMs = jint(JNICALL*)(JavaVM**, jsize, jsize*);

    CreateJavaVM createJavaVM = nullptr;
    GetCreatedJavaVMs getCreatedJavaVMs = nullptr;
    std::string path;  // the file it came from; empty when it was already in the process

    // The loaded library; throws CErr (code 0x80047010) when no JDK can be found.
    static const JvmLibrary& instance();
};

}  // namespace javelle
