#include "platform/asp/Request.h"

#include <algorithm>

#include "platform/automation/SafeArray.h"

namespace platform::asp {

Request::Request()
    : m_form(std::make_shared<RequestCollection>()),
      m_query(std::make_shared<RequestCollection>()),
      m_serverVariables(std::make_shared<RequestCollection>()),
      m_cookies(std::make_shared<RequestCollection>())
{
    m_serverVariables->add("REQUEST_METHOD", "GET");
}

void Request::setMethod(std::string method) { setServerVariable("REQUEST_METHOD", std::move(method)); }

void Request::setQueryString(std::string_view rawQuery)
{
    m_query = RequestCollection::parseUrlEncoded(rawQuery);
    setServerVariable("QUERY_STRING", std::string(rawQuery));
}

void Request::setBody(std::string contentType, std::string body)
{
    m_body = std::make_shared<const std::string>(std::move(body));
    m_read = 0;
    setServerVariable("CONTENT_TYPE", contentType);
    setServerVariable("HTTP_CONTENT_TYPE", contentType);
    setServerVariable("CONTENT_LENGTH", std::to_string(m_body->size()));
    if (contentType.rfind("application/x-www-form-urlencoded", 0) == 0)
        m_form = RequestCollection::parseUrlEncoded(*m_body);
    else
        m_form = std::make_shared<RequestCollection>();
}

void Request::setServerVariable(std::string name, std::string value)
{
    // A server variable has one value: replace rather than add.
    auto replaced = std::make_shared<RequestCollection>();
    bool found = false;
    for (int32_t i = 1; i <= m_serverVariables->Count(); ++i) {
        const auto& key = m_serverVariables->Key(i);
        if (!found && key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return toupper(a) == toupper(b); })) {
            replaced->add(key, value);
            found = true;
        } else {
            replaced->add(key, m_serverVariables->text(key));
        }
    }
    if (!found)
        replaced->add(std::move(name), std::move(value));
    m_serverVariables = replaced;
}

void Request::setCookie(std::string name, std::string value) { m_cookies->add(std::move(name), std::move(value)); }

SafeArray Request::BinaryRead(int32_t count)
{
    size_t n = std::min<size_t>(count < 0 ? 0 : static_cast<size_t>(count), m_body->size() - m_read);
    SafeArray bytes = SafeArray::bytes(m_body->substr(m_read, n));
    m_read += n;
    return bytes;
}

const DispatchTable& Request::dispatchTable() const
{
    using E = DispatchTable::Entry<Request>;
    auto collection = [](RequestCollection& c, Args& a) {
        if (a.isMissing(0))
            return Variant(c.shared_from_this());
        return Variant(c.Item(a[0].asString()));
    };
    static const DispatchTable t = DispatchTable::of<Request>({
        E{"Form", InvokeKind::PropertyGet, 1, [=](Request& r, Args& a) { return collection(r.Form(), a); }},
        E{"QueryString", InvokeKind::PropertyGet, 1, [=](Request& r, Args& a) { return collection(r.QueryString(), a); }},
        E{"ServerVariables", InvokeKind::PropertyGet, 1,
          [=](Request& r, Args& a) { return collection(r.ServerVariables(), a); }},
        E{"Cookies", InvokeKind::PropertyGet, 1, [=](Request& r, Args& a) { return collection(r.Cookies(), a); }},
        E{"TotalBytes", InvokeKind::PropertyGet, 0, [](Request& r, Args&) { return Variant(r.TotalBytes()); }},
        E{"BinaryRead", InvokeKind::Method, 1,
          [](Request& r, Args& a) {
              Variant& count = a.ref(0);
              SafeArray bytes = r.BinaryRead(count.isString() ? std::stoi(count.asString()) : count.asLong());
              count = Variant(static_cast<int32_t>(bytes.size()));
              return Variant(std::move(bytes));
          }},
    });
    return t;
}

}  // namespace platform::asp
