/*
 * Checks how an attachment component places its owner relative to a parent object. The points
 * belong to the component of the object that rides, and the parent needs no attachment component.
 * Points come from settings or from AddPoint; AttachTo picks one by name and poses the owner at
 * once, and Tick repeats this after the parent has moved. The last test links objects into chains
 * and checks their update order, their summed offsets and the attachments that must be refused.
 */
#include "core/settings/IniSection.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/AttachmentComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kestrum::WorldTest {
namespace {

void ExpectNear(const Vector3D& actual, const Vector3D& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

class AttachmentComponentTest : public WorldFixture {
protected:
    // Creates an object in the scene, optionally with an attachment component that has one point,
    // Seat, one unit along x. Each link attached by its Seat thus adds exactly 1 to x, which lets
    // the chain test predict positions by counting.
    Object* MakeObject(const char* name, bool withAttachment)
    {
        Object* const object = m_scene.CreateObject(String(name));
        if (withAttachment) {
            auto* const attachment = new AttachmentComponent();
            attachment->AddPoint(Vector3D(1.0f, 0.0f, 0.0f), Quaternion::Identity, String(), String("Seat"), false);
            // The object takes the component over; tests get it back through AttachmentOf.
            object->SetAttachmentComponent(attachment);
        }
        m_scene.Update(false);
        return object;
    }
    // Only for objects that have an attachment component, since the pointer is used without a
    // check.
    static AttachmentComponent& AttachmentOf(Object* object)
    {
        return *static_cast<AttachmentComponent*>(object->GetAttachmentComponent());
    }

    RecordingSceneManager m_scene;
};

TEST_F(AttachmentComponentTest, SettingsPointPlacesTheOwnerAndTurnsIt)
{
    IniSection section(String("Rider"));
    // One key holds a list of tables, one for each point. The rotation is in degrees, and Spare
    // shows that both offsets may be left out.
    section.SetValue(String("Attachments"),
                     String("(Name=Hand, RotationOffset=(0, 90, 0), PositionOffset=(0, 1, 0)), (Name=Spare)"));
    auto* const attachment = new AttachmentComponent();
    attachment->LoadSettings(section);
    ASSERT_EQ(attachment->GetPointCount(), 2u);
    EXPECT_EQ(attachment->GetPointName(0), "Hand");
    EXPECT_EQ(attachment->GetPointName(1), "Spare");

    Object* const parent = MakeObject("Parent", false);
    Object* const rider = MakeObject("Rider", false);
    rider->SetAttachmentComponent(attachment);
    ASSERT_TRUE(attachment->AttachTo(parent->GetHandle(), String("Hand")));
    EXPECT_TRUE(attachment->IsAttached());
    // The parent is at the origin, so the rider stands at the point's offset, and no Tick was
    // needed for that.
    ExpectNear(rider->GetPosition(), Vector3D(0.0f, 1.0f, 0.0f));
    // A quarter turn about Y takes +X to -Z.
    const Matrix4D turn = Matrix4D::CreateRotationFromQuaternion(rider->GetRotation());
    ExpectNear(turn.GetColumn(0).GetXYZ(), Vector3D(0.0f, 0.0f, -1.0f));

    // Position-only points follow the parent's position but never its rotation.
    attachment->AddPoint(Matrix4D::Identity, String(), String("Follow"), true);
    // Attaching again while attached switches to the other point.
    ASSERT_TRUE(attachment->AttachTo(parent->GetHandle(), String("Follow")));
    parent->SetPosition(Vector3D(5.0f, 0.0f, 0.0f));
    // The quaternion holds half the angle, so this turns the parent by one radian about z.
    parent->SetRotation(Quaternion(std::cos(0.5f), 0.0f, 0.0f, std::sin(0.5f)));
    attachment->Tick(0.1f);
    ExpectNear(rider->GetPosition(), Vector3D(5.0f, 0.0f, 0.0f));
    // A w of 1 means no rotation: neither the parent's turn nor the earlier quarter turn from Hand
    // remains.
    EXPECT_NEAR(rider->GetRotation().w, 1.0f, 1e-5f);

    // Unknown points change nothing; detaching freezes the last pose until ClearAttached.
    EXPECT_FALSE(attachment->AttachTo(parent->GetHandle(), String("Missing")));
    // Hand is 0, Spare 1 and Follow 2, so the failed call left the current point in place.
    EXPECT_EQ(attachment->GetPointIndex(), 2);
    attachment->Detach();
    parent->SetPosition(Vector3D(9.0f, 0.0f, 0.0f));
    attachment->Tick(0.1f);
    ExpectNear(rider->GetPosition(), Vector3D(5.0f, 0.0f, 0.0f));
    attachment->ClearAttached();
    rider->SetPosition(Vector3D(7.0f, 7.0f, 7.0f));
    ExpectNear(rider->GetPosition(), Vector3D(7.0f, 7.0f, 7.0f));
}

TEST_F(AttachmentComponentTest, SectionKeysWithTablesBecomePointsExceptLastPose)
{
    IniSection section(String("Holder"));
    // The value is a table like that of Hand, but the key LastPose is reserved and makes no point.
    section.SetValue(String("LastPose"), String("(PositionOffset=(1, 2, 3))"));
    // Blanks before the bracket do not stop the value from being read as a table.
    section.SetValue(String("Hand"), String("  (PositionOffset=(0, 0, 1))"));
    // A plain value is no table and is passed over, so one point remains out of three keys.
    section.SetValue(String("Scale"), String("2"));
    AttachmentComponent attachment;
    attachment.LoadSettings(section);
    ASSERT_EQ(attachment.GetPointCount(), 1u);
    EXPECT_EQ(attachment.GetPointName(0), "Hand");
    ExpectNear(attachment.GetPoint(0).offset.GetTranslation(), Vector3D(0.0f, 0.0f, 1.0f));
}

TEST_F(AttachmentComponentTest, ChainsTickInOrderAndLoopsOrOverlongChainsAreRefused)
{
    Object* const c = MakeObject("C", false);
    Object* const b = MakeObject("B", true);
    Object* const a = MakeObject("A", true);
    c->SetPosition(Vector3D(10.0f, 0.0f, 0.0f));
    ASSERT_TRUE(AttachmentOf(b).AttachTo(c->GetHandle(), String("Seat")));
    ASSERT_TRUE(AttachmentOf(a).AttachTo(b->GetHandle(), String("Seat")));
    // The priority grows by one with each link, 151 for the first and 152 for the next, so that a
    // rider is updated after the object it rides on.
    EXPECT_EQ(AttachmentOf(b).GetUpdatePriority(), 151);
    EXPECT_EQ(AttachmentOf(a).GetUpdatePriority(), 152);
    // c stands at x = 10, and two Seat offsets of 1 bring a to 12.
    ExpectNear(a->GetPosition(), Vector3D(12.0f, 0.0f, 0.0f));

    // Attaching to oneself, or to anything riding on oneself, would close a loop.
    EXPECT_FALSE(AttachmentOf(b).AttachTo(b->GetHandle(), String("Seat")));
    EXPECT_FALSE(AttachmentOf(b).AttachTo(a->GetHandle(), String("Seat")));
    // Refused calls leave the existing attachment as it was.
    EXPECT_EQ(AttachmentOf(b).GetParentHandle(), c->GetHandle());

    // A chain may be MaximumChainDepth links long, not longer.
    std::vector<Object*> chain{c};
    for (std::int32_t i = 0; i < AttachmentComponent::MaximumChainDepth; ++i) {
        Object* const link = MakeObject(("Link" + std::to_string(i)).c_str(), true);
        // Each link rides on the one added before it; the first rides on c, which is attached to
        // nothing.
        ASSERT_TRUE(AttachmentOf(link).AttachTo(chain.back()->GetHandle(), String("Seat"))) << i;
        chain.push_back(link);
    }
    Object* const tooFar = MakeObject("TooFar", true);
    // The last link already sits at the maximum depth, so one more would exceed it.
    EXPECT_FALSE(AttachmentOf(tooFar).AttachTo(chain.back()->GetHandle(), String("Seat")));
    // The end of the chain has gathered one unit from each link on top of c's 10, without any
    // Tick.
    ExpectNear(chain.back()->GetPosition(),
               Vector3D(10.0f + static_cast<float>(AttachmentComponent::MaximumChainDepth), 0.0f, 0.0f));
}

} // namespace
} // namespace Kestrum::WorldTest
