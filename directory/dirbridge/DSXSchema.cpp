// The schema object: attribute type and object class definitions added to cn=schema.
#include "directory/dirbridge/DSXSchema.h"

#include <strings.h>

#include "directory/dirbridge/DirbridgeReporting.h"
#include "directory/dirbridge/DirectoryText.h"
#include "directory/dirbridge/LdapClient.h"
#include "directory/dirbridge/OperationFrame.h"
#include "directory/dirbridge/OwnConnection.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace dirbridge {

using platform::Variant;
using profacet::BStr;

namespace {

// Passed to CheckHR when a name list holds an element that is not text.
constexpr int32_t DISP_E_TYPEMISMATCH = static_cast<int32_t>(0x80020005);

// Joins names with the schema list separator: {"cn","sn"} gives "cn $ sn", and an empty list gives
// "".
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? " $ " : "") + names[i];
    return out;
}

// A description is a quoted string of the schema syntax: a quote or backslash in it
// would end or break the definition, so they are written as escapes (RFC 4512).
std::string quotedText(const std::string& value)
{
    // For example, it's becomes it\27s.
    std::string out;
    for (char c : value) {
        if (c == '\'')
            out += "\\27";
        else if (c == '\\')
            out += "\\5C";
        else
            out += c;
    }
    return out;
}

// The text elements of a name list, in index order.
std::vector<std::string> nameList(ErrorContext& context, int32_t position, const Variant* list)
{
    // A non-array list is reported as an invalid argument and a non-text element as a type
    // mismatch, both through CheckHR. Names keep their index order.
    context.SetLine(position, true);
    if (!list->isArray())
        context.CheckHR(platform::err::E_INVALIDARG);
    std::vector<std::string> names;
    for (const Variant& element : list->asArray().items()) {
        if (!element.isString())
            context.CheckHR(DISP_E_TYPEMISMATCH);
        names.push_back(element.asString());
    }
    context.CheckHR(0);
    return names;
}

}  // namespace

std::string DSXSchema::SyntaxOid(const std::string& syntax)
{
    // Matching ignores case, so "dn" maps to the DN entry. Any other text, such as an OID given
    // directly, comes back unchanged.
    static const std::pair<const char*, const char*> keywords[] = {
        {"STRING", "1.3.6.1.4.1.1466.115.121.1.15"},
        {"INTEGER", "1.3.6.1.4.1.1466.115.121.1.27"},
        {"DN", "1.3.6.1.4.1.1466.115.121.1.12"},
        {"IA5STRING", "1.3.6.1.4.1.1466.115.121.1.26"},
    };
    for (const auto& [keyword, oid] : keywords)
        if (strcasecmp(syntax.c_str(), keyword) == 0)
            return oid;
    return syntax;
}

std::string DSXSchema::AttributeTypeDefinition(const std::string& oid, const std::string& name,
                                               const std::string& syntax, bool singleValued)
{
    // Name and syntax are placed in quotes as given, without quotedText. For example, oid 1.2.3,
    // name x, syntax s, single-valued gives "attributetypes: ( 1.2.3 NAME 'x' SYNTAX 's'
    // SINGLE-VALUE )".
    std::string definition = "attributetypes: ( " + oid + " NAME '" + name + "' SYNTAX '" + syntax + "' ";
    if (singleValued)
        definition += "SINGLE-VALUE ";
    return definition + ")";
}

std::string DSXSchema::ObjectClassDefinition(const std::string& oid, const std::string& name,
                                             const std::string& description, const std::vector<std::string>& superiors,
                                             const std::vector<std::string>& must, const std::vector<std::string>& may)
{
    // Only the first superior is used, and an empty list gives 'top'. MUST and MAY are always
    // written, so empty lists give "MUST (  )".
    std::string body = "SUP " + (superiors.empty() ? std::string("'top'") : "'" + superiors.front() + "'") + " " +
                       "MUST ( " + joined(must) + " ) " + "MAY ( " + joined(may) + " ) ";
    std::string definition = "objectclasses: ( " + oid + " NAME '" + name + "' ";
    if (!description.empty())
        definition += "DESC '" + quotedText(description) + "' ";
    // The body already ends in a space, so the definition closes with two spaces before ")".
    return definition + body + " )";
}

void DSXSchema::Init(BStr* iHost, BStr* iRoot, BStr* iUsername, BStr* iPassword)
{
    ErrorContext context(DirbridgeReporting(), "CDSXSchema::Init");
    if (!iHost || !iRoot || !iUsername || !iPassword)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    m_hostText = ToUtf8(*iHost);
    m_root = ToUtf8(*iRoot);
    m_userName = ToUtf8(*iUsername);
    m_password = ToUtf8(*iPassword);
}

void DSXSchema::writeDefinition(ErrorContext& context, const std::string& attribute, const std::string& value)
{
    // The whole host text is used as the host, with the port fixed at 389. A new connection is
    // opened and bound on each write rather than borrowed from the pool.
    auto ld = OpenBoundConnection(context, __LINE__, m_hostText.value_or(std::string()), 389,
                                  m_userName.value_or(std::string()), m_password.value_or(std::string()));
    // The definition is added as one more value of the attribute on the subschema entry.
    if (int rc = ld->Modify("cn=schema", {LdapMod{LdapMod::Add, attribute, {value}}}); rc != 0) {
        context.SetError(__LINE__, "ldap_modify_s() failed.", rc);
        Raise(rc);
    }
}

void DSXSchema::AddProperty(BStr* iName, BStr* iSyntax, BStr* iOid, int16_t* iSingleValued, BStr* iDescription)
{
    ErrorContext context(DirbridgeReporting(), "CDSXSchema::AddProperty");
    if (!iName || !iSyntax || !iOid || !iSingleValued || !iDescription)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    RunOperation(context, __LINE__, [&] {
        // Only VARIANT_TRUE (-1) makes the type single-valued; 1 does not.
        std::string definition =
            AttributeTypeDefinition(ArgumentText(iOid), ArgumentText(iName), SyntaxOid(ArgumentText(iSyntax)), *iSingleValued == -1);
        writeDefinition(context, "attributetypes", definition);
    });
    context.Finish();
}

void DSXSchema::AddClass(BStr* iName, BStr* iOid, Variant* iSuperiors, Variant* iMust, Variant* iMay,
                         BStr* iDescription)
{
    ErrorContext context(DirbridgeReporting(), "CDSXSchema::AddClass");
    if (!iName || !iOid || !iSuperiors || !iMust || !iMay || !iDescription)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    RunOperation(context, __LINE__, [&] {
        // The lists are checked in the order superiors, must, may; the first bad list stops the
        // call before any connection is made.
        auto superiors = nameList(context, __LINE__, iSuperiors);
        auto must = nameList(context, __LINE__, iMust);
        auto may = nameList(context, __LINE__, iMay);
        std::string definition =
            ObjectClassDefinition(ArgumentText(iOid), ArgumentText(iName), ArgumentText(iDescription), superiors, must, may);
        writeDefinition(context, "objectclasses", definition);
    });
    context.Finish();
}

void DSXSchema::AddPropertyToClass(BStr* iClassname, BStr* iPropertyName)
{
    // Raises in every case: E_POINTER when an argument is null, E_NOTIMPL otherwise.
    RaiseHResult(iClassname && iPropertyName ? profacet::hr::E_NOTIMPL : profacet::hr::E_POINTER,
                 "Dirbridge.DSXSchema");
}

void DSXSchema::RemoveProperty(BStr* iName, BStr* iSyntax, BStr* iOid, int16_t* iSingleValued, BStr* iDescription)
{
    bool all = iName && iSyntax && iOid && iSingleValued && iDescription;
    // Raises in every case; the same applies to RemoveClass and RemovePropertyFromClass below.
    RaiseHResult(all ? profacet::hr::E_NOTIMPL : profacet::hr::E_POINTER, "Dirbridge.DSXSchema");
}

void DSXSchema::RemoveClass(BStr* iName, BStr* iOid, Variant* iSuperiors, Variant* iMust, Variant* iMay,
                            BStr* iDescription)
{
    bool all = iName && iOid && iSuperiors && iMust && iMay && iDescription;
    RaiseHResult(all ? profacet::hr::E_NOTIMPL : profacet::hr::E_POINTER, "Dirbridge.DSXSchema");
}

void DSXSchema::RemovePropertyFromClass(BStr* iClassname, BStr* iPropertyName)
{
    RaiseHResult(iClassname && iPropertyName ? profacet::hr::E_NOTIMPL : profacet::hr::E_POINTER,
                 "Dirbridge.DSXSchema");
}

}  // namespace dirbridge
