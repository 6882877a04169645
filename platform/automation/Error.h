// Error: the automation error as an exception.
//
// Carries the five values an error handler reads (number, source, description, help
// file, help context). Raising an error means throwing one; a handler catches it, adds
// what it must and throws again. The number is an HRESULT held as a signed 32-bit int.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::exception {
public:
    Error() = default;
    Error(int32_t number, std::string source, std::string description, std::string helpFile = {},
          int32_t helpContext = 0);

    int32_t number() const { return m_number; }
    const std::string& source() const { return m_source; }
    const std::string& description() const { return m_description; }
    const std::string& helpFile() const { return m_helpFile; }
    int32_t helpContext() const { return m_helpContext; }

    const char* what() const noexcept override { return m_description.c_str(); }

private:
    int32_t m_number = 0;
    std::string m_source;
    std::string m_description;
    std::string m_helpFile;
    int32_t m_helpContext = 0;
};

// The run-time error numbers of the automation language, and the HRESULTs they map to
// when they leave through a COM interface (0x800A0000 + number).
namespace err {
constexpr int32_t InvalidProcedureCall = 5;
constexpr int32_t Overflow = 6;
constexpr int32_t OutOfMemory = 7;
constexpr int32_t SubscriptOutOfRange = 9;
constexpr int32_t ArrayFixedOrLocked = 10;
constexpr int32_t DivisionByZero = 11;
constexpr int32_t TypeMismatch = 13;
constexpr int32_t InvalidUseOfNull = 94;
constexpr int32_t ObjectRequired = 424;
constexpr int32_t CannotCreateObject = 429;
constexpr int32_t NoAutomationSupport = 430;
constexpr int32_t PropertyOrMethodNotSupported = 438;
constexpr int32_t WrongNumberOfArguments = 450;
constexpr int32_t KeyAlreadyAssociated = 457;
constexpr int32_t ObjectVariableNotSet = 91;
constexpr int32_t ElementNotFound = 32811;  // Dictionary.Key / Remove of an absent key
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005);
constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057);
constexpr int32_t E_NOINTERFACE = static_cast<int32_t>(0x80004002);
constexpr int32_t E_POINTER = static_cast<int32_t>(0x80004003);
constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000E);
constexpr int32_t REGDB_E_CLASSNOTREG = static_cast<int32_t>(0x80040154);
constexpr int32_t CO_E_CLASSSTRING = static_cast<int32_t>(0x800401F3);
constexpr int32_t DISP_E_UNKNOWNNAME = static_cast<int32_t>(0x80020006);
constexpr int32_t DISP_E_BADPARAMCOUNT = static_cast<int32_t>(0x8002000E);
constexpr int32_t DISP_E_PARAMNOTOPTIONAL = static_cast<int32_t>(0x8002000F);
}  // namespace err

// The standard text of a run-time error number ("Type mismatch" for 13).
std::string standardErrorText(int32_t number);

// Throws the run-time error with its standard text; source names the raising library.
[[noreturn]] void raiseStandard(int32_t number, const std::string& source = "Portalix");

}  // namespace platform
