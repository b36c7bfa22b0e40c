/*
 * Checks how a player's state is packed, shown and passed between machines. The first tests need
 * no connection: they cover the byte layout of the level statistics, the calls a HUD records and
 * the rule for the four-player win. The fixture tests change a value on one side, then poll with
 * UpdateUntil until a chosen value or a refusal counter shows that a message was handled. Only
 * then do they compare the other values, since an unchanged value proves nothing while a message
 * is still under way. The item manager and the replication clock are shared state, so whatever a
 * test puts there has to be taken out again.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/hud/HUD.h"
#include "game/player/Player.h"
#include "game/progress/AdventureList.h"
#include "game/progress/PlayerProfile.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/RPGItemManager.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "online/ReplicatedVariableSet.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/progress/AdventureTestSupport.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// Builds the word from single bytes, lowest first, so the result does not depend on the byte order
// of the machine running the test. It reads four bytes from offset and checks no bounds, so offset
// + 3 must lie inside the block.
std::uint32_t ReadUInt32(const LevelStats& block, std::uint32_t offset)
{
    return static_cast<std::uint32_t>(block.bytes[offset]) | (static_cast<std::uint32_t>(block.bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(block.bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(block.bytes[offset + 3]) << 24);
}

TEST(PlayerLevelStatsBlock, FieldsSitAtTheirOffsetsLittleEndian)
{
    // The counters get different values, so two fields swapped by Encode would show up as a wrong
    // number at a known offset.
    PlayerLevelStats stats;
    stats.m_uExperience = 0x01020304;
    stats.m_uNutsCollected = 5;
    stats.m_uBonusNuts = 6;
    stats.m_uLevelEndNuts = 7;
    stats.m_uRobotsKilled = 8;
    stats.m_bKilledRobot = true;
    stats.m_uDeaths = 9;
    stats.m_uHealthPacksUsed = 10;
    stats.m_uRevives = 11;
    stats.m_bRevivedSomeone = true;
    stats.m_fDamageTaken = 1.5f;
    stats.m_fDamageDealt = 2.5f;
    stats.m_fLargestHit = 3.5f;
    stats.m_uMeleeDeflects = 12;
    stats.m_bLeveledUp = true;
    stats.m_bEnvironmentalistMap = true;
    stats.m_bWonFourPlayerGame = true;
    stats.m_bLevelEndDone = true;
    LevelStats block;
    // The fill makes a byte that Encode skips visible: it would stay 0xEE, while the table further
    // down expects 0 at places such as 21, 57 and 67.
    std::memset(block.bytes, 0xEE, sizeof(block.bytes));
    stats.Encode(block);
    // The low byte of 0x01020304 comes first, so byte 0 holds 0x04 and byte 3 holds 0x01.
    EXPECT_EQ(block.bytes[0], 0x04);
    EXPECT_EQ(block.bytes[3], 0x01);
    const std::pair<std::uint32_t, std::uint32_t> words[] = {{4, 5}, {8, 6}, {12, 7}, {16, 8}, {24, 9},
                                                             {28, 10}, {32, 11}, {52, 12}};
    for (const auto& [offset, value] : words)
        EXPECT_EQ(ReadUInt32(block, offset), value) << offset;
    // Floats are compared by their IEEE 754 bit patterns. 3.5 is 1.75 times 2, which gives
    // exponent 128 and the word 0x40600000.
    EXPECT_EQ(ReadUInt32(block, 40), 0x3FC00000u) << "1.5f";
    EXPECT_EQ(ReadUInt32(block, 48), 0x40600000u) << "3.5f";
    // The six flags set above account for the six ones; the zeros are bytes that must be written
    // as 0 rather than left at the fill value.
    const std::pair<std::uint32_t, std::uint8_t> bytes[] = {{20, 1}, {21, 0}, {36, 1}, {56, 1}, {57, 0}, {61, 1},
                                                            {62, 0}, {63, 1}, {64, 1}, {65, 0}, {67, 0}};
    for (const auto& [offset, value] : bytes)
        EXPECT_EQ(block.bytes[offset], value) << offset;

    // The round trip also covers what the offset tables leave out, such as the word at 44, because
    // the comparison takes in the whole structure.
    PlayerLevelStats read;
    ASSERT_TRUE(PlayerLevelStats::Decode(block, read));
    EXPECT_EQ(read, stats);
}

TEST(PlayerLevelStatsBlock, DecodingReadsEachFieldAndRefusesBadNumbers)
{
    LevelStats block;
    PlayerLevelStats().Encode(block);
    // Any byte other than 0 is true; the unused byte and the padding are not read.
    block.bytes[20] = 2;
    block.bytes[59] = 0xFF;
    block.bytes[62] = 7;
    block.bytes[66] = 9;
    PlayerLevelStats read;
    ASSERT_TRUE(PlayerLevelStats::Decode(block, read));
    EXPECT_TRUE(read.m_bKilledRobot);
    EXPECT_TRUE(read.m_bFlawlessHardLevel);
    EXPECT_FALSE(read.m_bPinkTankOutfit);

    struct Case {
        std::uint32_t offset;
        std::uint32_t bits;
    };
    // The patterns are a NaN, positive infinity and -1.0, one for each of the three float fields,
    // so a float has to be finite and not negative to be accepted.
    const Case cases[] = {{40, 0x7FC00000u}, {44, 0x7F800000u}, {48, 0xBF800000u}};
    for (const Case& test : cases) {
        LevelStats bad = block;
        // The bits go in lowest byte first, as the block stores them: for 0xBF800000 the four
        // bytes are 00, 00, 80, BF.
        for (std::uint32_t index = 0; index < 4; ++index)
            bad.bytes[test.offset + index] = static_cast<std::uint8_t>(test.bits >> (8 * index));
        // The 77 is a marker: a refused block must leave the caller's structure as it was, so
        // Decode may not fill it field by field before it has checked the floats.
        PlayerLevelStats kept;
        kept.m_uDeaths = 77;
        EXPECT_FALSE(PlayerLevelStats::Decode(bad, kept)) << test.offset;
        EXPECT_EQ(kept.m_uDeaths, 77u) << test.offset;
    }
}

TEST(GameHUD, RecordsThePlayerPanelAndComboCalls)
{
    HUD hud;
    hud.UpdatePlayerPanel(0, String("Red"));
    hud.SetPlayerDead(1, true);
    hud.HideReviveMarker(2, false);
    hud.PlayHealthItemUse(3);
    hud.SetWeapon(0, String("Blaster"));
    hud.UpdateAmmo(0, 12);
    // A negative count stands for endless ammunition and is recorded as Infinity, not as a number.
    hud.UpdateAmmo(1, -1);
    hud.FlashAmmo(1);
    hud.ShowHitDamage(2, true);
    hud.ShowLevelUp(3);
    // The meter is held at 1, so 1.7 is recorded as 1.000.
    hud.UpdateComboMeter(1.7f);
    // The recorded name takes the higher of the two levels: going from 2 to 3 plays Level3_Intro,
    // and going from 3 back to 2 plays Level3_Drop.
    hud.ShowComboLevelChange(2, 3);
    hud.ShowComboLevelChange(3, 2);
    // Slots run from 0 to 3, so these last two calls leave no record: fifteen calls are made and
    // thirteen are expected.
    hud.ShowLevelUp(4);
    hud.UpdateAmmo(7, 3);
    const char* const expected[] = {
        "UpdatePlayerPanel 0 Red", "SetPlayerDead 1 1",       "HideReviveMarker 2 0",
        "PlayHealthItemUse 3",     "SetWeapon 0 Blaster",     "UpdateAmmo 0 12",
        "UpdateAmmo 1 Infinity",   "FlashAmmo 1",             "ShowHitDamage 2 1",
        "ShowLevelUp 3",           "UpdateComboMeter 1.000",  "ShowComboLevelChange Level3_Intro",
        "ShowComboLevelChange Level3_Drop",
    };
    // The size is asserted first, since the loop indexes the recorded calls by the length of the
    // expected list.
    ASSERT_EQ(hud.GetRecordedCalls().GetSize(), std::size(expected)) << "slots past 3 are refused";
    for (std::uint32_t index = 0; index < std::size(expected); ++index)
        EXPECT_STREQ(hud.GetRecordedCalls()[index].CStr(), expected[index]) << index;
}


// Offline the machine is the host: the four-player win needs four players and rank 1.
TEST(PlayerLevelEnd, TheFourPlayerWinNeedsFourPlayersAndTheFirstRank)
{
    std::unique_ptr<PlayerOnObject> players[4];
    for (std::uint32_t slot = 0; slot < 3; ++slot)
        players[slot] = std::make_unique<PlayerOnObject>(slot, true, nullptr);
    Player& first = *players[0]->player;
    // Each condition is tried alone: rank 1 with three players, then rank 2 with four, and only
    // the third call meets both.
    first.NotifyLevelEndRank(1);
    EXPECT_FALSE(first.GetLevelStats().m_bWonFourPlayerGame) << "three players";
    players[3] = std::make_unique<PlayerOnObject>(3, true, nullptr);
    first.NotifyLevelEndRank(2);
    EXPECT_FALSE(first.GetLevelStats().m_bWonFourPlayerGame) << "second of four";
    first.NotifyLevelEndRank(1);
    EXPECT_TRUE(first.GetLevelStats().m_bWonFourPlayerGame);
    first.CompletedPunchManyBullets();
    EXPECT_TRUE(first.GetLevelStats().m_bPunchedBulletsFeat);
}

// A host and a client in this process on 127.0.0.1. The host's own player is mirrored on the client (ids
// 7100 and set 3100); the client's player is mirrored on the host, owned by the client (7101, set 3101).
class PlayerReplication : public testing::Test, protected LoopbackPlayers {
protected:
    // The order matters: the players are attached over a connection that must already stand, and
    // the HUD can only be given to the mirror once it exists. A failed assertion here keeps the
    // test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(ConnectPlayers());
        ASSERT_TRUE(AttachPlayers(7100, 3100));
        mirror->player->SetHUD(&hud);
    }

    // Undoes SetUp in reverse, so the players are gone before the event manager is. The item
    // manager is cleared because the progress test loads items into it, and they would otherwise
    // still be there for later tests.
    void TearDown() override
    {
        ReleasePlayers();
        GameEventManager::Destroy();
        RPGItemManager::Get().Clear();
    }

    HUD hud;
};

// A copy takes the host's values and reacts to them; a movement state past the sixteen is refused.
TEST_F(PlayerReplication, ACopyTakesTheHostsValuesAndRefusesAStatePastTheSixteen)
{
    hostsOwn->player->SetHealthPacks(3);
    // The setter on the host takes 99 without complaint; the range check is made by the copy when
    // the value arrives.
    hostsOwn->player->SetNetMovementState(99);
    hostsOwn->player->GetLevelStats().m_uExperience = 450;
    hostsOwn->Set().SendAll();
    // Experience is the value waited for; the others went out in the same SendAll and are checked
    // once it has arrived.
    ASSERT_TRUE(UpdateUntil([&] { return mirror->player->GetLevelStats().m_uExperience == 450; }));
    EXPECT_EQ(mirror->player->GetNetMoveCounts().messagesRefused, 1u) << "state 99";
    EXPECT_EQ(mirror->player->GetMovementStateIndex(), 0u);
    EXPECT_EQ(mirror->player->GetNetMovementState(), 0u) << "the refused value does not stay";
    const auto* const set = dynamic_cast<const ReplicatedVariableSet*>(&mirror->Set());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetOrderingChannel(), 7u) << "the player's channel";
    EXPECT_EQ(set->GetVariableCount(), 25u) << "the player's 21, the position and the character's three";
    EXPECT_EQ(mirror->player->GetHealthPackCount(), 3) << "the count the HUD's feed shows";
}

// A constant reading that stands in for the replication clock, so the periodic sends driven by
// Tick do not depend on how fast the test runs.
double LateClock()
{
    return 1000.0;
}

// The host's periodic sends never carry the owner's own movement values back to it; the others reach it.
TEST_F(PlayerReplication, TheOwnersMovementValuesAreNotSentBackToIt)
{
    // The first two values belong to the owner's movement and must stay behind; the health packs
    // and revives must arrive. The revives double as the sign that a send got through, which gives
    // the later checks for absence their meaning.
    hostsCopy->player->SetNetMovementState(5);
    hostsCopy->player->SetTouchingFloor(true);
    hostsCopy->player->SetHealthPacks(4);
    hostsCopy->player->GetLevelStats().m_uRevives = 2;
    ReplicatedVariableSet::SetClock(&LateClock);
    const bool arrived = UpdateUntil([&] {
        hostsCopy->Set().Tick(0.1f);
        return clientsOwn->player->GetLevelStats().m_uRevives == 2;
    });
    // The clock is reset before the assertion, because a failing ASSERT_TRUE leaves the function
    // at once and LateClock would stay installed for later tests.
    ReplicatedVariableSet::SetClock(nullptr);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(clientsOwn->player->GetHealthPacks(), 4);
    EXPECT_EQ(clientsOwn->player->GetNetMovementState(), 0u);
    EXPECT_FALSE(clientsOwn->player->IsTouchingFloor());
}

// Values flow from the host only: a replication message a client makes up for the host's copy is dropped
// whole, and the copy keeps its values.
TEST_F(PlayerReplication, AForgedReplicationMessageIsNotApplied)
{
    hostsCopy->player->GetLevelStats().m_uExperience = 10;
    // The counter is read beforehand and compared as a difference, so the test relies only on one
    // further refusal.
    const std::uint32_t refused = host.GetRefusedReplicationCount();
    // The message is written by hand in the order id, set id, one bit, kind and words. Set 3101 is
    // the client's own player, so even the owner may not send values for it.
    Net::BitStream forged;
    forged.Write(Net::MessageId::Replication);
    forged.Write(std::uint16_t(3101));
    forged.Write(true);
    // Kind 2 (32-bit words): the first word present with a new value.
    forged.Write(std::uint8_t(2));
    // All 32 words are marked present and carry 99999, so a message applied even in part would
    // show in the experience, movement state or ability flags checked below.
    for (std::uint32_t word = 0; word < 32; ++word) {
        forged.Write(true);
        forged.Write(std::uint32_t(99999));
    }
    ASSERT_NE(client.Send(forged, host.GetLocalGUID(), Net::HighPriority, Net::ReliableOrdered, 0), 0u);
    // The refusal count shows that the host has received and judged the message; without this wait
    // the unchanged values could simply mean it had not arrived yet.
    ASSERT_TRUE(UpdateUntil([&] { return host.GetRefusedReplicationCount() == refused + 1; }));
    EXPECT_EQ(hostsCopy->player->GetLevelStats().m_uExperience, 10u);
    EXPECT_EQ(hostsCopy->player->GetNetMovementState(), 0u);
    EXPECT_NE(hostsCopy->player->GetAbilityFlags(), 99999u);

    // And the reaction runs only on a client: the host's copy ignores a change it is told of.
    hostsCopy->player->SetNetMovementState(99);
    hostsCopy->player->HandleEvent(HString("NetMovementState"));
    EXPECT_EQ(hostsCopy->player->GetNetMoveCounts().messagesRefused, 0u);
}

// The level statistics go whole from the host to every copy.
TEST_F(PlayerReplication, LevelStatisticsReachTheCopies)
{
    PlayerLevelStats& stats = hostsOwn->player->GetLevelStats();
    stats.m_uDeaths = 3;
    stats.m_fLargestHit = 250.5f;
    // This flag ends the wait below, after which the whole structure is compared with the host's.
    stats.m_bLevelEndDone = true;
    hostsOwn->player->SendLevelStats();
    ASSERT_TRUE(UpdateUntil([&] { return mirror->player->GetLevelStats().m_bLevelEndDone; }));
    EXPECT_EQ(mirror->player->GetLevelStats(), stats);

    // A client sends none: only the host's statistics count.
    clientsOwn->player->GetLevelStats().m_uDeaths = 50;
    clientsOwn->player->SendLevelStats();
    // A message that is never sent cannot be waited for, so a later send by the host, with 4
    // deaths, gives the test an event to end on before it looks at the host's copy.
    hostsOwn->player->GetLevelStats().m_uDeaths = 4;
    hostsOwn->player->SendLevelStats();
    ASSERT_TRUE(UpdateUntil([&] { return mirror->player->GetLevelStats().m_uDeaths == 4; }));
    EXPECT_EQ(hostsCopy->player->GetLevelStats().m_uDeaths, 0u);
}

// Forged progress streams for the player's calls: an adventure entry of the given words, then the two lists.
void WriteForgedProgress(Net::BitStream (&streams)[3], const char* adventure, const std::vector<std::uint32_t>& words,
                         const char* item)
{
    streams[0].Write(std::uint32_t(1));
    // The length counts the closing zero byte: "Adventure1" has ten characters and is sent as 11.
    streams[0].Write(static_cast<std::uint32_t>(std::strlen(adventure) + 1));
    for (const char* byte = adventure; *byte; ++byte)
        streams[0].Write(static_cast<std::uint8_t>(*byte));
    streams[0].Write(std::uint8_t{0});
    streams[0].Write(static_cast<std::uint32_t>(words.size()));
    for (const std::uint32_t word : words)
        streams[0].Write(word);
    PlayerProfile::Names items;
    items.PushBack(HString(item));
    PlayerProfile::WriteNameList(items, streams[1]);
    PlayerProfile::WriteNameList(PlayerProfile::Names(), streams[2]);
}

// The client's progress fills its player's profile on the host only from the player's own machine, whole, with
// known adventures, missions and items and the experience held within the level table; the host's own progress
// reaches the copies on the clients.
TEST_F(PlayerReplication, ProgressIsCheckedBeforeTheHostTakesIt)
{
    IniFile items;
    ASSERT_TRUE(items.ParseText(String("[Helmet]\nObjectType = RPGItem\nSlot = Head\n"
                                       "[Boots]\nObjectType = RPGItem\nSlot = LowerBody\n"),
                                String("items.ini"), false));
    ASSERT_EQ(RPGItemManager::Get().Load(items), 2u);
    RPGItemManager::Get().FinishLoading();
    AdventureList adventures;
    ASSERT_TRUE(ReadAdventureTexts(adventures, LevelNameFiles{{"Alpha", ""}, {"Beta", ""}},
                                   {{"Adventure1", "Level,Level_Order\nAlpha,1\nBeta,2\n"}}));
    // Missions are counted from 0, so this key means the first of the two levels, Alpha.
    const MissionKey first(HString("Adventure1"), 0);
    HString("crown");
    HString("Adventure7");

    Player& owner = *clientsOwn->player;
    // A reference into the profile itself, so the values set through it are what
    // SendPlayerProgress sends.
    CareerStats& career = owner.GetProfile();
    // This is 40 below 2^32, far up in the 32-bit range, so the host has to bring it down to the
    // level table's limit.
    career.careerExperience = 0xFFFFFFD8u;
    career.careerRobotKills = 12;
    ASSERT_TRUE(owner.GetProfile().AddPickedUpItem(HString("helmet")));
    owner.GetProfile().MarkMissionPlayed(first);
    owner.GetProfile().MergeMissionStars(first, 3);
    owner.SendPlayerProgress(Net::UnassignedNetworkGuid);
    // Held by reference, so the same name shows the host's profile before and after each message.
    const PlayerProfile& taken = hostsCopy->player->GetProfile();
    ASSERT_TRUE(UpdateUntil([&] { return taken.HasPickedUpItem(HString("helmet")); }));
    EXPECT_EQ(taken.careerRobotKills, 12u);
    // With no player levels loaded the limit is 0, and the experience is then expected to be held
    // at 0.
    const std::uint32_t most = GetMaxPlayerLevel() > 0 ? GetExperienceForPlayerLevel(GetMaxPlayerLevel()) : 0u;
    EXPECT_EQ(taken.careerExperience, most) << "held at the highest level's";
    EXPECT_EQ(taken.GetMissionStars(first), 3u);
    EXPECT_TRUE(taken.IsItemNew(HString("helmet")));
    EXPECT_FALSE(taken.IsItemUnlocked(HString("helmet"))) << "a pick-up is no unlock";

    struct Case {
        const char* what;
        const char* adventure;
        std::vector<std::uint32_t> words;
        const char* item;
    };
    // Each case has one thing wrong and is otherwise acceptable, so a refusal points to the check
    // that made it.
    const Case cases[] = {
        {"six stars", "Adventure1", {6}, "boots"},
        {"a third mission of two", "Adventure1", {0, 0, 1}, "boots"},
        {"an adventure of no list", "Adventure7", {1}, "boots"},
        {"a name of no item", "Adventure1", {5}, "crown"},
    };
    std::uint32_t refused = 0;
    for (const Case& test : cases) {
        // The streams are made anew for each case, since writing appends to what a stream already
        // holds.
        Net::BitStream streams[3];
        WriteForgedProgress(streams, test.adventure, test.words, test.item);
        CareerStats forged;
        forged.careerRobotKills = 999;
        // Calls the RPC directly instead of using SendPlayerProgress, which would send the
        // player's real profile.
        ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_ServerReceivePlayerProgress), owner.GetNetworkObject(),
                                   forged, streams[0], streams[1], streams[2], Net::UnassignedNetworkGuid));
        ++refused;
        ASSERT_TRUE(UpdateUntil([&] { return hostsCopy->player->GetRefusedProgressCount() == refused; })) << test.what;
        // The 999 kills are acceptable in themselves, so the old 12 shows that one bad part
        // rejects the whole message, career numbers included.
        EXPECT_EQ(taken.careerRobotKills, 12u) << test.what;
        EXPECT_EQ(taken.GetMissionStars(first), 3u) << test.what;
        EXPECT_FALSE(taken.HasPickedUpItem(HString("boots"))) << test.what;
    }

    // From a machine that does not own the player.
    hostsCopy->player->SetOwnerPeer(Net::NetworkGuid{client.GetLocalGUID().g + 1});
    owner.SendPlayerProgress(Net::UnassignedNetworkGuid);
    ASSERT_TRUE(UpdateUntil([&] { return hostsCopy->player->GetRefusedProgressCount() == refused + 1; }));
    // Ownership is given back before the last part, which again uses this player and the client's
    // real id.
    hostsCopy->player->SetOwnerPeer(client.GetLocalGUID());

    // The host's own progress reaches its copy on the client, the host's progress meant for the client's own
    // player is refused there.
    Player& hostsPlayer = *hostsOwn->player;
    hostsPlayer.GetProfile().MarkMissionCompleted(first);
    hostsPlayer.GetProfile().MergeMissionStars(first, 5);
    static_cast<CareerStats&>(hostsPlayer.GetProfile()).revives = 4;
    hostsPlayer.SendPlayerProgress(Net::UnassignedNetworkGuid);
    ASSERT_TRUE(UpdateUntil([&] { return mirror->player->GetProfile().IsMissionCompleted(first); }));
    EXPECT_EQ(mirror->player->GetProfile().GetMissionStars(first), 5u);
    EXPECT_EQ(mirror->player->GetProfile().revives, 4u);
    // The host's copy shares its network object with the client's own player, so this message
    // lands on the owner, which counts a refusal instead of taking it.
    hostsCopy->player->SendPlayerProgress(client.GetLocalGUID());
    ASSERT_TRUE(UpdateUntil([&] { return owner.GetRefusedProgressCount() == 1; }));
    EXPECT_EQ(owner.GetProfile().careerRobotKills, 12u);
}

} // namespace
} // namespace Kestrum::Test
