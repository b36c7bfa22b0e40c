#include "game/characters/Character.h"
#include "game/player/CorvaneMovementComponent.h"
#include "tests/world/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

class LandingCharacter : public Character {
public:
    void OnLanded() override
    {
        ++landings;
        Character::OnLanded();
    }
    std::uint32_t landings = 0;
};

// A floor whose top is at z 0, owned by an object (moving world geometry when asked), a wall at x 200, and a
// character's box of half extents (20, 20, 40) standing a little above the floor at x 0.
class CharacterMovementTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        floor = &MakeObject();
        StaticBox(Vector3D(0.0f, 0.0f, -10.0f), Vector3D(2000.0f, 1000.0f, 10.0f), floor->GetHandle());
        StaticBox(Vector3D(200.0f, 0.0f, 500.0f), Vector3D(10.0f, 1000.0f, 500.0f));
        Object& object = MakeObject();
        movement = CorvaneMovementComponent::Create(*scene, Vector3D(0.0f, 0.0f, 50.0f), Vector3D(20.0f, 20.0f, 40.0f));
        ASSERT_NE(movement, nullptr);
        object.SetMovementComponent(movement);
        character = new LandingCharacter();
        object.SetGameComponent(character);
    }

    Object* floor = nullptr;
    MovementComponent* movement = nullptr;
    LandingCharacter* character = nullptr;
};

} // namespace

// MoveBy slides the box along what it meets, Translate goes through; the ground update finds the floor once and
// lands once.
TEST_F(CharacterMovementTest, MovesCollideAndTheGroundUpdateLandsOnce)
{
    character->MoveBy(Vector3D(0.0f, 0.0f, -100.0f));
    EXPECT_NEAR(movement->GetPosition().z, 40.0f, movement->GetSkinWidth() + 0.5f) << "stopped by the floor";
    character->UpdateGroundState();
    character->UpdateGroundState();
    EXPECT_TRUE(character->IsOnGround());
    EXPECT_NEAR(character->GetGroundNormal().z, 1.0f, 1e-3f);
    EXPECT_EQ(character->landings, 1u);

    character->MoveBy(Vector3D(500.0f, 0.0f, 0.0f));
    EXPECT_LT(movement->GetPosition().x, 171.0f) << "stopped by the wall";
    EXPECT_GT(movement->GetPosition().x, 150.0f);
    character->Translate(Vector3D(500.0f, 0.0f, 0.0f));
    EXPECT_GT(movement->GetPosition().x, 600.0f) << "placed through it";
}

// Standing on moving world geometry carries the character along its move once a frame: the flag that says so
// is cleared at the start of each frame's update.
TEST_F(CharacterMovementTest, MovingGeometryCarriesTheCharacterOnceAFrame)
{
    floor->SetObjectType(ObjectType_DynamicWorldGeometry);
    character->MoveBy(Vector3D(0.0f, 0.0f, -100.0f));
    character->UpdateGroundState();
    ASSERT_TRUE(character->IsOnGround());
    const float startX = movement->GetPosition().x;

    floor->SetPosition(floor->GetPosition() + Vector3D(30.0f, 0.0f, 0.0f));
    character->ClearCarriedByPlatform();
    character->UpdateGroundState();
    EXPECT_TRUE(character->IsCarriedByPlatform());
    EXPECT_NEAR(movement->GetPosition().x, startX + 30.0f, 0.5f);
    floor->SetPosition(floor->GetPosition() + Vector3D(30.0f, 0.0f, 0.0f));
    character->UpdateGroundState();
    EXPECT_NEAR(movement->GetPosition().x, startX + 30.0f, 0.5f) << "carried once this frame";

    character->Tick(1.0f / 30.0f);
    EXPECT_FALSE(character->IsCarriedByPlatform()) << "a new frame";
    floor->SetPosition(floor->GetPosition() + Vector3D(-20.0f, 0.0f, 0.0f));
    character->UpdateGroundState();
    EXPECT_NEAR(movement->GetPosition().x, startX + 10.0f, 0.5f) << "carried by the next frame's move";
}

} // namespace Kestrum::Test
