// CBMECatDocumentProcessor: turns the SAX events of a BMEcat file into section-handler
// calls. It records the transaction type, switches the registry's handlers when a section
// begins, routes each event of a section to that section's router (which feeds the
// handler's collector, keeps user-defined extensions as markup text and marks the nested
// groups of an article), and has the registry write a section or batch when it ends. In
// validate mode it writes nothing and only measures element texts against column widths.
//
// BMEcatContentHandler and BMEcatErrorHandler are what the SAX reader calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Error.h"
#include "platform/xml/SaxContentHandler.h"
#include "tools/feldrix/CBMECatElementHandler.h"
#include "tools/feldrix/CUploadLog.h"

namespace feldrix {

enum BMECatSection {
    sectionNone = 0,
    sectionHeader = 1,
    sectionFeatureSystem = 5,
    sectionCatalogGroupSystem = 6,
    sectionArticle = 7,
    sectionArticleToCatalogGroupMap = 8,
};

enum SAXEvent { eventStartElement = 1, eventEndElement = 2, eventCharacters = 3 };

class CBMECatDocumentProcessor {
public:
    // A new document begins: nothing of it seen yet.
    void StartDocument();
    int32_t StartElement(const std::string& name, const platform::xml::SaxAttributes* attributes);
    int32_t Characters(const std::string& text);
    int32_t EndElement(const std::string& name);

    int32_t RouteHeader(const std::string& text, const platform::xml::SaxAttributes* attributes, int event);
    int32_t RouteFeatureSystem(const std::string& text, const platform::xml::SaxAttributes* attributes, int event);
    int32_t RouteGroupSystem(const std::string& text, const platform::xml::SaxAttributes* attributes, int event);
    int32_t RouteArticle(const std::string& text, const platform::xml::SaxAttributes* attributes, int event);
    int32_t RouteArticleToCatalogGroupMap(const std::string& text, const platform::xml::SaxAttributes* attributes,
                                          int event);
    int32_t CheckElementWidth(const std::string& text, int event);
    static std::string BuildElementMarkup(const std::string& text, const AttributeMap& attributes, int event);

    BMECatSection Section() const { return m_section; }
    // Back to the program-start state.
    void Reset();

    // Where the reader stands during a parse (none between parses): the messages that name
    // an ARTICLE give its line.
    void SetLocator(const platform::xml::SaxLocator* locator) { m_locator = locator; }
    // The line of the ARTICLE being read; 0 outside one (or without a locator).
    int ArticleLine() const { return m_article.open ? m_article.line : 0; }
    // The message with the ARTICLE being read before it (its SUPPLIER_AID as far as read, and
    // its line); the message alone outside an ARTICLE.
    std::string NameArticle(const std::string& message) const;

private:
    struct Capture {
        bool capturing = false;
        std::string text;
    };

    void readAttributes(const platform::xml::SaxAttributes* attributes);
    // Keeps m_article up to date, in both modes.
    void followArticle(const std::string& text, int event);
    // The captured markup of a user-defined extension; true when the event was taken.
    bool capture(Capture& state, const std::string& text, const platform::xml::SaxAttributes* attributes, int event,
                 CBMECatElementHandler* handler);

    // The ARTICLE being read: where it begins and its SUPPLIER_AID so far.
    struct ArticlePlace {
        bool open = false;
        int line = 0;
        bool inSupplierAid = false;
        std::string supplierAid;
    };

    const platform::xml::SaxLocator* m_locator = nullptr;
    ArticlePlace m_article;
    BMECatSection m_section = sectionNone;
    bool m_rootSeen = false;
    bool m_transactionSeen = false;
    std::string m_elementName;
    AttributeMap m_attributes;

    Capture m_headerCapture;
    int m_featureKind = 0;
    int m_templateCounter = 0;
    Capture m_groupCapture;
    int m_structureCounter = 0;
    Capture m_articleCapture;
    std::string m_widthElement;
    std::string m_widthText;
};

// Raised out of the content handler when a handler stopped the parse; it has written its
// reason, so the run adds no line of its own.
class HandlerStop : public platform::Error {
public:
    using platform::Error::Error;
};

class BMEcatContentHandler : public platform::xml::SaxContentHandler {
public:
    BMEcatContentHandler() = default;
    BMEcatContentHandler(const BMEcatContentHandler&) = delete;
    BMEcatContentHandler& operator=(const BMEcatContentHandler&) = delete;
    // The reader's locator does not outlive the parse.
    ~BMEcatContentHandler() override;
    void documentLocator(const platform::xml::SaxLocator& locator) override;
    void startElement(std::string_view uri, std::string_view localName, std::string_view qName,
                      const platform::xml::SaxAttributes& attributes) override;
    void startDocument() override;
    void endElement(std::string_view uri, std::string_view localName, std::string_view qName) override;
    void characters(std::string_view text) override;
};

// One protocol line per error; without a protocol file the first error stops the parse.
// An input that holds no complete document (empty, no XML, ending early) is said in the
// loader's words.
class BMEcatErrorHandler : public platform::xml::SaxErrorHandler {
public:
    bool error(const platform::xml::SaxLocator& locator, std::string_view message, int32_t code) override;
    bool fatalError(const platform::xml::SaxLocator& locator, std::string_view message, int32_t code) override;
    bool ignorableWarning(const platform::xml::SaxLocator& locator, std::string_view message,
                          int32_t code) override;
    // Whether the error that ended the parse is one this handler wrote a line for already.
    bool Reported(const platform::Error& failure) const;

private:
    bool report(LogLevel level, const platform::xml::SaxLocator& locator, std::string_view message, int32_t code);

    int32_t m_lastCode = 0;
    std::string m_lastMessage;
    bool m_reported = false;
};

}  // namespace feldrix
