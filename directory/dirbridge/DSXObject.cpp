// The entry object: attribute reads and writes, entry add and delete, pool set-up.
#include "directory/dirbridge/DSXObject.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "directory/dirbridge/DirbridgeReporting.h"
#include "directory/dirbridge/DirectoryText.h"
#include "directory/dirbridge/LdapConnectionPool.h"
#include "directory/dirbridge/OperationFrame.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

namespace dirbridge {

using platform::SafeArray;
using platform::Variant;
using profacet::BStr;

namespace {

// Used both as the code recorded in the error context and as the code raised when a value holds
// NUL.
constexpr int32_t ldapParamError = 89;  // LDAP_PARAM_ERROR

// A text value holding NUL is refused as the library refuses a name holding one, rather
// than written with some of its characters.
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Records the attribute and method names at the given position, then raises, so nothing after a
// call to it in the same branch runs.
[[noreturn]] void refuseNul(ErrorContext& context, int32_t position, const std::string& attribute,
                            const std::string& method)
{
    context.SetError(position,
                     "The value for the attribute(" + attribute + ") holds a NUL character in method " + method + "()",
                     ldapParamError);
    Raise(ldapParamError);
}

// A one-element array holding an empty Variant, not a zero-length array; callers get it when the
// entry or the attribute is not found.
Variant emptyResult() { return Variant(SafeArray::vector({Variant()})); }

// gcvt's form: the shortest of fixed and exponent notation with `digits` significant digits.
std::string realText(double value, int digits)
{
    // %.*g switches to exponent form when the exponent is below -4 or at least `digits`: with 4
    // digits, 0.0001234567 gives "0.0001235" and 12345.678 gives "1.235e+04". The buffer is ample
    // for 8 significant digits.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

// The value text of one element written by SetAttribValue; none for a type it cannot write.
std::optional<std::string> valueText(const Variant& v)
{
    // Singles are written with 4 significant digits, doubles with 8, booleans as TRUE or FALSE.
    // Any other type gives no text, and SetAttribValue then logs and skips that element.
    switch (v.type()) {
    case platform::vbInteger:
        return std::to_string(v.asInteger());
    case platform::vbLong:
        return std::to_string(v.asLong());
    case platform::vbSingle:
        return realText(v.asSingle(), 4);
    case platform::vbDouble:
        return realText(v.asDouble(), 8);
    case platform::vbString:
        return v.asString();
    case platform::vbBoolean:
        return std::string(v.asBool() ? "TRUE" : "FALSE");
    default:
        return std::nullopt;
    }
}

// A value AddObject takes from a dictionary item: 16- and 32-bit integers and texts.
std::optional<std::string> addValueText(const Variant& v)
{
    // Narrower than valueText: reals and booleans give no text, and AddObject fails on them
    // instead of skipping them.
    switch (v.type()) {
    case platform::vbInteger:
        return std::to_string(v.asInteger());
    case platform::vbLong:
        return std::to_string(v.asLong());
    case platform::vbString:
        return v.asString();
    default:
        return std::nullopt;
    }
}

// Looks only at the first returned entry and compares names without regard to ASCII case. It
// returns null when there are no entries, no matching attribute, or a match with no values. The
// pointer refers into `entries`, so it is valid only while that vector lives.
const std::vector<std::string>* findValues(const std::vector<LdapEntry>& entries, const std::string& name)
{
    if (entries.empty())
        return nullptr;
    for (const auto& attribute : entries.front().attributes)
        if (attribute.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), attribute.name.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
            return attribute.values.empty() ? nullptr : &attribute.values;
    return nullptr;
}

// Missing host text gives no host, and portOf then gives port 0.
std::optional<std::string> hostOf(const std::optional<std::string>& hostText)
{
    if (!hostText)
        return std::nullopt;
    return HostPart(*hostText);
}

int32_t portOf(const std::optional<std::string>& hostText)
{
    return hostText ? LeadingNumber(PortPart(*hostText)) : 0;
}

}  // namespace

// With object name "cn=a" and container "o=x" this gives "cn=a,o=x"; an empty or missing object
// name gives just "o=x".
std::string DSXObject::entryName() const
{
    std::string container = m_container.value_or(std::string());
    if (m_objectName && !m_objectName->empty())
        return *m_objectName + "," + container;
    return container;
}

// Stores the texts only; nothing connects until an operation runs. All six pointers must be
// non-null, but iAttriblist is only checked and never stored.
void DSXObject::Init(BStr* iHost, BStr* iContainer, BStr* iObject, BStr* iUsername, BStr* iPassword,
                     Variant* iAttriblist)
{
    ErrorContext context(DirbridgeReporting(), "CDSXObject::Init");
    if (!iHost || !iContainer || !iObject || !iUsername || !iPassword || !iAttriblist)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    m_hostText = ToUtf8(*iHost);
    m_container = ToUtf8(*iContainer);
    m_objectName = ToUtf8(*iObject);
    m_userName = ToUtf8(*iUsername);
    m_password = ToUtf8(*iPassword);
}

void DSXObject::Rebind(BStr* iUsername, BStr* iPassword)
{
    // Raises in every case: E_POINTER when either argument is null, E_FAIL otherwise.
    RaiseHResult(iUsername && iPassword ? profacet::hr::E_FAIL : profacet::hr::E_POINTER, "Dirbridge.DSXObject");
}

Variant DSXObject::GetAttribValue(BStr* iAttribute)
{
    ErrorContext context(DirbridgeReporting(), "CDSXObject::GetAttribValue");
    if (!iAttribute)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    Variant result;
    RunOperation(context, __LINE__, [&] {
        std::string name = ArgumentText(iAttribute);
        std::vector<std::string> attributes{name};
        // The connection is borrowed for the lambda's scope and bound with the user and password
        // that Init stored.
        PooledConnection pooled;
        LdapSession& ld = pooled.open(hostOf(m_hostText), portOf(m_hostText), m_userName, m_password);
        std::vector<LdapEntry> entries;
        // A base-scope search reads the entry itself, and the filter matches any entry; only the
        // named attribute is requested.
        int rc = ld.Search(entryName(), LdapScope::Base, "(objectclass=*)", &attributes, entries);
        // This result code gives the empty result instead of an error, just as a missing attribute
        // does below.
        if (rc == 32) {
            result = emptyResult();
            return;
        }
        if (rc != 0) {
            context.SetError(__LINE__, "ldap_search_s() failed.", rc);
            Raise(rc);
        }
        const std::vector<std::string>* values = findValues(entries, name);
        if (!values) {
            result = emptyResult();
            return;
        }
        context.SetLine(__LINE__, true);
        std::vector<Variant> items;
        for (const auto& value : *values)
            items.emplace_back(FromUtf8(value));
        result = Variant(SafeArray::vector(std::move(items)));
        context.CheckHR(0);
    });
    context.Finish();
    return result;
}

void DSXObject::SetAttribValue(BStr* iAttribute, Variant* iValue)
{
    ErrorContext context(DirbridgeReporting(), "CDSXObject::SetAttribValue");
    if (!iAttribute || !iValue)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    RunOperation(context, __LINE__, [&] {
        std::string name = ArgumentText(iAttribute);
        context.SetLine(__LINE__, true);
        // A value that is not an array is reported through CheckHR as an invalid argument.
        if (!iValue->isArray())
            context.CheckHR(platform::err::E_INVALIDARG);
        // Replace leaves the attribute with exactly the written values. Under LDAP modify rules, a
        // replace with no values removes the attribute, which is what happens when no element
        // could be converted.
        LdapMod mod{LdapMod::Replace, name, {}};
        // Unsupported elements are logged and left out while the rest are still written. A value
        // holding NUL refuses the whole call before any connection is opened.
        for (const Variant& element : iValue->asArray().items()) {
            if (auto value = valueText(element)) {
                if (holdsNul(*value))
                    refuseNul(context, __LINE__, name, "SetAttribValue");
                mod.values.push_back(std::move(*value));
            } else {
                context.LogText("The value for the attribute(" + name +
                                ") could not be handled in method SetAttribValue()");
            }
        }
        context.CheckHR(0);
        // The connection is opened only after every element has been converted, so a refused value
        // never reaches the server.
        PooledConnection pooled;
        LdapSession& ld = pooled.open(hostOf(m_hostText), portOf(m_hostText), m_userName, m_password);
        if (int rc = ld.Modify(entryName(), {mod}); rc != 0) {
            context.SetError(__LINE__, "ldap_modify_s() failed.", rc);
            Raise(rc);
        }
    });
    context.Finish();
}

void DSXObject::ClearAttribValue(BStr* iAttribute)
{
    ErrorContext context(DirbridgeReporting(), "CDSXObject::ClearAttribValue");
    if (!iAttribute)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    RunOperation(context, __LINE__, [&] {
        // A delete with no values removes every value of the attribute.
        LdapMod mod{LdapMod::Delete, ArgumentText(iAttribute), {}};
        PooledConnection pooled;
        LdapSession& ld = pooled.open(hostOf(m_hostText), portOf(m_hostText), m_userName, m_password);
        int rc = ld.Modify(entryName(), {mod});
        // These two result codes also count as success, so clearing an attribute or entry that is
        // already absent does not raise.
        if (rc != 0 && rc != 16 && rc != 32) {
            context.SetError(__LINE__, "ldap_modify_s() failed.", rc);
            Raise(rc);
        }
    });
    context.Finish();
}

bool DSXObject::HasAttribValue(BStr* iAttribute)
{
    // Raises in every case: E_POINTER when the argument is null, E_NOTIMPL otherwise.
    RaiseHResult(iAttribute ? profacet::hr::E_NOTIMPL : profacet::hr::E_POINTER, "Dirbridge.DSXObject");
}

void DSXObject::AddObject(Variant* iClass, BStr* iNamingAttr, platform::ObjectPtr* iAttributes)
{
    ErrorContext context(DirbridgeReporting(), "CDSXObject::AddObject");
    if (!iClass || !iNamingAttr || !iAttributes)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    RunOperation(context, __LINE__, [&] {
        std::string naming = ArgumentText(iNamingAttr);
        // The attribute object is used as a dictionary only through its Keys and Item members; a
        // null object raises the standard "object variable not set" error.
        platform::ObjectPtr dictionary = *iAttributes;
        if (!dictionary)
            platform::raiseStandard(platform::err::ObjectVariableNotSet);
        Variant keys = dictionary->invoke("Keys", {});
        std::vector<LdapMod> mods;
        // Each key becomes one Add modification, in the order Keys returns them.
        for (Variant& key : keys.asArray().items()) {
            // An attribute that cannot be written fails the add: an entry missing a value
            // its caller gave would be worse than no entry.
            auto refuse = [&](const std::string& what) {
                context.SetError(__LINE__,
                                 "The value for the attribute(" + what + ") could not be handled in method AddObject()",
                                 0);
                Raise(DSX_E_FAIL);
            };
            // A key that is not text fails the add, reported with "?" in place of its name.
            if (!key.isString())
                refuse("?");
            Variant keyArgument = key;
            Variant item = dictionary->invoke("Item", std::span<Variant>(&keyArgument, 1));
            LdapMod mod{LdapMod::Add, key.asString(), {}};
            auto take = [&](const Variant& element) {
                auto value = addValueText(element);
                if (!value)
                    refuse(mod.type);
                else if (holdsNul(*value))
                    refuseNul(context, __LINE__, mod.type, "AddObject");
                else
                    mod.values.push_back(std::move(*value));
            };
            // An array item gives a multi-valued attribute, a scalar gives one value, and an empty
            // array gives a modification with no values.
            if (item.isArray()) {
                for (const Variant& element : item.asArray().items())
                    take(element);
            } else {
                take(item);
            }
            mods.push_back(std::move(mod));
        }
        // The naming key is matched case-sensitively; if several keys match, the last one wins.
        // Its first value, escaped, forms the RDN placed before the container, for example "cn=" +
        // escaped first value + ",o=x".
        std::optional<std::string> name;
        for (const auto& mod : mods)
            if (mod.type == naming && !mod.values.empty())
                name = naming + "=" + EscapeDnValue(mod.values.front()) + "," + m_container.value_or(std::string());
        // A naming attribute that is absent, or present with no values, fails before any
        // connection is opened.
        if (!name) {
            context.SetError(__LINE__, "The naming attribute(" + naming + ") has no value in method AddObject()", 0);
            Raise(DSX_E_FAIL);
        }
        PooledConnection pooled;
        LdapSession& ld = pooled.open(hostOf(m_hostText), portOf(m_hostText), m_userName, m_password);
        int rc = ld.Add(*name, mods);
        // An entry that already exists gets its own message instead of the generic one.
        if (rc == 68) {
            context.SetError(__LINE__, "(68) The specified entry already exists.", 68);
            Raise(rc);
        }
        if (rc != 0) {
            context.SetError(__LINE__, "ldap_add_s() failed.", rc);
            Raise(rc);
        }
    });
    context.Finish();
}

void DSXObject::DeleteObject(BStr* iClass, BStr* iName)
{
    ErrorContext context(DirbridgeReporting(), "CDSXObject::DeleteObject");
    if (!iClass || !iName)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    RunOperation(context, __LINE__, [&] {
        PooledConnection pooled;
        LdapSession& ld = pooled.open(hostOf(m_hostText), portOf(m_hostText), m_userName, m_password);
        // The entry named by iName is deleted, not entryName(); iClass is only checked for null.
        if (int rc = ld.Delete(ArgumentText(iName)); rc != 0) {
            context.SetError(__LINE__, "ldap_delete_s() failed.", rc);
            Raise(rc);
        }
    });
    context.Finish();
}

void DSXObject::GetInfo(Variant* iAttributes)
{
    // Only checks the pointer; nothing is read or filled in.
    if (!iAttributes)
        RaiseHResult(profacet::hr::E_POINTER, "Dirbridge.DSXObject");
}

bool DSXObject::InitializeConnectionPool(Variant* i_aPoolParameterNames, Variant* i_aPoolParameterValues)
{
    ErrorContext context(DirbridgeReporting(), "CDSXObject::InitializeConnectionPool");
    // Arguments that are not arrays are reported as E_POINTER, the same as null ones.
    if (!i_aPoolParameterNames || !i_aPoolParameterValues || !i_aPoolParameterNames->isArray() ||
        !i_aPoolParameterValues->isArray())
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    RunOperation(context, __LINE__, [&] {
        // Gives no text for an index past the end or for an element that is not text, so such
        // slots leave the defaults in place.
        auto textAt = [](const SafeArray& array, size_t i) -> std::optional<std::string> {
            if (i >= array.items().size() || !array.items()[i].isString())
                return std::nullopt;
            return array.items()[i].asString();
        };
        const SafeArray& names = i_aPoolParameterNames->asArray();
        const SafeArray& values = i_aPoolParameterValues->asArray();
        // Defaults used for any limit that is not named in the first two slots.
        int32_t minimum = 10;
        int32_t maximum = 50;
        // Only indexes 0 and 1 are read, and names must match exactly, including case. Names
        // {"MAXCONNECTIONS","MINCONNECTIONS"} with values {"80","5"} give minimum 5 and maximum
        // 80.
        for (size_t i = 0; i < 2; ++i) {
            auto name = textAt(names, i);
            if (name == "MINCONNECTIONS")
                minimum = LeadingNumber(textAt(values, i).value_or(std::string()));
            else if (name == "MAXCONNECTIONS")
                maximum = LeadingNumber(textAt(values, i).value_or(std::string()));
        }
        // An LDAPException from pool creation is recorded and reported but not raised, so the
        // method still returns true; other exceptions go to RunOperation.
        try {
            CreatePool(minimum, maximum);
        } catch (const LDAPException& e) {
            context.SetError(__LINE__, ExceptionText(e), e.code);
            context.Report();
        }
    });
    return true;
}

bool DSXObject::InitializeCache(Variant* i_aCacheParameterNames, Variant* i_aCacheParameterValues)
{
    // Only checks the pointers; no cache settings are read or stored.
    if (!i_aCacheParameterNames || !i_aCacheParameterValues)
        RaiseHResult(profacet::hr::E_POINTER, "Dirbridge.DSXObject");
    return true;
}

}  // namespace dirbridge
