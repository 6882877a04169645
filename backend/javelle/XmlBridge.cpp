// The natives of XMLDOMNode and the handle table they resolve through.
#include "backend/javelle/XmlBridge.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "backend/javelle/BridgeLock.h"
#include "backend/javelle/CJNIBase.h"
#include "platform/automation/Text.h"

namespace javelle {

using platform::xml::DomDocumentPtr;
using platform::xml::DomNodePtr;

// The calling thread's getXMLTree call: its document and the live handles (each node's
// address, as the back end receives it) of the nodes the back end may write to.
struct TreeCall {
    DomDocumentPtr document;
    std::unordered_map<jlong, DomNodePtr> nodes;
};

namespace {

constexpr const char* kNodeClass = "com/nexaris/portalix/javelle/XMLDOMNode";

thread_local TreeCall* t_call = nullptr;

jlong handleOf(const DomNodePtr& node)
{
    return static_cast<jlong>(reinterpret_cast<intptr_t>(node.get()));
}

void throwJava(JNIEnv* env, const char* cls, const std::string& message)
{
    if (jclass c = env->FindClass(cls)) {
        env->ThrowNew(c, message.c_str());
        env->DeleteLocalRef(c);
    }
}

std::string textOf(JNIEnv* env, jstring s)
{
    if (!s)
        return {};
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (!chars)
        return {};
    std::string text =
        platform::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(chars), env->GetStringLength(s)));
    env->ReleaseStringChars(s, chars);
    return text;
}

jstring javaText(JNIEnv* env, const std::string& text)
{
    std::u16string utf16 = platform::toUtf16(text);
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

// Runs one DOM step on a live node. An unknown handle raises IllegalArgumentException
// in Java, a DOM failure IllegalStateException.
template <class R, class F>
R onNode(JNIEnv* env, jlong handle, F&& step)
{
    if (!t_call || !t_call->nodes.count(handle)) {
        throwJava(env, "java/lang/IllegalArgumentException", "Unknown XML node handle " + std::to_string(handle));
        return R();
    }
    try {
        return step(t_call->nodes.at(handle));
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/IllegalStateException", e.what());
        return R();
    }
}

jlong JNICALL appendElement(JNIEnv* env, jclass, jlong handle, jstring name)
{
    std::string elementName = textOf(env, name);
    return onNode<jlong>(env, handle, [&](const DomNodePtr& node) {
        DomNodePtr element = node->appendChild(t_call->document->createElement(elementName));
        jlong child = handleOf(element);
        t_call->nodes.emplace(child, element);
        return child;
    });
}

void JNICALL setAttribute(JNIEnv* env, jclass, jlong handle, jstring name, jstring value)
{
    std::string attributeName = textOf(env, name);
    std::string attributeValue = textOf(env, value);
    onNode<int>(env, handle, [&](const DomNodePtr& node) {
        node->setAttribute(attributeName, attributeValue);
        return 0;
    });
}

void JNICALL appendText(JNIEnv* env, jclass, jlong handle, jstring text)
{
    std::string content = textOf(env, text);
    onNode<int>(env, handle, [&](const DomNodePtr& node) {
        node->appendChild(t_call->document->createTextNode(content));
        return 0;
    });
}

jstring JNICALL xml(JNIEnv* env, jclass, jlong handle)
{
    std::string text = onNode<std::string>(env, handle, [](const DomNodePtr& node) { return node->xml(); });
    return env->ExceptionCheck() ? nullptr : javaText(env, text);
}

// Registers the natives once per process, when the class is on the class path; a back
// end that does not use it needs nothing from it.
void registerNatives(CJNIBase& caller)
{
    static bool tried = false;  // guarded by the bridge lock
    std::lock_guard lock(BridgeLock());
    if (tried)
        return;
    tried = true;
    JNIEnv* env = caller.env();
    jclass cls = env->FindClass(kNodeClass);
    if (!cls) {
        env->ExceptionClear();
        return;
    }
    static const JNINativeMethod methods[] = {
        {const_cast<char*>("appendElement"), const_cast<char*>("(JLjava/lang/String;)J"),
         reinterpret_cast<void*>(&appendElement)},
        {const_cast<char*>("setAttribute"), const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&setAttribute)},
        {const_cast<char*>("appendText"), const_cast<char*>("(JLjava/lang/String;)V"),
         reinterpret_cast<void*>(&appendText)},
        {const_cast<char*>("xml"), const_cast<char*>("(J)Ljava/lang/String;"), reinterpret_cast<void*>(&xml)},
    };
    if (env->RegisterNatives(cls, methods, sizeof methods / sizeof methods[0]) != JNI_OK)
        env->ExceptionClear();
    env->DeleteLocalRef(cls);
}

}  // namespace

XmlBridge::Scope::Scope(CJNIBase& caller, const DomDocumentPtr& document, const DomNodePtr& root)
    : m_document(handleOf(document)), m_root(handleOf(root))
{
    registerNatives(caller);
    auto call = std::make_shared<TreeCall>();
    call->document = document;
    call->nodes.emplace(m_document, document);
    call->nodes.emplace(m_root, root);
    m_previous = t_call;
    m_call = call;
    t_call = call.get();
}

XmlBridge::Scope::~Scope()
{
    t_call = m_previous;
}

}  // namespace javelle
