// Stands in for the server component's log in the support library's tests: it records
// every entry it is given, and can be told to fail.
#pragma once

#include <string>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Object.h"

namespace supporttest {

struct Entry {
    std::string source, message;
    int32_t type;
};
inline std::vector<Entry> g_entries;
inline bool g_logFails = false;

class RecordingLog : public platform::Object {
public:
    std::string className() const override { return "Log"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using namespace platform;
        using E = DispatchTable::Entry<RecordingLog>;
        static const DispatchTable t = DispatchTable::of<RecordingLog>({
            E{"LogEntry", InvokeKind::Method, 3,
              [](RecordingLog&, Args& a) {
                  if (g_logFails)
                      throw Error(err::E_FAIL, "Traxis.Log", "disk full");
                  g_entries.push_back({CStr(a[0]), CStr(a[1]), CLng(a[2])});
                  return Variant(true);
              }},
        });
        return t;
    }
};

// Registered after the libraries the tests link, so it replaces the real log.
inline platform::ClassRegistration g_logClass{
    platform::ClassInfo{"Traxis.Log", "", platform::TransactionAttribute::None, platform::ThreadingModel::Both,
                        [] { return std::make_shared<RecordingLog>(); }}};

}  // namespace supporttest
