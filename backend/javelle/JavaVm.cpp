// Creation, finding, attachment and detachment, all under the bridge lock.
#include "backend/javelle/JavaVm.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/javelle/BridgeLock.h"
#include "backend/javelle/CErr.h"
#include "backend/javelle/JvmLibrary.h"

namespace javelle {

namespace {

std::atomic<JavaVM*> g_vm{nullptr};
JavaVmCounters g_counters;  // guarded by the bridge lock

// The calling thread's share in the VM. The thread is detached when its last
// attachment is given back or when it ends, but only when the bridge attached it: a
// Java thread calling in, or a thread another component attached, stays as it was.
struct ThreadAttachment {
    int count = 0;
    bool ownedByBridge = false;

    void release()
    {
        JavaVM* vm = g_vm.load();
        if (vm && ownedByBridge) {
            vm->DetachCurrentThread();
            ++g_counters.detached;
        }
        ownedByBridge = false;
        count = 0;
    }

    ~ThreadAttachment()
    {
        if (count > 0 && ownedByBridge) {
            std::lock_guard lock(BridgeLock());
            release();
        }
    }
};

thread_local ThreadAttachment t_attachment;

// The class path is CLASSPATH as it is (":"-separated), without the current directory:
// nothing is added, and empty entries, which Java would read as the current directory,
// are left out. Without any entry the class path names a file that holds no classes,
// since an empty class path, too, would mean the current directory.
std::string classPathOption()
{
    std::string classPath;
    if (const char* value = std::getenv("CLASSPATH")) {
        std::string_view rest(value);
        for (;;) {
            size_t end = rest.find(':');
            std::string_view entry = rest.substr(0, end);
            if (!entry.empty())
                classPath += (classPath.empty() ? "" : ":") + std::string(entry);
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
    }
    if (classPath.empty())
        classPath = "/dev/null";
    return "-Djava.class.path=" + classPath;
}

JNIEnv* attachCurrentThread(JavaVM* vm)
{
    JNIEnv* env = nullptr;
    jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2);
    if (state == JNI_EDETACHED) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK || !env)
            throw CErr("AttachCurrentThread failed", kJavaFailure);
        t_attachment.ownedByBridge = true;
        ++g_counters.attached;
    } else if (state != JNI_OK || !env) {
        throw CErr("AttachCurrentThread failed", kJavaFailure);
    }
    ++t_attachment.count;
    return env;
}

}  // namespace

JNIEnv* GetJNIEnv()
{
    std::lock_guard lock(BridgeLock());
    if (JavaVM* vm = g_vm.load())
        return attachCurrentThread(vm);

    // A VM that another component started is looked for first: HotSpot forgets its VM
    // after a second, refused creation, so creating first and asking afterwards would
    // lose it.
    const JvmLibrary& library = JvmLibrary::instance();
    JavaVM* vm = nullptr;
    jsize count = 0;
    if (library.getCreatedJavaVMs(&vm, 1, &count) != JNI_OK)
        throw CErr("JNI_GetCreatedJavaVMs failed", kJavaFailure);
    if (count > 0 && vm) {
        g_vm = vm;
        ++g_counters.found;
        return attachCurrentThread(vm);
    }

    std::string option = classPathOption();
    JavaVMOption options[1] = {};
    options[0].optionString = option.data();
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_2;
    args.nOptions = 1;
    args.options = options;
    args.ignoreUnrecognized = JNI_TRUE;

    JNIEnv* env = nullptr;
    vm = nullptr;
    jint result = library.createJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (result != JNI_OK || !vm || !env)
        throw CErr("JNI_CreateJavaVM failed with code " + std::to_string(result), kJavaFailure);
    g_vm = vm;
    ++g_counters.created;
    ++g_counters.attached;
    t_attachment.ownedByBridge = true;
    ++t_attachment.count;
    return env;
}

bool DetachJNIEnv()
{
    std::lock_guard lock(BridgeLock());
    if (g_vm.load() && t_attachment.count > 0 && --t_attachment.count == 0)
        t_attachment.release();
    return true;
}

JavaVmCounters javaVmCounters()
{
    std::lock_guard lock(BridgeLock());
    return g_counters;
}

JavaVM* currentJavaVM()
{
    return g_vm.load();
}

}  // namespace javelle
