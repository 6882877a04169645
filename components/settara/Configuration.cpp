#include "components/settara/Configuration.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "components/settara/AnsiText.h"
#include "components/settara/Lib_Crypt.h"
#include "components/settara/SettaraErrors.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"
#include "platform/win/EventLog.h"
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
constexpr std::string_view kEventSource = "Nexaris Portalix";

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

// Where the values of a stored file lie, so that an error about the file shows none of
// them: the text of each Value element (begin to end), and, up to the end of its closing
// tag, the stretch an error about that text points into. Found in the bytes themselves,
// since the file is not well-formed when this is needed; a Value that is never closed
// runs to the end of the file.
struct ValueSpan {
    size_t begin;
    size_t end;
    size_t errorEnd;
};

std::vector<ValueSpan> valueSpans(std::string_view bytes)
{
    std::vector<ValueSpan> spans;
    const std::string_view open = "<Value";
    size_t pos = 0;
    while ((pos = bytes.find(open, pos)) != std::string_view::npos) {
        size_t after = pos + open.size();
        if (after < bytes.size() && bytes[after] != '>' && bytes[after] != '/' &&
            !std::isspace(static_cast<unsigned char>(bytes[after]))) {
            pos = after;  // another element whose name starts the same way
            continue;
        }
        size_t close = bytes.find('>', after);
        if (close == std::string_view::npos)
            break;
        if (bytes[close - 1] == '/') {
            pos = close + 1;
            continue;
        }
        ValueSpan span{close + 1, bytes.find("</Value", close + 1), bytes.size()};
        if (span.end == std::string_view::npos)
            span.end = bytes.size();
        else if (size_t tagEnd = bytes.find('>', span.end); tagEnd != std::string_view::npos)
            span.errorEnd = tagEnd + 1;
        spans.push_back(span);
        pos = span.errorEnd;
    }
    return spans;
}

// The start and end of a line (1-based) of the bytes, without its line break; nullopt
// past the last line.
std::optional<std::pair<size_t, size_t>> lineBounds(std::string_view bytes, int32_t line)
{
    if (line < 1)
        return std::nullopt;
    size_t start = 0;
    for (int32_t i = 1; i < line; ++i) {
        size_t nl = bytes.find('\n', start);
        if (nl == std::string_view::npos)
            return std::nullopt;
        start = nl + 1;
    }
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos)
        end = bytes.size();
    if (end > start && bytes[end - 1] == '\r')
        --end;
    return std::make_pair(start, end);
}

// The line with each stretch of value text in it written as "...".
std::string maskedLine(std::string_view bytes, std::pair<size_t, size_t> line, const std::vector<ValueSpan>& spans)
{
    std::string out;
    size_t pos = line.first;
    for (const ValueSpan& span : spans) {
        size_t from = std::max(span.begin, pos), to = std::min(span.end, line.second);
        if (from >= to)
            continue;
        out.append(bytes.substr(pos, from - pos));
        out += "...";
        pos = to;
    }
    if (pos < line.second)
        out.append(bytes.substr(pos, line.second - pos));
    return out;
}

// Whether the error's place (a line and a column counted in characters) lies in a value.
// The column is taken both as characters of UTF-8 and as bytes, whichever the file holds.
bool inValue(std::string_view bytes, std::pair<size_t, size_t> line, int32_t column, const std::vector<ValueSpan>& spans)
{
    size_t asBytes = line.first + static_cast<size_t>(std::max(column - 1, 0));
    size_t asCharacters = line.first;
    for (int32_t n = 1; n < column && asCharacters < bytes.size(); ++n) {
        ++asCharacters;
        while (asCharacters < bytes.size() && (static_cast<unsigned char>(bytes[asCharacters]) & 0xC0) == 0x80)
            ++asCharacters;
    }
    for (const ValueSpan& span : spans)
        for (size_t at : {asBytes, asCharacters})
            if (at >= span.begin && at < span.errorEnd)
                return true;
    return false;
}

std::string fileBytes(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return in ? content.str() : std::string();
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
        // The parser's reason and source line may quote the text it choked on; shown are
        // the line with its values cut out and, for an error inside a value, no quote.
        std::string reason = e->reason, source;
        if (e->line > 0) {
            const std::string bytes = fileBytes(fileName);
            const auto spans = valueSpans(bytes);
            auto line = bytes.empty() ? std::nullopt : lineBounds(bytes, e->line);
            if (line) {
                source = maskedLine(bytes, *line, spans);
                if (inValue(bytes, *line, e->linepos, spans))
                    reason = "The text of a Value element is not well-formed XML";
            } else {
                reason = "The file is not well-formed XML";
            }
        }
        throw Error(e->errorCode, kSource,
                    "Error in loading: " + fileName + "\r\n reason:" + reason + "\r\n position: (" +
                        std::to_string(e->line) + "," + std::to_string(e->linepos) + ")\r\n source: " + source);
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
            // A value that does not decipher reads as empty; the operator is told which
            // one, never what it holds.
            valueText.clear();
            platform::win::ReportEvent(kEventSource, platform::win::EventType::Warning,
                                       "The value of item " + i_sItemName + " in section " + i_sSectionID +
                                           " of the configuration store " + m_path +
                                           " cannot be deciphered (another key or a damaged text); it reads as empty.");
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

Configuration::PendingValue Configuration::p_PrepareValue(const std::string& i_sSectionID,
                                                          const std::string& i_sItemName, const Variant& i_vNewValue)
{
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
    return {value, PrepareElementValue(*value, i_vNewValue)};
}

void Configuration::SetValue(const std::string& i_sSectionID, const std::string& i_sItemName,
                             const Variant& i_vNewValue)
{
    checkStore();
    if (isVirtualItem(i_sSectionID, i_sItemName)) {
        p_SetConnectionString(i_sItemName, i_vNewValue);
        return;
    }
    PendingValue pending = p_PrepareValue(i_sSectionID, i_sItemName, i_vNewValue);
    pending.element->setText(pending.text);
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
    // So is each of the three items: a write that one of them refuses writes none.
    auto parts = splitConnectionString(platform::CStr(value));
    const PendingValue pending[] = {
        p_PrepareValue(kConnections, module + kDsnItem, Variant(parts[0])),
        p_PrepareValue(kConnections, module + kUserItem, Variant(parts[1])),
        p_PrepareValue(kConnections, module + kPasswordItem, Variant(parts[2])),
    };
    for (const PendingValue& p : pending)
        p.element->setText(p.text);
    p_Save();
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
