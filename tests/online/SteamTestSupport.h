#pragma once

#include "platform/steam/SteamClient.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

namespace Kestrum::Test {

// A platform client signed in on a database in a fresh folder; stopped with the fixture.
class SteamClientFixture : public testing::Test {
protected:
    static constexpr std::uint32_t AppId = 0x1234567;

    void SetUp() override { StartClient(); }
    void TearDown() override { Steam::Shutdown(); }

    void StartClient(const char* name = "Alice")
    {
        Steam::ClientSettings settings;
        settings.databasePath = DatabasePath();
        settings.userId = Steam::MakeUserId(1001);
        settings.personaName = name;
        settings.friends = {Steam::MakeUserId(2001), Steam::MakeUserId(2002)};
        settings.appId = AppId;
        settings.busyTimeoutMilliseconds = 10;
        ASSERT_TRUE(Steam::Init(settings));
    }
    void RestartClient()
    {
        Steam::Shutdown();
        StartClient();
    }
    std::string DatabasePath() const { return (folder.GetPath() / "steam.sqlite").string(); }

    // Runs SQL on a connection of its own, as another process would.
    void ExecuteOnDatabase(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Calls step and runs the callbacks until done answers true, for at most five seconds.
    template <class Step, class Done>
    static bool RunUntil(Step step, Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            step();
            Steam::RunCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    TemporaryFolder folder{"steam"};
};

} // namespace Kestrum::Test
