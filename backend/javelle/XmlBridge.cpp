// The natives of XMLDOMNode and the handle table they resolve through.
#include "backend/javelle/XmlBridge.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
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

std::u16string unitsOf(JNIEnv* env, jstring s)
{
    if (!s)
        return {};
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (!chars)
        return {};
    std::u16string units(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(env->GetStringLength(s)));
    env->ReleaseStringChars(s, chars);
    return units;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A text from the back end as the document's UTF-8. One holding a character that XML 1.0
// cannot hold (NUL and the other control characters but tab, line feed and carriage
// return; a lone surrogate; U+FFFE and U+FFFF) is refused, naming the place it was meant
// for: written, it would make a document that does not parse again.
std::string documentText(std::u16string_view units, const std::string& place)
{
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        if (isHighSurrogate(c) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            ++i;
            continue;
        }
        bool lone = isHighSurrogate(c) || isLowSurrogate(c);
        if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || lone || c == 0xFFFE || c == 0xFFFF) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            throw std::invalid_argument(place + " holds " + code + (lone ? " (a lone surrogate)" : "") +
                                        " at position " + std::to_string(i + 1) +
                                        ", a character that XML cannot hold");
        }
    }
    return platform::toUtf8(units);
}

jstring javaText(JNIEnv* env, const std::string& text)
{
    std::u16string utf16 = platform::toUtf16(text);
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

// Runs one DOM step on a live node. An unknown handle or a text the document cannot hold
// raises IllegalArgumentException in Java, a DOM failure IllegalStateException.
template <class R, class F>
R onNode(JNIEnv* env, jlong handle, F&& step)
{
    if (!t_call || !t_call->nodes.count(handle)) {
        throwJava(env, "java/lang/IllegalArgumentException", "Unknown XML node handle " + std::to_string(handle));
        return R();
    }
    try {
        return step(t_call->nodes.at(handle));
    } catch (const std::invalid_argument& e) {
        throwJava(env, "java/lang/IllegalArgumentException", e.what());
        return R();
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/IllegalStateException", e.what());
        return R();
    }
}

jlong JNICALL appendElement(JNIEnv* env, jclass, jlong handle, jstring name)
{
    std::u16string elementName = unitsOf(env, name);
    return onNode<jlong>(env, handle, [&](const DomNodePtr& node) {
        std::string text = documentText(elementName, "The name of an element appended to " + node->nodeName());
        DomNodePtr element = node->appendChild(t_call->document->createElement(text));
        jlong child = handleOf(element);
        t_call->nodes.emplace(child, element);
        return child;
    });
}

void JNICALL setAttribute(JNIEnv* env, jclass, jlong handle, jstring name, jstring value)
{
    std::u16string attributeName = unitsOf(env, name);
    std::u16string attributeValue = unitsOf(env, value);
    onNode<int>(env, handle, [&](const DomNodePtr& node) {
        std::string nameText = documentText(attributeName, "The name of an attribute of " + node->nodeName());
        node->setAttribute(nameText,
                           documentText(attributeValue, "The value of attribute " + nameText + " of " + node->nodeName()));
        return 0;
    });
}

void JNICALL appendText(JNIEnv* env, jclass, jlong handle, jstring text)
{
    std::u16string content = unitsOf(env, text);
    onNode<int>(env, handle, [&](const DomNodePtr& node) {
        node->appendChild(t_call->document->createTextNode(documentText(content, "The text of " + node->nodeName())));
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
