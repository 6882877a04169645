// The credential validator: one bind per call and the password-policy controls.
#include "directory/dirbridge/DSXValidator.h"

#include <cstdio>

#include "directory/dirbridge/DirbridgeReporting.h"
#include "directory/dirbridge/DirectoryText.h"
#include "directory/dirbridge/LdapClient.h"
#include "directory/dirbridge/OperationFrame.h"
#include "directory/dirbridge/OwnConnection.h"
#include "directory/profacet/qxPasswordPolicy.h"

namespace dirbridge {

using platform::Variant;
using profacet::BStr;

namespace {

constexpr const char* passwordExpiredOid = "2.16.840.1.113730.3.4.4";
constexpr const char* passwordExpiringOid = "2.16.840.1.113730.3.4.5";
constexpr int32_t refusedCredentials = -1;
constexpr int32_t otherRefusal = -9;

}  // namespace

void DSXValidator::Init(BStr* iHost, BStr* iContainer)
{
    ErrorContext context(DirbridgeReporting(), "CDSXValidator::Init");
    if (!iHost || !iContainer)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    m_hostText = ToUtf8(*iHost);
    m_container = ToUtf8(*iContainer);
}

bool DSXValidator::Validate(Variant*, Variant*)
{
    ErrorContext context(DirbridgeReporting(), "CDSXValidator::Validate");
    RunOperation(context, __LINE__, [&] {
        context.SetError(__LINE__, "This method is no longer supported. use ValidateEx instead", 0);
        context.CheckHR(profacet::hr::E_NOTIMPL);
    });
    context.Finish();
    return false;
}

int32_t DSXValidator::ValidateEx(Variant* iUsername, Variant* iPassword)
{
    ErrorContext context(DirbridgeReporting(), "CDSXValidator::ValidateEx");
    if (!iUsername || !iPassword)
        RaiseHResult(profacet::hr::E_POINTER, context.method());
    int32_t outcome = 0;
    int32_t unreported = 0;  // an argument failure, returned without a report
    RunOperation(context, __LINE__, [&] {
        auto ld = OpenOwnConnection(context, __LINE__, m_hostText.value_or(std::string()), 389);
        if (!iUsername->isString()) {
            unreported = profacet::hr::E_FAIL;
            return;
        }
        if (!iPassword->isString()) {
            outcome = profacet::E_INVALIDARGS;
            unreported = profacet::hr::E_FAIL;
            return;
        }
        std::string user = iUsername->asString();
        std::string password = iPassword->asString();
        // An empty password would make a simple bind anonymous, and succeed.
        if (user.empty() || password.empty()) {
            outcome = profacet::E_INVALIDARGS;
            unreported = profacet::hr::E_FAIL;
            return;
        }
        // A name holding NUL is no distinguished name: sent as a C string it would be cut
        // short and could name another entry, so it gets the answer to a malformed name.
        if (user.find('\0') != std::string::npos) {
            outcome = profacet::E_INVALIDARGS;
            return;
        }
        if (ld->SetProtocolVersion3() != 0) {
            context.SetError(__LINE__, " ldap_set_option failed. Check the version 3 of LDAP used.", 1);
            Raise(1);
        }
        LdapBindAnswer answer = ld->BindWithControls(user, password);
        switch (answer.failure) {
        case LdapBindAnswer::Failure::None:
            break;
        case LdapBindAnswer::Failure::Start:
            context.SetError(__LINE__, "ldap_simple_bind failed.", 1);
            Raise(1);
        case LdapBindAnswer::Failure::Result:
            context.SetError(__LINE__, "ldap_result failed.", 0);
            Raise(DSX_E_FAIL);
        case LdapBindAnswer::Failure::Parse:
            context.SetError(__LINE__, "ldap_parse_result failed.", 1);
            Raise(1);
        }
        bool refused = false;
        switch (answer.code) {
        case 0:
            break;
        case 19:  // constraint violation: the server's answer for a locked account
            outcome = profacet::E_ACCOUNTLOCKOUT;
            break;
        case 21:
        case 34:
            outcome = profacet::E_INVALIDARGS;
            break;
        case 32:
            outcome = profacet::E_NOSUCHUSER;
            break;
        case 48:
        case 49:
        case 50:
            std::fprintf(stderr, "ldap_simple_bind: %s\n", ld->LastErrorText().c_str());
            refused = true;
            break;
        default:
            outcome = otherRefusal;
            break;
        }
        if (outcome != 0)
            return;
        int32_t policy = 0;
        for (const auto& control : answer.controls) {
            if (control.oid == passwordExpiredOid)
                policy = -1;
            else if (control.oid == passwordExpiringOid)
                policy = LeadingNumber(std::string_view(control.value).substr(0, 255));
        }
        if (policy == -1)
            outcome = profacet::E_PASSWORDEXPIRED;
        else if (refused)
            // A refused bind stays a refusal, whatever expiry warning came with it.
            outcome = refusedCredentials;
        else
            outcome = policy;
    });
    if (unreported != 0)
        RaiseHResult(unreported, context.method());
    context.Finish();
    return outcome;
}

}  // namespace dirbridge
