// CErr: the one exception type the bridge's own code throws.
//
// It carries a message and an HRESULT code. A CErr is an automation error with the
// source "Java", so whatever catches platform::Error also catches it; the bridge's
// method convention (ErrorReport.h) turns it into the error its caller sees.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Error.h"

namespace javelle {

// Code of every failure that comes from Java or from creating, finding or attaching to
// the VM.
constexpr int32_t kJavaFailure = static_cast<int32_t>(0x80047010);

class CErr : public platform::Error {
public:
    CErr() : CErr(std::string(), 0) {}
    CErr(std::string message, int32_t code);

    const std::string& message() const { return description(); }
    int32_t code() const { return number(); }

    // Sets the message to the system text of hr; the code stays as it was.
    void FromHResult(int32_t hr);
};

}  // namespace javelle
