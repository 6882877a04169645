// Small helpers the Corvane tests share: the error a call raises, the parallel arrays and
// result messages of the script writers, and a page that hands out paged recordsets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace corvanetest {

// The error the call raises; a failure of the test when it raises none (CurrencyDatabase's
// raised answers error 0 instead).
template <class F>
platform::Error errorRaisedBy(F&& call)
{
    try {
        call();
    } catch (const platform::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

inline const platform::Variant null = platform::Variant::null();

inline platform::Variant list(std::vector<platform::Variant> items)
{
    return platform::Variant(platform::SafeArray::vector(std::move(items)));
}

// A script writer's columns: names with their values.
using Columns = std::vector<std::pair<const char*, platform::Variant>>;

// The parallel arrays a page passes.
inline platform::Variant names(const Columns& columns)
{
    std::vector<platform::Variant> items;
    for (const auto& c : columns)
        items.emplace_back(c.first);
    return list(std::move(items));
}

inline platform::Variant values(const Columns& columns)
{
    std::vector<platform::Variant> items;
    for (const auto& c : columns)
        items.push_back(c.second);
    return list(std::move(items));
}

// The messages of a result object: its keys in order, then "QKVBR9000:COLUMN" for each
// field that did not fit its type; "Nothing" for no result.
inline std::string messages(const platform::Variant& result)
{
    if (!result.isObject() || !result.asObject())
        return "Nothing";
    std::string text;
    const platform::Variant errors = result.asObject()->get("Errors");
    for (const auto& key : errors.asArray().items())
        text += (text.empty() ? "" : ";") + platform::CStr(key);
    const auto fields = result.asObject()->get("FieldErrors").as<platform::Dictionary>();
    for (const auto& e : fields->entries())
        text += (text.empty() ? "" : ";") + platform::CStr(e.item) + ":" + platform::CStr(e.key);
    return text;
}

// A page that hands out its recordset and asks for numbered page jumps.
struct FakePage : platform::Object {
    std::string connectionString, openedName;
    std::string className() const override { return "Page"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<FakePage>;
        const auto M = platform::InvokeKind::Method;
        static const platform::DispatchTable t = platform::DispatchTable::of<FakePage>({
            E{"OpenDatabaseConnection", M, 1, [](FakePage& p, platform::Args& a) {
                  p.openedName = platform::CStr(a[0]);
                  return platform::Variant();
              }},
            E{"DRecordset", M, 0, [](FakePage& p, platform::Args&) {
                  auto r = platform::CreateObject("Omrial.DRecordset");
                  r->call("SetConnection", p.connectionString);
                  r->call("SetState", "");
                  return platform::Variant(r);
              }},
            E{"GetPageJump", M, 2, [](FakePage&, platform::Args& a) {
                  a.ref(0) = platform::Variant(int16_t(5));
                  a.ref(1) = platform::Variant(true);
                  return platform::Variant();
              }},
        });
        return t;
    }
};

}  // namespace corvanetest
