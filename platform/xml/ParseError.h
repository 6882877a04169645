// ParseError: why the last load or validation of a document failed, with the place in
// the source. errorCode is 0 after a success. The codes are HRESULTs: 0xC00C0000 plus
// the XML library's error code, or 0x800C0006 for a file that cannot be opened.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"

namespace platform::xml {

class ParseError : public Object {
public:
    std::string className() const override { return "IXMLDOMParseError"; }
    const DispatchTable& dispatchTable() const override;

    int32_t errorCode = 0;
    std::string url;
    std::string reason;
    std::string srcText;  // the faulty source line
    int32_t line = 0;
    int32_t linepos = 0;
    int32_t filepos = 0;
};

constexpr int32_t kFileNotFound = static_cast<int32_t>(0x800C0006);

}  // namespace platform::xml
