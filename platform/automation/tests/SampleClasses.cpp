// A class for the late-binding and creation tests: loaded through the class table only.
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"

namespace {

using platform::Args;
using platform::InvokeKind;
using platform::Variant;

class Sample : public platform::Object {
public:
    std::string className() const override { return "Sample"; }
    const platform::DispatchTable& dispatchTable() const override
    {
        using E = platform::DispatchTable::Entry<Sample>;
        static const platform::DispatchTable table = platform::DispatchTable::of<Sample>({
            // Swap(a, b): both by reference.
            E{"Swap", InvokeKind::Method, 2,
              [](Sample&, Args& a) {
                  std::swap(a.ref(0), a.ref(1));
                  return Variant();
              }},
            // Greet(name, [greeting = "Hello"])
            E{"Greet", InvokeKind::Method, 2,
              [](Sample&, Args& a) {
                  std::string greeting = a.isMissing(1) ? "Hello" : platform::CStr(a[1]);
                  return Variant(greeting + ", " + platform::CStr(a.required(0)));
              }},
            // Increment(n by reference, [step = 1]) answers the new value.
            E{"Increment", InvokeKind::Method, 2,
              [](Sample&, Args& a) {
                  int32_t step = a.isMissing(1) ? 1 : platform::CLng(a[1]);
                  a.ref(0) = Variant(platform::CLng(a.ref(0)) + step);
                  return a.ref(0);
              }},
            E{"Value", InvokeKind::PropertyGet, 0, [](Sample& s, Args&) { return s.m_value; }, 0},
            E{"Value", InvokeKind::PropertyPut, 1,
              [](Sample& s, Args& a) {
                  s.m_value = a.required(0);
                  return Variant();
              },
              0},
        });
        return table;
    }

private:
    Variant m_value = Variant("initial");
};

const platform::ClassRegistration registration({"PortalixTest.Sample", "{6F1D2C3A-8B4E-4F5A-9C0D-1E2F3A4B5C6D}",
                                                platform::TransactionAttribute::Supported,
                                                platform::ThreadingModel::Both,
                                                [] { return platform::makeObject<Sample>(); }});

}  // namespace
