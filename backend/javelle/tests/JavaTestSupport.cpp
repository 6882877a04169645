#include "backend/javelle/tests/JavaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "backend/javelle/CErr.h"
#include "backend/javelle/JavaVm.h"
#include "backend/javelle/JvmLibrary.h"
#include "testing/RealPart.h"

// The JVM handles its own SIGSEGV (implicit null checks, stack banging); the sanitizer
// must leave that signal to it. The VM's own allocations live until the process ends.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

// The JVM synchronises through its own uninstrumented atomics and lock-free tables;
// ThreadSanitizer would report those as races of ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libjvm.so\nrace:libjvm.so\n";
}

namespace javelle::test {

const char* testClassesDirectory()
{
    return JAVELLE_TEST_CLASSES;
}

const char* testClassPath()
{
    return JAVELLE_TEST_CLASSPATH;
}

void useTestBackend()
{
    setenv("CLASSPATH", JAVELLE_TEST_CLASSPATH, 1);
}

std::string JavaCaller::callStaticText(const char* clsName, const char* method)
{
    LocalRef<jclass> cls(m_env, m_env->FindClass(clsName));
    CheckJavaException();
    jmethodID id = m_env->GetStaticMethodID(cls.get(), method, "()Ljava/lang/String;");
    CheckJavaException();
    LocalRef<jstring> text(m_env, static_cast<jstring>(m_env->CallStaticObjectMethod(cls.get(), id)));
    CheckJavaException();
    return JStringText(text.get());
}

std::string JavaCaller::journal()
{
    return callStaticText("com/zendrel/px/quilmar/integration/Journal", "text");
}

void JavaCaller::clearJournal()
{
    LocalRef<jclass> cls(m_env, m_env->FindClass("com/zendrel/px/quilmar/integration/Journal"));
    CheckJavaException();
    jmethodID id = m_env->GetStaticMethodID(cls.get(), "clear", "()V");
    CheckJavaException();
    m_env->CallStaticVoidMethod(cls.get(), id);
    CheckJavaException();
}

std::string JavaCaller::systemProperty(const char* name)
{
    LocalRef<jclass> cls(m_env, m_env->FindClass("java/lang/System"));
    jmethodID id = m_env->GetStaticMethodID(cls.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    LocalRef<jstring> key(m_env, NewJString(name));
    LocalRef<jstring> value(m_env, static_cast<jstring>(m_env->CallStaticObjectMethod(cls.get(), id, key.get())));
    CheckJavaException();
    return JStringText(value.get());
}

bool threadAttached()
{
    JavaVM* vm = currentJavaVM();
    if (!vm)
        return false;
    JNIEnv* env = nullptr;
    return vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) == JNI_OK;
}

}  // namespace javelle::test

// Without a JDK whose libjvm loads, none of these tests can run. Loading the library starts
// no VM, so the tests still see a process without one. A skip inside the tests would come
// too late (the fixtures attach to the VM when they are made) and a skip in a global
// environment reads as a pass, so the whole program reports itself skipped instead, as
// CTest reads it; under CI a missing JVM fails.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        try {
            javelle::JvmLibrary::instance();
        } catch (const javelle::CErr& e) {
            if (portalix::test::underCi()) {
                std::cerr << "The JVM did not start under CI: " << e.message() << "\n";
                return 1;
            }
            std::cout << "[  SKIPPED ] The JVM not available: " << e.message() << "\n";
            return 0;
        }
    }
    return RUN_ALL_TESTS();
}
