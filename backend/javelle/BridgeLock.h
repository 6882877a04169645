// BridgeLock: the one lock of the Java bridge.
//
// It guards the creation or finding of the Java VM, every attachment and detachment of a
// thread, the one-time filling of each class and method-id slot and the one-time setting
// of the connection string. Java methods of the back end are never called under it.
#pragma once

#include <mutex>

namespace javelle {

std::mutex& BridgeLock();

}  // namespace javelle
