/*
 * Checks that kinematic physics actors registered as damage volumes are carried along by the
 * component that holds them. An actor whose name matches a bone follows that bone, and one without
 * a match follows the owner. The fixture builds a physics scene, an owner with the volume
 * component and the animation files on disk; the animation component is created only by the test
 * that needs it. Each simulated frame ticks the animation, then the volumes, then physics, and
 * positions are read from the actors afterwards. A second test needs no frames and covers lookup
 * by name and collision groups.
 */
#include "world/animation/AnimationComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"

#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include <gtest/gtest.h>

namespace Kestrum::AnimationTest {
namespace {

// A standing rig whose root walks ten units a second along x; the head sits two units above the root.
const char* const RigBundle = "kbundle 1\n"
                              "asset 1 400\n"
                              "bone Root -1 1 0 0 0 0 0 0\nbone Hips 0 1 0 0 0 0 0 1\nbone Head 1 1 0 0 0 0 0 1\n"
                              "end\n"
                              "asset 9 401\nfile 0 Stroll\nend\n"
                              "asset 0 402\nrig 400\nanimationset 0 0\nanimation 10 Stroll 0 loop\nroot 10\nend\n";
// Only Root has a track: x goes from 0 to 10 over the one-second loop. Hips and Head keep their
// offsets of one unit up z each, so the head stays at z = 2 while it walks.
const char* const StrollText = "nsa 1\nduration 1\ntrack Root\nkey 0 1 0 0 0 0 0 0\nkey 1 1 0 0 0 10 0 0\n";

class AnimationDamageVolumeTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        // The base set-up creates the animation runtime, which the later CreateAnimationComponent
        // call relies on.
        AnimationFixture::SetUp();
        Write("Strolling.mor", RigBundle);
        // The bundle's file entry says Stroll, so the animation has to be written under exactly
        // this name.
        Write("Stroll.nsa", StrollText);
        ASSERT_TRUE(m_physics.Initialize());
        ASSERT_TRUE(m_physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f),
                                          AABB(Vector3D(-10000.0f, -10000.0f, -10000.0f),
                                               Vector3D(10000.0f, 10000.0f, 10000.0f)),
                                          m_groups));
        m_owner = new Object();
        m_volumes = new PhysXDamageCollisionComponent();
        m_owner->AddComponent(m_volumes);
        m_owner->SetRelevant(true);
        m_owner->SetPosition(Vector3D(100.0f, 0.0f, 0.0f));
        // A quarter turn about z, together with the 100 units on x, keeps the effects apart: the
        // walk must show up on world y while x stays at 100.
        m_owner->SetRotation(Quaternion::CreateFromRotationZ(1.5707964f));
    }

    void TearDown() override
    {
        // The owner goes first, because its components refer to actors in the physics scene and to
        // the animation runtime, and the next two calls take those down.
        delete m_owner;
        m_physics.Shutdown();
        AnimationFixture::TearDown();
    }

    // Creates a box that is placed by its kinematic target and not by forces, so the scene's
    // gravity does not pull it away. The name matters: binding to bones goes by it. The shape
    // starts in group 3, not 0, so a later switch to group 0 is a visible change.
    Physics::Actor* KinematicBox(const char* name)
    {
        Physics::ActorDesc desc;
        desc.name = name;
        desc.hasBody = true;
        desc.body.flags = Physics::BodyFlags::Kinematic;
        desc.density = 1.0f;
        Physics::ShapeDesc shape;
        shape.dimensions = Physics::Vec3{5.0f, 5.0f, 5.0f};
        shape.group = 3;
        desc.shapes.push_back(shape);
        return m_physics.GetScene()->GetNxScene()->CreateActor(desc);
    }

    static Vector3D PositionOf(const Physics::Actor& actor)
    {
        const Physics::Vec3 position = actor.GetGlobalPosition();
        return Vector3D(position.x, position.y, position.z);
    }

    // Runs one frame. The animation must tick before the volumes so that they read this frame's
    // pose, and the simulation step must follow so that the actors have reached their new places
    // when a test reads them. m_animation stays null until a test creates the component.
    void Frame()
    {
        if (m_animation)
            m_animation->Tick(0.1f);
        m_volumes->Tick(0.1f);
        m_physics.BeginSimulation(0.02f);
        m_physics.EndSimulation(false);
    }

    PhysXGroupCollisionList m_groups;
    PhysXManager m_physics;
    Object* m_owner = nullptr;
    AnimationComponent* m_animation = nullptr;
    PhysXDamageCollisionComponent* m_volumes = nullptr;
};

TEST_F(AnimationDamageVolumeTest, VolumesFollowTheirBonesOrTheOwner)
{
    Physics::Actor* const head = KinematicBox("Head");
    Physics::Actor* const body = KinematicBox("Body");
    m_volumes->AddVolume(head, -1);
    m_volumes->AddVolume(body, -1);
    // A null actor is not added, so the count stays at two.
    m_volumes->AddVolume(nullptr, 0);
    ASSERT_EQ(m_volumes->GetVolumeCount(), 2u);
    // The object's new animation binds the volumes named after its bones.
    ASSERT_TRUE(m_owner->CreateAnimationComponent(BundlePath("Strolling")));
    m_animation = dynamic_cast<AnimationComponent*>(m_owner->GetAnimationComponent());
    ASSERT_NE(m_animation, nullptr);
    // Bones count in bundle order, Root 0, Hips 1, Head 2. No bone is called Body, so that volume
    // keeps -1 and follows the owner.
    EXPECT_EQ(m_volumes->GetVolumeBone(0), 2);
    EXPECT_EQ(m_volumes->GetVolumeBone(1), -1);
    // The actor carries the owner's handle value, not a pointer to the owner.
    EXPECT_EQ(head->GetUserData(), static_cast<std::int32_t>(m_owner->GetHandle().GetValue()));

    for (int frame = 0; frame < 4; ++frame)
        Frame();
    // The owner faces +y: the root's walk along its own x carries the head along world y.
    const float walked = m_animation->GetBoneTransform(0, false).m[3];
    // Four frames of 0.1 s at ten units a second come to about 4. The bound only proves that the
    // root moved, so that the comparison with y below is not 0 against 0.
    EXPECT_GT(walked, 1.0f);
    const Vector3D headPosition = PositionOf(*head);
    // In the owner's space the head is at (walked, 0, 2). The quarter turn makes that (0, walked,
    // 2), and the owner's position adds 100 to x.
    EXPECT_NEAR(headPosition.x, 100.0f, 1e-3f);
    EXPECT_NEAR(headPosition.y, walked, 1e-3f);
    EXPECT_NEAR(headPosition.z, 2.0f, 1e-3f);
    const Vector3D bodyPosition = PositionOf(*body);
    EXPECT_NEAR(bodyPosition.x, 100.0f, 1e-3f);
    EXPECT_NEAR(bodyPosition.y, 0.0f, 1e-3f);
    EXPECT_NEAR(bodyPosition.z, 0.0f, 1e-3f);

    // Following the owner's position only puts every volume there.
    m_volumes->SetFollowOwnerPosition(true);
    Frame();
    // The root walks on during this frame too, yet y falls back to the owner's own 0.
    EXPECT_NEAR(PositionOf(*head).y, 0.0f, 1e-3f);
}

TEST_F(AnimationDamageVolumeTest, NamesGroupsAndCollisionSwitches)
{
    m_volumes->AddVolume(KinematicBox("Head"), -1);
    // This volume has a name of its own, Torso, that differs from its actor's name, Chest; the
    // volume before it was added without one.
    m_volumes->AddVolume(String("Torso"), KinematicBox("Chest"), -1);
    // The lookup ignores case and compares actor names only, so Torso gives -1.
    EXPECT_EQ(m_volumes->FindVolumeByActorName(String("HEAD")), 0);
    EXPECT_EQ(m_volumes->FindVolumeByActorName(String("Torso")), -1);
    // Setting a group goes by the volume's own name, so an actor's name finds nothing here.
    EXPECT_FALSE(m_volumes->SetVolumeGroup(String("HEAD"), 7));
    EXPECT_TRUE(m_volumes->SetVolumeGroup(String("Torso"), 7));
    std::uint16_t group = 0;
    ASSERT_TRUE(m_volumes->GetVolumeGroup(group, 1));
    EXPECT_EQ(group, 7);
    // Index 5 is past the two volumes: the name falls back to a fixed text and the group query
    // returns false.
    EXPECT_EQ(m_volumes->GetVolumeActorName(5), String("Unknown Actor"));
    EXPECT_FALSE(m_volumes->GetVolumeGroup(group, 5));

    m_volumes->DisableCollision();
    for (std::uint32_t index = 0; index < 2; ++index) {
        ASSERT_TRUE(m_volumes->GetVolumeGroup(group, index));
        EXPECT_EQ(group, 0);
    }
    m_volumes->EnableCollision(4);
    ASSERT_TRUE(m_volumes->GetVolumeGroup(group, 0));
    // Enabling puts the volume into the group passed in; it does not bring back the earlier 3.
    EXPECT_EQ(group, 4);
}

} // namespace
} // namespace Kestrum::AnimationTest
