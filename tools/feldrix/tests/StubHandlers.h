// Section handlers for tests: each records what it is given and written into one journal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/feldrix/CBMECatElementHandler.h"
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/Globals.h"

namespace feldrix::test {

// All RecordingHandlers append to the one instance returned by journal().
struct Journal {
    std::vector<std::string> collected;  // "KIND element=text"
    std::vector<std::string> writes;     // "KIND n", n the entries collected since the last reset
    // Each constructed handler adds the width vector its factory received, in order of
    // construction.
    std::vector<std::vector<int32_t>> widths;
};

inline Journal& journal()
{
    static Journal j;
    return j;
}

class RecordingHandler : public CBMECatElementHandler {
public:
    RecordingHandler(std::string kind, std::vector<int32_t> widths) : m_kind(std::move(kind))
    {
        journal().widths.push_back(std::move(widths));
    }
    int32_t WriteToDatabase(ConnectionRef, ConnectionRef) override
    {
        // A STRUCT write with nothing collected is left out. Every other write is recorded, even
        // with a count of 0. The connections are never used.
        if (m_count > 0 || m_kind != "STRUCT")
            journal().writes.push_back(m_kind + " " + std::to_string(m_count));
        return 0;
    }
    int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap attributes) override
    {
        std::string entry = m_kind + " " + element + "=" + text;
        for (const auto& [k, v] : attributes)
            entry += " @" + k + "=" + v;
        journal().collected.push_back(entry);
        ++m_count;
        return 0;
    }
    int32_t CollectFeatureElement(const std::string& element, const std::string& text, AttributeMap,
                                  int featureKind, int templateIndex) override
    {
        // Feature entries add " #featureKind/templateIndex" and count like plain elements.
        journal().collected.push_back(m_kind + " " + element + "=" + text + " #" + std::to_string(featureKind) +
                                      "/" + std::to_string(templateIndex));
        ++m_count;
        return 0;
    }
    // After a reset, the next write reports only entries collected since.
    void ResetCollected(int) override { m_count = 0; }

private:
    std::string m_kind;
    int m_count = 0;
};

// This replaces the factories of the five kinds and then empties the journal, so entries from
// earlier tests are gone.
inline void installRecordingHandlers()
{
    const std::pair<int, const char*> kinds[] = {{kindHeader, "HEADER"},
                                                 {kindFeatureSystem, "FEATURES"},
                                                 {kindCatalogStructure, "STRUCT"},
                                                 {kindArticle, "ARTICLE"},
                                                 {kindArticleToCatalogGroupMap, "MAP"}};
    for (auto [kind, name] : kinds) {
        std::string n = name;
        g_handlerRegistry.SetFactory(kind, [n](const std::vector<int32_t>& w) {
            return std::make_unique<RecordingHandler>(n, w);
        });
    }
    journal() = Journal{};
}

}  // namespace feldrix::test
