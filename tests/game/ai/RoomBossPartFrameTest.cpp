#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorOverlord.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/ai/RoomBossComponents.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/robots/LateClientTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Kestrum::Test {
namespace {

template <class Part>
Part* FindRoomBossPart()
{
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
        if (auto* const part = dynamic_cast<Part*>(object->GetGameComponent()))
            return part;
    }
    return nullptr;
}

template <class Behavior>
Behavior* AttachedBehavior(const RoomBossBaseComponent& part)
{
    const Object* const object = part.GetAttachedRobot(0).GetPtr();
    auto* const robot = object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
    return robot ? dynamic_cast<Behavior*>(robot->GetBehavior()) : nullptr;
}

bool PartParameter(const Object& object, const char* name)
{
    auto* const animation = static_cast<AnimationComponent*>(object.GetAnimationComponent());
    return animation && animation->GetControlParameterBool(animation->GetNodeIDByName(name));
}

DamageInfo RoomBossBlow(const float amount)
{
    DamageInfo blow;
    blow.Type = DamageType_Projectile;
    blow.Amount = amount;
    return blow;
}

// The game on the packed sample content, on the boss level: the room's turret and overlord spawn as the level starts
// and ride on their parts.
class RoomBossPartFrameTest : public SampleGameTest {
protected:
    RoomBossPartFrameTest() : SampleGameTest("roomboss-part-frame", "mission Adventure3 5\n") {}
};

// Through the game's frame: the turret and the overlord spawn attached to their parts and wait retracted (the
// overlord refuses damage); told to emerge, each part shows its effect, comes out after its pause and lets its robot
// out after its emerge duration; the overlord shows the selected pose and can be hurt, and its death raises the kill
// event, on which the turret part retracts its turret while the overlord part stays.
TEST_F(RoomBossPartFrameTest, TheRoomsTurretAndOverlordRideTheirPartsAndEmergeWhenTold)
{
    RoomBossTurretComponent* turretPart = nullptr;
    RoomBossOverlordComponent* overlordPart = nullptr;
    ASSERT_TRUE(RunFramesUntil(300, [&] {
        turretPart = FindRoomBossPart<RoomBossTurretComponent>();
        overlordPart = FindRoomBossPart<RoomBossOverlordComponent>();
        return turretPart && overlordPart && turretPart->GetAttachedRobotCount() == 1 &&
               overlordPart->GetAttachedRobotCount() == 1;
    }));
    EXPECT_EQ(turretPart->GetPreEmergePause(), 1.0f) << "the level's settings";
    EXPECT_NE(turretPart->GetEmergeParameterId(), RoomBossBaseComponent::InvalidParameterId) << "the part's network";
    EXPECT_NE(turretPart->GetRemoteCallTarget(), nullptr);
    RobotBehaviorTurret* const turret = AttachedBehavior<RobotBehaviorTurret>(*turretPart);
    RobotBehaviorOverlord* const overlord = AttachedBehavior<RobotBehaviorOverlord>(*overlordPart);
    ASSERT_TRUE(turret && overlord);
    EXPECT_TRUE(turret->IsRoomBossRobot() && overlord->IsRoomBossRobot());
    EXPECT_TRUE(turret->IsInvincible());
    RunFrames(30);
    EXPECT_EQ(turret->GetMovementState(), RobotBehaviorTurret::EmergeRetract);
    EXPECT_EQ(overlord->GetMovementState(), RobotBehaviorOverlord::Movement_Idle);
    Robot& overlordRobot = overlord->GetRobot();
    EXPECT_NEAR(overlordRobot.GetPosition().x, 5800.0f, 1.0f);
    EXPECT_NEAR(turret->GetRobot().GetPosition().z, 540.0f, 5.0f) << "hanging under its part";
    const float health = overlordRobot.GetHealth();
    overlordRobot.TakeDamage(RoomBossBlow(50.0f));
    EXPECT_EQ(overlordRobot.GetHealth(), health) << "retracted";

    // Ends the capture however the test leaves, so a failed assertion does not leave it open for the next test.
    struct StderrCapture {
        bool taken = false;
        StderrCapture() { testing::internal::CaptureStderr(); }
        ~StderrCapture()
        {
            if (!taken)
                testing::internal::GetCapturedStderr();
        }
        std::string Take()
        {
            taken = true;
            return testing::internal::GetCapturedStderr();
        }
    } capture;
    overlordPart->RegisterScriptedAnimParam(HString("BossPoseLeft"));
    EXPECT_GE(overlord->GetAnimationParameterCount(), 1u) << "the room's step files register theirs too";
    turretPart->BeginEmergeOrRetract(true);
    overlordPart->BeginEmergeOrRetract(true);
    EXPECT_EQ(turretPart->GetPreEmergeEffectCount(), 1u);
    ASSERT_TRUE(RunFramesUntil(600, [&] {
        return turret->GetMovementState() == RobotBehaviorTurret::Idle &&
               overlord->GetMovementState() == RobotBehaviorOverlord::Movement_Emerge;
    }));
    EXPECT_TRUE(turretPart->IsEmerged() && overlordPart->IsEmerged());
    EXPECT_TRUE(PartParameter(*overlordPart->GetOwner(), "ControlParameters|Emerge"));
    overlordPart->ClientTurnOnScriptedAnimParam(HString("BossPoseLeft"));
    EXPECT_TRUE(PartParameter(*overlordRobot.GetOwner(), "ControlParameters|BossPoseLeft"));
    overlordRobot.TakeDamage(RoomBossBlow(50.0f));
    EXPECT_LT(overlordRobot.GetHealth(), health) << "out";

    overlordRobot.TakeDamage(RoomBossBlow(1.0e6f));
    ASSERT_TRUE(overlordRobot.IsDead());
    // The room's coordinator ends the fight on the kill event too, so the turret may die rather than hide, and its
    // object (with the behaviour) may be gone: it is read through its handle.
    const ObjectHandle turretObject = turret->GetRobot().GetOwner()->GetHandle();
    const bool retracted = RunFramesUntil(600, [&] {
        const Object* const object = turretObject.GetPtr();
        const bool gone = !object || object->IsPendingDeletion();
        return !turretPart->IsEmerged() && (gone || turret->GetRobot().IsDead() ||
                                            turret->GetMovementState() == RobotBehaviorTurret::EmergeRetract);
    });
    const std::string log = capture.Take();
    ASSERT_TRUE(retracted);
    EXPECT_TRUE(overlordPart->IsEmerged()) << "the overlord part stays";
    for (const char* line : {"room boss \"levels\\sample\\bosstest.RoomBossTurretPart\" emerges",
                             "room boss \"levels\\sample\\bosstest.RoomBossOverlordPart\" emerges",
                             "overlord \"Idle\" -> \"Emerge\"", "overlord killed: \"global.Const_OverlordKilled\"",
                             "room boss \"levels\\sample\\bosstest.RoomBossTurretPart\" retracts"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The game hosting the boss level, and a bare client forging the host's calls to the turret part: the sender rule
// refuses both (the effect calls were open to any sender before), and the part shows nothing.
class RoomBossPartNetworkTest : public LateClientTest {
protected:
    RoomBossPartNetworkTest() : LateClientTest("roomboss-part-network", "mission Adventure3 5\n") {}
};

TEST_F(RoomBossPartNetworkTest, AClientsForgedCallsToAPartAreRefused)
{
    RoomBossTurretComponent* part = nullptr;
    ASSERT_TRUE(Run([&] { return (part = FindRoomBossPart<RoomBossTurretComponent>()) != nullptr; }));
    part->RegisterScriptedAnimParam(HString("BossPoseLeft"));
    const Net::NetworkIDObject* const target = part->GetRemoteCallTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->GetNetworkID(), Net::UnassignedNetworkID);
    Net::NetworkIDObject forged;
    forged.SetNetworkIDManager(client.GetNetworkIDManager());
    ASSERT_TRUE(forged.SetNetworkID(target->GetNetworkID()));

    NetworkManager& host = *NetworkManager::GetInstance();
    const std::uint32_t refusedBefore = host.GetRPCPlugin()->GetRefusedCallCount();
    const char* const pose = "BossPoseLeft";
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::RoomBossBaseComponent_ClientTurnOnScriptedAnimParam), &forged, pose,
                               Net::UnassignedNetworkGuid));
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::RoomBossBaseComponent_PlayPreEmergeEffects), &forged,
                               Net::UnassignedNetworkGuid));
    ASSERT_TRUE(client.CallRPC(GetRPCName(RPCNames::RoomBossBaseComponent_PlayPreRetractEffects), &forged,
                               Net::UnassignedNetworkGuid));
    ASSERT_TRUE(Run([&] { return host.GetRPCPlugin()->GetRefusedCallCount() >= refusedBefore + 3; }));
    EXPECT_FALSE(PartParameter(*part->GetOwner(), "ControlParameters|BossPoseLeft"));
    EXPECT_EQ(part->GetPreEmergeEffectCount(), 0u);
    EXPECT_EQ(part->GetPreRetractEffectCount(), 0u);
}

} // namespace
} // namespace Kestrum::Test
