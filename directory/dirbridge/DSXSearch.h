// DSXSearch: searches one level below a container with a pooled connection and returns
// the entries as an in-memory ADO recordset, one text field per requested attribute
// (the first value of each) and one record per entry.
#pragma once

#include <optional>
#include <string>

#include "directory/profacet/_IDSXSearch.h"

namespace dirbridge {

class DSXSearch : public profacet::_IDSXSearch {
public:
    static constexpr const char* clsid = "{0AEC041E-2B41-4244-9FE0-E5B38E8F4A04}";
    static constexpr const char* progId = "Dirbridge.DSXSearch";

    std::string className() const override { return "DSXSearch"; }

    profacet::BStr Version() override { return "2.7"; }
    void Init(profacet::BStr* iHost, profacet::BStr* iContainer, profacet::BStr* iUsername,
              profacet::BStr* iPassword) override;
    platform::ObjectPtr Search(profacet::BStr* iQuery, platform::Variant* iAttrs, int16_t* iSize) override;

private:
    std::optional<std::string> m_hostText;
    std::optional<std::string> m_container;
    std::optional<std::string> m_userName;
    std::optional<std::string> m_password;
};

}  // namespace dirbridge
