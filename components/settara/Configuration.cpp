#include "components/settara/Configuration.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "components/settara/AnsiText.h"
#include "components/settara/Lib_Crypt.h"
#include "components/settara/SettaraErrors.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"
#include "platform/xml/XPath.h"

namespace settara {

using platform::Error;
using platform::Variant;
using platform::xml::DomNodePtr;
using platform::xml::xpathLiteral;

namespace {

const std::string kConnections = "CONNECTIONS";
const std::string kConnectionString = "Connection_ConnectionString";
const std::string kDsnItem = "Connection_ConnectionDSN";
const std::string kUserItem = "Connection_RuntimeUserName";
const std::string kPasswordItem = "Connection_RuntimePassword";

std::string upper(std::string_view s)
{
    std::string u(s);
    for (auto& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

bool endsWithNoCase(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && equalsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

bool isVirtualItem(const std::string& section, const std::string& item)
{
    return equalsNoCase(section, kConnections) && endsWithNoCase(item, kConnectionString);
}

std::string sectionQuery(const std::string& section) { return "Config/Section[@id=" + xpathLiteral(section) + "]"; }

std::string itemQuery(const std::string& section, const std::string& item)
{
    return sectionQuery(section) + "/Item[Name=" + xpathLiteral(item) + "]";
}

std::string anywhereQuery(const std::string& section) { return "//Section[@id=" + xpathLiteral(section) + "]"; }

DomNodePtr childElement(const DomNodePtr& node, std::string_view name)
{
    for (DomNodePtr c = node->firstChild(); c; c = c->nextSibling())
        if (c->nodeType() == platform::xml::NodeType::Element && c->nodeName() == name)
            return c;
    return nullptr;
}

// An item without the child an operation reads fails as a reference to nothing would.
DomNodePtr requiredChild(const DomNodePtr& node, std::string_view name)
{
    DomNodePtr c = childElement(node, name);
    if (!c)
        platform::raiseStandard(platform::err::ObjectVariableNotSet, kSource);
    return c;
}

// Values holding ";" (or starting with "{") are braced the ODBC way, "}" doubled, so the
// string splits back into the same three values.
std::string quoteConnectionValue(const std::string& value)
{
    if (value.find(';') == std::string::npos && (value.empty() || value.front() != '{'))
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

// The parts of a connection string, each without its first four characters (the
// keyword, not checked) and with a braced value unquoted. Checks the first three parts:
// a missing part raises 9, a part shorter than four characters raises 5.
std::vector<std::string> splitConnectionString(const std::string& text)
{
    std::vector<std::string> values;
    size_t pos = 0;
    while (true) {
        size_t end = text.find(';', pos);
        size_t partEnd = end == std::string::npos ? text.size() : end;
        std::string_view part(text.data() + pos, partEnd - pos);
        size_t keyword = utf16Prefix(part, 4);
        std::string value;
        bool tooShort = utf16Length(part) < 4;
        if (!tooShort && keyword < part.size() && part[keyword] == '{') {
            // Braced value: runs to the "}" that is not doubled, ";" included.
            size_t i = pos + keyword + 1;
            bool closed = false;
            std::string braced;
            while (i < text.size()) {
                if (text[i] == '}') {
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        braced += '}';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                braced += text[i++];
            }
            if (closed) {
                end = text.find(';', i);
                partEnd = end == std::string::npos ? text.size() : end;
                value = braced + text.substr(i, partEnd - i);
            } else {
                value = std::string(part.substr(keyword));
            }
        } else if (!tooShort) {
            value = std::string(part.substr(keyword));
        }
        if (values.size() < 3 && tooShort)
            platform::raiseStandard(platform::err::InvalidProcedureCall, kSource);
        values.push_back(value);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    if (values.size() < 3)
        platform::raiseStandard(platform::err::SubscriptOutOfRange, kSource);
    return values;
}

// A source line of a malformed file, with the text of its Value elements left out: a
// value never goes into an error text.
std::string withoutValues(const std::string& line)
{
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t tag = line.find("<Value", pos);
        if (tag == std::string::npos) {
            out += line.substr(pos);
            return out;
        }
        size_t close = line.find('>', tag);
        if (close == std::string::npos) {
            out += line.substr(pos);
            return out;
        }
        out += line.substr(pos, close + 1 - pos);
        pos = close + 1;
        if (line[close - 1] == '/')
            continue;
        size_t next = line.find('<', pos);
        size_t stop = next == std::string::npos ? line.size() : next;
        if (stop > pos)
            out += "...";
        pos = stop;
    }
}

template <class F>
int32_t numberOf(F&& run)
{
    try {
        run();
        return 0;
    } catch (const Error& e) {
        return e.number();
    } catch (const std::bad_alloc&) {
        return platform::err::E_OUTOFMEMORY;
    } catch (...) {
        return platform::err::E_FAIL;
    }
}

}  // namespace

std::string Configuration::p_GetModuleName(const std::string& itemName)
{
    size_t pos = upper(itemName).find(upper("Connection_"));
    if (pos == std::string::npos || pos == 0)
        return {};
    return itemName.substr(0, pos);
}

void Configuration::checkStore() const
{
    if (m_path.empty())
        throw Error(kConfigurationNoStoreLoaded, kSource, "No configuration store is currently loaded");
}

platform::xml::DomDocumentPtr Configuration::p_LoadConfigStore(const std::string& fileName)
{
    auto doc = platform::xml::DomDocument::create();
    doc->async = false;
    if (!doc->load(fileName)) {
        auto e = doc->parseError();
        throw Error(e->errorCode, kSource,
                    "Error in loading: " + fileName + "\r\n reason:" + e->reason + "\r\n position: (" +
                        std::to_string(e->line) + "," + std::to_string(e->linepos) + ")\r\n source: " +
                        withoutValues(e->srcText));
    }
    return doc;
}

void Configuration::p_Save()
{
    checkStore();
    m_doc->save(m_path);
}

void Configuration::LoadConfigFile(const std::string& i_sFileName)
{
    auto doc = p_LoadConfigStore(i_sFileName);
    m_doc = doc;
    m_path = i_sFileName;
}

int32_t Configuration::LoadConfigFile2(const std::string& i_sFileName)
{
    return numberOf([&] { LoadConfigFile(i_sFileName); });
}

Variant Configuration::GetValue(const std::string& i_sSectionID, const std::string& i_sItemName)
{
    try {
        checkStore();
        if (isVirtualItem(i_sSectionID, i_sItemName))
            return Variant(GetConnectionString(p_GetModuleName(i_sItemName)));
        DomNodePtr item = m_doc->selectSingleNode(itemQuery(i_sSectionID, i_sItemName));
        if (!item)
            throw Error(kConfigurationItemNotFound, kSource, "");
        std::string valueText;
        try {
            if (DomNodePtr value = childElement(item, "Value"))
                valueText = ReadElementValue(*value);
        } catch (const KeyFileError&) {
            throw;  // an unusable key file is an installation fault, not an unreadable value
        } catch (const Error&) {
            valueText.clear();  // a value that does not decipher reads as empty
        }
        std::string type = requiredChild(item, "Type")->text();
        if (equalsNoCase(type, "INT"))
            return Variant(platform::CInt(Variant(valueText)));
        if (equalsNoCase(type, "STRING"))
            return Variant(valueText);
        throw Error(kConfigurationUnknownItemType, kSource,
                    "Type " + type + " of item " + i_sItemName + " invalid in Configuration Store " + m_path);
    } catch (const Error& e) {
        if (e.number() == kConfigurationItemNotFound)
            throw Error(kConfigurationItemNotFound, kSource,
                        "Item " + i_sItemName + " not found in Configuration Store " + m_path);
        throw;
    }
}

int32_t Configuration::GetValue2(const std::string& i_sSectionID, const std::string& i_sItemName, Variant& o_vValue)
{
    return numberOf([&] {
        Variant value = GetValue(i_sSectionID, i_sItemName);
        o_vValue = std::move(value);
    });
}

void Configuration::SetValue(const std::string& i_sSectionID, const std::string& i_sItemName,
                             const Variant& i_vNewValue)
{
    checkStore();
    if (isVirtualItem(i_sSectionID, i_sItemName)) {
        p_SetConnectionString(i_sItemName, i_vNewValue);
        return;
    }
    DomNodePtr item = m_doc->selectSingleNode(itemQuery(i_sSectionID, i_sItemName));
    if (!item)
        throw Error(kConfigurationItemNotFound, kSource, "Item " + i_sItemName + " not found");
    std::string type = requiredChild(item, "Type")->text();
    bool fits;
    if (equalsNoCase(type, "INT"))
        fits = i_vNewValue.type() == platform::vbInteger || i_vNewValue.type() == platform::vbByte;
    else if (equalsNoCase(type, "STRING"))
        fits = i_vNewValue.type() == platform::vbString;
    else
        throw Error(kConfigurationUnknownItemType, kSource, "Type " + type + " of item " + i_sItemName + " invalid");
    if (!fits)
        throw Error(kConfigurationUnknownItemType, kSource,
                    "Datatype of value is not equal to the type of item " + i_sItemName + " (" + type + ")");
    // A value that cannot be written is reported: the store must not claim a change it
    // did not make.
    DomNodePtr value = childElement(item, "Value");
    if (!value)
        throw Error(platform::err::E_FAIL, kSource, "Item " + i_sItemName + " has no Value element");
    value->setText(PrepareElementValue(*value, i_vNewValue));
    p_Save();
}

int32_t Configuration::SetValue2(const std::string& i_sSectionID, const std::string& i_sItemName,
                                 const Variant& i_vNewValue)
{
    return numberOf([&] { SetValue(i_sSectionID, i_sItemName, i_vNewValue); });
}

void Configuration::AddSection(const std::string& i_sSectionID)
{
    checkStore();
    DomNodePtr root = m_doc->documentElement();
    if (root->selectNodes(anywhereQuery(i_sSectionID))->length() > 0)
        throw Error(kConfigurationSectionExists, kSource, "Section " + i_sSectionID + " already exists");
    DomNodePtr section = m_doc->createElement("Section");
    section->setAttribute("id", i_sSectionID);
    root->appendChild(section);
    p_Save();
}

int32_t Configuration::AddSection2(const std::string& i_sSectionID)
{
    return numberOf([&] { AddSection(i_sSectionID); });
}

void Configuration::RemoveSection(const std::string& i_sSectionID)
{
    checkStore();
    auto sections = m_doc->documentElement()->selectNodes(anywhereQuery(i_sSectionID));
    if (sections->length() == 0)
        throw Error(kConfigurationSectionNotFound, kSource, "Section " + i_sSectionID + " does not exist");
    for (const auto& section : *sections)
        if (DomNodePtr parent = section->parentNode())
            parent->removeChild(section);
    p_Save();
}

int32_t Configuration::RemoveSection2(const std::string& i_sSectionID)
{
    return numberOf([&] { RemoveSection(i_sSectionID); });
}

void Configuration::AddItem(const std::string& i_sSectionID, const std::string& i_sItemName,
                            const Variant& i_vItemValue)
{
    checkStore();
    // An item that exists but cannot be read counts as absent; an unusable key file is
    // reported rather than taken for an absent item, which would add a duplicate.
    bool exists = false;
    try {
        GetValue(i_sSectionID, i_sItemName);
        exists = true;
    } catch (const KeyFileError&) {
        throw;
    } catch (const Error&) {
    }
    if (exists)
        throw Error(kConfigurationItemExists, kSource,
                    "Item " + i_sItemName + " already exists in section " + i_sSectionID);
    DomNodePtr section = m_doc->selectSingleNode(sectionQuery(i_sSectionID));
    // Adding to a section that does not exist changes nothing, and says so.
    if (!section)
        throw Error(kConfigurationSectionNotFound, kSource, "Section " + i_sSectionID + " does not exist");
    auto vt = i_vItemValue.type();
    bool isInt = vt == platform::vbInteger || vt == platform::vbLong || vt == platform::vbByte;
    std::string text = platform::CStr(i_vItemValue);
    DomNodePtr item = m_doc->createElement("Item");
    DomNodePtr name = m_doc->createElement("Name");
    name->setText(i_sItemName);
    DomNodePtr type = m_doc->createElement("Type");
    type->setText(isInt ? "INT" : "STRING");
    DomNodePtr value = m_doc->createElement("Value");
    value->setText(text);
    item->appendChild(name);
    item->appendChild(type);
    item->appendChild(value);
    section->appendChild(item);
    p_Save();
}

int32_t Configuration::AddItem2(const std::string& i_sSectionID, const std::string& i_sItemName,
                                const Variant& i_vItemValue)
{
    return numberOf([&] { AddItem(i_sSectionID, i_sItemName, i_vItemValue); });
}

void Configuration::RemoveItem(const std::string& i_sSectionID, const std::string& i_sItemName)
{
    checkStore();
    Variant existing;
    if (GetValue2(i_sSectionID, i_sItemName, existing) != 0)
        throw Error(kConfigurationItemNotFound, kSource,
                    "Item " + i_sItemName + " does not exist in section " + i_sSectionID);
    auto items = m_doc->selectNodes(itemQuery(i_sSectionID, i_sItemName));
    for (const auto& item : *items)
        if (DomNodePtr parent = item->parentNode())
            parent->removeChild(item);
    p_Save();
}

int32_t Configuration::RemoveItem2(const std::string& i_sSectionID, const std::string& i_sItemName)
{
    return numberOf([&] { RemoveItem(i_sSectionID, i_sItemName); });
}

Variant Configuration::GetItems(const std::string& i_sSectionID)
{
    checkStore();
    auto items = m_doc->selectNodes(sectionQuery(i_sSectionID) + "/Item");
    if (items->length() == 0)
        throw Error(kConfigurationItemNotFound, kSource, "No items found in section " + i_sSectionID);
    bool connections = equalsNoCase(i_sSectionID, kConnections);
    std::vector<Variant> names;
    for (const auto& item : *items) {
        std::string name = requiredChild(item, "Name")->text();
        names.emplace_back(name);
        if (connections && endsWithNoCase(name, kDsnItem))
            names.emplace_back(p_GetModuleName(name) + kConnectionString);
    }
    return Variant(platform::SafeArray::vector(std::move(names), 0));
}

std::string Configuration::p_BuildConnectionString(const std::string& moduleName)
{
    std::string dsn = platform::CStr(GetValue(kConnections, moduleName + kDsnItem));
    std::string user = platform::CStr(GetValue(kConnections, moduleName + kUserItem));
    std::string password = platform::CStr(GetValue(kConnections, moduleName + kPasswordItem));
    return "DSN=" + quoteConnectionValue(dsn) + ";uid=" + quoteConnectionValue(user) +
           ";pwd=" + quoteConnectionValue(password);
}

std::string Configuration::GetConnectionString(const std::string& i_sModuleName)
{
    return p_BuildConnectionString(i_sModuleName);
}

void Configuration::p_SetConnectionString(const std::string& itemName, const Variant& value)
{
    std::string module = p_GetModuleName(itemName);
    // The whole string is checked before the first write, so a malformed one leaves the
    // three items as they were.
    auto parts = splitConnectionString(platform::CStr(value));
    SetValue(kConnections, module + kDsnItem, Variant(parts[0]));
    SetValue(kConnections, module + kUserItem, Variant(parts[1]));
    SetValue(kConnections, module + kPasswordItem, Variant(parts[2]));
}

// ---- late binding -------------------------------------------------------------------

const platform::DispatchTable& Configuration::dispatchTable() const
{
    using platform::Args;
    using platform::CStr;
    using platform::InvokeKind;
    using E = platform::DispatchTable::Entry<Configuration>;
    constexpr auto Call = InvokeKind::Method;
    auto text = [](Args& a, size_t i) { return CStr(a.required(i)); };
    static const platform::DispatchTable table = platform::DispatchTable::of<Configuration>({
        E{"LoadConfigFile2", Call, 1, [text](Configuration& c, Args& a) { return Variant(c.LoadConfigFile2(text(a, 0))); },
          0x60030002},
        E{"LoadConfigFile", Call, 1,
          [text](Configuration& c, Args& a) {
              c.LoadConfigFile(text(a, 0));
              return Variant();
          },
          0x60030003},
        E{"GetValue2", Call, 3,
          [text](Configuration& c, Args& a) { return Variant(c.GetValue2(text(a, 0), text(a, 1), a.ref(2))); },
          0x60030005},
        E{"GetValue", Call, 2, [text](Configuration& c, Args& a) { return c.GetValue(text(a, 0), text(a, 1)); },
          0x60030006},
        E{"SetValue2", Call, 3,
          [text](Configuration& c, Args& a) { return Variant(c.SetValue2(text(a, 0), text(a, 1), a.required(2))); },
          0x60030007},
        E{"SetValue", Call, 3,
          [text](Configuration& c, Args& a) {
              c.SetValue(text(a, 0), text(a, 1), a.required(2));
              return Variant();
          },
          0x60030008},
        E{"AddSection2", Call, 1, [text](Configuration& c, Args& a) { return Variant(c.AddSection2(text(a, 0))); },
          0x60030009},
        E{"AddSection", Call, 1,
          [text](Configuration& c, Args& a) {
              c.AddSection(text(a, 0));
              return Variant();
          },
          0x6003000A},
        E{"RemoveSection2", Call, 1, [text](Configuration& c, Args& a) { return Variant(c.RemoveSection2(text(a, 0))); },
          0x6003000B},
        E{"RemoveSection", Call, 1,
          [text](Configuration& c, Args& a) {
              c.RemoveSection(text(a, 0));
              return Variant();
          },
          0x6003000C},
        E{"AddItem2", Call, 3,
          [text](Configuration& c, Args& a) { return Variant(c.AddItem2(text(a, 0), text(a, 1), a.required(2))); },
          0x6003000D},
        E{"AddItem", Call, 3,
          [text](Configuration& c, Args& a) {
              c.AddItem(text(a, 0), text(a, 1), a.required(2));
              return Variant();
          },
          0x6003000E},
        E{"RemoveItem2", Call, 2,
          [text](Configuration& c, Args& a) { return Variant(c.RemoveItem2(text(a, 0), text(a, 1))); }, 0x6003000F},
        E{"RemoveItem", Call, 2,
          [text](Configuration& c, Args& a) {
              c.RemoveItem(text(a, 0), text(a, 1));
              return Variant();
          },
          0x60030010},
        E{"GetItems", Call, 1, [text](Configuration& c, Args& a) { return c.GetItems(text(a, 0)); }, 0x60030012},
        E{"GetConnectionString", Call, 1,
          [text](Configuration& c, Args& a) { return Variant(c.GetConnectionString(text(a, 0))); }, 0x60030017},
    });
    return table;
}

namespace {
platform::ClassRegistration configurationClass(platform::ClassInfo{
    "Settara.Configuration", "{A6B9E4EA-E483-4E90-AD1D-F43411BAF6A3}", platform::TransactionAttribute::Supported,
    platform::ThreadingModel::Both, [] { return std::make_shared<Configuration>(); }});
}  // namespace

}  // namespace settara
