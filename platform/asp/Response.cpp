#include "platform/asp/Response.h"

#include "platform/asp/Server.h"
#include "platform/automation/Error.h"

namespace platform::asp {

namespace {

// A line break in a header's text would end the header there and let the rest pass as
// headers (or a body) of its own.
const std::string& headerText(const std::string& text)
{
    if (text.find_first_of("\r\n") != std::string::npos)
        raiseStandard(err::InvalidProcedureCall, "Response");
    return text;
}

}  // namespace

void Response::setCookie(std::string name, std::string value)
{
    headerText(name);
    headerText(value);
    m_cookies[std::move(name)] = std::move(value);
}

void Response::AddHeader(std::string name, std::string value)
{
    headerText(name);
    headerText(value);
    m_headers.emplace_back(std::move(name), std::move(value));
}

void Response::Write(std::string_view text)
{
    if (!m_ended)
        m_output.append(text);
}

void Response::Redirect(std::string_view url)
{
    std::string location(url);
    headerText(location);
    m_status = 302;
    m_headers.emplace_back("Location", std::move(location));
    m_output.clear();
    m_ended = true;
}

const DispatchTable& Response::dispatchTable() const
{
    using E = DispatchTable::Entry<Response>;
    static const DispatchTable t = DispatchTable::of<Response>({
        E{"Write", InvokeKind::Method, 1,
          [](Response& r, Args& a) {
              r.Write(a[0].isString() ? a[0].asString() : std::string());
              return Variant();
          }},
        E{"Redirect", InvokeKind::Method, 1,
          [](Response& r, Args& a) {
              r.Redirect(a.required(0).asString());
              return Variant();
          }},
        E{"Clear", InvokeKind::Method, 0, [](Response& r, Args&) { r.Clear(); return Variant(); }},
        E{"End", InvokeKind::Method, 0, [](Response& r, Args&) { r.End(); return Variant(); }},
        E{"AddHeader", InvokeKind::Method, 2,
          [](Response& r, Args& a) {
              r.AddHeader(a.required(0).asString(), a.required(1).asString());
              return Variant();
          }},
        E{"Buffer", InvokeKind::PropertyGet, 0, [](Response& r, Args&) { return Variant(r.Buffer); }},
        E{"Buffer", InvokeKind::PropertyPut, 1, [](Response& r, Args& a) { r.Buffer = a[0].asBool(); return Variant(); }},
    });
    return t;
}

}  // namespace platform::asp
