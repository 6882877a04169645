// The classes Corvane registers when its library is loaded.
#include "platform/automation/ClassRegistry.h"

namespace corvane {
namespace {

}  // namespace
}  // namespace corvane
