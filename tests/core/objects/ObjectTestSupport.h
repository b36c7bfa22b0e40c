/*
 * Shared helpers for the object tests: a component that plays many roles at once, an owner that
 * records what it is told, and a fixture that manages the handle table. A test sets the probe's
 * public fields to decide what it answers, lets the object act, then reads the counters and stored
 * arguments. The owner keeps flag and mask changes in order of arrival as pairs of old and new
 * values.
 */
#pragma once

#include "core/objects/ComponentRoles.h"
#include "core/objects/Component.h"
#include "core/objects/HandleTable.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum::ObjectTestSupport {

// Compares each coordinate within a few float rounding steps. The checks are non-fatal, so one
// failing axis does not hide the others.
inline void ExpectVector(const Vector3D& actual, const Vector3D& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// Counts what an object does to it; answers the object's role queries with settable values.
class ProbeComponent : public Component,
                       public IObjectTransformDriver,
                       public IObjectAttachment,
                       public IObjectDrawable,
                       public IObjectPoseSource,
                       public IAnimationChangeListener,
                       public IDeactivatable,
                       public IAnimationNetworkLoader,
                       public IReplicatedComponentList {
public:
    explicit ProbeComponent(std::int32_t type, int* destroyed = nullptr)
        : Component(type, "probe")
        , m_destroyed(destroyed)
    {
    }
    ~ProbeComponent() override
    {
        // The counter is optional. It lives outside the probe because the probe's own fields are
        // gone once destruction is what needs checking.
        if (m_destroyed)
            ++*m_destroyed;
    }

    // Only the type, the destruction counter and the tick setting carry over; the other fields
    // start at their defaults. Original and copy share one counter, so destroying both adds 2. The
    // call is counted on the original, not on the copy.
    Component* Clone() const override
    {
        ProbeComponent* const copy = new ProbeComponent(GetType(), m_destroyed);
        copy->needsTick = needsTick;
        ++cloneCalls;
        return copy;
    }
    bool NeedsTick() const override { return needsTick; }
    void BeginShutdown() override
    {
        ++shutdownCalls;
        // Counts first, then passes the call on, so the base class still does its own part.
        Component::BeginShutdown();
    }
    void OnPostLoad() override
    {
        ++postLoadCalls;
        Component::OnPostLoad();
    }
    void OnAnimationEvent(AnimationEvent event) override { events.push_back(event); }

    void SetOwnerHandle(ObjectHandle owner) override { ownerHandle = owner; }
    Vector3D GetObjectPosition() const override { return position; }
    void SetObjectPosition(const Vector3D& value) override { position = value; }
    Quaternion GetObjectRotation() const override { return rotation; }
    void SetObjectRotation(const Quaternion& value) override { rotation = value; }
    Vector3D GetObjectVelocity() const override { return velocity; }

    bool IsAttached() const override { return attached; }
    // Shares its fields with the transform driver role, so setting the object position moves the
    // attached position too.
    Vector3D GetAttachedPosition() const override { return position; }
    Quaternion GetAttachedRotation() const override { return rotation; }

    std::int32_t GetRenderRecordCount() const override { return renderRecords; }
    bool GetRenderBounds(AABB& bounds) const override
    {
        // Without bounds the caller's box stays untouched, and only the return value tells the two
        // cases apart.
        if (!hasBounds)
            return false;
        bounds = renderBounds;
        return true;
    }
    bool IsHidden() const override { return hidden; }
    void SetHidden(bool value) override { hidden = value; }

    bool NeedsPose() const override { return needsPose; }
    void OnAnimationComponentChanged(Component* animation) override { changedAnimation = animation; ++animationChanges; }
    void Deactivate() override { ++deactivateCalls; }
    bool LoadNetwork(const FilePath&) override { return loadSucceeds; }
    void RebindReplicatedComponents(const Component& source, Object& owner) override
    {
        // Stores addresses only, for a test to compare; the probe neither owns nor reads the
        // source and the owner.
        reboundFrom = &source;
        reboundOwner = &owner;
    }

    // Borrowed, may be null, and must outlive the probe and its clones, since each destructor
    // writes through it.
    int* m_destroyed;
    bool needsTick = false;
    bool attached = false;
    bool hasBounds = false;
    bool hidden = false;
    bool needsPose = false;
    bool loadSucceeds = true;
    std::int32_t renderRecords = 0;
    AABB renderBounds;
    Vector3D position;
    Quaternion rotation;
    Vector3D velocity;
    ObjectHandle ownerHandle;
    // Mutable because Clone is const and still has to count.
    mutable int cloneCalls = 0;
    int shutdownCalls = 0;
    int postLoadCalls = 0;
    int deactivateCalls = 0;
    int animationChanges = 0;
    Component* changedAnimation = nullptr;
    const Component* reboundFrom = nullptr;
    Object* reboundOwner = nullptr;
    std::vector<AnimationEvent> events;
};

// Records the reports an object sends its scene; deletes handed-over components at once.
class RecordingOwner : public IObjectOwner {
public:
    struct Report {
        std::uint32_t oldValue;
        std::uint32_t newValue;
    };

    ~RecordingOwner() override
    {
        // Handed-over components stay alive until the owner itself is destroyed, so a test can
        // inspect them until then but must not delete them. Each may be handed over only once, or
        // it would be deleted twice here.
        for (Component* component : handedOver)
            delete component;
    }
    void OnObjectFlagsChanged(Object&, std::int32_t oldFlags, std::int32_t newFlags) override
    {
        // Flags arrive signed and masks unsigned; the cast keeps the bits and lets both use the
        // same report type.
        flagReports.push_back({std::uint32_t(oldFlags), std::uint32_t(newFlags)});
    }
    void OnObjectComponentMaskChanged(Object&, std::uint32_t oldMask, std::uint32_t newMask) override
    {
        maskReports.push_back({oldMask, newMask});
    }
    void DestroyComponentLater(Component* component) override { handedOver.push_back(component); }

    std::vector<Report> flagReports;
    std::vector<Report> maskReports;
    std::vector<Component*> handedOver;
};

// Gives every test a fresh global handle table.
class ObjectTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs without a
    // table.
    void SetUp() override { ASSERT_TRUE(HandleTable::Create()); }
    void TearDown() override
    {
        // Catches listed objects only, as an unlisted one does not show up in this walk. A
        // leftover object would also upset later tests that expect an empty list.
        EXPECT_EQ(Object::GetFirstObject(), nullptr) << "a test left an object alive";
        DestroyHandleTable();
    }
};

} // namespace Kestrum::ObjectTestSupport
