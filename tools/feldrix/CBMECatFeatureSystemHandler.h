// The feature system: CBMECatFeatureGroupHandler writes a supplier's feature group as a
// property group, CBMECatFeatureTemplateHandler a template as a property shared by name
// across suppliers, and the container CBMECatFeatureSystemHandler writes a group with up
// to ten templates and links each template's property to the group.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "tools/feldrix/CBMECatElementHandler.h"
#include "tools/feldrix/SqlHelpers.h"

namespace feldrix {

// Properties of listed values declared in this run, with the next value number.
extern std::map<int32_t, int32_t> g_enumPropertySequences;

class CBMECatFeatureGroupHandler : public CBMECatElementHandler {
public:
    CBMECatFeatureGroupHandler(uint32_t featureIdWidth, uint32_t nameWidth) : m_featureId(featureIdWidth), m_name(nameWidth) {}
    int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap attributes) override;
    int32_t WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection) override;
    void ResetCollected(int = 0) override;
    int32_t GetPropertyGroupId() const { return m_propertyGroupId; }

private:
    int32_t m_propertyGroupId = 0;
    ElementBuffer m_featureId;
    ElementBuffer m_name;
};

class CBMECatFeatureTemplateHandler : public CBMECatElementHandler {
public:
    explicit CBMECatFeatureTemplateHandler(uint32_t nameWidth) : m_name(nameWidth) {}
    int32_t CollectElement(const std::string& element, const std::string& text, AttributeMap attributes) override;
    int32_t WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection) override;
    void ResetCollected(int = 0) override;
    int32_t GetPropertyId() const { return m_propertyId; }
    int32_t GetFeatureOrder() const { return m_order; }
    const std::string& GetFeatureName() const { return m_name.text; }

private:
    int32_t m_propertyId = 0;
    int32_t m_order = 0;
    int32_t m_dataType = 3;
    ElementBuffer m_name;
};

class CBMECatFeatureSystemHandler : public CBMECatElementHandler {
public:
    CBMECatFeatureSystemHandler(uint32_t featureIdWidth, uint32_t groupNameWidth, uint32_t templateNameWidth);
    int32_t CollectFeatureElement(const std::string& element, const std::string& text, AttributeMap attributes,
                                  int featureKind, int templateIndex) override;
    int32_t WriteToDatabase(ConnectionRef catalogConnection, ConnectionRef commonConnection) override;
    void ResetCollected(int featureKind = 0) override;

private:
    int32_t MapPropertyToGroup(ConnectionRef catalogConnection, const CBMECatFeatureTemplateHandler& handler);

    CBMECatFeatureGroupHandler m_group;
    std::array<std::unique_ptr<CBMECatFeatureTemplateHandler>, 10> m_templates;
    int m_templateCount = 0;
};

}  // namespace feldrix
