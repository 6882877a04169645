// CErr: message and code of a bridge failure.
#include "backend/javelle/CErr.h"

#include "backend/javelle/ErrorReport.h"

namespace javelle {

CErr::CErr(std::string message, int32_t code) : platform::Error(code, "Java", std::move(message)) {}

void CErr::FromHResult(int32_t hr)
{
    *this = CErr(GetErrorText(hr), code());
}

}  // namespace javelle
