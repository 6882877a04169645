// The import driver: reading the import file and the calls on the provider.
#include "directory/dirloader/ImportDriver.h"

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "directory/dirbridge/DirectoryText.h"
#include "directory/dirbridge/LdapClient.h"
#include "directory/dirbridge/LdapException.h"
#include "directory/dirloader/Globals.h"
#include "directory/profacet/_IDSX.h"
#include "directory/profacet/_IDSXObject.h"
#include "directory/profacet/_IDSXSchema.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/win/Settings.h"
#include "platform/xml/DomDocument.h"
#include "platform/xml/ParseError.h"

namespace dirloader {

using platform::SafeArray;
using platform::Variant;
using platform::xml::DomNode;
using platform::xml::DomNodePtr;
using profacet::BStr;

namespace {

// The section element names, in the order RunImport handles them; RunImport refuses a file whose
// root element holds none of them.
const char* const sectionNames[] = {"ATTRIBUTE", "UPDATECLASS", "UPDATEATTRIBUTEVALUE", "CLASS", "OBJECT", "ACI"};

// The text of the first child element of that name; a missing one ends the program, as
// reading a property of Nothing does.
std::string first(const DomNode& item, const char* name)
{
    DomNodePtr node = item.selectSingleNode(name);
    if (!node)
        platform::raiseStandard(platform::err::ObjectVariableNotSet, "dirloader");
    return node->text();
}

// Every child element of that name, their texts as a zero-based array in document order; no match
// gives an empty array, not an error, and more than 32767 matches raise Overflow.
Variant all(const DomNode& item, const char* name) { return Variant(NodeListToArray(*item.selectNodes(name))); }

// The value of an XML attribute on the item element; a missing attribute raises the same error as
// a missing element in first, which ends the run.
std::string attribute(const DomNode& item, const char* name)
{
    auto value = item.getAttribute(name);
    if (!value)
        platform::raiseStandard(platform::err::ObjectVariableNotSet, "dirloader");
    return *value;
}

// An item path under the root suffix.
std::string reRooted(const std::string& path)
{
    const std::string& root = Globals().ldapRoot;
    if (root.empty())
        return path;
    // An empty path stands for the root itself; e.g. "ou=People" with root "dc=ex,dc=com" gives
    // "ou=People,dc=ex,dc=com", and with an empty root the path is kept as it is.
    return path.empty() ? root : path + "," + root;
}

// Built from the run parameters on each call, e.g. server "ldap1" and port "389" give "ldap1:389";
// appendAci later splits this text back into host and port.
std::string host() { return Globals().server + ":" + Globals().port; }

// The RDN of that value, escaped as AddObject escapes the naming value of the entry it adds.
std::string rdn(const std::string& attribute, const std::string& value)
{
    // Only the value is escaped; the attribute name is used as given.
    return attribute + "=" + dirbridge::EscapeDnValue(value);
}

// No item reaches past the root suffix: a path ending in a backslash, say, would take
// the comma before the suffix into its own value and name an entry beside the root.
void requireUnderRoot(const std::string& name)
{
    const std::string& root = Globals().ldapRoot;
    // An empty root suffix sets no limit; otherwise IsDnUnder decides, and the error is thrown so
    // that outcome records it against the current item instead of ending the run.
    if (!root.empty() && !dirbridge::IsDnUnder(name, root))
        throw platform::Error(platform::err::E_INVALIDARG, "dirloader",
                              "The name '" + name + "' is not under the LDAP root '" + root + "'.");
}

// Each field of an access-control item stands inside its own quotes (ALLOW inside
// parentheses); a field that could end that part early would rewrite the item's rules.
// A line break ends the item's text, and a backslash before the closing quote escapes it.
void requireQuotable(const char* field, const std::string& text)
{
    // A double quote, CR or LF anywhere, or a backslash as the last character, is refused; an
    // empty field passes.
    if (text.find_first_of("\"\r\n") != std::string::npos || (!text.empty() && text.back() == '\\'))
        throw platform::Error(platform::err::E_INVALIDARG, "dirloader",
                              std::string("The ") + field +
                                  " holds a double quote, a line break or a closing backslash, which would end its "
                                  "quoted part of the access-control item.");
}

void requireBracketable(const char* field, const std::string& text)
{
    // ALLOW sits inside parentheses rather than quotes, so parentheses are refused along with
    // quotes and line breaks; a trailing backslash is not checked here.
    if (text.find_first_of("()\"\r\n") != std::string::npos)
        throw platform::Error(platform::err::E_INVALIDARG, "dirloader",
                              std::string("The ") + field +
                                  " holds a parenthesis, a double quote or a line break, which would end its part of "
                                  "the access-control item.");
}

// Runs an item's calls: "Ok." or the description of the last error they raised.
template <class Calls>
std::string outcome(bool& failed, Calls&& calls)
{
    // Only platform::Error is caught, so any other exception leaves both the item and the run.
    // failed is only ever set and never cleared, so after the run it tells whether any item
    // failed.
    try {
        calls();
        return "Ok.";
    } catch (const platform::Error& e) {
        failed = true;
        return e.description();
    }
}

// Appends one access-control item to the "aci" attribute of the target entry.
void appendAci(const std::string& target, const std::string& text)
{
    // Each access-control item opens and binds its own connection; the port is taken from the
    // leading number of the text after the host.
    std::string hostText = host();
    dirbridge::LdapServer server{dirbridge::HostPart(hostText),
                                 dirbridge::ServerPort(dirbridge::LeadingNumber(dirbridge::PortPart(hostText)))};
    auto ld = dirbridge::CurrentLdapClient()->Open(server.host, server.port);
    // A connection that cannot be opened, a refused bind and a refused change each throw their own
    // error, so the item's message shows which step stopped it.
    if (!ld)
        throw platform::Error(static_cast<int32_t>(0x80005000), "dirloader",
                              "The directory cannot be reached. " + dirbridge::ServerNote(server.host, server.port));
    // A refused bind reads as the provider's does for its items.
    if (int rc = ld->SimpleBind(Globals().userName, Globals().password); rc != 0)
        throw platform::Error(static_cast<int32_t>(0x8007052E), "dirloader",
                              dirbridge::ExceptionMessage(dirbridge::LDAPException{rc, server}));
    // One Add modification with a single value appends this item to whatever aci values the entry
    // already has. A non-zero result is added to the error number, e.g. result 50 gives
    // 0x80072032.
    if (int rc = ld->Modify(target, {dirbridge::LdapMod{dirbridge::LdapMod::Add, "aci", {text}}}); rc != 0)
        throw platform::Error(static_cast<int32_t>(0x80072000 + rc), "dirloader",
                              "The access-control item was refused (LDAP result " + std::to_string(rc) + ").");
}

}  // namespace

SafeArray NodeListToArray(const platform::xml::DomNodeList& nodes)
{
    // The count is capped at 32767, the largest 16-bit bound; a longer list raises Overflow before
    // any text is read.
    if (nodes.length() > 32767)
        platform::raiseStandard(platform::err::Overflow, "dirloader");
    std::vector<Variant> texts;
    for (int32_t i = 0; i < nodes.length(); ++i)
        texts.emplace_back(nodes.item(i)->text());
    return SafeArray::vector(std::move(texts));
}

bool IsDirectoryProvider(const std::string& progId)
{
    // The setting is read again on every call; when it is absent, the default list of two ProgIDs
    // applies.
    std::string list = platform::win::Settings::instance().readString(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Nexaris\\Portalix\\Dirloader", "DirectoryProviders",
        "Dirbridge.DSX;Dirbridge.DSX.1");
    std::istringstream names(list);
    std::string name;
    // Splitting on ';' yields empty names for doubled or trailing separators, and these are
    // skipped; the match ignores case, so a ProgID that differs only in letter case is accepted.
    while (std::getline(names, name, ';'))
        if (!name.empty() && strcasecmp(name.c_str(), progId.c_str()) == 0)
            return true;
    return false;
}

std::string AciText(const std::string& target, const std::string& targetFilter, const std::string& targetAttr,
                    const std::string& allow, const std::string& userDn, const std::string& description,
                    const std::string& ldapRoot)
{
    std::string user = userDn;
    const std::string mark = "o=Trax-Orbis";
    // The root suffix is inserted right after the first occurrence of the mark, and only when a
    // root is given: with mark M and root "dc=r", "cn=u,M,ou=x" becomes "cn=u,M,dc=r,ou=x".
    if (auto at = user.find(mark); at != std::string::npos && !ldapRoot.empty())
        user = user.substr(0, at + mark.size()) + "," + ldapRoot + user.substr(at + mark.size());
    // The checks run on the rewritten USERDN, so the inserted root suffix is held to the same
    // rules.
    requireQuotable("TARGET", target);
    requireQuotable("TARGETFILTER", targetFilter);
    requireQuotable("TARGETATTR", targetAttr);
    requireBracketable("ALLOW", allow);
    requireQuotable("USERDN", user);
    requireQuotable("DESCRIPTION", description);
    std::string text = "(target=\"ldap:///" + target + "\")";
    if (!targetFilter.empty())
        text += "(targetfilter=\"" + targetFilter + "\")";
    text += "(targetattr=\"" + targetAttr + "\")";
    text += "(version 3.0; acl \"" + description + "\"; allow (" + allow + ") userdn = \"ldap:///" + user + "\"; )";
    return text;
}

ImportOutcome RunImport()
{
    RunParameters& g = Globals();
    // A file that is not there is named before anything reaches the directory.
    {
        std::error_code ec;
        auto status = std::filesystem::status(g.xmlFilePath, ec);
        std::string problem;
        // The checks run in order, so the message names the first problem found: no path, nothing
        // at the path, a folder, or a file that cannot be opened for reading. The error code keeps
        // status from throwing.
        if (g.xmlFilePath.empty())
            problem = "No import file was given.";
        else if (!std::filesystem::exists(status))
            problem = "The file does not exist: " + g.xmlFilePath;
        else if (std::filesystem::is_directory(status))
            problem = "It is a folder, not a file: " + g.xmlFilePath;
        else if (!std::ifstream(g.xmlFilePath))
            problem = "The file cannot be read: " + g.xmlFilePath;
        if (!problem.empty()) {
            ShowMessage("Unable to load XML file, check the pathname. " + problem);
            return ImportOutcome::Refused;
        }
    }
    std::shared_ptr<profacet::_IDSX> root;
    std::string why;
    try {
        // The ProgID must be on the provider list before any object is created; the description of
        // an error raised during creation becomes the reason shown.
        if (!IsDirectoryProvider(g.dsxProgId))
            why = "not one of the directory providers that the setting DirectoryProviders names";
        else if (!(root = std::dynamic_pointer_cast<profacet::_IDSX>(platform::CreateObject(g.dsxProgId))))
            why = "the class is no directory provider";
    } catch (const platform::Error& e) {
        why = e.description();
    }
    if (!root) {
        ShowMessage("Cannot create DSX object:" + g.dsxProgId + " (" + why + ")");
        return ImportOutcome::Refused;
    }
    auto schema = root->GetSchema();
    {
        // The schema object is initialised once, with the host, an empty path and the credentials,
        // and serves the ATTRIBUTE, UPDATECLASS and CLASS sections; its Init runs outside outcome,
        // so an error there ends the run.
        BStr h = host(), empty = std::string(), user = g.userName, password = g.password;
        schema->Init(&h, &empty, &user, &password);
    }

    auto document = platform::xml::DomDocument::create();
    document->load(g.xmlFilePath);
    // A document with no child nodes counts as a failed load. The parser's reason is trimmed of
    // trailing line breaks and spaces, and the line and reason are added only when that reason is
    // not empty.
    if (!document->hasChildNodes()) {
        const auto& error = *document->parseError();
        std::string reason = error.reason;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
            reason.pop_back();
        ShowMessage("Unable to load XML file, check the pathname. The error is:" + std::to_string(error.errorCode) +
                    ". the pathname is:" + g.xmlFilePath +
                    (reason.empty() ? std::string() : " (line " + std::to_string(error.line) + ": " + reason + ")"));
        return ImportOutcome::Refused;
    }
    // The root element holds the sections, whatever declaration or comments come first.
    DomNodePtr holder = document->documentElement();
    bool anySection = false;
    // Once a section is found, || skips the remaining selectSingleNode calls.
    for (const char* name : sectionNames)
        anySection = anySection || holder->selectSingleNode(name);
    if (!anySection) {
        WriteLog("no sections found");
        return ImportOutcome::Refused;
    }

    bool failed = false;
    // Section items are the direct children of the root element with that name, taken in document
    // order.
    auto items = [&](const char* section) { return holder->selectNodes(section); };

    // When both flags are set, the import branch runs. All five elements are read before any call,
    // so a missing one ends the run instead of failing only that item.
    if (g.attributes || g.removeAttributes) {
        auto list = items("ATTRIBUTE");
        for (int32_t i = 0; i < list->length(); ++i) {
            DomNode& item = *list->item(i);
            std::string oid = first(item, "OID"), name = first(item, "NAME"), description = first(item, "DESCRIPTION"),
                        syntax = first(item, "SYNTAX"), multival = first(item, "MULTIVAL");
            std::string message;
            if (g.attributes) {
                message = "Importing property '" + name + "'." + outcome(failed, [&] {
                              // A true MULTIVAL gives 0 and a false one gives -1, the automation
                              // value of True, so the flag passed is true for a single-valued
                              // property; e.g. MULTIVAL "False" passes -1.
                              int16_t single = platform::CBool(Variant(multival)) ? 0 : -1;
                              BStr n = name, s = syntax, o = oid, d = description;
                              schema->AddProperty(&n, &s, &o, &single, &d);
                          });
            } else {
                message = "Removing property '" + name + "'." + outcome(failed, [&] {
                              // Removal passes only the name; the syntax, OID, description and
                              // flag go as empty texts and 0.
                              BStr n = name, empty = std::string();
                              int16_t single = 0;
                              schema->RemoveProperty(&n, &empty, &empty, &single, &empty);
                          });
            }
            WriteLog(message);
        }
    }

    if (g.updateClass) {
        auto list = items("UPDATECLASS");
        for (int32_t i = 0; i < list->length(); ++i) {
            DomNode& item = *list->item(i);
            std::string name = first(item, "NAME");
            // Each MAY child is added in its own call with its own message; an item without MAY
            // children writes nothing to the log.
            SafeArray mays = NodeListToArray(*item.selectNodes("MAY"));
            for (const Variant& may : mays.items()) {
                std::string property = may.asString();
                WriteLog("Adding property '" + property + "' to Class '" + name + "'." + outcome(failed, [&] {
                             BStr c = name, p = property;
                             schema->AddPropertyToClass(&c, &p);
                         }));
            }
        }
    }

    if (g.updateAttributeValue) {
        auto list = items("UPDATEATTRIBUTEVALUE");
        for (int32_t i = 0; i < list->length(); ++i) {
            DomNode& item = *list->item(i);
            // CLASS must be present, but its value is not used here.
            attribute(item, "CLASS");
            std::string container = reRooted(attribute(item, "PATH"));
            std::string cn = first(item, "CN"), name = first(item, "NAME");
            // All VALUE texts go to SetAttribValue as one array; only the first appears in the
            // message, and an item with no VALUE shows an empty text.
            Variant values = all(item, "VALUE");
            std::string firstValue = values.asArray().size() ? values.asArray().at(0).asString() : std::string();
            auto entry = root->GetObject();
            // The CN text is decoded with DnValueOf and escaped again, so an escaped CN and a
            // plain one name the same entry.
            std::string objectName = rdn("CN", dirbridge::DnValueOf(cn));
            BStr h = host(), c = container, object = objectName, user = g.userName, password = g.password;
            Variant null = Variant::null();
            // Init runs outside outcome, so an error it raises ends the run; the check that the
            // entry lies under the root happens only inside the item's calls.
            entry->Init(&h, &c, &object, &user, &password, &null);
            WriteLog("Setting attribute '" + name + "' value as '" + firstValue + "'." + outcome(failed, [&] {
                         requireUnderRoot(objectName + "," + container);
                         BStr a = name;
                         entry->SetAttribValue(&a, &values);
                     }));
        }
    }

    if (g.classes || g.removeClasses) {
        auto list = items("CLASS");
        for (int32_t i = 0; i < list->length(); ++i) {
            DomNode& item = *list->item(i);
            std::string oid = first(item, "OID"), name = first(item, "NAME"), description = first(item, "DESCRIPTION");
            // The SUP, MUST and MAY texts are passed whole as arrays, and each may be empty.
            Variant superiors = all(item, "SUP"), must = all(item, "MUST"), may = all(item, "MAY");
            std::string message;
            if (g.classes) {
                message = "Adding class '" + name + "'." + outcome(failed, [&] {
                              BStr n = name, o = oid, d = description;
                              schema->AddClass(&n, &o, &superiors, &must, &may, &d);
                          });
            } else {
                message = "Removing class '" + name + "'." + outcome(failed, [&] {
                              BStr n = name, empty = std::string();
                              // Removal passes only the name, with Nothing for the three lists and
                              // empty texts elsewhere.
                              Variant none = Variant::nothing();
                              schema->RemoveClass(&n, &empty, &none, &none, &none, &empty);
                          });
            }
            WriteLog(message);
        }
    }

    if (g.objects || g.removeObjects) {
        auto list = items("OBJECT");
        for (int32_t i = 0; i < list->length(); ++i) {
            DomNode& item = *list->item(i);
            std::string cls = attribute(item, "CLASS");
            std::string container = reRooted(attribute(item, "PATH"));
            auto children = item.childNodes();
            // Every child of an OBJECT must be an element, or the run ends with TypeMismatch; the
            // first child's name becomes the naming attribute.
            for (int32_t k = 0; k < children->length(); ++k)
                if (children->item(k)->nodeType() != platform::xml::NodeType::Element)
                    platform::raiseStandard(platform::err::TypeMismatch, "dirloader");
            DomNodePtr firstChild = children->length() ? children->item(0) : nullptr;
            if (!firstChild)
                platform::raiseStandard(platform::err::ObjectVariableNotSet, "dirloader");
            std::string naming = firstChild->nodeName();
            std::string namingText = firstChild->text();
            std::string namingValue = dirbridge::DnValueOf(namingText);
            auto dictionary = platform::Dictionary::create();
            // Each distinct child name gets one key. Its first occurrence collects the texts of
            // every same-named child through all, and later occurrences are skipped. The naming
            // attribute instead maps to its single decoded value; e.g. children cn, mail, mail
            // give cn → value and mail → a two-text array.
            for (int32_t k = 0; k < children->length(); ++k) {
                std::string childName = children->item(k)->nodeName();
                Variant key(childName);
                if (dictionary->Exists(key))
                    continue;
                Variant texts = all(item, childName.c_str());
                if (childName == naming)
                    dictionary->Add(key, Variant(namingValue));
                else
                    dictionary->Add(key, texts);
            }
            // The full name is used only for deletion and its check; adding works from the
            // container and the dictionary.
            std::string entryName = rdn(naming, namingValue) + "," + container;
            auto entry = root->GetObject();
            // The entry is initialised at the container with an empty object name; AddObject and
            // DeleteObject then name the entry themselves.
            BStr h = host(), c = container, object = std::string(), user = g.userName, password = g.password;
            Variant empty;
            entry->Init(&h, &c, &object, &user, &password, &empty);
            std::string message;
            if (g.objects) {
                message = "Adding object '" + cls + "," + naming + "'." + outcome(failed, [&] {
                              // An added entry is checked through its container, and a deleted one
                              // through its full name.
                              requireUnderRoot(container);
                              Variant classes(SafeArray::vector({Variant(cls)}));
                              BStr n = naming;
                              platform::ObjectPtr attributes = dictionary;
                              entry->AddObject(&classes, &n, &attributes);
                          });
            } else {
                message = "Deleting object '" + cls + "," + naming + "=" + namingText + "'." + outcome(failed, [&] {
                              requireUnderRoot(entryName);
                              BStr c2 = cls, name = entryName;
                              entry->DeleteObject(&c2, &name);
                          });
            }
            WriteLog(message);
        }
    }

    if (g.acl) {
        auto list = items("ACI");
        for (int32_t i = 0; i < list->length(); ++i) {
            DomNode& item = *list->item(i);
            // PATH must be present, but its value is not used; only TARGET places the item.
            attribute(item, "PATH");
            // TARGET is placed under the root suffix before the check, so a relative target ends
            // up under the root.
            std::string target = reRooted(first(item, "TARGET"));
            std::string targetFilter = first(item, "TARGETFILTER"), targetAttr = first(item, "TARGETATTR"),
                        allow = first(item, "ALLOW"), userDn = first(item, "USERDN"),
                        description = first(item, "DESCRIPTION");
            WriteLog("Adding ACL '" + description + "' ... " + outcome(failed, [&] {
                         requireUnderRoot(target);
                         appendAci(target, AciText(target, targetFilter, targetAttr, allow, userDn, description,
                                                   g.ldapRoot));
                     }));
        }
    }
    // Done means that no item failed, which includes a run whose flags selected no section.
    return failed ? ImportOutcome::ItemsFailed : ImportOutcome::Done;
}

}  // namespace dirloader
