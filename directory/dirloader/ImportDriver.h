// ImportDriver: RunImport applies the import file to the directory, section by section
// (ATTRIBUTE, UPDATECLASS, UPDATEATTRIBUTEVALUE, CLASS, OBJECT, ACI, in that order) as
// the run parameters' flags select, through the provider's root object created by its
// ProgID; access-control items are appended to the "aci" attribute over LDAP. Each
// item writes one message ending in "Ok." or the failure's description; a failed item
// does not stop the run, and what was applied stays applied. A CN or naming text names
// the same entry when it is added, updated and removed: a text written as an escaped RDN
// value is the value it decodes to, any other text is itself (dirbridge::DnValueOf), and
// the name holds that value escaped as the provider escapes it. With a root suffix, no
// item reaches an entry outside it: a name that does not end with the suffix's RDNs
// fails its item.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/SafeArray.h"
#include "platform/xml/DomNodeList.h"

namespace dirloader {

enum class ImportOutcome {
    Done,         // every item applied
    ItemsFailed,  // at least one item failed; the others were applied
    Refused,      // the run did not start: no provider, an unreadable file, no sections
};

// Errors that end the program (a missing element the section reads, say) leave as
// platform::Error.
ImportOutcome RunImport();

// The texts of the nodes, as a zero-based array (bounds 0 to -1 when empty).
platform::SafeArray NodeListToArray(const platform::xml::DomNodeList& nodes);

// The directory providers /DSX may name: the setting DirectoryProviders (ProgIDs
// separated by ";") under HKEY_LOCAL_MACHINE\SOFTWARE\Nexaris\Portalix\Dirloader,
// "Dirbridge.DSX;Dirbridge.DSX.1" by default.
bool IsDirectoryProvider(const std::string& progId);

// The item text of an access-control item, USERDN rewritten under the root suffix.
// Raises E_INVALIDARG (as platform::Error) for a field that would end its part of the
// text early: a double quote, a line break or a closing backslash in a quoted field, a
// parenthesis, double quote or line break in ALLOW.
std::string AciText(const std::string& target, const std::string& targetFilter, const std::string& targetAttr,
                    const std::string& allow, const std::string& userDn, const std::string& description,
                    const std::string& ldapRoot);

}  // namespace dirloader
