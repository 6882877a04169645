// The VM's creation, finding and the attachment of threads. Scenarios that need a
// process without a VM run in a fresh child process (death-test style "threadsafe"
// re-executes the test program).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>

#include "backend/javelle/CErr.h"
#include "backend/javelle/JavaVm.h"
#include "backend/javelle/JvmLibrary.h"
#include "backend/javelle/tests/JavaTestSupport.h"

namespace javelle::test {
namespace {

// Ends a child process: 0 when every check held, else 1 after saying which failed.
[[noreturn]] void finish(const std::string& failures)
{
    if (!failures.empty()) {
        std::fprintf(stderr, "%s\n", failures.c_str());
        std::exit(1);
    }
    std::exit(0);
}

void check(std::string& failures, bool ok, const std::string& what)
{
    if (!ok)
        failures += "failed: " + what + "\n";
}

class JavaVmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        useTestBackend();
    }
};

TEST_F(JavaVmTest, TwoThreadsStartingTogetherCreateOneVm)
{
    auto scenario = [] {
        std::string failures;
        std::latch start(2);
        JNIEnv* envs[2] = {};
        auto run = [&](int i) {
            start.arrive_and_wait();
            try {
                envs[i] = GetJNIEnv();
                JavaCaller caller;  // a second attachment of the same thread
                caller.journal();   // the test back end is on the class path
                DetachJNIEnv();
            } catch (const CErr& e) {
                std::fprintf(stderr, "thread %d: %s\n", i, e.message().c_str());
            }
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        JavaVmCounters counters = javaVmCounters();
        check(failures, envs[0] && envs[1] && envs[0] != envs[1], "each thread has its own environment");
        check(failures, counters.created == 1 && counters.found == 0, "exactly one VM created");
        check(failures, counters.attached == 2 && counters.detached == 2, "both threads attached and detached");
        JavaVM* vms[2] = {};
        jsize count = 0;
        JvmLibrary::instance().getCreatedJavaVMs(vms, 2, &count);
        check(failures, count == 1 && vms[0] == currentJavaVM(), "one VM in the process");
        finish(failures);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(JavaVmTest, ClassPathIsClasspathAsGiven)
{
    auto scenario = [] {
        std::string failures;
        std::string classPath = std::string("/nonexistent/a.jar::") + testClassPath() + ":";
        setenv("CLASSPATH", classPath.c_str(), 1);
        JavaCaller caller;
        check(failures, caller.systemProperty("java.class.path") == std::string("/nonexistent/a.jar:") + testClassPath(),
              "class path is CLASSPATH without its empty entries");
        caller.journal();  // found through the second entry
        finish(failures);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Java reads an empty class path, or an empty entry, as the current directory.
TEST_F(JavaVmTest, CurrentDirectoryIsNeverOnTheClassPath)
{
    auto scenario = [](const char* classPath) {
        std::string failures;
        if (classPath)
            setenv("CLASSPATH", classPath, 1);
        else
            unsetenv("CLASSPATH");
        check(failures, chdir(testClassesDirectory()) == 0, "chdir");
        JavaCaller caller;
        try {
            caller.FindClassGlobal("com/zendrel/px/quilmar/integration/Journal");
            failures += "class loaded from the current directory\n";
        } catch (const CErr& e) {
            check(failures, e.code() == kJavaFailure, "Java failure code");
            check(failures, e.message().find("com/zendrel/px/quilmar/integration/Journal") != std::string::npos,
                  "message names the class: " + e.message());
        }
        finish(failures);
    };
    EXPECT_EXIT(scenario(nullptr), ::testing::ExitedWithCode(0), "") << "CLASSPATH unset";
    EXPECT_EXIT(scenario(""), ::testing::ExitedWithCode(0), "") << "CLASSPATH empty";
    EXPECT_EXIT(scenario("::"), ::testing::ExitedWithCode(0), "") << "CLASSPATH of empty entries";
}

TEST_F(JavaVmTest, FindsTheVmAnotherComponentStarted)
{
    auto scenario = [] {
        std::string failures;
        // Another component starts the VM with its own class path.
        JavaVMOption option{};
        std::string classPath = std::string("-Djava.class.path=") + testClassPath() + ":/other";
        option.optionString = classPath.data();
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_2;
        args.nOptions = 1;
        args.options = &option;
        JavaVM* theirs = nullptr;
        JNIEnv* theirEnv = nullptr;
        check(failures, JvmLibrary::instance().createJavaVM(&theirs, reinterpret_cast<void**>(&theirEnv), &args) == JNI_OK,
              "the other component's VM starts");
        JNIEnv* ours = GetJNIEnv();
        JavaVmCounters counters = javaVmCounters();
        check(failures, ours == theirEnv && currentJavaVM() == theirs, "the bridge uses that VM");
        check(failures, counters.created == 0 && counters.found == 1, "found, not created");
        {
            JavaCaller caller;
            check(failures, caller.systemProperty("java.class.path") == std::string(testClassPath()) + ":/other",
                  "the other component's class path");
        }
        // The thread was attached by the other component: the bridge leaves it attached.
        DetachJNIEnv();
        check(failures, threadAttached(), "thread stays attached");
        check(failures, javaVmCounters().detached == 0, "no detachment");
        finish(failures);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(JavaVmTest, AttachmentsAreCountedPerThread)
{
    JavaCaller mainThread;  // the VM exists before counting starts
    JavaVmCounters before = javaVmCounters();
    std::thread([] {
        JNIEnv* first = GetJNIEnv();
        JNIEnv* second = GetJNIEnv();  // a second provider on the same thread
        EXPECT_EQ(first, second);
        EXPECT_TRUE(threadAttached());
        DetachJNIEnv();
        EXPECT_TRUE(threadAttached()) << "the other provider still needs the thread";
        DetachJNIEnv();
        EXPECT_FALSE(threadAttached());
        EXPECT_TRUE(DetachJNIEnv()) << "one too many gives back nothing";
        // Attaching again after a detachment works.
        JavaCaller again;
        EXPECT_TRUE(threadAttached());
        EXPECT_NO_THROW(again.journal());
    }).join();
    JavaVmCounters after = javaVmCounters();
    EXPECT_EQ(after.attached - before.attached, 2);
    EXPECT_EQ(after.detached - before.detached, 2);
}

TEST_F(JavaVmTest, ThreadThatEndsAttachedIsDetached)
{
    JavaCaller mainThread;
    JavaVmCounters before = javaVmCounters();
    std::thread([] { GetJNIEnv(); }).join();
    JavaVmCounters after = javaVmCounters();
    EXPECT_EQ(after.attached - before.attached, 1);
    EXPECT_EQ(after.detached - before.detached, 1);
}

}  // namespace
}  // namespace javelle::test
