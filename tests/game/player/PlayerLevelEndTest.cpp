#include "core/events/GameEventManager.h"
#include "core/settings/IniFile.h"
#include "game/player/LevelStats.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGItemManager.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <memory>

namespace Kestrum::Test {
namespace {

// The game state as far as the hub goes.
class HubState final : public GameStateService {
public:
    Engine& GetEngine() const override { std::abort(); }
    std::uint32_t GetUpdateCount() const override { return 0; }
    bool IsPaused() override { return false; }
    bool IsCombatPaused() const override { return false; }
    bool IsScriptedSequenceActive() const override { return false; }
    bool IsInVan() const override { return false; }
    bool IsLevelActive() const override { return true; }
    bool IsHubLevel() const override { return hub; }

    bool hub = false;
};

// Robots (0x40) stop a player where the level lets them; robots' other groups (0x80, 0x100) stop him only in the
// hub. Without services the player collides as in a level of default settings outside the hub.
TEST(PlayerCollisionMask, FollowsTheHubAndTheLevelsRobotCollisionFlag)
{
    PlayerOnObject offline(0, true, nullptr);
    ASSERT_NE(offline.player, nullptr);
    const Player& player = *offline.player;
    const std::uint32_t alone = player.GetMovementCollisionMask();
    EXPECT_EQ(alone & (0x80u | 0x100u), 0u);
    EXPECT_EQ(alone & 0x40u, 0x40u);
    EXPECT_EQ(alone & (0x200u | 0x400u | 0x20u | 0x20000u | 0x400000u), 0u);

    HubState state;
    QuietLevel level;
    GameServices services;
    services.state = &state;
    services.level = &level;
    GameServices::Set(&services);
    struct Case {
        bool hub;
        const char* flag;
        bool robots;
        bool robotExtras;
    };
    const Case cases[] = {
        {false, "true", true, false},
        {false, "false", false, false},
        {true, "true", true, true},
        {true, "false", false, true},
    };
    for (const Case& test : cases) {
        state.hub = test.hub;
        IniFile globals;
        ASSERT_TRUE(globals.ParseText(String((std::string("[Level]\nPlayersCollideWithRobots=") + test.flag).c_str()),
                                      String("globals"), false));
        level.m_settings.LoadLevelSection(globals);
        ASSERT_EQ(level.m_settings.GetPlayersCollideWithRobots(), std::string(test.flag) == "true");
        const std::uint32_t mask = player.GetMovementCollisionMask();
        EXPECT_EQ((mask & 0x40u) != 0u, test.robots) << test.hub << " " << test.flag;
        EXPECT_EQ(mask & (0x80u | 0x100u), test.robotExtras ? 0x180u : 0u) << test.hub << " " << test.flag;
        EXPECT_EQ(mask & ~(0x40u | 0x80u | 0x100u), alone & ~0x40u) << "the other groups stay";
    }
    GameServices::Set(nullptr);
}

TEST(PlayerLevelEndFeats, OutfitsMapsAndAFlawlessHardLevel)
{
    const auto list = [](const char* const first, const char* const second) {
        LevelEndFeatFacts::NameList names;
        names.PushBack(HString(first));
        names.PushBack(HString(second));
        return names;
    };
    const LevelEndFeatFacts::NameList pinkTank = list("pinkhat", "pinkboots");
    const LevelEndFeatFacts::NameList fatherhood = list("pipe", "slippers");
    const LevelEndFeatFacts::NameList maps = list("Mine", "Dump");
    const LevelEndFeatFacts::NameList none;
    struct Case {
        const char* name;
        HString outfit[3];
        const LevelEndFeatFacts::NameList* pink;
        const char* level;
        bool others;
        std::int32_t difficulty;
        std::uint32_t deaths;
        std::uint32_t packs;
        bool pinkTank, fatherhood, map, flawless;
    };
    const Case cases[] = {
        {"nothing worn, normal", {}, &pinkTank, "Mine", false, 0, 0, 0, false, false, false, false},
        {"the whole pink outfit", {"pinkboots", "", "pinkhat"}, &pinkTank, "", false, 0, 0, 0, true, false, false,
         false},
        {"half the pink outfit", {"pinkboots", "pipe", ""}, &pinkTank, "", false, 0, 0, 0, false, true, false, false},
        {"an empty pink list is no outfit", {"", "", ""}, &none, "", false, 0, 0, 0, false, false, false, false},
        {"fatherhood from the last slot", {"", "", "slippers"}, &pinkTank, "", false, 0, 0, 0, false, true, false,
         false},
        {"the map played alone", {}, &pinkTank, "Mine", false, 0, 1, 0, false, false, false, false},
        {"the map with others, any case", {}, &pinkTank, "mINE", true, 0, 1, 0, false, false, true, false},
        {"another map with others", {}, &pinkTank, "Mines", true, 0, 0, 0, false, false, false, false},
        {"hard without deaths or packs", {}, &pinkTank, "", false, 1, 0, 0, false, false, false, true},
        {"insane with a death", {}, &pinkTank, "", false, 2, 1, 0, false, false, false, false},
        {"hard with a health pack", {}, &pinkTank, "", false, 1, 0, 1, false, false, false, false},
        {"normal without deaths", {}, &pinkTank, "", false, 0, 0, 0, false, false, false, false},
    };
    for (const Case& test : cases) {
        PlayerLevelStats stats;
        stats.m_uDeaths = test.deaths;
        stats.m_uHealthPacksUsed = test.packs;
        LevelEndFeatFacts facts;
        for (std::uint32_t slot = 0; slot < 3; ++slot)
            facts.outfit[slot] = test.outfit[slot];
        facts.pinkTankOutfit = test.pink;
        facts.fatherhoodOutfit = &fatherhood;
        facts.environmentalistMaps = &maps;
        facts.levelName = String(test.level);
        facts.playedWithOthers = test.others;
        facts.difficulty = test.difficulty;
        ComputeLevelEndFeats(stats, facts);
        EXPECT_EQ(stats.m_bPinkTankOutfit, test.pinkTank) << test.name;
        EXPECT_EQ(stats.m_bFatherhoodOutfit, test.fatherhood) << test.name;
        EXPECT_EQ(stats.m_bEnvironmentalistMap, test.map) << test.name;
        EXPECT_EQ(stats.m_bFlawlessHardLevel, test.flawless) << test.name;
        EXPECT_TRUE(stats.m_bLevelEndDone) << test.name;
    }
}

// Only a local player's feats are worked out on its machine.
TEST(PlayerLevelEndFeats, AreTheLocalPlayersAlone)
{
    PlayerOnObject local(0, true, nullptr);
    PlayerOnObject remote(1, false, nullptr);
    ASSERT_TRUE(local.player && remote.player);
    local.player->ComputeLevelEndFeats();
    remote.player->ComputeLevelEndFeats();
    EXPECT_TRUE(local.player->GetLevelStats().m_bLevelEndDone);
    EXPECT_FALSE(remote.player->GetLevelStats().m_bLevelEndDone);
}

// A host and a client in this process on 127.0.0.1: the host's own player (7100) and the client's player
// (7101, owned by the client), each with its copy on the other machine.
class PlayerLevelEndNetwork : public testing::Test, protected LoopbackPlayers {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(ConnectPlayers());
        ASSERT_TRUE(AttachPlayers(7100, 3100));
    }

    void TearDown() override
    {
        ReleasePlayers();
        GameEventManager::Destroy();
        RPGItemManager::Get().Clear();
    }
};

// The host's rank and feat reach the client's own player; the same calls are refused on the host, so a client
// cannot make the host hand out a win or a feat, and a rank out of range is refused on the client. (Four players live in this process: a first rank wins.)
TEST_F(PlayerLevelEndNetwork, RanksAndFeatsComeFromTheHostAlone)
{
    hostsCopy->player->NotifyLevelEndRank(1);
    hostsCopy->player->CompletedPunchManyBullets();
    EXPECT_TRUE(hostsCopy->player->GetLevelStats().m_bWonFourPlayerGame);
    ASSERT_TRUE(UpdateUntil([&] {
        const PlayerLevelStats& stats = clientsOwn->player->GetLevelStats();
        return stats.m_bWonFourPlayerGame && stats.m_bPunchedBulletsFeat;
    }));

    // The network drops such calls from a client before they reach the player; the handlers refuse them too.
    const std::uint32_t refusedBefore = hostsOwn->player->GetNetMoveCounts().messagesRefused;
    hostsOwn->player->ClientNotifyLevelEndRank(1);
    hostsOwn->player->ClientCompletedPunchManyBullets();
    EXPECT_EQ(hostsOwn->player->GetNetMoveCounts().messagesRefused, refusedBefore + 2);
    EXPECT_FALSE(hostsOwn->player->GetLevelStats().m_bWonFourPlayerGame);
    EXPECT_FALSE(hostsOwn->player->GetLevelStats().m_bPunchedBulletsFeat);

    // A rank out of range from the host changes nothing on the client.
    clientsOwn->player->GetLevelStats().m_bWonFourPlayerGame = false;
    const std::uint32_t clientRefused = clientsOwn->player->GetNetMoveCounts().messagesRefused;
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::Player_NotifyLevelEndRank), hostsCopy->player->GetNetworkObject(),
                             std::uint32_t{0}, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(
        UpdateUntil([&] { return clientsOwn->player->GetNetMoveCounts().messagesRefused == clientRefused + 1; }));
    EXPECT_FALSE(clientsOwn->player->GetLevelStats().m_bWonFourPlayerGame);
}

} // namespace
} // namespace Kestrum::Test
