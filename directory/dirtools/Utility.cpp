// The directory utility's three reads.
#include "directory/dirtools/Utility.h"

#include <strings.h>

#include "directory/dirbridge/DirectoryText.h"
#include "directory/dirbridge/LdapClient.h"
#include "directory/dirbridge/OperationFrame.h"
#include "directory/dirbridge/OwnConnection.h"
#include "platform/automation/ClassRegistry.h"

namespace dirtools {

using namespace dirbridge;

namespace {

// All three members share this one reporting setup, with events under the source "Portalix".
const ErrorReporting& reporting()
{
    static const ErrorReporting r{"Portalix", nullptr};
    return r;
}

// Both progIds share one clsid, so creating either "Dirtools.Utility.1" or "Dirtools.Utility"
// makes a Utility.
const platform::ClassRegistration registrations[] = {
    platform::ClassRegistration({"Dirtools.Utility.1", Utility::clsid, platform::TransactionAttribute::None,
                                 platform::ThreadingModel::Apartment, [] { return platform::makeObject<Utility>(); }}),
    platform::ClassRegistration({Utility::progId, Utility::clsid, platform::TransactionAttribute::None,
                                 platform::ThreadingModel::Apartment, [] { return platform::makeObject<Utility>(); }}),
};

// The first value of the attribute in the first entry.
BStr firstValue(const std::vector<LdapEntry>& entries, const char* name)
{
    // No entry gives the absent text, not an empty one.
    if (entries.empty())
        return std::nullopt;
    // Only the first entry is read. Names are compared without regard to letter case, and a
    // matching attribute with no values is skipped, so a later attribute of the same name can
    // still match.
    for (const auto& attribute : entries.front().attributes)
        if (strcasecmp(attribute.name.c_str(), name) == 0 && !attribute.values.empty())
            return FromUtf8(attribute.values.front());
    return std::nullopt;
}

}  // namespace

BStr Utility::getAdminPassword(BStr* iHostName, BStr* iPort, BStr* iRDN, BStr* iUser, BStr* iPassword)
{
    ErrorContext context(reporting(), "CUtility::getAdminPassword");
    // A null pointer raises E_POINTER before any connection is opened.
    if (!iHostName || !iPort || !iRDN || !iUser || !iPassword)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    // The result stays "Error" when the entry is missing, the search fails or the entry holds no
    // qxntpassword value.
    BStr result = "Error";
    RunOperation(context, __LINE__, [&] {
        // LeadingNumber keeps only the port's leading digits, so "389abc" connects to 389.
        auto ld = OpenBoundConnection(context, __LINE__, ArgumentText(iHostName), LeadingNumber(ArgumentText(iPort)),
                                      ArgumentText(iUser), ArgumentText(iPassword));
        // For example, iRDN "o=Org" reads cn=0,ou=Accounts,o=Org.
        std::string entry = "cn=0,ou=Accounts," + ArgumentText(iRDN);
        std::vector<std::string> attributes{"qxntpassword"};
        std::vector<LdapEntry> entries;
        int rc = ld->Search(entry, LdapScope::Base, "(objectclass=*)", &attributes, entries);
        // 32 is LDAP's noSuchObject. A missing entry returns quietly, with no report and the
        // result still "Error".
        if (rc == 32)
            return;
        if (rc != 0) {
            context.SetError(__LINE__, "method ldap_search_s() inside class Dirtools.Utility failed.", rc);
            Raise(rc);
        }
        if (BStr value = firstValue(entries, "qxntpassword"))
            result = value;
    });
    // Failures show only as "Error" with their report; the call itself succeeds.
    return result;
}

BStr Utility::getHostVersion(BStr* iHostName, BStr* iPort)
{
    ErrorContext context(reporting(), "CUtility::getHostVersion");
    if (!iHostName || !iPort)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    BStr result;
    RunOperation(context, __LINE__, [&] {
        auto ld = OpenOwnConnection(context, __LINE__, ArgumentText(iHostName), LeadingNumber(ArgumentText(iPort)));
        std::vector<LdapEntry> entries;
        // Here a missing cn=Monitor, code 32, is an ordinary failure, unlike in the other two
        // members.
        if (int rc = ld->Search("cn=Monitor", LdapScope::Base, "(objectclass=*)", nullptr, entries); rc != 0) {
            context.SetError(__LINE__, "ldap_search_s() failed.", rc);
            Raise(rc);
        }
        // Every returned entry is scanned, and each match overwrites result, so the last matching
        // attribute's first value wins.
        for (const auto& entry : entries)
            for (const auto& attribute : entry.attributes)
                if (strcasecmp(attribute.name.c_str(), "Version") == 0 && !attribute.values.empty())
                    result = FromUtf8(attribute.values.front());
    });
    // Finish hands a failure recorded inside RunOperation to the caller as a raised error. This is
    // why getHostVersion and getMemScriptPassword fail outright where getAdminPassword returns
    // "Error".
    context.Finish();
    return result;
}

BStr Utility::getMemScriptPassword(BStr* iHostName, BStr* iPort, BStr* iRDN, BStr* iUser, BStr* iPassword)
{
    ErrorContext context(reporting(), "CUtility::getMemScriptPassword");
    if (!iHostName || !iPort || !iRDN || !iUser || !iPassword)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    BStr result;
    RunOperation(context, __LINE__, [&] {
        auto ld = OpenBoundConnection(context, __LINE__, ArgumentText(iHostName), LeadingNumber(ArgumentText(iPort)),
                                      ArgumentText(iUser), ArgumentText(iPassword));
        std::string entry = "cn=Administrator,ou=Members," + ArgumentText(iRDN);
        std::vector<std::string> attributes{"userpassword"};
        std::vector<LdapEntry> entries;
        int rc = ld->Search(entry, LdapScope::Base, "(objectclass=*)", &attributes, entries);
        // A missing administrator entry is logged as a message, and the call returns the absent
        // text instead of raising.
        if (rc == 32) {
            context.LogText(
                "User Administrator does not exist. Could not retrieve password for MemscriptUser. Please report "
                "this to your administrator");
            return;
        }
        if (rc != 0) {
            context.SetError(__LINE__, "ldap_search_s() failed.", rc);
            Raise(rc);
        }
        // Absent when the entry has no userpassword value.
        result = firstValue(entries, "userpassword");
    });
    context.Finish();
    return result;
}

}  // namespace dirtools
