// Which handler class serves which section of a BMEcat file.
#include "tools/feldrix/CBMECatHandlerRegistry.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Runs.h"

namespace feldrix {

void RegisterSectionHandlers() {}

}  // namespace feldrix
