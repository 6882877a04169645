// LibXml: what every part of the XML stand-in shares about libxml2: starting it once
// with network access off, the owned document handle, and turning libxml2's errors into
// automation errors. Internal to platform/xml.
#pragma once

#include <libxml/globals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Variant.h"

namespace platform::xml::detail {

// Initialises libxml2 once per process and installs an entity loader that never opens a
// network connection (schemas and DTDs named by URL are refused).
void ensureInitialized();

inline const xmlChar* xc(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
inline std::string str(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// Takes ownership of a string that libxml2 allocated.
std::string takeString(xmlChar* s);

// The HRESULT reported for a libxml2 error code: 0xC00C0000 + code.
int32_t errorNumber(int code);

// The message of a libxml2 error without its trailing line break.
std::string messageOf(const xmlError& error);

// The line of `text` with 1-based number `line`, without its line break ("" when absent).
std::string sourceLine(std::string_view text, int line);

// Text arguments of late-bound calls, converted as CStr does.
std::string textArgument(const Variant& v);

// Sends this thread's libxml2 errors to `handler` while it lives, then restores the
// handler it found.
class ThreadErrorHandler {
public:
    ThreadErrorHandler(void* context, xmlStructuredErrorFunc handler)
        : m_handler(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(context, handler);
    }
    ~ThreadErrorHandler() { xmlSetStructuredErrorFunc(m_context, m_handler); }
    ThreadErrorHandler(const ThreadErrorHandler&) = delete;
    ThreadErrorHandler& operator=(const ThreadErrorHandler&) = delete;

private:
    xmlStructuredErrorFunc m_handler;
    void* m_context;
};

// A libxml2 document and the nodes that have been taken out of it or not yet put into
// it. libxml2 frees only what hangs in the tree, so those nodes are kept here and freed
// with the document; wrappers hold the handle, so no node dies while a wrapper can
// still reach it.
class DocHandle {
public:
    explicit DocHandle(xmlDocPtr doc) : m_doc(doc) {}
    ~DocHandle();
    DocHandle(const DocHandle&) = delete;
    DocHandle& operator=(const DocHandle&) = delete;

    xmlDocPtr doc() const { return m_doc; }
    // Keeps a node that is outside the tree alive until the document goes.
    void adopt(xmlNodePtr node) { m_detached.push_back(node); }
    // The source had an XML declaration (libxml2 keeps no node for it).
    bool hadDeclaration = false;

private:
    xmlDocPtr m_doc;
    std::vector<xmlNodePtr> m_detached;
};

using DocHandlePtr = std::shared_ptr<DocHandle>;

}  // namespace platform::xml::detail
