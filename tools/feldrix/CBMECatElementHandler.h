// CBMECatElementHandler: what every section handler offers. The document processor hands
// it element texts through the collectors; the registry makes it write what it collected
// through the run's two connections when its section (or a batch of it) ends.
//
// A handler reports a data error by protocol lines and g_bUploadError (the parse goes on
// and the run rolls back); a platform::Error thrown out of WriteToDatabase ends the parse.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform::ado {
class Connection;
}

namespace feldrix {

// Attribute qualified names to values of one element.
using AttributeMap = std::map<std::string, std::string>;
using ConnectionRef = std::shared_ptr<platform::ado::Connection>;

enum BMECatHandlerKind {
    kindNone = 0,
    kindFeatureSystem = 1,
    kindArticle = 2,
    kindHeader = 3,
    kindCatalogStructure = 4,
    kindArticleToCatalogGroupMap = 5,
};

class CBMECatElementHandler {
public:
    virtual ~CBMECatElementHandler() = default;
    virtual int32_t WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection) = 0;

    // Header, catalog-structure, article and map handlers.
    virtual int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap attributes)
    {
        return 0;
    }
    // The feature-system handler: featureKind 1 group, 2 template; the template's index.
    virtual int32_t CollectFeatureElement(const std::string& element, const std::string& text,
                                          AttributeMap attributes, int featureKind, int templateIndex)
    {
        return 0;
    }
    // Empties what was collected; the feature-system handler is told which part.
    virtual void ResetCollected(int featureKind = 0) {}
};

}  // namespace feldrix
