// The fixture of the loader tests that run whole uploads: real databases, English
// messages, the process-wide state reset around every test, a file uploaded with its
// protocol read back, and the rows a query finds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tools/feldrix/CUploadLog.h"
#include "tools/feldrix/Globals.h"
#include "tools/feldrix/Messages.h"
#include "tools/feldrix/Runs.h"
#include "testing/TestDatabases.h"

namespace feldrix::test {

// The sample catalogs and fixture files of the loader tests.
inline const std::filesystem::path kData = FELDRIX_TEST_DATA;

class LoaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetLanguage(Language::English);
        ResetProcessState();
        ASSERT_TRUE(dbs.ok);
        ASSERT_TRUE(dbs.seeded);
        RegisterSectionHandlers();
    }
    void TearDown() override
    {
        g_uploadLog.Close();
        ResetProcessState();
    }

    // Uploads the file with a full protocol; the protocol comes back, whether it
    // committed in `committed`.
    std::string upload(const std::filesystem::path& file, bool* committed = nullptr)
    {
        ResetProcessState();
        RunParameters p;
        p.bmecatFile = file.string();
        p.protocolFile = (dbs.home / "p.log").string();
        p.logOption = 2;
        p.validateOnly = 0;
        bool result = RunUpload(p);
        if (committed)
            *committed = result;
        g_uploadLog.Close();
        return TestDatabases::read(dbs.home / "p.log");
    }

    // Every row the query finds in the database, its columns joined by `separator`.
    std::vector<std::string> rows(const std::string& sql, const std::string& separator = "|",
                                  const std::string& nullText = "", const std::string& db = "catalog")
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString(db));
        auto rs = c->Execute(sql);
        std::vector<std::string> out;
        while (!rs->AtEOF()) {
            std::string row;
            for (int i = 0; i < rs->GetFields()->Count(); ++i) {
                const auto& v = rs->GetFields()->Item(int32_t(i))->Value();
                row += (i ? separator : "") + (v.isNull() ? nullText : platform::CStr(v));
            }
            out.push_back(row);
            rs->MoveNext();
        }
        c->Close();
        return out;
    }

    void execute(const std::string& sql)
    {
        auto c = platform::ado::Connection::create();
        c->Open(dbs.connectionString("catalog"));
        c->Execute(sql);
        c->Close();
    }

    TestDatabases dbs;
};

}  // namespace feldrix::test
