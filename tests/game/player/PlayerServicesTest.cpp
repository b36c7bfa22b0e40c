/*
 * Drives a player's buffs, teleports, footsteps, tint, experience and tutorial prompts directly,
 * with no game loop: a test sets some state, calls the update concerned with a time step of its
 * choice, then reads counters or the last attached effect. Effects are compared by address with
 * the fixture's settings, and some tests change those settings after ApplySettings and expect the
 * player to follow. The last fixture joins two network managers over loopback and updates both
 * until a call has arrived. Players are kept in a static list, so each fixture that creates them
 * empties it in TearDown.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/services/ScreenRequests.h"
#include "game/player/Player.h"
#include "game/settings/PlayerLevelTables.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// Builds the settings from their text form, for example with EffectName=Teleport. The literal's
// four backslashes reach LoadFromString as two.
EffectSettings MakeEffect(const char* name)
{
    EffectSettings effect;
    effect.LoadFromString(String((std::string("(EffectBank=Fx\\\\Corvane.fxb, EffectName=") + name + ")").c_str()));
    return effect;
}

// A local player on an object of its own, offline (this machine decides).
class PlayerServicesTest : public testing::Test {
protected:
    // The settings are filled before ApplySettings hands them over, and the player joins its
    // object last. A failed ASSERT here keeps the test body from running, so the tests use player
    // without a null check.
    void SetUp() override
    {
        settings.health = 100.0f;
        for (std::uint32_t buff = 0; buff < BuffTypeCount; ++buff) {
            settings.buffEffects[buff].durationEffect = MakeEffect("Buff.Duration");
            settings.buffEffects[buff].runningOutEffect = MakeEffect("Buff.RunningOut");
            settings.buffEffects[buff].expireEffect = MakeEffect("Buff.Expire");
            settings.buffEffects[buff].timeBeforeEndToPlayRunningOutEffects = 3.0f;
        }
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        player->ApplySettings(settings, PlayerSetupContext());
        object.SetGameComponent(player);
    }
    // Runs before the fixture's members are destroyed, so the players go while the object and the
    // settings they use still exist.
    void TearDown() override { Player::DestroyAll(); }

    PlayerSettings settings;
    Object object{true};
    Player* player = nullptr;
};

TEST_F(PlayerServicesTest, ABuffRunsOutOnceAndExpires)
{
    // The second pick-up has the smaller amount, so keeping the larger one can be told from
    // keeping the latest one.
    player->AddBuff(BuffSpeed, 6.0f, 0.5f);
    player->AddBuff(BuffSpeed, 4.0f, 0.3f);
    EXPECT_FLOAT_EQ(player->GetBuffTimeLeft(BuffSpeed), 10.0f) << "pick-ups add their times";
    EXPECT_FLOAT_EQ(player->GetBuffAmount(BuffSpeed), 0.5f) << "and keep the larger amount";
    // BuffTypeCount is one past the last valid index, and no buff may come of it; the counts at
    // the end of the test cover the real buffs.
    player->AddBuff(BuffTypeCount, 5.0f, 1.0f);
    // An index from a peer past the four buffs is ignored.
    player->ClientPlayBuffRunningOutEffect(BuffTypeCount);
    player->ClientPlayBuffRunningOutEffect(0xFFFFFFFFu);
    EXPECT_EQ(player->GetAttachedEffectCount(), 0u);

    // A step of zero takes no time off the buff but lets UpdateBuffs notice it and start its
    // duration effect. AddBuff alone attached nothing, as the count of 0 above shows.
    player->UpdateBuffs(0.0f);
    EXPECT_TRUE(player->IsBuffEffectPlaying(BuffSpeed));
    EXPECT_EQ(player->GetLastAttachedEffect(), &settings.buffEffects[BuffSpeed].durationEffect);
    // 10 s in steps of 0.5 s: the step from 3.5 to 3.0 crosses the lead time, once.
    std::uint32_t runningOutAt = 0;
    // After step n, 10 - 0.5n seconds are left: 3.5 after step 13, 3.0 after step 14 and 0.5 after
    // step 19, so the buff is still active when the loop ends. Halves are exact in binary floating
    // point, so rounding cannot shift the crossing to another step.
    for (std::uint32_t step = 1; step <= 19; ++step) {
        player->UpdateBuffs(0.5f);
        if (player->GetBuffRunningOutCount(BuffSpeed) == 1 && runningOutAt == 0)
            runningOutAt = step;
    }
    EXPECT_EQ(runningOutAt, 14u);
    EXPECT_EQ(player->GetBuffRunningOutCount(BuffSpeed), 1u);
    EXPECT_TRUE(player->IsBuffEffectPlaying(BuffSpeed));
    EXPECT_EQ(player->GetBuffExpiryCount(BuffSpeed), 0u);
    // The twentieth step uses up the last 0.5 s. The time and the amount reach zero together, the
    // duration effect stops and the expiry effect becomes the latest one attached.
    player->UpdateBuffs(0.5f);
    EXPECT_FLOAT_EQ(player->GetBuffTimeLeft(BuffSpeed), 0.0f);
    EXPECT_FLOAT_EQ(player->GetBuffAmount(BuffSpeed), 0.0f);
    EXPECT_FALSE(player->IsBuffEffectPlaying(BuffSpeed));
    EXPECT_EQ(player->GetBuffExpiryCount(BuffSpeed), 1u);
    EXPECT_EQ(player->GetLastAttachedEffect(), &settings.buffEffects[BuffSpeed].expireEffect);
    // Both counts are unsigned, so a sum of 0 means that neither effect played for the buffs that
    // were not picked up.
    for (std::uint32_t buff = 0; buff < BuffTypeCount; ++buff) {
        if (buff != BuffSpeed) {
            EXPECT_EQ(player->GetBuffExpiryCount(buff) + player->GetBuffRunningOutCount(buff), 0u) << buff;
        }
    }
}

TEST_F(PlayerServicesTest, DyingLosesEveryBuffAndADeadPlayerGainsNone)
{
    player->AddBuff(BuffCrit, 8.0f, 0.25f);
    player->AddBuff(BuffMeleeCooldownAndEnergy, 8.0f, 1.0f);
    // Lets both buffs take hold while the player lives. The update after the death ends them with
    // nearly 8 s left, far above the 3 s lead time, so each expires once without a running-out
    // effect.
    player->UpdateBuffs(0.1f);
    EXPECT_TRUE(player->HasMeleeCooldownAndEnergyBuff());
    player->SetHealth(0.0f);
    player->UpdateBuffs(0.1f);
    for (const std::uint32_t buff : {BuffCrit, BuffMeleeCooldownAndEnergy}) {
        EXPECT_FLOAT_EQ(player->GetBuffAmount(buff), 0.0f) << buff;
        EXPECT_EQ(player->GetBuffExpiryCount(buff), 1u) << buff;
        EXPECT_EQ(player->GetBuffRunningOutCount(buff), 0u) << buff;
    }
    EXPECT_FALSE(player->HasMeleeCooldownAndEnergyBuff());
    // The health is still zero, so this pick-up must leave no time on the buff.
    player->AddBuff(BuffCrit, 8.0f, 0.25f);
    EXPECT_FLOAT_EQ(player->GetBuffTimeLeft(BuffCrit), 0.0f);
}

// A copy follows the replicated amount alone: its effects start and end with it.
TEST_F(PlayerServicesTest, ACopysBuffEffectsFollowTheReplicatedAmount)
{
    // Only the amount is set and the time left stays at zero, so UpdateBuffs must not take zero
    // time for an expiry. The effect starts when the amount leaves zero and expires when it
    // returns there.
    player->SetBuffAmount(BuffMeleeDamage, 0.5f);
    player->UpdateBuffs(0.1f);
    EXPECT_TRUE(player->IsBuffEffectPlaying(BuffMeleeDamage));
    // The multiplier is 1 plus the amount: 1 + 0.5 = 1.5.
    EXPECT_FLOAT_EQ(player->GetMeleeDamageMultiplier(), 1.5f);
    player->SetBuffAmount(BuffMeleeDamage, 0.0f);
    player->UpdateBuffs(0.1f);
    EXPECT_FALSE(player->IsBuffEffectPlaying(BuffMeleeDamage));
    EXPECT_EQ(player->GetBuffExpiryCount(BuffMeleeDamage), 1u);
}

TEST_F(PlayerServicesTest, ATeleportMovesStopsAndStunsTheTimerRunsOut)
{
    // Changed after ApplySettings in SetUp: the player has to read the duration and the effect at
    // the teleport itself.
    settings.postTeleportStunDuration = 0.5f;
    settings.teleportEffect = MakeEffect("Teleport");
    // The second argument is what GetStopAfterTeleport gives back: true here, false for the
    // teleport further down.
    player->TeleportToPosition(Vector3D(100.0f, 0.0f, 50.0f), true, false);
    EXPECT_TRUE(object.GetPosition().Equals(Vector3D(100.0f, 0.0f, 50.0f), 0.0f));
    EXPECT_TRUE(player->GetStopAfterTeleport());
    EXPECT_EQ(player->GetLastAttachedEffect(), &settings.teleportEffect);
    EXPECT_FLOAT_EQ(player->GetPostTeleportStunTime(), 0.5f);
    player->UpdatePostTeleportStun(0.3f);
    EXPECT_FLOAT_EQ(player->GetPostTeleportStunTime(), 0.2f);
    // Only 0.2 s are left, so a step of 0.3 s has to stop at 0 and not at -0.1.
    player->UpdatePostTeleportStun(0.3f);
    EXPECT_FLOAT_EQ(player->GetPostTeleportStunTime(), 0.0f);

    settings.postTeleportStunDuration = 0.0f;
    player->TeleportToPosition(Vector3D(), false, false);
    EXPECT_FALSE(player->GetStopAfterTeleport());
    EXPECT_FLOAT_EQ(player->GetPostTeleportStunTime(), 0.0f) << "no stun without a duration";
}

// The marker plays while the player is outside the circle; on its edge it does not.
TEST_F(PlayerServicesTest, ThePendingMarkerPlaysOnlyOutsideTheCircle)
{
    settings.pendingTeleportEffect = MakeEffect("Pending");
    // The handle table is shared by the whole process. The result tells whether this call created
    // it, so a table that was there before is left alone at the end.
    const bool ownTable = HandleTable::Create();
    EXPECT_FALSE(player->SetPendingTeleport(Vector3D(), 100.0f, ObjectHandle())) << "no level object, no marker";
    auto source = std::make_unique<Object>();
    ASSERT_TRUE(player->SetPendingTeleport(Vector3D(), 100.0f, source->GetHandle()));
    // The circle is centred on the origin with radius 100, and the rows run in order on the same
    // player. At exactly 100 the marker is silent, at 100.5 it starts, at 300 it keeps playing, at
    // 50 it stops, and at 101 it starts a second time.
    const struct {
        float x;
        bool playing;
    } steps[] = {{100.0f, false}, {100.5f, true}, {300.0f, true}, {50.0f, false}, {100.0f, false}, {101.0f, true}};
    for (const auto& step : steps) {
        object.SetPosition(Vector3D(step.x, 0.0f, 0.0f));
        player->UpdatePendingTeleport();
        EXPECT_EQ(player->IsPendingTeleportEffectPlaying(), step.playing) << step.x;
    }
    // This test attaches no other effect, so the count is the number of marker starts: one at
    // 100.5 and one at 101.
    EXPECT_EQ(player->GetAttachedEffectCount(), 2u) << "started twice, never again while playing";
    player->ClearPendingTeleport();
    player->UpdatePendingTeleport();
    EXPECT_FALSE(player->IsPendingTeleportEffectPlaying());
    // The object goes before the table that its handle belongs to.
    source.reset();
    if (ownTable)
        HandleTable::Destroy();
}

TEST_F(PlayerServicesTest, FootstepsFollowTheMirroredFlag)
{
    // Two different values are enough to tell the feet apart; no skeleton is involved.
    constexpr std::int32_t Left = 3;
    constexpr std::int32_t Right = 7;
    player->SetFootBones(Left, Right);
    EXPECT_TRUE(player->AreFootstepsMirrored()) << "mirrored by default";
    struct Case {
        bool mirrored;
        bool facingRight;
        const char* event;
        std::int32_t bone;
    };
    // With mirroring only LeftFootstep places a step, and without it only RightFootstep does. The
    // direction then picks the foot: mirrored and facing right gives Left, mirrored and facing
    // left gives Right, and unmirrored it is the other way round. A bone of -1 stands for an event
    // that must place nothing.
    const Case cases[] = {
        {true, true, "LeftFootstep", Left},    {true, false, "LeftFootstep", Right},
        {true, true, "RightFootstep", -1},     {true, false, "RightFootstep", -1},
        {false, true, "RightFootstep", Right}, {false, false, "RightFootstep", Left},
        {false, true, "LeftFootstep", -1},     {false, false, "LeftFootstep", -1},
        {true, true, "Jump", -1},
    };
    for (const Case& test : cases) {
        player->SetMirroredFootsteps(test.mirrored);
        player->SetFacingDirection(test.facingRight);
        // The last bone keeps its value from an earlier row when nothing is placed, so the change
        // in the count decides whether a step was placed, and the bone is compared only then.
        const std::uint32_t before = player->GetFootstepCount();
        object.BroadcastToComponents(HString(test.event), 0);
        const bool placed = player->GetFootstepCount() == before + 1;
        EXPECT_EQ(placed, test.bone >= 0) << test.mirrored << test.facingRight << test.event;
        if (placed && test.bone >= 0) {
            EXPECT_EQ(player->GetLastFootstepBone(), test.bone) << test.mirrored << test.facingRight << test.event;
        }
    }
}

// The tint: the health colour fades in as health falls; a hit's colour covers it and fades with its timer.
TEST_F(PlayerServicesTest, TheTintFollowsHealthAndHits)
{
    settings.healthIndicatorColor = Vector4D(1.0f, 0.0f, 0.0f, 1.0f);
    settings.hitEffectDuration = 1.0f;
    struct Case {
        float health;
        float hitTimer;
        float hitAlpha;
        Vector4D tint;
    };
    // The health tint's alpha is 1 - health / 100, so 50 gives 0.5. In the fourth row the hit's
    // weight is 0.5 / 1.0 = 0.5, and halfway from (1, 0, 0, 0.5) to (0, 0, 1, 1) lies (0.5, 0,
    // 0.5, 0.75). At full health there is no health tint to mix with, so the fifth row stays pure
    // blue and only its alpha drops to 0.5. In the last row a hit colour with alpha 0 leaves the
    // health tint as it was, even with a full timer.
    const Case cases[] = {
        {100.0f, 0.0f, 1.0f, Vector4D(1.0f, 0.0f, 0.0f, 0.0f)},
        {50.0f, 0.0f, 1.0f, Vector4D(1.0f, 0.0f, 0.0f, 0.5f)},
        {50.0f, 1.0f, 1.0f, Vector4D(0.0f, 0.0f, 1.0f, 1.0f)},
        {50.0f, 0.5f, 1.0f, Vector4D(0.5f, 0.0f, 0.5f, 0.75f)},
        {100.0f, 0.5f, 1.0f, Vector4D(0.0f, 0.0f, 1.0f, 0.5f)},
        {50.0f, 1.0f, 0.0f, Vector4D(1.0f, 0.0f, 0.0f, 0.5f)},
    };
    for (const Case& test : cases) {
        settings.hitEffectColor = Vector4D(0.0f, 0.0f, 1.0f, test.hitAlpha);
        player->SetHealth(test.health);
        player->SetHitEffectTimer(test.hitTimer);
        // A step of zero works out the tint without running down the hit timer that was just set.
        player->UpdateTintAndSounds(0.0f);
        const Vector4D tint = player->GetTint();
        EXPECT_NEAR(tint.x, test.tint.x, 1e-5f) << test.health << " " << test.hitTimer;
        EXPECT_NEAR(tint.y, test.tint.y, 1e-5f);
        EXPECT_NEAR(tint.z, test.tint.z, 1e-5f);
        EXPECT_NEAR(tint.w, test.tint.w, 1e-5f) << test.health << " " << test.hitTimer;
    }
}

TEST_F(PlayerServicesTest, AScreenThatIsNotThereIsReported)
{
    // Both calls have to return false and log a message that names the screen and the user. The
    // first identifies the user by platform id, the second by local index.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenInventoryScreen(PlatformUserId{76561}));
    EXPECT_FALSE(OpenMetaMapScreen(3));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("no \"Inventory\" screen to open for user 76561"), std::string::npos) << messages;
    EXPECT_NE(messages.find("no \"MetaMap\" screen to open for local user 3"), std::string::npos) << messages;
}

// Experience against the table 0, 100, 250, 500, 1000 for levels 1 to 5.
class PlayerExperienceTest : public SettingsTest::ConfigFolderTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the table is written, and the table is loaded before
        // the player exists, so the player never sees other thresholds.
        ConfigFolderTest::SetUp();
        WriteConfigFile("PlayerLevel.csv", "Level,Experience,HealthBonus\n1,0,1\n2,100,1\n3,250,1\n4,500,1\n5,1000,1\n");
        LoadPlayerLevelTable();
        settings.levelUpEffect = MakeEffect("LevelUp");
        settings.spawnEffect = MakeEffect("Spawn");
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        player->ApplySettings(settings, PlayerSetupContext());
    }
    void TearDown() override
    {
        // The level table outlives the fixture, so a file with only the header is loaded to leave
        // no levels behind for later tests. This happens before the base TearDown, while the
        // config files can still be written.
        Player::DestroyAll();
        WriteConfigFile("PlayerLevel.csv", "Level,Experience,HealthBonus\n");
        LoadPlayerLevelTable();
        ConfigFolderTest::TearDown();
    }

    PlayerSettings settings;
    Player* player = nullptr;
};

TEST_F(PlayerExperienceTest, RewardsCrossOneOrTwoLevelsWithOneLevelUp)
{
    player->BeginLevel();
    EXPECT_EQ(player->GetPlayerLevel(), 1u);
    EXPECT_EQ(player->GetLevelUpEffectCount(), 0u);

    player->AddExperience(60);
    EXPECT_EQ(player->GetPlayerLevel(), 1u);
    // Progress is measured within the level: 60 of the 100 points between levels 1 and 2.
    EXPECT_EQ(player->GetLevelProgressPercent(), 60u);
    player->AddExperience(60);
    EXPECT_EQ(player->GetPlayerLevel(), 2u);
    EXPECT_EQ(player->GetLevelUpEffectCount(), 1u);
    // The total of 120 is 20 points into level 2, which spans 250 - 100 = 150. That is 13.3
    // percent, reported as a whole number.
    EXPECT_EQ(player->GetLevelProgressPercent(), 13u) << "20 of 150";
    // 120 + 400 = 520: past levels 3 and 4 in one reward, one level-up.
    player->AddExperience(400);
    EXPECT_EQ(player->GetPlayerLevel(), 4u);
    EXPECT_EQ(player->GetLevelUpEffectCount(), 2u);
    EXPECT_EQ(player->GetLevelChangeCount(), 2u);
    EXPECT_EQ(player->GetLastAttachedEffect(), &settings.levelUpEffect);

    // Past the last threshold: capped, no progress, no further level-up.
    player->AddExperience(5000);
    // 520 + 5000 is cut to the last threshold, 1000. Going from level 4 to 5 is the third
    // level-up, and the next reward must not add a fourth.
    EXPECT_EQ(player->GetPlayerLevel(), 5u);
    EXPECT_EQ(player->GetTotalExperience(), 1000u);
    EXPECT_EQ(player->GetLevelProgressPercent(), 0u);
    player->AddExperience(5000);
    EXPECT_EQ(player->GetLevelUpEffectCount(), 3u);
}

TEST_F(PlayerExperienceTest, TheLevelStartShowsNoLevelUpForAStaleLevel)
{
    // Writes the experience straight into the profile, past AddExperience, so the player's level
    // is out of date until BeginLevel works it out: 300 lies between 250 and 500, which is level
    // 3.
    player->GetProfile().careerExperience = 300;
    player->BeginLevel();
    EXPECT_EQ(player->GetPlayerLevel(), 3u);
    EXPECT_EQ(player->GetLevelUpEffectCount(), 0u);
    // The correction counts as a level change, but not as a level-up.
    EXPECT_EQ(player->GetLevelChangeCount(), 1u);
    EXPECT_EQ(player->GetLastAttachedEffect(), &settings.spawnEffect) << "the local player's spawn effect";
    EXPECT_FLOAT_EQ(player->GetHealth(), player->GetMaxHealth());
    EXPECT_FALSE(player->HasReachedLevelMilestone());
}

// Tutorial events: the list is built once; each prompt raises its event once per press.
class TutorialEventsTest : public testing::Test {
protected:
    // The event manager takes plain functions without arguments, so each event has a function of
    // its own that passes its name on, and the counts are static.
    static void Count(const char* name) { ++s_raised[name]; }
    static void OnMelee() { Count("TutorialMelee"); }
    static void OnChangeWeapon() { Count("TutorialChangeWeapon"); }
    static void OnLeftTrigger() { Count("TutorialLeftTrigger"); }
    static void OnJump() { Count("TutorialJump"); }
    static void OnDoubleJump() { Count("TutorialDoubleJump"); }
    static void OnSlide() { Count("TutorialSlide"); }
    static void OnRightBumper() { Count("TutorialRightBumper"); }

    void SetUp() override
    {
        // The map is static and keeps its counts from one test to the next unless it is cleared.
        s_raised.clear();
        ASSERT_TRUE(GameEventManager::Create());
        Player::RegisterTutorialEvents();
        // Registering again must add nothing: the list below still has seven names.
        Player::RegisterTutorialEvents();
        GameEventManager& events = *GameEventManager::GetInstance();
        // Callbacks are paired with the names by index, so this order must match the order of
        // GetTutorialEventNames. The size check before the loop keeps the index inside this array.
        void (*const callbacks[])() = {OnMelee, OnChangeWeapon, OnLeftTrigger, OnJump, OnDoubleJump, OnSlide,
                                       OnRightBumper};
        const EventNameList& names = Player::GetTutorialEventNames();
        ASSERT_EQ(names.GetSize(), 7u);
        for (std::uint32_t index = 0; index < names.GetSize(); ++index)
            ASSERT_TRUE(events.AddFunctionCallback(events.FindEvent(names[index]), callbacks[index]));
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        Player::DestroyAll();
        // The events are unregistered while their manager still exists.
        Player::UnregisterTutorialEvents();
        GameEventManager::Destroy();
    }

    static inline std::map<std::string, int> s_raised;
    Player* player = nullptr;
};

TEST_F(TutorialEventsTest, EachPromptRaisesItsEventOncePerPress)
{
    EXPECT_EQ(&Player::GetTutorialEventNames(), &Player::GetTutorialEventNames());
    // GetInput gives read-only access; the cast lets the test press buttons without an input
    // device.
    PlayerInput& input = const_cast<PlayerInput&>(player->GetInput());
    input.m_bMelee = true;
    input.m_bTacticalStance = true;
    player->UpdateTutorialPrompts();
    EXPECT_EQ(s_raised["TutorialMelee"], 1);
    EXPECT_EQ(s_raised["TutorialLeftTrigger"], 1);
    // Held, not pressed again: the trigger stays quiet.
    input.m_bMelee = false;
    // The left trigger's event needs the flag set now and clear in the previous frame.
    // m_bTacticalStance is still true from the first update, so setting its Prev flag turns the
    // press into a hold.
    input.m_bTacticalStancePrev = true;
    input.m_bNextWeapon = true;
    input.m_bUse = true;
    player->UpdateTutorialPrompts();
    EXPECT_EQ(s_raised["TutorialLeftTrigger"], 1);
    EXPECT_EQ(s_raised["TutorialMelee"], 1);
    EXPECT_EQ(s_raised["TutorialChangeWeapon"], 1);
    EXPECT_EQ(s_raised["TutorialRightBumper"], 1);
    // The argument selects the event: false raises the jump, true the double jump.
    player->RaiseTutorialJumpEvent(false);
    player->RaiseTutorialJumpEvent(true);
    player->RaiseTutorialSlideEvent();
    EXPECT_EQ(s_raised["TutorialJump"], 1);
    EXPECT_EQ(s_raised["TutorialDoubleJump"], 1);
    EXPECT_EQ(s_raised["TutorialSlide"], 1);
}

// Two machines on 127.0.0.1. The host has the client's player (and its team-mate); the client addresses the
// player's network object 2 by its id.
class PlayerTeleportOnlineTest : public testing::Test {
protected:
    // Registered on both machines, in the host's id manager for the real target and in the
    // client's for remoteTarget, which is how a call made on one reaches the other.
    static constexpr std::uint64_t PlayerObjectId = 77;

    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        ASSERT_TRUE(ConnectOnLoopback(host, client));
        Player::BindRemoteCalls(host);

        mate = Player::Create(1, false);
        player = Player::Create(2, false);
        ASSERT_TRUE(mate && player);
        // Both players live on the host but belong to the client's peer, which makes them one team
        // and makes the client the rightful sender of requests.
        for (Player* const each : {mate, player}) {
            each->ApplySettings(settings, PlayerSetupContext());
            each->SetOwnerPeer(client.GetLocalGUID());
            each->SetNetworkManager(&host);
        }
        mateObject.SetGameComponent(mate);
        playerObject.SetGameComponent(player);
        mateObject.SetPosition(Vector3D(500.0f, 0.0f, 0.0f));
        auto* const online = new OnlineComponent();
        playerObject.SetOnlineComponent(online);
        online->SetNetworkObject(2, player);
        Net::NetworkIDObject* const target = online->GetNetworkObject(2);
        ASSERT_NE(target, nullptr);
        // The parent links the network object that a call arrives at to the player that has to
        // handle it.
        target->SetParent(player);
        target->SetNetworkIDManager(host.GetNetworkIDManager());
        ASSERT_TRUE(target->SetNetworkID(PlayerObjectId));
        remoteTarget.SetNetworkIDManager(client.GetNetworkIDManager());
        ASSERT_TRUE(remoteTarget.SetNetworkID(PlayerObjectId));
        marker.SetNetworkIDManager(host.GetNetworkIDManager());
        ASSERT_TRUE(marker.SetNetworkID(18));
        // The handler is a member of this fixture, so the fixture is the parent and OnMarker
        // counts in its own markers.
        marker.SetParent(this);
        ASSERT_TRUE(host.BindRPC<RPCNames::TallyScreen_ServerLeaderboardFlushComplete>(
            &PlayerTeleportOnlineTest::OnMarker));
        clientMarker.SetNetworkIDManager(client.GetNetworkIDManager());
        ASSERT_TRUE(clientMarker.SetNetworkID(18));
    }
    void TearDown() override
    {
        // The players hold a pointer to the host's manager, so they go before it disconnects.
        Player::DestroyAll();
        client.Disconnect();
        host.Disconnect();
        GameEventManager::Destroy();
    }

    void OnMarker() { ++markers; }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(host, client, done); }
    // Sends the request, then waits until a call sent after it on an ordered channel has been handled.
    void RequestTeleport(const Vector3D& position)
    {
        ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_TeleportToPosition), &remoteTarget, position, true,
                                   true, Net::UnassignedNetworkGuid));
        Settle();
    }
    void Settle()
    {
        // The count is taken before the call is sent, so an earlier marker cannot end the wait.
        // Without this wait, a check that nothing moved could pass merely because the request was
        // still on its way.
        const int before = markers;
        ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::TallyScreen_ServerLeaderboardFlushComplete), &clientMarker,
                                   Net::UnassignedNetworkGuid));
        ASSERT_TRUE(UpdateUntil([&] { return markers > before; }));
    }

    NetworkManager host;
    NetworkManager client;
    PlayerSettings settings;
    Object mateObject{true};
    Object playerObject{true};
    Player* mate = nullptr;
    Player* player = nullptr;
    Net::NetworkIDObject remoteTarget;
    Net::NetworkIDObject marker;
    Net::NetworkIDObject clientMarker;
    int markers = 0;
};

TEST_F(PlayerTeleportOnlineTest, OnlyTheOwnersRequestAfterANearTeamReviveMovesThePlayerToItsTeamMate)
{
    const Vector3D start(10.0f, 0.0f, 0.0f);
    playerObject.SetPosition(start);
    // Nobody stands at 9999, so a player found there would show that the host had used the
    // client's position.
    RequestTeleport(Vector3D(9999.0f, 0.0f, 0.0f));
    EXPECT_TRUE(playerObject.GetPosition().Equals(start, 0.0f)) << "no revive near the team: refused";

    player->AllowNearTeamTeleport();
    // The team-mate stands at x 500, and that is where the player must arrive, whatever the
    // request says.
    RequestTeleport(Vector3D(9999.0f, 0.0f, 0.0f));
    ASSERT_TRUE(UpdateUntil([&] { return playerObject.GetPosition().Equals(mateObject.GetPosition(), 0.0f); }))
        << "the host's own target, not the one sent";
    EXPECT_TRUE(player->GetStopAfterTeleport());

    // Put back at the start, so that a second request wrongly accepted would show as a move to the
    // team-mate.
    playerObject.SetPosition(start);
    RequestTeleport(Vector3D(9999.0f, 0.0f, 0.0f));
    EXPECT_TRUE(playerObject.GetPosition().Equals(start, 0.0f)) << "one request per revive";

    // A player owned by another machine: refused even after its revive.
    player->SetOwnerPeer(Net::NetworkGuid{424242});
    player->AllowNearTeamTeleport();
    RequestTeleport(Vector3D(9999.0f, 0.0f, 0.0f));
    EXPECT_TRUE(playerObject.GetPosition().Equals(start, 0.0f));
}

TEST_F(PlayerTeleportOnlineTest, OnlyTheOwnersMarkerIsTaken)
{
    const RPCName& setPending = GetRPCName(RPCNames::Player_RemoteSetPendingTeleport);
    ASSERT_TRUE(client.CallRPC(setPending, &remoteTarget, Vector3D(1.0f, 2.0f, 3.0f), 150.0f,
                               Net::UnassignedNetworkGuid));
    // An accepted marker can be waited for directly by its effect; the refused one below leaves
    // nothing to see and needs Settle.
    ASSERT_TRUE(UpdateUntil([&] { return player->IsTeleportPending(); }));
    EXPECT_TRUE(player->GetTeleportTarget().Equals(Vector3D(1.0f, 2.0f, 3.0f), 0.01f))
        << player->GetTeleportTarget().x << " " << player->GetTeleportTarget().y << " " << player->GetTeleportTarget().z;
    EXPECT_FLOAT_EQ(player->GetTeleportRadius(), 150.0f);
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::Player_RemoteTeleportComplete), &remoteTarget,
                               Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return !player->IsTeleportPending(); }));

    // The client's own id no longer matches the owner, so the same kind of call that worked above
    // must now change nothing.
    player->SetOwnerPeer(Net::NetworkGuid{424242});
    ASSERT_TRUE(client.CallRPC(setPending, &remoteTarget, Vector3D(5.0f, 5.0f, 5.0f), 10.0f,
                               Net::UnassignedNetworkGuid));
    Settle();
    for (int frame = 0; frame < 10; ++frame)
        UpdateUntil([] { return true; });
    EXPECT_FALSE(player->IsTeleportPending()) << "not the owner's marker";
}

} // namespace
} // namespace Kestrum::Test
