// Lib_Validate: the field checks that business-rule inserts and updates run on a
// business data object (a dictionary of column name to value) before they write it.
//
// The Boolean checks leave the message key to their caller; Val_CheckFieldTypes and
// Val_CheckCreditCardFields return a new Traxis.ResultObject holding their keys, which
// the caller merges with AddResult when its Success is False. No state, no handlers of
// their own: conversion errors reach the calling business rule's handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace support {

// The card types of the common component's CreditCard enumeration.
enum CreditCard : int16_t { Visa = 0, MasterCard = 1, Amex = 2, OTHER = 3 };

// Whether the entry holds a value: a text must hold more than blanks. An absent entry
// answers True (False when vRequired is True); Null or Empty answers False (True when
// vRequired is False).
bool Val_IsFilled(platform::Dictionary& dict, std::string_view sField, std::optional<bool> vRequired = std::nullopt);
// Absent or Null: True; otherwise a number from 0 to 100 (a text that is no number: False).
bool Val_IsPercentage(platform::Dictionary& dict, const platform::Variant& vField);
// Card type, number (length, prefix, checksum) and expiry together.
platform::ObjectPtr Val_CheckCreditCardFields(platform::Dictionary& dict, const platform::Variant& vNumberField,
                                              const platform::Variant& vTypeField,
                                              const platform::Variant& vExpiryField);
// Length in characters (16-bit code units) of the value's text; a Null raises 94.
bool Val_IsWithinMaxLength(platform::Dictionary& dict, std::string_view sField, int16_t iMaxLength);
// Every entry against the declared type of its column ("QKVBR9000" per misfit).
platform::ObjectPtr Val_CheckFieldTypes(platform::Dictionary& dict, const platform::Variant& asFieldNames,
                                        const platform::Variant& asFieldTypes);
// At least two digits; an empty entry answers the negation of bRequired.
bool Val_HasDigits(platform::Dictionary& dict, const platform::Variant& vField, bool bRequired);

}  // namespace support
