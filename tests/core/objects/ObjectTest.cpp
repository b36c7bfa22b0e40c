/*
 * Exercises the state an object carries itself: defaults, handle, global list, name, type, flags
 * and pose request. The tests build real objects on the fixture's handle table and compare them
 * with tables of expected values. The object list and the live and per-type counts are shared by
 * all objects, so counts are compared with a reading taken beforehand, and each test has to
 * destroy what it creates before the fixture's teardown check.
 */
#include "core/objects/Object.h"

#include "core/containers/ScopedPtr.h"
#include "core/files/FilePath.h"
#include "tests/core/objects/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Kestrum {
namespace {

using ObjectTestSupport::ExpectVector;
using ObjectTestSupport::ObjectTest;
using ObjectTestSupport::ProbeComponent;
using ObjectTestSupport::RecordingOwner;

// Follows the list links from the first object to the null end. The result holds borrowed
// pointers, valid only until one of those objects is deleted.
std::vector<Object*> ListObjects()
{
    std::vector<Object*> objects;
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject())
        objects.push_back(object);
    return objects;
}

TEST_F(ObjectTest, NewObjectStartsWithItsDefaultsAndALiveHandle)
{
    const std::uint32_t liveBefore = Object::GetLiveObjectCount();
    const std::uint32_t unknownBefore = Object::GetObjectTypeCount(ObjectType_Unknown);
    // Declared outside the inner scope so that it outlives the object and can be queried after the
    // destructor has run.
    ObjectHandle handle;
    {
        Object object;
        EXPECT_EQ(object.GetFlags(), 1);
        EXPECT_FALSE(object.IsInScene());
        EXPECT_EQ(object.GetObjectType(), ObjectType_Unknown);
        EXPECT_EQ(object.GetName(), "<unnamed object>");
        EXPECT_EQ(object.GetPath(), "<unknown path>");
        EXPECT_EQ(object.GetShortName(), "<unnamed object>");
        ExpectVector(object.GetPosition(), Vector3D());
        // A tolerance of zero demands the exact identity, not merely something close to it.
        EXPECT_TRUE(object.GetRotation().Equals(Quaternion::Identity, 0.0f));
        EXPECT_TRUE(object.GetLocalMatrix().Equals(Matrix3x3::Identity, 0.0f));
        // Min above max is the usual empty box: the first point merged into it replaces both
        // limits.
        EXPECT_EQ(object.GetBounds().min.x, FLT_MAX);
        EXPECT_EQ(object.GetBounds().max.x, -FLT_MAX);
        EXPECT_EQ(object.GetComponentTypeMask(), 0u);
        EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore + 1);
        EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Unknown), unknownBefore + 1);
        handle = object.GetHandle();
        // This exact value relies on the fixture creating a new handle table for the test, with
        // this object as the first to take a handle from it.
        EXPECT_EQ(handle.GetValue(), 65536u);
        EXPECT_EQ(handle.GetPtr(), &object);

        object.MarkInScene();
        EXPECT_TRUE(object.IsInScene());
    }
    // A handle kept past the object's life must turn invalid and resolve to null, not to the old
    // address.
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.GetPtr(), nullptr);
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
    EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Unknown), unknownBefore);
}

TEST_F(ObjectTest, UnlistedObjectIsCountedButNotInTheList)
{
    const std::uint32_t liveBefore = Object::GetLiveObjectCount();
    Object unlisted(true);
    // 1025 is 1024 + 1: the value 1 that a listed object starts with, plus one more bit for being
    // unlisted.
    EXPECT_EQ(unlisted.GetFlags(), 1025);
    EXPECT_TRUE(unlisted.IsNotListed());
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore + 1);
    // The live count went up by one, yet the walk finds nothing, so the count cannot be used as
    // the length of the list.
    EXPECT_TRUE(ListObjects().empty());
    EXPECT_TRUE(unlisted.GetHandle().IsValid());
}

TEST_F(ObjectTest, GlobalListRunsOldestToNewestAndSurvivesRemovalAnywhere)
{
    struct Case {
        const char* what;
        int removed;
        std::vector<int> expected;
    };
    // Each row gives the index to delete and the indices that must remain, in order. Deleting
    // index 2 of 0, 1, 2, 3 leaves 0, 1, 3, which covers unlinking between two neighbours; the
    // other rows cover both ends.
    const Case cases[] = {
        {"oldest", 0, {1, 2, 3}},
        {"middle", 2, {0, 1, 3}},
        {"newest", 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        Object* objects[4];
        // The loop variable is a reference to the array slot, so the new pointers land in the
        // array.
        for (Object*& object : objects)
            object = new Object();
        // Stays alive for the whole pass, so each comparison below also proves that an unlisted
        // object does not slip into the list.
        Object unlisted(true);
        EXPECT_EQ(ListObjects(), std::vector<Object*>(std::begin(objects), std::end(objects))) << c.what;
        EXPECT_EQ(Object::GetFirstLiveObject(), objects[0]);
        EXPECT_EQ(objects[0]->GetNextLiveObject(), objects[1]);

        delete objects[c.removed];
        std::vector<Object*> expected;
        for (const int index : c.expected)
            expected.push_back(objects[index]);
        EXPECT_EQ(ListObjects(), expected) << c.what;

        // A new object joins at the newest end.
        Object* const newest = new Object();
        expected.push_back(newest);
        EXPECT_EQ(ListObjects(), expected) << c.what;
        EXPECT_EQ(newest->GetNextObject(), nullptr);
        // The expected list holds the survivors and the newest object but not the one already
        // deleted, so each object is freed exactly once.
        for (Object* const object : expected)
            delete object;
        EXPECT_TRUE(ListObjects().empty()) << c.what;
    }
}

TEST_F(ObjectTest, SetNameSplitsPathAndShortNameAtTheLastDot)
{
    struct Case {
        const char* name;
        const char* path;
        const char* shortName;
    };
    // The last dot splits the name only when text follows it. "Level.Room.Door" gives "Level.Room"
    // and "Door", while "a.b." ends in a dot and stays whole as the short name with an empty path.
    // A leading dot is dropped: ".Door" gives "Door".
    const Case cases[] = {
        {"Level.Room.Door", "Level.Room", "Door"},
        {"Room.Door", "Room", "Door"},
        {"Door", "", "Door"},
        {"Door.", "", "Door."},
        {".Door", "", "Door"},
        {"a.b.", "", "a.b."},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        Object object;
        object.SetName(c.name);
        EXPECT_EQ(object.GetName(), c.name) << c.name;
        EXPECT_EQ(object.GetPath(), c.path) << c.name;
        EXPECT_EQ(object.GetShortName(), c.shortName) << c.name;
    }
}

TEST_F(ObjectTest, ObjectTypesAreNamedAndCountedPerType)
{
    // Indexed by the numeric type, so the order must follow the enumeration and each type below
    // ObjectType_Count needs an entry.
    const char* const names[] = {"Unknown",    "Player",        "Robot",
                                 "RobotCorpse", "Pickup",        "Projectile",
                                 "WorldGeometry", "DamageableGeometry", "DynamicWorldGeometry"};
    for (std::int32_t type = 0; type < ObjectType_Count; ++type)
        EXPECT_STREQ(Object::GetObjectTypeName(ObjectType(type)), names[type]);
    // Values just past either end of the range must fall back to a name instead of reading outside
    // the table.
    EXPECT_STREQ(Object::GetObjectTypeName(ObjectType(9)), "Unknown");
    EXPECT_STREQ(Object::GetObjectTypeName(ObjectType(-1)), "Unknown");

    const std::uint32_t robots = Object::GetObjectTypeCount(ObjectType_Robot);
    const std::uint32_t unknown = Object::GetObjectTypeCount(ObjectType_Unknown);
    {
        Object robot;
        EXPECT_TRUE(robot.SetObjectType(ObjectType_Robot));
        EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Robot), robots + 1);
        // Construction counted the object as unknown, and the type change moved that count to the
        // robots, so the unknown total is back at its earlier reading.
        EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Unknown), unknown);
        // A rejected type must leave both the current type and the counts as they were.
        EXPECT_FALSE(robot.SetObjectType(ObjectType(9)));
        EXPECT_FALSE(robot.SetObjectType(ObjectType(-1)));
        EXPECT_EQ(robot.GetObjectType(), ObjectType_Robot);
        EXPECT_EQ(Object::GetObjectTypeCount(ObjectType(9)), 0u);
    }
    EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Robot), robots);
    EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Unknown), unknown);
}

// Each bool flag setter touches its own bit and nothing else, from both an empty and a full word.
TEST_F(ObjectTest, FlagSettersChangeOnlyTheirOwnBit)
{
    struct Case {
        const char* what;
        std::int32_t bit;
        std::function<void(Object&, bool)> set;
        std::function<bool(const Object&)> get;
    };
    const Case cases[] = {
        {"in view", Object::FlagInView, &Object::SetInView, &Object::IsInView},
        {"relevant", Object::FlagRelevant, &Object::SetRelevant, &Object::IsRelevant},
        {"secondary view", Object::FlagInSecondaryView, &Object::SetInSecondaryView, &Object::IsInSecondaryView},
        {"unpartitioned", Object::FlagUnpartitioned, &Object::SetUnpartitioned, &Object::IsUnpartitioned},
        {"network set-up", Object::FlagNetworkSetupPending, &Object::SetNetworkSetupPending,
         &Object::IsNetworkSetupPending},
        {"animation change", Object::FlagAnimationChangePending, &Object::SetAnimationChangePending,
         &Object::IsAnimationChangePending},
        {"always drawn", Object::FlagAlwaysDrawn, &Object::SetAlwaysDrawn, &Object::IsAlwaysDrawn},
    };
    const std::function<void(Object&, bool)> allSetters[] = {
        &Object::SetInView,       &Object::SetRelevant,  &Object::SetInSecondaryView,
        &Object::SetUnpartitioned, &Object::SetNetworkSetupPending, &Object::SetAnimationChangePending,
        &Object::SetAlwaysDrawn,
    };
    for (const Case& c : cases) {
        // The first pass would reveal a setter that sets foreign bits, the second one that clears
        // them.
        for (const bool othersSet : {false, true}) {
            Object object;
            if (othersSet) {
                for (const auto& setter : allSetters)
                    setter(object, true);
                // The pose request has no bool setter in the list above, so it is raised
                // separately to fill one more bit.
                object.RequestPose();
            }
            // Masks out the tested bit, which is already set in the second pass. On a fresh object
            // the flags are 1, so the word must become 1 | bit and then return to 1.
            const std::int32_t others = object.GetFlags() & ~c.bit;
            c.set(object, true);
            EXPECT_TRUE(c.get(object)) << c.what;
            EXPECT_EQ(object.GetFlags(), others | c.bit) << c.what;
            c.set(object, false);
            EXPECT_FALSE(c.get(object)) << c.what;
            EXPECT_EQ(object.GetFlags(), others) << c.what;
        }
    }
}

TEST_F(ObjectTest, CloneTakesOverOnlyTheInheritableFlagsOfItsTemplate)
{
    // Created unlisted and then given further flags, so that the template carries both kinds:
    // those a clone takes over and those it must not.
    Object templateObject(true);
    templateObject.SetUnpartitioned(true);
    templateObject.SetInView(true);
    templateObject.SetRelevant(true);
    templateObject.SetNetworkSetupPending(true);
    templateObject.SetAnimationChangePending(true);
    templateObject.SetAlwaysDrawn(true);
    templateObject.SetInSecondaryView(true);
    templateObject.RequestPose();
    templateObject.MarkPendingDeletion();
    Object clone;
    clone.InheritFlagsFrom(templateObject);
    // The unlisted, unpartitioned, in-view, relevant, pose-request and pending-deletion flags stay
    // behind. The new flag is the clone's own from construction.
    EXPECT_EQ(clone.GetFlags(), Object::FlagNew | Object::FlagNetworkSetupPending |
                                    Object::FlagAnimationChangePending | Object::FlagAlwaysDrawn |
                                    Object::FlagInSecondaryView);
}

TEST_F(ObjectTest, RequestedPoseIsReportedOnceByTheNextVisit)
{
    Object object;
    object.RequestPose();
    EXPECT_TRUE(object.IsPoseRequested());
    bool needsPose = false;
    // No components are attached, so the visit returns 0 and the pose need can come only from the
    // request. The visit also clears that request.
    EXPECT_EQ(object.VisitActiveComponents([](void*, Component*) {}, nullptr, needsPose), 0);
    EXPECT_TRUE(needsPose);
    EXPECT_FALSE(object.IsPoseRequested());
    // The variable still holds true from the first visit, so this also proves that a visit writes
    // false and does not just leave the output alone.
    object.VisitActiveComponents([](void*, Component*) {}, nullptr, needsPose);
    EXPECT_FALSE(needsPose);
}

} // namespace
} // namespace Kestrum
