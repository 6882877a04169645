// _IDSXSearch: searches one level below a container; the answer is an ADO Recordset.
#pragma once

#include <cstdint>

#include "platform/automation/Object.h"
#include "directory/profacet/BStr.h"

namespace profacet {

class _IDSXSearch : public platform::Object {
public:
    static constexpr const char* iid = "{3F8F6BE4-F403-45BE-90A5-E0243C013656}";

    virtual BStr Version() = 0;
    virtual void Init(BStr* iHost, BStr* iContainer, BStr* iUsername, BStr* iPassword) = 0;
    // The recordset, or no object when nothing matched.
    virtual platform::ObjectPtr Search(BStr* iQuery, platform::Variant* iAttrs, int16_t* iSize) = 0;

    const platform::DispatchTable& dispatchTable() const override { return table(); }
    static const platform::DispatchTable& table();
};

}  // namespace profacet
