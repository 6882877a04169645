#include "platform/automation/Error.h"

#include <map>

namespace platform {

Error::Error(int32_t number, std::string source, std::string description, std::string helpFile,
             int32_t helpContext)
    : m_number(number),
      m_source(std::move(source)),
      m_description(std::move(description)),
      m_helpFile(std::move(helpFile)),
      m_helpContext(helpContext)
{
}

std::string standardErrorText(int32_t number)
{
    static const std::map<int32_t, std::string> texts = {
        {err::InvalidProcedureCall, "Invalid procedure call or argument"},
        {err::Overflow, "Overflow"},
        {err::OutOfMemory, "Out of memory"},
        {err::SubscriptOutOfRange, "Subscript out of range"},
        {err::ArrayFixedOrLocked, "This array is fixed or temporarily locked"},
        {err::DivisionByZero, "Division by zero"},
        {err::TypeMismatch, "Type mismatch"},
        {err::ObjectVariableNotSet, "Object variable or With block variable not set"},
        {err::InvalidUseOfNull, "Invalid use of Null"},
        {err::ObjectRequired, "Object required"},
        {err::CannotCreateObject, "ActiveX component can't create object"},
        {err::NoAutomationSupport, "Class does not support Automation or does not support expected interface"},
        {err::PropertyOrMethodNotSupported, "Object doesn't support this property or method"},
        {err::WrongNumberOfArguments, "Wrong number of arguments or invalid property assignment"},
        {err::KeyAlreadyAssociated, "This key is already associated with an element of this collection"},
        {err::ElementNotFound, "Element not found"},
        {err::E_FAIL, "Unspecified error"},
        {err::E_INVALIDARG, "The parameter is incorrect."},
        {err::REGDB_E_CLASSNOTREG, "Class not registered"},
        {err::CO_E_CLASSSTRING, "Invalid class string"},
        {err::DISP_E_UNKNOWNNAME, "Unknown name."},
        {err::DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {err::DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    };
    auto it = texts.find(number);
    return it != texts.end() ? it->second : "Application-defined or object-defined error";
}

void raiseStandard(int32_t number, const std::string& source)
{
    throw Error(number, source, standardErrorText(number));
}

}  // namespace platform
