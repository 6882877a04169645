// SchemaCache: XML schemas (XSD 1.0) compiled once and kept by target namespace, for
// validating documents (DomDocument::validate) and SAX streams (SaxReader::setSchemas).
//
// add() refuses a schema whose target namespace is not the one it is added for ("" for
// a schema without target namespace), and a schema that does not compile, with the
// compiler's first reason and line. Schemas named by URL are never fetched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Object.h"

struct _xmlSchema;

namespace platform::xml {

// One error found while validating a file.
struct ValidationError {
    int32_t code = 0;  // HRESULT, 0xC00C0000 + the library's code
    std::string message;
    int line = 0;
    int column = 0;
    bool fatal = false;  // a well-formedness error that ended the parse
};

class SchemaCache : public Object {
public:
    SchemaCache() = default;
    ~SchemaCache() override;
    SchemaCache(const SchemaCache&) = delete;
    SchemaCache& operator=(const SchemaCache&) = delete;

    std::string className() const override { return "XMLSchemaCache"; }
    const DispatchTable& dispatchTable() const override;

    // Compiles the schema file and keeps it under `namespaceURI`, replacing the schema
    // held for that namespace. Raises E_FAIL with the reason on failure.
    void add(std::string_view namespaceURI, const std::filesystem::path& file);
    void remove(std::string_view namespaceURI);
    int32_t length() const { return static_cast<int32_t>(m_entries.size()); }
    std::string namespaceURI(int32_t index) const;

    // Every schema and well-formedness error of a file, in the order met; empty when
    // the file is valid. A file that cannot be opened raises.
    std::vector<ValidationError> validateFile(const std::filesystem::path& file);

    // The compiled schema that covers every namespace of the cache (null when empty).
    _xmlSchema* compiled();

private:
    struct Entry {
        std::string ns;
        std::filesystem::path file;
        _xmlSchema* schema = nullptr;
    };
    void dropCombined();

    std::vector<Entry> m_entries;
    _xmlSchema* m_combined = nullptr;
};

}  // namespace platform::xml
