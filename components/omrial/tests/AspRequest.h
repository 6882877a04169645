// The ASP objects of one request, built per test: a temporary installation folder
// (PORTALIX_HOME) for the log, messages and the common database, and the request scope
// that makes them the thread's intrinsic objects.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/asp/Request.h"
#include "platform/asp/Response.h"
#include "platform/asp/Server.h"
#include "platform/asp/Session.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/SafeArray.h"
#include "platform/context/Intrinsics.h"

namespace omrial::testing {

class AspRequest {
public:
    explicit AspRequest(const std::string& url = "/shop/buyer/start.asp")
    {
        home = std::filesystem::temp_directory_path() /
               ("omrial-page-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "config");
        std::filesystem::create_directories(home / "var");
        std::filesystem::create_directories(home / "log");
        ::setenv("PORTALIX_HOME", home.c_str(), 1);
        request->setServerVariable("URL", url);
        request->setServerVariable("REQUEST_METHOD", "GET");
    }
    ~AspRequest()
    {
        scope.reset();
        std::filesystem::remove_all(home);
    }

    // Makes these objects the thread's request until end() or destruction.
    void begin()
    {
        scope.reset();
        scope.emplace(platform::context::Intrinsics{platform::Variant(request), platform::Variant(response),
                                                    platform::Variant(server), platform::Variant(session),
                                                    platform::Variant(application)});
    }
    void end() { scope.reset(); }

    // The databases of the installation: empty files the connection strings name.
    std::string database(const std::string& name) const
    {
        auto file = home / "var" / (name + ".db");
        if (!std::filesystem::exists(file))
            std::ofstream(file).close();
        return "Provider=SQLite;Data Source=" + file.string();
    }

    // A member "jd" with language 1033, the session logged in as jd, and the message
    // catalogue with `messages` (lines "KEY=text") for that language.
    void signIn(const std::string& password, const std::string& messages)
    {
        database("common");
        {
            std::ofstream ini(home / "config" / "messages.ini");
            ini << "[1033]\n" << messages;
        }
        auto list = [](const char* item) { return platform::Variant(platform::SafeArray::vector({platform::Variant(item)})); };
        platform::CreateObject("QxMembership.Members")->call("CreateMember", "jd", password, list("LanguageID"), list("1033"));
        session->setValue("REMOTE_USER", platform::Variant("jd"));
        session->setValue("REMOTE_ACCOUNT", platform::Variant("jd"));
        session->setValue("REMOTE_PASSWORD", platform::Variant(password));
        application->setValue("I18NMessageManager", platform::Variant(platform::CreateObject("Commerce.MessageManager")));
    }

    std::string readFile(const std::filesystem::path& file) const
    {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string log() const { return readFile(home / "log" / "portalix.log"); }

    std::filesystem::path home;
    std::shared_ptr<platform::asp::Request> request = std::make_shared<platform::asp::Request>();
    std::shared_ptr<platform::asp::Response> response = std::make_shared<platform::asp::Response>();
    std::shared_ptr<platform::asp::Server> server = std::make_shared<platform::asp::Server>();
    std::shared_ptr<platform::asp::Session> session = std::make_shared<platform::asp::Session>("S1");
    std::shared_ptr<platform::asp::Application> application = std::make_shared<platform::asp::Application>();

private:
    std::optional<platform::context::RequestScope> scope;
};

}  // namespace omrial::testing
