// The classes Pellion registers when its library is loaded.
#include "platform/automation/ClassRegistry.h"

namespace pellion {
namespace {

}  // namespace
}  // namespace pellion
