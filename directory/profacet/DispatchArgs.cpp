// Conversions between late-bound arguments and the typed directory interfaces.
#include "directory/profacet/DispatchArgs.h"

#include "platform/automation/Error.h"

namespace profacet {

// A missing argument leaves get() null. A String becomes the text, and Empty or Null becomes a
// present but absent text. Any other type raises TypeMismatch.
TextArg::TextArg(platform::Args& args, size_t index)
{
    if (args.isMissing(index))
        return;
    m_present = true;
    const platform::Variant& v = args[index];
    if (v.isString())
        m_value = v.asString();
    else if (!v.isEmpty() && !v.isNull())
        platform::raiseStandard(platform::err::TypeMismatch);
}

// A missing non-optional argument leaves get() null. A missing optional one points at this
// object's own m_missing, so that pointer is valid only while the VariantArg lives.
VariantArg::VariantArg(platform::Args& args, size_t index, bool optional)
{
    if (!args.isMissing(index))
        m_ref = &args.ref(index);
    else if (optional)
        m_ref = &m_missing;
}

// A Boolean True becomes -1. A Long outside -32768 to 32767 raises Overflow; for example, 40000
// does. Every other type, Empty and String included, raises TypeMismatch.
ShortArg::ShortArg(platform::Args& args, size_t index)
{
    if (args.isMissing(index))
        return;
    m_present = true;
    const platform::Variant& v = args[index];
    switch (v.type()) {
    case platform::vbBoolean:
        m_value = v.asBool() ? -1 : 0;
        break;
    case platform::vbInteger:
        m_value = v.asInteger();
        break;
    case platform::vbByte:
        m_value = v.asByte();
        break;
    case platform::vbLong:
        if (v.asLong() < INT16_MIN || v.asLong() > INT16_MAX)
            platform::raiseStandard(platform::err::Overflow);
        m_value = static_cast<int16_t>(v.asLong());
        break;
    default:
        platform::raiseStandard(platform::err::TypeMismatch);
    }
}

// Besides an object, only Empty is accepted, and it yields a present but null ObjectPtr. Any other
// type raises TypeMismatch.
ObjectArg::ObjectArg(platform::Args& args, size_t index)
{
    if (args.isMissing(index))
        return;
    m_present = true;
    const platform::Variant& v = args[index];
    if (v.isObject())
        m_value = v.asObject();
    else if (!v.isEmpty())
        platform::raiseStandard(platform::err::TypeMismatch);
}

platform::Variant textResult(const BStr& text)
{
    // A null string reaches an automation caller as a String holding nothing.
    return platform::Variant(text.value_or(std::string()));
}

}  // namespace profacet
