// DispatchArgs: the by-reference parameters of a late-bound call to a directory
// interface, turned into the pointers the typed members take. A missing argument is a
// missing pointer; Empty or Null in a text position is the absent text.
#pragma once

#include <cstdint>

#include "platform/automation/Object.h"
#include "directory/profacet/BStr.h"

namespace profacet {

class TextArg {
public:
    TextArg(platform::Args& args, size_t index);
    BStr* get() { return m_present ? &m_value : nullptr; }

private:
    bool m_present = false;
    BStr m_value;
};

// A variant by reference; `optional` parameters pass a missing argument as present.
class VariantArg {
public:
    VariantArg(platform::Args& args, size_t index, bool optional = false);
    platform::Variant* get() { return m_ref; }

private:
    platform::Variant m_missing = platform::Variant::missing();
    platform::Variant* m_ref = nullptr;
};

// A VARIANT_BOOL or 16-bit integer by reference: True is -1, as automation stores it.
class ShortArg {
public:
    ShortArg(platform::Args& args, size_t index);
    int16_t* get() { return m_present ? &m_value : nullptr; }

private:
    bool m_present = false;
    int16_t m_value = 0;
};

class ObjectArg {
public:
    ObjectArg(platform::Args& args, size_t index);
    platform::ObjectPtr* get() { return m_present ? &m_value : nullptr; }

private:
    bool m_present = false;
    platform::ObjectPtr m_value;
};

// The result of a text-returning member as a Variant.
platform::Variant textResult(const BStr& text);

}  // namespace profacet
