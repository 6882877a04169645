// DSXSchema: adds attribute types and object classes to the subschema entry "cn=schema"
// with LDAP modify operations. Each call opens, binds and closes its own connection.
#pragma once

#include <optional>
#include <vector>
#include <string>

#include "directory/profacet/_IDSXSchema.h"

namespace dirbridge {

// A forward declaration is enough because writeDefinition only takes ErrorContext by reference.
class ErrorContext;

class DSXSchema : public profacet::_IDSXSchema {
public:
    // Read by classInfo in DSX.cpp when the class is registered under both of its ProgIDs.
    static constexpr const char* clsid = "{AA581D52-7D76-46EE-990D-2BB750D62DD2}";
    static constexpr const char* progId = "Dirbridge.DSXSchema";

    std::string className() const override { return "DSXSchema"; }

    profacet::BStr Version() override { return "2.7"; }
    // Only stores the texts; the connection is made on each Add call.
    void Init(profacet::BStr* iHost, profacet::BStr* iRoot, profacet::BStr* iUsername,
              profacet::BStr* iPassword) override;
    void AddProperty(profacet::BStr* iName, profacet::BStr* iSyntax, profacet::BStr* iOid, int16_t* iSingleValued,
                     profacet::BStr* iDescription) override;
    void AddClass(profacet::BStr* iName, profacet::BStr* iOid, platform::Variant* iSuperiors,
                  platform::Variant* iMust, platform::Variant* iMay, profacet::BStr* iDescription) override;
    void AddPropertyToClass(profacet::BStr* iClassname, profacet::BStr* iPropertyName) override;
    void RemoveProperty(profacet::BStr* iName, profacet::BStr* iSyntax, profacet::BStr* iOid, int16_t* iSingleValued,
                        profacet::BStr* iDescription) override;
    void RemoveClass(profacet::BStr* iName, profacet::BStr* iOid, platform::Variant* iSuperiors,
                     platform::Variant* iMust, platform::Variant* iMay, profacet::BStr* iDescription) override;
    void RemovePropertyFromClass(profacet::BStr* iClassname, profacet::BStr* iPropertyName) override;

    // The definition values written to cn=schema.
    static std::string AttributeTypeDefinition(const std::string& oid, const std::string& name,
                                               const std::string& syntax, bool singleValued);
    // Static and independent of Init, so definitions can be built and checked without a
    // connection.
    static std::string ObjectClassDefinition(const std::string& oid, const std::string& name,
                                             const std::string& description, const std::vector<std::string>& superiors,
                                             const std::vector<std::string>& must, const std::vector<std::string>& may);
    // A syntax keyword (STRING, INTEGER, DN, IA5STRING, any case) to its OID; other texts stay.
    static std::string SyntaxOid(const std::string& syntax);

private:
    // Opens, binds and uses its own connection for a single add to cn=schema.
    void writeDefinition(ErrorContext& context, const std::string& attribute, const std::string& value);

    // Set only by Init; before Init, writes use empty host, user and password texts.
    std::optional<std::string> m_hostText;
    std::optional<std::string> m_root;
    std::optional<std::string> m_userName;
    std::optional<std::string> m_password;
};

}  // namespace dirbridge
