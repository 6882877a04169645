// InternalSubset: what a document's internal DTD subset declares that changes how many
// attributes libxml2 gives its elements: entities, whose replacement text may hold
// elements and further declarations, and attribute-list declarations, whose defaults
// libxml2 adds to every element of the type and checks against the written ones.
//
// MarkupScanner fills it while it reads the subset and asks it while it reads the
// content. The first declaration of an entity or of an element type's attribute binds, as
// in libxml2. Expanding entities costs work that the document's own size does not show,
// so every expansion is paid from an allowance the scanner sets from the bytes read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::xml {

class InternalSubset {
public:
    // An entity; no text for an external or unparsed one, which libxml2 does not read.
    struct Entity {
        std::optional<std::string> text;
    };
    // The attributes declared for one element type.
    struct ElementType {
        std::unordered_set<std::string> declared;
        std::vector<std::string> defaults;  // names with a default value, namespace declarations apart
        size_t namespaceDefaults = 0;       // defaulted xmlns and xmlns:* declarations
    };
    // The elements of a text: the most attributes of one, and the sum of the squares of
    // their counts (what libxml2's pairwise checks cost), saturating.
    struct Tally {
        size_t most = 0;
        uint64_t work = 0;
        void add(const Tally& other);
        void addElement(size_t attributes);
    };
    enum class Declared { Fine, TooManyOfType, TooManyDefaults };

    explicit InternalSubset(size_t limit) : m_limit(limit) {}

    void declareEntity(bool parameter, const std::string& name, std::optional<std::string> text);
    const Entity* entity(bool parameter, const std::string& name) const;
    bool hasGeneralEntities() const { return !m_general.empty(); }

    // Records one attribute definition of an ATTLIST declaration.
    Declared declareAttribute(const std::string& element, const std::string& attribute, bool defaulted);
    const ElementType* elementType(const std::string& name) const;
    bool hasDefaults() const { return m_defaults > 0; }

    // The replacement text of an entity value literal: character references and
    // parameter-entity references resolved, general-entity references left as written.
    std::string replacementText(std::string_view literal);

    // The expansion allowance: the total bytes entities may expand to so far.
    void allow(uint64_t bytes) { m_allowance = bytes; }
    // Pays for bytes of expansion; false once the allowance is spent.
    bool spend(size_t bytes);
    bool overspent() const { return m_overspent; }

    // Tallies of general entities already read, and those being read (a reference loop).
    std::unordered_map<std::string, Tally> tallies;
    std::unordered_set<std::string> reading;

private:
    void appendReplacement(std::string_view text, std::string& out, int depth);

    size_t m_limit;
    std::unordered_map<std::string, Entity> m_general;
    std::unordered_map<std::string, Entity> m_parameter;
    std::unordered_map<std::string, ElementType> m_types;
    size_t m_defaults = 0;
    std::unordered_set<std::string> m_expanding;
    uint64_t m_allowance = 0;
    uint64_t m_spent = 0;
    bool m_overspent = false;
};

}  // namespace platform::xml
