// The bridge lock lives as long as the library is loaded; std::mutex has a constant
// initialiser, so it is ready before any static constructor could need it.
#include "backend/javelle/BridgeLock.h"

namespace javelle {

namespace {
std::mutex g_bridgeLock;
}

std::mutex& BridgeLock()
{
    return g_bridgeLock;
}

}  // namespace javelle
