#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorFatboy.h"
#include "game/characters/DamageInfo.h"
#include "game/hud/HUD.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "tests/game/GameTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/LightComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Fatboy = RobotBehaviorFatboy;

// The game on the packed sample content, on the boss level: the fatboy's spawner stands at x 1600 and wakes when a
// player comes within 1500 units.
class FatboyFrameTest : public SampleGameTest {
protected:
    FatboyFrameTest() : SampleGameTest("fatboy-frame", "mission Adventure3 5\n") {}

    HUD* GetHUD() const
    {
        const ViewService* const view = GameServices::View();
        return view ? dynamic_cast<HUD*>(view->GetGameHUD()) : nullptr;
    }
};

// Through the game's frame: a player walks up, the fatboy spawns on its stationary body with its own network, mesh,
// damage volumes and lights, leaves Spawned at once, shows its boss bar, runs its first Idle, its Fire phase's oil
// attack and moves on through the loop; a head shot past its health kills it and hides the boss bar.
TEST_F(FatboyFrameTest, TheFatboySpawnsCyclesItsPhasesAndDiesWithItsBossBarHidden)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    player->TeleportToPosition(Vector3D(500.0f, 0.0f, 60.0f), true, false);
    testing::internal::CaptureStderr();
    Fatboy* fatboy = nullptr;
    ASSERT_TRUE(RunFramesUntil(300, [&] { return (fatboy = FindBehavior<Fatboy>()) != nullptr; }));
    ASSERT_TRUE(RunFramesUntil(30, [&] { return fatboy->IsInitialised(); }));
    Robot& robot = fatboy->GetRobot();
    ASSERT_NE(fatboy->GetStationaryRobot(), nullptr) << "the sample fatboy's \"Class\"";
    EXPECT_NEAR(robot.GetPosition().x, 1600.0f, 1.0f);
    EXPECT_NE(fatboy->GetAIState(), Fatboy::Spawned);

    // The network of Animation\Fatboy.mor: every id the behaviour looks up, and the swipe's length from it.
    for (std::uint32_t id = 0; id < Fatboy::AnimationIdCount; ++id)
        EXPECT_NE(fatboy->GetAnimationId(static_cast<Fatboy::AnimationId>(id)), Character::InvalidAnimationId) << id;
    EXPECT_EQ(fatboy->GetSwipeDuration(), 1.0f) << "\"OUTSwipeTime\"";
    // A swipe length of the network at or below 0 or above 100 gives way to "SwipeAnimDuration" (1.25).
    const std::uint16_t swipeTime = fatboy->GetAnimationId(Fatboy::Anim_SwipeTime);
    struct Swipe {
        float network;
        float length;
    };
    for (const Swipe& swipe : {Swipe{2.5f, 2.5f}, Swipe{100.0f, 100.0f}, Swipe{0.0f, 1.25f}, Swipe{-1.0f, 1.25f},
                               Swipe{100.5f, 1.25f}, Swipe{1.0f, 1.0f}}) {
        robot.SetControlParameterFloat(swipeTime, swipe.network);
        fatboy->InitializeAnimationControlParameters();
        EXPECT_EQ(fatboy->GetSwipeDuration(), swipe.length) << swipe.network;
    }
    // The mesh's damage volumes, which the settings' hit-part lists name.
    const Object* const owner = robot.GetOwner();
    ASSERT_NE(owner, nullptr);
    const auto* const volumes = dynamic_cast<const PhysXDamageCollisionComponent*>(
        owner->GetComponentByType(ComponentTypes::PhysXDamageCollision));
    ASSERT_NE(volumes, nullptr);
    // They sit where the mesh shows them, ahead of the body toward the players (-x): the right arm low, the left arm
    // above it, the head on top.
    struct Volume {
        const char* name;
        Vector3D centre;
    };
    const Vector3D feet = owner->GetPosition();
    for (const Volume& volume : {Volume{"RightArmVolume", Vector3D(-170.0f, 0.0f, 65.0f)},
                                 Volume{"LeftArmVolume", Vector3D(-170.0f, 0.0f, 190.0f)},
                                 Volume{"HeadVolume", Vector3D(-40.0f, 0.0f, 305.0f)}}) {
        const std::int32_t index = volumes->FindVolumeByActorName(String(volume.name));
        ASSERT_GE(index, 0) << volume.name;
        const Vector3D centre = volumes->GetVolumeBounds(static_cast<std::uint32_t>(index)).GetCenter() - feet;
        EXPECT_NEAR(centre.x, volume.centre.x, 1.0f) << volume.name;
        EXPECT_NEAR(centre.y, volume.centre.y, 1.0f) << volume.name;
        EXPECT_NEAR(centre.z, volume.centre.z, 1.0f) << volume.name;
    }
    // The effect carrier and the four lights of the attached-light records; the death light starts dark.
    EXPECT_TRUE(fatboy->GetEffectCarrier().IsValid());
    for (const ObjectHandle light : {fatboy->GetFurnaceLight(), fatboy->GetHeadLight(), fatboy->GetMouthLight(),
                                     fatboy->GetDeathLight()}) {
        ASSERT_NE(light.GetPtr(), nullptr);
        EXPECT_NE(light.GetPtr()->GetLightComponent(), nullptr);
    }

    // "UseGravity": it settles on the floor (top z 0) below its spawner; its hands rest on the floor ahead of it
    // toward the players and its mouth is ahead of its neck.
    ASSERT_TRUE(RunFramesUntil(300, [&] { return std::fabs(robot.GetPosition().z) < 3.0f; })) << robot.GetPosition().z;
    auto* const animation = dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent());
    ASSERT_NE(animation, nullptr);
    const Vector3D base = robot.GetPosition();
    for (const char* const hand : {"RightHand", "LeftHand"}) {
        const std::int32_t bone = animation->GetBoneIndex(String(hand));
        ASSERT_GE(bone, 0) << hand;
        const Vector3D position = animation->GetBoneWorldPosition(bone) - base;
        EXPECT_LT(position.x, -100.0f) << hand;
        EXPECT_LT(position.z, 60.0f) << hand;
    }
    const std::int32_t mouth = animation->GetBoneIndex(String("FireBone"));
    const std::int32_t neck = animation->GetBoneIndex(String("FireBoneParent"));
    ASSERT_GE(mouth, 0);
    ASSERT_GE(neck, 0);
    EXPECT_LT(animation->GetBoneWorldPosition(mouth).x, animation->GetBoneWorldPosition(neck).x);

    HUD* const hud = GetHUD();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(RunFramesUntil(30, [&] { return hud->IsBossBarVisible(); })) << "the player stands near it";
    EXPECT_FLOAT_EQ(hud->GetBossHealth(), 1.0f);

    // The first Idle, the Fire phase's oil attack, the next Idle, and on into the arm phases.
    ASSERT_TRUE(RunFramesUntil(1200, [&] { return fatboy->GetPhaseIndex() >= 3; }));

    DamageInfo damage;
    damage.Amount = 2.0f * robot.GetMaxHealth();
    damage.Type = DamageType_Projectile;
    damage.IgnoresHitImmunity = true;
    damage.HitParts.PushBack(String("HeadVolume"));
    robot.TakeDamage(damage);
    ASSERT_TRUE(robot.IsDead());
    EXPECT_FALSE(hud->IsBossBarVisible());
    RunFrames(10);
    EXPECT_FALSE(hud->IsBossBarVisible());

    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* const line : {"fatboy AI \"Spawned\" -> \"Idle\" (phase \"Idle\")",
                                   "fatboy phase \"Idle\" -> \"Fire\"",
                                   "fatboy AI \"Idle\" -> \"PreVomitOilPause\" (phase \"Fire\")",
                                   "fatboy AI \"PreVomitOilPause\" -> \"VomitOil\" (phase \"Fire\")",
                                   "fatboy AI \"VomitOil\" -> \"PostVomitOilPause\" (phase \"Fire\")",
                                   "fatboy AI \"PostVomitOilPause\" -> \"IgniteOil\" (phase \"Fire\")",
                                   "fatboy AI \"IgniteOil\" -> \"Idle\" (phase \"Fire\")",
                                   "fatboy phase \"Fire\" -> \"Idle\"", "fatboy phase \"Idle\" -> \"Swipe\"",
                                   "fatboy dies; the boss bar is hidden"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

#ifdef KESTRUM_SCRIPTS_DIR
// The boss level's script, data/scripts/RobotTestBosses.input, played frame by frame.
class BossScriptTest : public SampleScriptTest {
protected:
    BossScriptTest() : SampleScriptTest("robot-test-bosses", "RobotTestBosses.input") {}
};

// One player meets every phase of the sample fatboy, in its order: the oil attack, a swipe that grabs and shakes
// him, the ground pound, and its death to his rifle, which he survives; he then walks into the room, where the room
// boss's first sequence starts and brings its wave.
TEST_F(BossScriptTest, OnePlayerSeesEveryFatboyPhaseAndWalksIntoTheRoom)
{
    bool died = false;
    const std::string text = PlayScript(1800, 60, [&] {
        if (const Player* const one = Player::GetPlayer(0))
            died = died || one->IsDead();
    });
    const std::vector<std::string> lines = SplitLines(text);
    const std::string fatboy = "Robots: \"[^\"]*Fatboy\" ";
    const char* const player = "\"Player_0\"";
    const std::vector<std::string> expected = {
        fatboy + "fatboy phase \"Idle\" -> \"Fire\"",
        fatboy + "fatboy AI \"PostVomitOilPause\" -> \"IgniteOil\" \\(phase \"Fire\"\\)",
        fatboy + "fatboy phase \"Fire\" -> \"Idle\"",
        fatboy + "fatboy phase \"Idle\" -> \"Swipe\"",
        fatboy + "arm \"(Right|Left)\" grabs player " + player,
        fatboy + "shakes player " + player + " for [0-9.]+",
        fatboy + "fatboy phase \"HoldPlayer\" -> \"Idle\"",
        fatboy + "fatboy phase \"Idle\" -> \"GroundPound\"",
        fatboy + "arm \"(Right|Left)\" pound lands at .*",
        fatboy + "fatboy dies; the boss bar is hidden",
        "Level: room boss \"RoomBoss\" sequence 1 of 2 starts",
        "Level: room boss \"RoomBoss\" step 2: \"Event\" .*",
        "Robots: \"TestBot\" spawned by \".*Spawn_RoomBossWave_1\" .*",
    };
    std::size_t from = 0;
    for (const std::string& pattern : expected) {
        const int at = FindLine(lines, pattern, from);
        ASSERT_GE(at, 0) << "no line \"" << pattern << "\" after line " << from << " (of " << lines.size() << ")\n"
                         << text;
        from = static_cast<std::size_t>(at) + 1;
    }
    EXPECT_FALSE(died);
}
#endif

} // namespace
} // namespace Kestrum::Test
