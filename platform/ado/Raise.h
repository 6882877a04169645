// How the ADO layer raises: ADO's own errors carry the object's source ("ADODB.Recordset"),
// a provider's errors also carry the engine's native error and SQL state, which the
// connection copies into its Errors collection before the error travels on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/Error.h"

namespace platform::ado {

class ProviderError : public platform::Error {
public:
    ProviderError(int32_t number, std::string source, std::string description, int32_t nativeError,
                  std::string sqlState)
        : platform::Error(number, std::move(source), std::move(description)),
          m_nativeError(nativeError),
          m_sqlState(std::move(sqlState))
    {
    }
    int32_t nativeError() const { return m_nativeError; }
    const std::string& sqlState() const { return m_sqlState; }

private:
    int32_t m_nativeError;
    std::string m_sqlState;
};

[[noreturn]] void raise(int32_t number, std::string_view source, std::string description);

}  // namespace platform::ado
