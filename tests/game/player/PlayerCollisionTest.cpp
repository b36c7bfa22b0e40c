#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/player/PlayerCollision.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXScene.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

class PlayerCollisionGame : public SampleGameTest {
protected:
    PlayerCollisionGame() : SampleGameTest("game-player-collision") {}
};

// A spawned player is a player object whose box is in the players' group and whose damage volume, in the
// damage group, follows it: a ray with only the players' damage bit finds it where it stands.
TEST_F(PlayerCollisionGame, ASpawnedPlayerIsAPlayerObjectThatRoundsCanHit)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    Object& object = *player.GetOwner();
    EXPECT_EQ(object.GetObjectType(), ObjectType_Player);
    const auto* const movement = static_cast<const MovementComponent*>(object.GetMovementComponent());
    ASSERT_NE(movement, nullptr);
    EXPECT_EQ(movement->GetCollisionGroup(), PlayerMovementCollisionGroup);
    const auto* const damage =
        static_cast<const PhysXDamageCollisionComponent*>(object.GetComponentByType(ComponentTypes::PhysXDamageCollision));
    ASSERT_NE(damage, nullptr);
    ASSERT_EQ(damage->GetVolumeCount(), 1u);
    std::uint16_t group = 0;
    ASSERT_TRUE(damage->GetVolumeGroup(group, 0));
    EXPECT_EQ(group, PlayerDamageCollisionGroup);

    for (int frame = 0; frame < 5; ++frame)
        m_application->Update(1.0f / 30.0f);
    const Vector3D middle = object.GetPosition() + Vector3D(0.0f, 0.0f, movement->GetExtents().z);
    String actor;
    const ObjectHandle hit = GetPhysicsScene()->Raycast(middle - Vector3D(300.0f, 0.0f, 0.0f), Vector3D(1.0f, 0.0f, 0.0f),
                                                        600.0f, actor, nullptr, nullptr, 1u << PlayerDamageCollisionGroup);
    EXPECT_EQ(hit, object.GetHandle());
}

} // namespace
} // namespace Kestrum::Test
