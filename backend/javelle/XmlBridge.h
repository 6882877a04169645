// XmlBridge: the Java back end's access to the result document of getXMLTree.
//
// The bridge passes the document and its root element to Java as two 64-bit handles.
// For the duration of the call (a Scope) the handles, and those of the elements the back
// end appends, are live on the calling thread; the natives of the Java class
// "com/nexaris/portalix/javelle/XMLDOMNode" (shipped as javelle.jar) resolve them and
// refuse every other value, so a wrong number from Java can never reach memory. Names and
// texts that hold a character XML cannot hold are refused as well, so the document always
// turns into XML that parses again.
#pragma once

#include <jni.h>

#include <memory>

#include "platform/xml/DomDocument.h"

namespace javelle {

class CJNIBase;
struct TreeCall;

class XmlBridge {
public:
    class Scope {
    public:
        // Registers the natives on first use (when the class is on the class path) and
        // makes the two nodes' handles live.
        Scope(CJNIBase& caller, const platform::xml::DomDocumentPtr& document, const platform::xml::DomNodePtr& root);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        jlong documentHandle() const { return m_document; }
        jlong rootHandle() const { return m_root; }

    private:
        jlong m_document;
        jlong m_root;
        std::shared_ptr<TreeCall> m_call;
        TreeCall* m_previous = nullptr;
    };
};

}  // namespace javelle
