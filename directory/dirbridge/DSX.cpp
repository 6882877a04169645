/*
 * Registers the five Dirbridge classes with the automation class registry and implements DSX's
 * four factory getters. Each class is registered twice, and every entry carries the class's own
 * clsid, no transaction attribute, apartment threading and a lambda that builds a new object. The
 * getters go through create, which returns an empty pointer instead of throwing when allocation
 * fails.
 */
#include "directory/dirbridge/DSX.h"

#include "directory/dirbridge/DSXObject.h"
#include "directory/dirbridge/DSXSchema.h"
#include "directory/dirbridge/DSXSearch.h"
#include "directory/dirbridge/DSXValidator.h"
#include "platform/automation/ClassRegistry.h"

namespace dirbridge {

namespace {

// Takes the clsid from T's static member; the factory lambda builds a new T each time it runs.
template <class T>
platform::ClassInfo classInfo(std::string progId)
{
    return {std::move(progId), T::clsid, platform::TransactionAttribute::None, platform::ThreadingModel::Apartment,
            [] { return platform::makeObject<T>(); }};
}

// Each class answers to its version-independent ProgID and to the one ending ".1".
const platform::ClassRegistration registrations[] = {
    platform::ClassRegistration(classInfo<DSX>("Dirbridge.DSX.1")),
    platform::ClassRegistration(classInfo<DSX>("Dirbridge.DSX")),
    platform::ClassRegistration(classInfo<DSXSchema>("Dirbridge.DSXSchema.1")),
    platform::ClassRegistration(classInfo<DSXSchema>("Dirbridge.DSXSchema")),
    platform::ClassRegistration(classInfo<DSXObject>("Dirbridge.DSXObject.1")),
    platform::ClassRegistration(classInfo<DSXObject>("Dirbridge.DSXObject")),
    platform::ClassRegistration(classInfo<DSXSearch>("Dirbridge.DSXSearch.1")),
    platform::ClassRegistration(classInfo<DSXSearch>("Dirbridge.DSXSearch")),
    platform::ClassRegistration(classInfo<DSXValidator>("Dirbridge.DSXValidator.1")),
    platform::ClassRegistration(classInfo<DSXValidator>("Dirbridge.DSXValidator")),
};

// A failure to create an object gives no object; the call still succeeds.
template <class T>
std::shared_ptr<T> create()
{
    // Only std::bad_alloc is turned into an empty result; any other exception thrown while
    // building the object reaches the caller.
    try {
        return platform::makeObject<T>();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

// Each getter returns a new object with its own state, so settings given to one returned object do
// not carry over to the next.
std::shared_ptr<profacet::_IDSXSchema> DSX::GetSchema() { return create<DSXSchema>(); }
std::shared_ptr<profacet::_IDSXObject> DSX::GetObject() { return create<DSXObject>(); }
std::shared_ptr<profacet::_IDSXValidator> DSX::GetValidator() { return create<DSXValidator>(); }
std::shared_ptr<profacet::_IDSXSearch> DSX::GetSearch() { return create<DSXSearch>(); }

}  // namespace dirbridge
