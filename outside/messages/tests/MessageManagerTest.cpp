#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outside/messages/MessageManager.h"
#include "platform/automation/Error.h"

using namespace platform;

TEST(MessageManager, TextsByKeyAndLanguageUnknownKeyFailsWithEFail)
{
    auto file = std::filesystem::temp_directory_path() / ("messages-" + std::to_string(::getpid()) + ".ini");
    std::ofstream(file) << "[1033]\nQKVGE0015=Record saved.\n[1031]\nQKVGE0015=Satz gespeichert.\n";
    auto m = std::make_shared<messages::MessageManager>(file);
    Variant args[] = {Variant("QKVGE0015"), Variant("1031")};
    EXPECT_EQ(m->invoke("getMessage", args).asString(), "Satz gespeichert.");
    EXPECT_EQ(m->getMessage("qkvge0015", "1033"), "Record saved.");
    try {
        m->getMessage("QKVXX9999", "1033");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::E_FAIL);
    }
    std::filesystem::remove(file);
}
