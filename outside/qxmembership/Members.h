// Members: searches over the membership component's members, in ascending order of the
// naming attribute "cn" (the user id), returned as recordsets; member creation and
// deletion. A search with a maximum stops there and NextSearchValue names the member
// the next search starts from ("" when nothing is left).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/qxmembership/MemberStore.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Object.h"

namespace qxmembership {

class Members : public platform::Object {
public:
    static constexpr const char* Naming = "cn";

    Members();
    explicit Members(std::shared_ptr<MemberStore> store);
    std::string className() const override { return "Members"; }
    const platform::DispatchTable& dispatchTable() const override;

    // filters: an array of "attribute=value" or "attribute>=value" texts, all of which
    // must hold (Empty/Nothing: every member); a filter of another form raises 5.
    std::shared_ptr<platform::ado::Recordset> SearchMembers(const platform::Variant& filters,
                                                            const platform::Variant& attributes,
                                                            const platform::Variant& maxRecords);
    const std::string& NextSearchValue() const { return m_next; }
    std::shared_ptr<platform::ado::Recordset> FindMembersByRole(int32_t role, const std::string& namingAttribute);
    std::shared_ptr<platform::ado::Recordset> FindMembersByRoleFilter(int32_t role, const platform::Variant& filters,
                                                                      const std::string& namingAttribute);
    platform::ObjectPtr CreateMember(const std::string& userName, const std::string& password,
                                     const platform::Variant& attributeNames, const platform::Variant& attributeValues);
    void DeleteMember(const std::string& userId);

private:
    std::shared_ptr<platform::ado::Recordset> search(const std::vector<std::string>& candidates,
                                                     const platform::Variant& filters,
                                                     const std::vector<std::string>& attributes, int32_t maxRecords,
                                                     const std::string& namingColumn);
    MemberStore& store();

    std::shared_ptr<MemberStore> m_store;
    std::string m_next;
};

}  // namespace qxmembership
