// _IDSX: the root interface of a directory provider, which hands out the entry, schema,
// search and validator objects. Each interface of this library is dual: typed members
// for C++ callers and a dispatch table, in slot order with the fixed DISPIDs, for
// callers that bind by name or by slot. Members raise failures as platform::Error with
// the HRESULT as number.
#pragma once

#include <memory>

#include "platform/automation/Object.h"
#include "directory/profacet/BStr.h"

namespace profacet {

class _IDSXObject;
class _IDSXSchema;
class _IDSXSearch;
class _IDSXValidator;

class _IDSX : public platform::Object {
public:
    static constexpr const char* iid = "{CCF6FD6B-5048-43CA-A45F-C12B3584AB82}";

    virtual BStr Version() = 0;
    virtual std::shared_ptr<_IDSXSchema> GetSchema() = 0;
    virtual std::shared_ptr<_IDSXObject> GetObject() = 0;
    virtual std::shared_ptr<_IDSXValidator> GetValidator() = 0;
    virtual std::shared_ptr<_IDSXSearch> GetSearch() = 0;
    virtual BStr CheckConfiguration(const BStr& i_sHost) = 0;

    const platform::DispatchTable& dispatchTable() const override { return table(); }
    static const platform::DispatchTable& table();
};

}  // namespace profacet
