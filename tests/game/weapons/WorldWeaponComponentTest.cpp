/*
 * Checks a weapon placed in the level at two depths: the bare component, fed with hand-made
 * settings and rotations, and the component inside the running game on its sample content. The
 * bare tests compare what LoadSettings leaves in the mask, names and damage, and how a rotation
 * becomes an aim angle. The fixture boots the game from an input script, finds the component among
 * the scene's objects, and watches its Weapon's round counter while events or the walking player
 * set it off. A fixture test has to call Start first, since m_worldWeapon is null until then.
 */
#include "core/events/GameEventManager.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/app/spine/InputScript.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WorldWeaponComponent.h"
#include "tests/game/GameTestSupport.h"
#include "world/level/LevelInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

constexpr float Pi = 3.14159265f;

// A null flag leaves its key out of the section altogether, which lets a case test the component's
// default apart from a written "true" or "false".
void SetValues(IniSection& section, const char* const hitPlayers, const char* const hitRobots)
{
    section.SetValue(String("Weapon"), String("WallGun"));
    section.SetValue(String("FireStartEvent"), String("Start"));
    section.SetValue(String("FireEndEvent"), String("Stop"));
    section.SetValue(String("Damage"), String("12.5"));
    if (hitPlayers)
        section.SetValue(String("HitPlayers"), String(hitPlayers));
    if (hitRobots)
        section.SetValue(String("HitRobots"), String(hitRobots));
}

// The mask starts as the holder-less weapon's; players are bit 22, robots bits 23 and 27.
TEST(WorldWeaponComponentTest, TheHitFlagsTakeTheirBitsOutOfTheHolderlessMask)
{
    struct Case {
        const char* hitPlayers;
        const char* hitRobots;
        std::uint32_t mask;
    };
    // Bit 22 is 0x00400000 and bits 23 and 27 together are 0x08800000. Taking the robots out of
    // 0xa8e0001e gives 0xa060001e, taking the players out gives 0xa8a0001e, and taking out both
    // gives 0xa020001e. A missing key takes nothing out.
    const Case cases[] = {
        {nullptr, nullptr, 0xa8e0001eu},
        {"true", "false", 0xa060001eu},
        {"false", nullptr, 0xa8a0001eu},
        {"false", "false", 0xa020001eu},
    };
    for (const Case& c : cases) {
        // Section and component are made anew for each case, so a key set by one case can't stand
        // in for a key the next one leaves out.
        IniSection section(String("Gun"));
        SetValues(section, c.hitPlayers, c.hitRobots);
        WorldWeaponComponent component;
        component.LoadSettings(section);
        EXPECT_EQ(component.GetCollisionMask(), c.mask)
            << (c.hitPlayers ? c.hitPlayers : "-") << " " << (c.hitRobots ? c.hitRobots : "-");
        // The weapon name is expected in lower case although the section says "WallGun"; the event
        // names are expected as they were written.
        EXPECT_EQ(String(component.GetWeaponName().CStr()), String("wallgun"));
        EXPECT_EQ(component.GetFireStartEvent(), String("Start"));
        EXPECT_EQ(component.GetFireEndEvent(), String("Stop"));
        // 12.5 has an exact binary form, so plain equality holds. No level scale is in the value
        // at this point, unlike in the running game further down.
        EXPECT_EQ(component.GetDamage(), 12.5f);
    }
}

// Only a post-loaded component listens to its events: one that goes before leaves the names' other holders alone.
TEST(WorldWeaponComponentTest, AComponentGoneBeforeItsPostLoadReleasesNoEventName)
{
    ASSERT_TRUE(GameEventManager::Create());
    GameEventManager& events = *GameEventManager::GetInstance();
    // The test takes one use of the very name that SetValues writes as the start event, so a wrong
    // release by the component would hit this use.
    const std::int32_t start = events.AcquireEventName(String("Start"));
    ASSERT_NE(start, GameEventManager::InvalidEventId);
    {
        // The inner scope ends the component after LoadSettings but before any post-load, and
        // before the use count is read.
        IniSection section(String("Gun"));
        SetValues(section, nullptr, nullptr);
        WorldWeaponComponent component;
        component.LoadSettings(section);
    }
    // The one use left is the test's own. A component that released a name it had never acquired
    // would bring the count to 0.
    EXPECT_EQ(events.GetNameUseCount(start), 1);
    EXPECT_TRUE(events.IsEventRegistered(start));
    GameEventManager::Destroy();
}

// The aim read from the weapon object's X axis is the angle the weapon turns back into that direction.
TEST(WorldWeaponComponentTest, TheAimFollowsTheXAxisOfTheRotation)
{
    struct Case {
        float angle;
        Vector3D axis;
    };
    // Every axis is (cos a, 0, sin a) for its angle a: a quarter turn aims along +Z, three
    // quarters along -Z. The angle 0.5 covers a direction off the axes, where swapped or
    // mis-signed components would show.
    const Case cases[] = {
        {0.0f, Vector3D(1.0f, 0.0f, 0.0f)},
        {Pi / 2.0f, Vector3D(0.0f, 0.0f, 1.0f)},
        {Pi, Vector3D(-1.0f, 0.0f, 0.0f)},
        {3.0f * Pi / 2.0f, Vector3D(0.0f, 0.0f, -1.0f)},
        {0.5f, Vector3D(std::cos(0.5f), 0.0f, std::sin(0.5f))},
    };
    for (const Case& c : cases) {
        // The weapon fires along unit X turned by the rotation about Y by minus its aim.
        const Quaternion rotation = Quaternion::CreateFromRotationY(-c.angle);
        // Checks the table itself against the rotation first, so a failure here points to the
        // turning convention and not to GetAimAngle.
        EXPECT_TRUE(rotation.Rotate(Vector3D::UnitX).Equals(c.axis, 1e-4f)) << c.angle;
        // The angle is expected to count up from 0 through the full turn: -Z has to give 3 * Pi /
        // 2, about 4.712, and not the equal direction -1.571.
        EXPECT_NEAR(WorldWeaponComponent::GetAimAngle(rotation), c.angle, 1e-3f);
    }
    // A turn about the depth axis alone leaves the X axis where it was.
    EXPECT_NEAR(WorldWeaponComponent::GetAimAngle(Quaternion::Identity), 0.0f, 1e-6f);
}

// The game on the sample content, on the movement test level, whose world weapon waits for "TurretFire" and
// "TurretStop"; the script only names the mission, or also walks the player right into the weapon's trigger.
class WorldWeaponSampleGame : public testing::Test {
protected:
    // Returns void because the ASSERT_ macros leave the function with a plain return.
    void Start(const char* const script)
    {
        WriteTextFile(m_script, script);
        // Kept in a member because the argument list holds only a pointer to its characters; the
        // member is declared before the application and so outlives it.
        m_argument = "-inputscript=" + m_script.string();
        m_application =
            std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), {"game", "-van", m_argument.c_str()}));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        ASSERT_TRUE(m_application->IsInitialized());
        // Loading takes an unknown number of frames, so this updates until the game plays and has
        // a player. The limit of 20 turns a start that never finishes into a failed assertion
        // instead of an endless loop.
        for (int frame = 0; frame < 20 && !(m_application->IsPlaying() && Player::GetPlayerCount() > 0); ++frame)
            m_application->Update(1.0f / 60.0f);
        ASSERT_TRUE(m_application->IsPlaying());
        ASSERT_EQ(m_application->GetCurrentMissionKey(), MissionKey(HString("Adventure2"), 0));
        m_worldWeapon = FindWorldWeapon();
        ASSERT_NE(m_worldWeapon, nullptr);
        ASSERT_NE(m_worldWeapon->GetWeapon(), nullptr);
    }
    void TearDown() override
    {
        // The application is null if the test ended before Start made it.
        if (m_application)
            m_application->Shutdown();
    }
    WorldWeaponComponent* FindWorldWeapon() const
    {
        const SceneManager* const scene = m_application->GetEngine().GetSceneManager();
        if (!scene || !scene->GetRootInstance())
            return nullptr;
        LevelInstance::ObjectHandleList objects;
        scene->GetRootInstance()->CollectObjects(objects, true);
        for (const ObjectHandle handle : objects) {
            const Object* const object = handle.GetPtr();
            // A handle whose object is gone gives null, and dynamic_cast turns a null or different
            // component into null, so both are passed over and the first world weapon found is
            // returned.
            if (auto* const weapon = object ? dynamic_cast<WorldWeaponComponent*>(object->GetGameComponent()) : nullptr)
                return weapon;
        }
        return nullptr;
    }
    // Each frame is 1/30 s, so 30 frames make a second of game time; the burst checks below count
    // on this.
    void RunFrames(const int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
            m_application->Update(1.0f / 30.0f);
    }
    void Raise(const String& name)
    {
        GameEventManager* const events = GameEventManager::GetInstance();
        ASSERT_NE(events, nullptr);
        // The name is only looked up, so raising an event that nobody has registered fails here
        // instead of passing unnoticed.
        const std::int32_t id = events->FindEvent(name);
        ASSERT_NE(id, GameEventManager::InvalidEventId) << name.CStr();
        events->TriggerEvent(id);
    }

    // The order of these members matters: the data home and the script path are built from the
    // folder, and the application comes after the folder, the environment variable and the
    // mounting so that it is destroyed before them.
    const TemporaryFolder m_userData{"world-weapon-sample"};
    const ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_userData.GetPath().string()};
    const ScopedPackageMounting m_mounting;
    const std::filesystem::path m_script = m_userData.GetPath() / "world-weapon.input";
    std::string m_argument;
    std::unique_ptr<CorvaneGameApp> m_application;
    // Points into the running scene and owns nothing.
    WorldWeaponComponent* m_worldWeapon = nullptr;
};

TEST_F(WorldWeaponSampleGame, TheWeaponFiresBetweenItsTwoEventsWithItsMask)
{
    Start("mission Adventure2 0\n");
    WorldWeaponComponent& component = *m_worldWeapon;
    Weapon& weapon = *component.GetWeapon();
    // "HitRobots = false": the holder-less mask without the robots' bits, handed to the weapon.
    EXPECT_EQ(component.GetCollisionMask(), 0xa060001eu);
    // The sample's damage of 10 is expected multiplied by entry 0 of the level's world damage
    // scale table.
    EXPECT_FLOAT_EQ(component.GetDamage(), 10.0f * m_application->GetLevelSettings().GetWorldDamageScaleTable().GetScale(0));
    EXPECT_NEAR(weapon.GetAimAngle(), 0.0f, 1e-4f) << "an unturned gun aims along +X";
    const Object* const gun = component.GetWeaponObject().GetPtr();
    ASSERT_NE(gun, nullptr);
    EXPECT_TRUE(gun->GetPosition().Equals(component.GetOwner()->GetPosition(), 0.01f));

    RunFrames(10);
    EXPECT_EQ(weapon.GetRoundsFired(), 0u) << "nothing fires before the start event";
    Raise(component.GetFireStartEvent());
    // 12 frames are 0.4 s, a quarter of the 1.6 s burst: long enough for a first round, too short
    // for all eight.
    RunFrames(12);
    const std::uint32_t fired = weapon.GetRoundsFired();
    EXPECT_GT(fired, 0u);
    EXPECT_TRUE(weapon.IsBurstInProgress()) << "eight rounds over 1.6 s are still coming";
    Raise(component.GetFireEndEvent());
    // Two seconds outlast a whole burst, so any round still to come after the end event would show
    // in the counter.
    RunFrames(60);
    EXPECT_EQ(weapon.GetRoundsFired(), fired) << "the end event cut the burst short";
    EXPECT_FALSE(weapon.IsBurstInProgress());

    Raise(component.GetFireStartEvent());
    RunFrames(60);
    // The new start has to add all eight rounds, not just those the end event cut off.
    EXPECT_EQ(weapon.GetRoundsFired(), fired + 8u) << "a later start fires a whole burst";
}

// The sample walk's way across the level (data/scripts/PlayerTestWalk.input): jumps onto the slope, drops
// through the platform and walks right, into the gun's trigger past the platform; the gun's rounds hit it there.
TEST_F(WorldWeaponSampleGame, ThePlayerWalkingIntoTheTriggerIsHurt)
{
    // After the mission line, each line gives a time, a key and 1 for down or 0 for up. The last D
    // is never released, so the player keeps walking until the loop below ends.
    Start("mission Adventure2 0\n0.50 key D 1\n0.75 key Space 1\n0.80 key Space 0\n1.10 key Space 1\n"
          "1.15 key Space 0\n3.10 key D 0\n3.50 key S 1\n3.70 key S 0\n4.00 key D 1\n");
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    const Player& player = *Player::GetPlayer(0);
    const Weapon& weapon = *m_worldWeapon->GetWeapon();
    const float full = player.GetHealth();
    ASSERT_GT(full, 0.0f);
    testing::internal::CaptureStderr();
    // Runs at most 300 frames, which is 10 s, and stops at the first loss of health, so the
    // position checked afterwards is the one where the player was first hurt.
    for (int frame = 0; frame < 300 && !(player.GetHealth() < full); ++frame)
        RunFrames(1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_LT(player.GetHealth(), full) << log;
    EXPECT_GT(weapon.GetRoundsFired(), 0u);
    EXPECT_GT(player.GetPosition().x, 1950.0f) << "hurt only once inside the trigger";
    EXPECT_NE(log.find("WorldWeapon: \"turret\" starts firing"), std::string::npos) << log;
    EXPECT_NE(log.find("Weapon: \"turret\" hit \"Player_0\""), std::string::npos) << log;
}

} // namespace
} // namespace Kestrum::Test
