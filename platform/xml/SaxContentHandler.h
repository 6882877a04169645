// SaxContentHandler, SaxAttributes, SaxLocator: what a SaxReader calls while it reads
// a document. Every member has an empty default; a handler overrides what it needs.
// A handler stops the parse by throwing: the reader ends at once and its parse call
// rethrows the same exception.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::xml {

// Where the reader stands: line and column of the current event (1-based) and the
// element path, the local names of the open elements joined by "/" ("A/B/C" inside C).
class SaxLocator {
public:
    virtual ~SaxLocator() = default;
    virtual int lineNumber() const = 0;
    virtual int columnNumber() const = 0;
    virtual const std::string& elementPath() const = 0;
};

// The attributes of one start tag, valid during the startElement call only.
class SaxAttributes {
public:
    virtual ~SaxAttributes() = default;
    virtual int length() const = 0;
    virtual std::string localName(int index) const = 0;
    virtual std::string qName(int index) const = 0;
    virtual std::string uri(int index) const = 0;
    virtual std::string value(int index) const = 0;
    // Index of the attribute with this qualified name, or -1.
    virtual int indexOf(std::string_view qName) const = 0;
};

class SaxContentHandler {
public:
    virtual ~SaxContentHandler() = default;
    // Called once before the first event; the locator lives as long as the parse.
    virtual void documentLocator(const SaxLocator& locator) {}
    virtual void startDocument() {}
    virtual void endDocument() {}
    virtual void startElement(std::string_view uri, std::string_view localName, std::string_view qName,
                              const SaxAttributes& attributes)
    {
    }
    virtual void endElement(std::string_view uri, std::string_view localName, std::string_view qName) {}
    // Text may arrive in several pieces; the pieces of one text follow each other.
    virtual void characters(std::string_view text) {}
    virtual void processingInstruction(std::string_view target, std::string_view data) {}
};

// Errors met while reading. Returning false stops the parse: the parse call then fails
// with this error. Fatal errors stop it anyway.
class SaxErrorHandler {
public:
    virtual ~SaxErrorHandler() = default;
    virtual bool error(const SaxLocator& locator, std::string_view message, int32_t code) { return true; }
    virtual bool fatalError(const SaxLocator& locator, std::string_view message, int32_t code) { return false; }
    virtual bool ignorableWarning(const SaxLocator& locator, std::string_view message, int32_t code) { return true; }
};

}  // namespace platform::xml
