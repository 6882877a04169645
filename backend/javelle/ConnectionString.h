// The bridge's connection string: one per process, empty until the first non-empty text
// given to SetConnectionString, and never changed afterwards. Every read of the bridge
// tables opens its connection with it.
#pragma once

#include <string>
#include <string_view>

namespace javelle {

// Stores the text unless a string is already stored; an empty text changes nothing.
void SetConnectionString(std::string_view text);

// The stored string; empty before the first non-empty SetConnectionString.
const std::string& BridgeConnectionString();

}  // namespace javelle
