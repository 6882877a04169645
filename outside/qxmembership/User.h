// User and MemberProfile: the membership component's member object. BindAs authenticates
// the caller's account against the member store and binds the object to one member; the
// profile properties then read that member's attributes, typed, and empty (0, False, "",
// zero date) when unset. InheritedValues, read right after a property, holds the value
// the member's profile gives for it (Empty: none).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "outside/qxmembership/MemberStore.h"
#include "platform/automation/Object.h"

namespace qxmembership {

class MemberProfile : public platform::Object {
public:
    explicit MemberProfile(Member profile) : m_profile(std::move(profile)) {}
    std::string className() const override { return "MemberProfile"; }
    const platform::DispatchTable& dispatchTable() const override;

    platform::Variant GetAttribute(const std::string& name) const;
    platform::Variant Roles() const;
    const Member& member() const { return m_profile; }

private:
    Member m_profile;
};

class User : public platform::Object {
public:
    User();
    explicit User(std::shared_ptr<MemberStore> store);
    std::string className() const override { return "User"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Account "name" or "name,root" with its password; raises E_ACCESSDENIED for a wrong
    // account or password and E_FAIL for an unknown member.
    void BindAs(const std::string& userId, const std::string& account, const std::string& password);
    const std::string& BoundUserID() const;
    platform::Variant GetAttribute(const std::string& name) const;
    platform::Variant Roles() const;
    platform::Variant Profile() const;
    platform::Variant InheritedValues() const { return m_inherited; }
    // A profile property by name (OutOfOfficeOn ... BuyerRole, LanguageID, CompanyNumber).
    platform::Variant property(const std::string& name);
    void setAttribute(const std::string& name, const std::string& value);
    platform::Variant DefaultURL(const platform::Variant& applicationId) const;

private:
    const Member& bound() const;

    std::shared_ptr<MemberStore> m_store;
    std::optional<Member> m_member;
    std::optional<Member> m_profile;
    platform::Variant m_inherited;
};

}  // namespace qxmembership
