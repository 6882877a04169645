// PageUtil: absolute links to the web application's pages with the plain or the secure
// scheme as the site's SSL mode asks, option tags and HTML encoding, for the web pages.
// It reads the host names, application directory and SSL mode from Application values
// once, when it is made, and lives for one request.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/automation/Object.h"

namespace platform::asp {
class Application;
class Server;
}  // namespace platform::asp

namespace omrial {

class PageUtil : public platform::Object {
public:
    static constexpr const char* ProgID = "Omrial.PageUtil";
    static constexpr const char* ClassID = "{EBB5945B-5D50-4039-A8B2-EC96A539EA28}";

    enum SslMode : int32_t { SslAll = 1, SslNone = 2, SslMixed = 3 };

    // Needs the request the thread is serving; without one (or its Application) no
    // object is made.
    PageUtil();
    ~PageUtil() override;
    std::string className() const override { return "PageUtil"; }
    const platform::DispatchTable& dispatchTable() const override;

    // The server's object control, run by the object itself at creation and release.
    void Activate();
    void Deactivate();

    // iArgs: name, value, name, value ... An odd count raises 9, a Null name 94; a Null
    // value gives "name=".
    std::string URL(const std::string& iURL, std::span<const platform::Variant> iArgs = {});
    std::string SURL(const std::string& iURL, std::span<const platform::Variant> iArgs = {});
    std::string URLArgs(std::span<const platform::Variant> iArgs);
    // The opening option tag, SELECTED when value and state are the same text.
    std::string GetOption(const platform::Variant& iValue, const platform::Variant& iState);
    std::string HTMLEncode(const std::string& iValue);

    SslMode sslMode() const { return m_sslMode; }

private:
    std::string link(bool secure, const std::string& iURL, std::span<const platform::Variant> iArgs);

    SslMode m_sslMode = SslMixed;
    std::shared_ptr<platform::asp::Server> m_server;
    std::shared_ptr<platform::asp::Application> m_application;
    std::string m_plainHost;
    std::string m_secureHost;
    std::string m_directory;
};

}  // namespace omrial
