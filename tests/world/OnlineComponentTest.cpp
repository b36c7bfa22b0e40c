/*
 * Checks how an online component brings an object to a position given by the server.
 * SetServerPosition sets the target, and each ApplyServerPosition call advances the blend: a step
 * on the way goes through the movement component, while the last one sets the object's position
 * directly. The mover here lists the steps it is asked for, which tells a moved step from a placed
 * one.
 */
#include "PhysicsWorldTestSupport.h"

#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"

#include <vector>

namespace Kestrum::Test {
namespace {

// A mover that takes every step it is asked for and remembers it.
class RecordingMover : public MovementComponent {
public:
    explicit RecordingMover(PhysXScene& scene)
        : MovementComponent(String("Unknown RecordingMover"), scene, Vector3D(10.0f, 10.0f, 20.0f))
    {
    }

    MovementComponent* CloneMovementComponent() const override { return new RecordingMover(*m_scene); }
    bool Sweep(Vector3D&, ObjectHandle&, float&, const Vector3D&, std::uint32_t, const Vector3D&) override
    {
        return false;
    }
    void Move(const Vector3D& displacement, const std::uint32_t groups, bool) override
    {
        steps.push_back(displacement);
        lastGroups = groups;
        // Carries the owner along, so the mover must be on an object before it is moved.
        GetOwner()->SetPosition(GetOwner()->GetPosition() + displacement);
    }

    std::vector<Vector3D> steps;
    std::uint32_t lastGroups = 0;
};

using OnlineComponentBlend = PhysicsWorldFixture;

TEST_F(OnlineComponentBlend, BlendStepsGoThroughTheMovementComponentAndTheLastPlacesExactly)
{
    Object& object = MakeObject();
    auto* const mover = new RecordingMover(*scene);
    object.SetMovementComponent(mover);
    auto* const online = new OnlineComponent();
    object.SetOnlineComponent(online);

    online->SetServerPosition(Vector3D(150.0f, 0.0f, 0.0f));
    online->ApplyServerPosition(0.05f, 7);
    ASSERT_EQ(mover->steps.size(), 1u);
    // The first 0.05 s covers half of the 150, so a second call of the same length ends the blend.
    EXPECT_NEAR(mover->steps[0].x, 75.0f, 1e-3f);
    EXPECT_EQ(mover->lastGroups, 7u) << "the move argument is handed on";
    EXPECT_NEAR(object.GetPosition().x, 75.0f, 1e-3f);

    online->ApplyServerPosition(0.05f, 7);
    EXPECT_EQ(mover->steps.size(), 1u) << "the last step is placed, not moved";
    // Compared without a tolerance: placing writes the target itself, where added steps could miss
    // it by rounding.
    EXPECT_EQ(object.GetPosition().x, 150.0f);

    // A position equal to where the object stands moves nothing.
    online->SetServerPosition(Vector3D(150.0f, 0.0f, 0.0f));
    online->ApplyServerPosition(0.05f, 7);
    online->ApplyServerPosition(0.05f, 7);
    EXPECT_EQ(mover->steps.size(), 1u);
    EXPECT_EQ(object.GetPosition().x, 150.0f);
}

} // namespace
} // namespace Kestrum::Test
