// BStr: an automation text as the directory interfaces see it. The interfaces tell an
// absent text (a null string) from an empty one, so a text is an optional UTF-8 string;
// a by-reference text parameter is a BStr* whose null value is a missing pointer.
#pragma once

#include <optional>
#include <string>

namespace profacet {

using BStr = std::optional<std::string>;

// HRESULTs that the directory interfaces return besides the component's own failure code.
namespace hr {
constexpr int32_t S_OK = 0;
constexpr int32_t E_NOTIMPL = static_cast<int32_t>(0x80004001);
constexpr int32_t E_POINTER = static_cast<int32_t>(0x80004003);
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005);
}  // namespace hr

}  // namespace profacet
