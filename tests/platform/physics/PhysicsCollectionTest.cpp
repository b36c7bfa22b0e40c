/*
 * Parses collections from text held in memory, checks the descriptions that come out, and then
 * turns them into actors in a scene. Malformed text must give a null collection together with an
 * error message. The last test follows an actor from its description through the listener, which
 * can change or refuse it, to the actor that the scene creates.
 */
#include "platform/physics/Collection.h"
#include "tests/platform/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Physics::Test {
namespace {

// Takes ownership of the raw pointer, so a refused text is simply a null result with the reason in
// error. The length is passed along with the text, which lets the empty case through as zero
// bytes.
std::unique_ptr<Collection> Load(const std::string& text, std::string& error, bool binary = false)
{
    return std::unique_ptr<Collection>(Collection::Load("test.nxa", binary, text.data(), text.size(), error));
}

// Covers both comment positions, a static actor without a body line, a rotation that is not of
// unit length, and a shape with an offset beside one without.
const char* const TwoActors = "kcollection 1\n"
                              "# a slab and a crate\n"
                              "actor Slab\nposition 0 0 -10\nbox 100 100 10\ngroup 3\nproperties kind = floor\nend\n"
                              "actor Crate\nposition 0 0 50   # above the slab\nrotation 0 0 0 2\nbody 1.5\n"
                              "box 10 10 10 at 0 0 5\nsphere 4\nend\n";

TEST(PhysicsCollectionTest, ReadsActorsShapesPosesAndProperties)
{
    std::string error;
    const auto collection = Load(TwoActors, error);
    ASSERT_NE(collection, nullptr) << error;
    const auto& actors = collection->GetActors();
    ASSERT_EQ(actors.size(), 2u);
    EXPECT_EQ(actors[0].desc.name, "Slab");
    EXPECT_FALSE(actors[0].desc.hasBody);
    EXPECT_EQ(actors[0].desc.group, 3);
    // The group is written once for the actor and must reach its shape as well.
    EXPECT_EQ(actors[0].desc.shapes[0].group, 3);
    EXPECT_EQ(actors[0].userProperties, "kind = floor");
    EXPECT_EQ(actors[1].desc.globalPose.position.z, 50.0f);
    // The text gives 0 0 0 2; divided by its length of 2 it becomes 0 0 0 1.
    EXPECT_EQ(actors[1].desc.globalPose.rotation.w, 1.0f);
    EXPECT_TRUE(actors[1].desc.hasBody);
    EXPECT_EQ(actors[1].desc.density, 1.5f);
    ASSERT_EQ(actors[1].desc.shapes.size(), 2u);
    // The offset after "at" belongs to the shape, so the actor's own position stays at 50.
    EXPECT_EQ(actors[1].desc.shapes[0].localPose.position.z, 5.0f);
    EXPECT_EQ(actors[1].desc.shapes[1].type, ShapeType::Sphere);
}

TEST(PhysicsCollectionTest, RefusesMalformedFiles)
{
    // The second field names the defect and is printed when a case fails.
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"kcollection 2\n", "other version"},
        {"actor A\nbox 1 1 1\nend\n", "no header"},
        {"kcollection 1\nactor A\nbox 1 1 1\n", "no end"},
        {"kcollection 1\nactor A\nend\n", "no shape"},
        {"kcollection 1\nactor\nbox 1 1 1\nend\n", "no name"},
        {"kcollection 1\nactor A\nbox 1 1\nend\n", "short box"},
        {"kcollection 1\nactor A\nbox 1 -1 1\nend\n", "negative box"},
        {"kcollection 1\nactor A\nsphere nan\nend\n", "not a number"},
        {"kcollection 1\nactor A\nbox 1 1 1 at 1 2\nend\n", "short offset"},
        {"kcollection 1\nactor A\nrotation 0 0 0 0\nbox 1 1 1\nend\n", "no rotation"},
        {"kcollection 1\nactor A\ngroup 32\nbox 1 1 1\nend\n", "group past 31"},
        {"kcollection 1\nactor A\nkinematic\nbox 1 1 1\nend\n", "kinematic without body"},
        {"kcollection 1\nactor A\nbody 1\nplane 0 0 1 0\nend\n", "moving plane"},
        {"kcollection 1\nactor A\ncone 1\nend\n", "unknown shape"},
        {"kcollection 1\nbox 1 1 1\n", "shape outside an actor"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Load(c.text, error), nullptr) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
    std::string error;
    // Text that loads well as text is refused when it is announced as binary.
    EXPECT_EQ(Load(TwoActors, error, true), nullptr);
}

TEST(PhysicsCollectionTest, RotationsWithHugeOrTinyComponentsNormaliseToUnitQuaternions)
{
    // Squaring 1e30 gives 1e60, past the float limit of about 3.4e38, so a length computed plainly
    // in float would be infinite and the result zero. The second case has two equal components,
    // each of which must come out as the square root of one half.
    const struct {
        const char* rotation;
        Quat expected;
    } cases[] = {
        {"rotation 1e30 0 0 0", Quat{1.0f, 0.0f, 0.0f, 0.0f}},
        {"rotation 0 0 3e38 3e38", Quat{0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)}},
        {"rotation -3.4e38 0 0 0", Quat{-1.0f, 0.0f, 0.0f, 0.0f}},
        {"rotation 0 0 0 1e-5", Quat{0.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        std::string error;
        const auto collection = Load(std::string("kcollection 1\nactor A\n") + c.rotation + "\nbox 1 1 1\nend\n", error);
        ASSERT_NE(collection, nullptr) << error;
        const Quat& q = collection->GetActors()[0].desc.globalPose.rotation;
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(q.w, c.expected.w, 1e-6f);
    }
    std::string error;
    // Not zero, yet refused: its square, 1e-60, is below the smallest float. The 1e-5 case above
    // must still load, so the limit for a usable rotation lies between the two.
    EXPECT_EQ(Load("kcollection 1\nactor A\nrotation 1e-30 0 0 0\nbox 1 1 1\nend\n", error), nullptr);
}

// Records what it hears; refuses the actors it is told to and moves the others up by 1000.
class RecordingNotify : public UserNotify {
public:
    bool PreNotifyActor(ActorDesc& desc, const char* properties) override
    {
        // Recorded before the refusal and before the lift, so refused actors appear too and the
        // position is the one handed in.
        pre.push_back(desc.name + ":" + properties);
        seenPositions.push_back(desc.globalPose.position);
        if (desc.name == refuse)
            return false;
        // Written into the description, so the change has to reach the actor that is created from
        // it.
        desc.globalPose.position.z += 1000.0f;
        return true;
    }
    void NotifyActor(Actor& actor, const char*) override { made.push_back(&actor); }

    std::string refuse;
    std::vector<std::string> pre;
    std::vector<Vec3> seenPositions;
    std::vector<Actor*> made;
};

TEST_F(PhysicsSceneFixture, CollectionInstancesArePlacedAndFiltered)
{
    std::string error;
    const auto collection = Load(TwoActors, error);
    ASSERT_NE(collection, nullptr) << error;

    // Turned a quarter about z and moved: the crate at (0, 0, 50) stays on the axis, lifted by 7.
    const float half = std::sqrt(0.5f);
    // The turn leaves (0, 0, 50) where it is, and the move then takes it to (30, 0, 57).
    const Pose pose{Quat{0.0f, 0.0f, half, half}, Vec3{30.0f, 0.0f, 7.0f}};
    RecordingNotify notify;
    notify.refuse = "Slab";
    // The result counts the actors made, not those in the collection: the slab is refused, which
    // leaves one.
    EXPECT_EQ(collection->Instantiate(*scene, pose, &notify), 1u);
    // The refused slab is heard as well, and the crate, which has no properties line, arrives with
    // an empty string.
    EXPECT_EQ(notify.pre, (std::vector<std::string>{"Slab:kind = floor", "Crate:"}));
    // The listener sees the placed pose.
    EXPECT_NEAR(notify.seenPositions[1].x, 30.0f, 1e-4f);
    EXPECT_NEAR(notify.seenPositions[1].z, 57.0f, 1e-4f);
    ASSERT_EQ(notify.made.size(), 1u);
    EXPECT_EQ(notify.made[0]->GetName(), "Crate");
    EXPECT_TRUE(notify.made[0]->IsDynamic());
    // 50 from the file, 7 from the pose and 1000 from the listener.
    EXPECT_NEAR(notify.made[0]->GetGlobalPosition().z, 1057.0f, 1e-3f);
    // The crate's own rotation normalises to none, so what remains is the quarter turn of the
    // pose.
    EXPECT_NEAR(notify.made[0]->GetGlobalOrientationQuat().z, half, 1e-4f);

    // Without a listener every actor is made; an instance may be made as often as needed.
    EXPECT_EQ(collection->Instantiate(*scene, Pose{}, nullptr), 2u);
    // The crate from the first call and both actors from the second.
    EXPECT_EQ(scene->GetActorCount(), 3u);
}

} // namespace
} // namespace Kestrum::Physics::Test
