// DSXObject: one directory entry, named by an object RDN under a container, with the
// operations that read and write its attributes, add and delete entries under the
// container, and set up the connection pool. Each directory operation borrows a pooled
// connection bound as the user given to Init and gives it back when it ends.
#pragma once

#include <optional>
#include <string>

#include "directory/profacet/_IDSXObject.h"

namespace dirbridge {

class DSXObject : public profacet::_IDSXObject {
public:
    static constexpr const char* clsid = "{7AD21087-C9A4-46F0-8640-9EA1F8F1AB6E}";
    static constexpr const char* progId = "Dirbridge.DSXObject";

    std::string className() const override { return "DSXObject"; }

    profacet::BStr Version() override { return "2.7"; }
    void Init(profacet::BStr* iHost, profacet::BStr* iContainer, profacet::BStr* iObject, profacet::BStr* iUsername,
              profacet::BStr* iPassword, platform::Variant* iAttriblist) override;
    void Rebind(profacet::BStr* iUsername, profacet::BStr* iPassword) override;
    platform::Variant GetAttribValue(profacet::BStr* iAttribute) override;
    void SetAttribValue(profacet::BStr* iAttribute, platform::Variant* iValue) override;
    void ClearAttribValue(profacet::BStr* iAttribute) override;
    bool HasAttribValue(profacet::BStr* iAttribute) override;
    void AddObject(platform::Variant* iClass, profacet::BStr* iNamingAttr, platform::ObjectPtr* iAttributes) override;
    void DeleteObject(profacet::BStr* iClass, profacet::BStr* iName) override;
    void GetInfo(platform::Variant* iAttributes) override;
    bool InitializeConnectionPool(platform::Variant* i_aPoolParameterNames,
                                  platform::Variant* i_aPoolParameterValues) override;
    bool InitializeCache(platform::Variant* i_aCacheParameterNames,
                         platform::Variant* i_aCacheParameterValues) override;

    // The entry's distinguished name: objectName + "," + container, or the container.
    std::string entryName() const;

private:
    std::optional<std::string> m_hostText;
    std::optional<std::string> m_container;
    std::optional<std::string> m_objectName;
    std::optional<std::string> m_userName;
    std::optional<std::string> m_password;
};

}  // namespace dirbridge
