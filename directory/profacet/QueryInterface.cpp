/*
 * Answers an interface request in two steps. First the identifier must match an interface's
 * current identifier, or its previous one for the entry and validator interfaces. Then the object
 * must pass a dynamic_cast to that interface.
 */
#include "directory/profacet/QueryInterface.h"

#include <strings.h>

#include "directory/profacet/_IDSX.h"
#include "directory/profacet/_IDSXObject.h"
#include "directory/profacet/_IDSXSchema.h"
#include "directory/profacet/_IDSXSearch.h"
#include "directory/profacet/_IDSXValidator.h"

namespace profacet {

namespace {

bool sameIid(std::string_view asked, std::string_view braced)
{
    if (!asked.empty() && asked.front() == '{')
        return asked.size() == braced.size() && strncasecmp(asked.data(), braced.data(), asked.size()) == 0;
    // For an unbraced request the constant loses its braces. A 36-character "33cc820f-..." is then
    // compared, ignoring case, with the 36 characters inside the 38-character constant.
    braced = braced.substr(1, braced.size() - 2);
    return asked.size() == braced.size() && strncasecmp(asked.data(), braced.data(), asked.size()) == 0;
}

template <class I>
bool implements(const platform::ObjectPtr& object)
{
    return dynamic_cast<I*>(object.get()) != nullptr;
}

}  // namespace

platform::ObjectPtr QueryInterface(const platform::ObjectPtr& object, std::string_view iid)
{
    if (!object)
        return {};
    bool found = (sameIid(iid, _IDSX::iid) && implements<_IDSX>(object)) ||
                 ((sameIid(iid, _IDSXObject::iid) || sameIid(iid, _IDSXObject::previousIid)) &&
                  implements<_IDSXObject>(object)) ||
                 (sameIid(iid, _IDSXSchema::iid) && implements<_IDSXSchema>(object)) ||
                 (sameIid(iid, _IDSXSearch::iid) && implements<_IDSXSearch>(object)) ||
                 ((sameIid(iid, _IDSXValidator::iid) || sameIid(iid, _IDSXValidator::previousIid)) &&
                  implements<_IDSXValidator>(object));
    // On success the same pointer comes back, so the test can compare it with the original.
    return found ? object : platform::ObjectPtr{};
}

}  // namespace profacet
