/*
 * Starts the engine on a content folder with different command lines and checks when the Steam
 * client comes up, what it provides and how the engine behaves without it. The fixture holds the
 * folder, the argument list and the engine; Start appends a test's options, builds the engine and
 * initializes it, and TearDown shuts down whatever is left. Two tests damage the client's database
 * on disk, one before a second start and one while the client runs.
 */
#include "core/save/ImplPlatformContent.h"
#include "core/save/PlatformContentRecord.h"
#include "engine/PCPlatformContent.h"
#include "online/EnginePCSteam.h"
#include "online/LeaderboardManager.h"
#include "online/SteamProfiles.h"
#include "online/SteamSession.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

TEST(EnginePCSteamClient, UserIdTexts)
{
    // An account number and the full id built from it must give the same result: 76561197960265729
    // is the base 76561197960265728 plus account 1. 4294967295 is the largest 32-bit account; one
    // more is neither an account nor a full id and is refused.
    const struct {
        const char* text;
        bool valid;
        Steam::SteamId id;
    } cases[] = {
        {"1", true, Steam::MakeUserId(1)},
        {"76561197960265729", true, Steam::MakeUserId(1)},
        {"4294967295", true, Steam::MakeUserId(0xFFFFFFFFu)},
        {"0", false, 0},
        {"", false, 0},
        {"-5", false, 0},
        {"12abc", false, 0},
        {"99999999999999999999999", false, 0},
        {"4294967296", false, 0},
    };
    for (const auto& entry : cases) {
        Steam::SteamId id = 0;
        EXPECT_EQ(EnginePCSteam::ParseSteamId(String(entry.text), id), entry.valid) << entry.text;
        if (entry.valid) {
            EXPECT_EQ(id, entry.id) << entry.text;
        }
    }
}

class EnginePCSteamClientTest : public testing::Test {
protected:
    // Options are added to the list, not put in place of it, so a second call in one test also
    // carries the first call's options unless the list is reset. A failed ASSERT here leaves only
    // this helper; the test body goes on.
    void Start(std::vector<const char*> extra)
    {
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        engine = std::make_unique<EnginePCSteam>(static_cast<int>(arguments.size()), arguments.data());
        engine->SetBaseFolder(String(content.GetBaseFolder().c_str()));
        ASSERT_TRUE(engine->Initialize());
    }
    void TearDown() override
    {
        // Null when a test has already released the engine itself.
        if (engine)
            engine->Shutdown();
        engine.reset();
    }

    // Declared first, so that the folder and the argument array are destroyed after the engine
    // that was given them.
    EngineContentFolder content;
    std::vector<const char*> arguments = {"game", "-maxfps=1000"};
    std::unique_ptr<EnginePCSteam> engine;
};

TEST_F(EnginePCSteamClientTest, TheCommandLinesUserSignsInAndNamesTheSaveFolder)
{
    Start({"-SteamId=7", "-SteamName=Tester", "-SteamFriends=8,x,7"});
    ASSERT_TRUE(engine->IsClientStarted());
    ASSERT_NE(Steam::SteamUser(), nullptr);
    EXPECT_EQ(Steam::SteamUser()->GetSteamID(), Steam::MakeUserId(7));
    // Of the three entries only 8 counts: x is no number and 7 is the user itself.
    EXPECT_EQ(Steam::SteamFriends()->GetFriendCount(Steam::AllFriendsFlags), 1);
    EXPECT_NE(dynamic_cast<SteamSession*>(engine->GetSession()), nullptr);
    ProfilesInterface* const profiles = engine->GetProfiles();
    ASSERT_NE(dynamic_cast<SteamProfiles*>(profiles), nullptr);
    String name;
    EXPECT_TRUE(profiles->GetUserName(name, 3));
    EXPECT_EQ(name, String("Tester"));
    EXPECT_NE(LeaderboardManager::GetInstance(), nullptr);

    PlatformContentRecord record;
    record.user = 1;
    ImplPlatformContent* const content = engine->CreatePlatformContent(record);
    ASSERT_NE(content, nullptr);
    const String folder = static_cast<PCPlatformContent*>(content)->GetSaveFolder();
    // The folder carries the full id: 76561197960265728 + 7.
    EXPECT_NE(folder.Find(String("76561197960265735")), String::NotFound) << folder.CStr();
    delete content;

    engine->Shutdown();
    EXPECT_FALSE(Steam::IsRunning());
    EXPECT_EQ(LeaderboardManager::GetInstance(), nullptr);
    engine.reset();
}

TEST_F(EnginePCSteamClientTest, WithoutAUserTheEnginePlaysWithoutTheClient)
{
    Start({});
    EXPECT_FALSE(engine->IsClientStarted());
    EXPECT_EQ(engine->GetProfiles()->GetSignInState(0), SessionInterface::SignedInLocally);
    // Starts at 1 so that the 0 checked below must have been written by GetUserId.
    std::uint64_t id = 1;
    engine->GetProfiles()->GetUserId(id, 0);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(engine->Tick());
}

TEST_F(EnginePCSteamClientTest, ADatabaseThatCannotBeOpenedMeansNoClient)
{
    // A first start makes the database; a folder then takes its place.
    Start({"-SteamId=7", "-frames=1"});
    engine->Shutdown();
    std::vector<std::filesystem::path> databases;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content.GetPath()))
        if (entry.path().filename() == EnginePCSteam::DatabaseFileName)
            databases.push_back(entry.path());
    ASSERT_EQ(databases.size(), 1u);
    std::filesystem::remove(databases[0]);
    std::filesystem::create_directories(databases[0]);
    engine.reset();
    // Start appends, so without this reset the first run's -frames=1 would apply to the second
    // engine too.
    arguments = {"game", "-maxfps=1000"};
    Start({"-SteamId=7"});
    EXPECT_FALSE(engine->IsClientStarted());
    EXPECT_FALSE(Steam::IsRunning());
    EXPECT_EQ(engine->GetProfiles()->GetSignInState(0), SessionInterface::SignedInLocally);
    EXPECT_TRUE(engine->Tick());
}

TEST_F(EnginePCSteamClientTest, ALostClientQuitsOnce)
{
    Start({"-SteamId=7"});
    ASSERT_TRUE(engine->IsClientStarted());
    EXPECT_TRUE(engine->Tick());
    // The database is removed under the running client.
    std::vector<std::filesystem::path> databases;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content.GetPath()))
        if (entry.path().filename() == EnginePCSteam::DatabaseFileName)
            databases.push_back(entry.path());
    ASSERT_EQ(databases.size(), 1u);
    std::filesystem::remove(databases[0]);
    // The client notices at its next look at the database, a fraction of a second later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The frame that notices the loss still returns true, because its messages were handled before
    // the callbacks ran. The quit therefore shows in the next Tick, and the ones after it return
    // true again.
    while (!engine->WasQuitRequestedByLostClient() && std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(engine->Tick()) << "the callbacks run after the frame's messages";
    EXPECT_TRUE(engine->WasQuitRequestedByLostClient());
    EXPECT_FALSE(engine->Tick());
    EXPECT_TRUE(engine->Tick());
    EXPECT_TRUE(engine->Tick()) << "quit once";
}

} // namespace
} // namespace Kestrum::Test
