// SaxReader: reads an XML file or text as a stream of events for a SaxContentHandler,
// reporting errors to a SaxErrorHandler, optionally validating against the schemas of a
// SchemaCache as it goes. Memory stays small however large the file.
//
// Network access is off and external entities are not read; internal entities are
// passed on as text. An element with more attributes than kMaxAttributesPerElement ends
// the read before the parser reaches it (DocumentBounds.h). Without exhaustive errors the first schema error ends the parse;
// with them the reader goes on to the end and reports each one. Well-formedness errors
// always end it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/xml/SaxContentHandler.h"
#include "platform/xml/SchemaCache.h"

namespace platform::xml {

// The fatal errors by which the reader says that its input holds no complete document
// (libxml2's codes for them, under 0xC00C0000): nothing but blanks; no markup where the
// document should begin; a document the input ends inside of, reported at the input's last
// line that is not blank. libxml2 alone words these by where its reading stopped ("Extra
// content at the end of the document" for an empty file, "Document is empty" for text).
inline constexpr int32_t kDocumentEmpty = static_cast<int32_t>(0xC00C0004);
inline constexpr int32_t kDocumentNotXml = static_cast<int32_t>(0xC00C0003);
inline constexpr int32_t kDocumentEndsEarly = static_cast<int32_t>(0xC00C004D);

class InputSeen;

class SaxReader {
public:
    void setContentHandler(SaxContentHandler* handler) { m_content = handler; }
    void setErrorHandler(SaxErrorHandler* handler) { m_errors = handler; }
    // Validate against these schemas while reading (null: no validation).
    void setSchemas(std::shared_ptr<SchemaCache> schemas) { m_schemas = std::move(schemas); }
    void setExhaustiveErrors(bool on) { m_exhaustive = on; }

    // Reads a file. Raises platform::Error when the parse fails (the first error that
    // ended it, with its HRESULT and message), or the exception a handler threw.
    void parseURL(const std::filesystem::path& file);
    // Reads a text (UTF-8).
    void parse(std::string_view text);

private:
    void run(void* reader, const InputSeen& input);

    SaxContentHandler* m_content = nullptr;
    SaxErrorHandler* m_errors = nullptr;
    std::shared_ptr<SchemaCache> m_schemas;
    bool m_exhaustive = false;
};

}  // namespace platform::xml
