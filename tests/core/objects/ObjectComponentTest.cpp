/*
 * Checks how an Object holds its components: nine typed slots for types 0 to 8 and an ordered list
 * of further ones. ProbeComponent stands in for real components, with answers set by the test and
 * counters for the calls it receives, while RecordingOwner notes what the object reports or hands
 * over. Setting or adding a component gives the object ownership and refreshes its type mask and
 * flags, which in turn feed the owner once the object is in the scene. Later tests cover
 * transforms, the visit of ticking components, render queries, cloning and the static animation
 * factory.
 */
#include "core/objects/Object.h"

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

// Pairs a type with its setter and getter so that one test body can run over the typed slots.
// std::function takes member pointers and passes the object as the first argument.
struct SlotCase {
    const char* what;
    std::int32_t type;
    std::function<void(Object&, Component*)> set;
    std::function<Component*(const Object&)> get;
};

// Rows are sorted by name, not by type number, so the table cannot be indexed by type. The model
// setter has a second parameter with a default value, which a member pointer would not supply,
// hence the lambda.
const SlotCase SlotCases[] = {
    {"animation", ComponentTypes::Animation, &Object::SetAnimationComponent, &Object::GetAnimationComponent},
    {"attachment", ComponentTypes::Attachment, &Object::SetAttachmentComponent, &Object::GetAttachmentComponent},
    {"game", ComponentTypes::Game, &Object::SetGameComponent, &Object::GetGameComponent},
    {"light", ComponentTypes::Light, &Object::SetLightComponent, &Object::GetLightComponent},
    {"model", ComponentTypes::Model, [](Object& o, Component* c) { o.SetModelComponent(c); },
     &Object::GetModelComponent},
    {"movement", ComponentTypes::Movement, &Object::SetMovementComponent, &Object::GetMovementComponent},
    {"online", ComponentTypes::Online, &Object::SetOnlineComponent, &Object::GetOnlineComponent},
    {"particle", ComponentTypes::Particle, &Object::SetParticleComponent, &Object::GetParticleComponent},
    {"physics actor", ComponentTypes::PhysXActor, &Object::SetPhysXActorComponent,
     &Object::GetPhysXActorComponent},
};

const SlotCase& GetSlotCase(std::int32_t type)
{
    for (const SlotCase& c : SlotCases) {
        if (c.type == type)
            return c;
    }
    ADD_FAILURE() << "no slot for type " << type;
    // A reference has to be returned even after the failure is recorded, so the first row serves
    // as a fallback.
    return SlotCases[0];
}

TEST_F(ObjectTest, EachTypedSlotTakesItsComponentAndDeletesItWithTheObject)
{
    for (const SlotCase& c : SlotCases) {
        int destroyed = 0;
        {
            // The inner scope ends the object's life before the counter is read. The probe
            // increments a counter that is declared outside and so is still there.
            Object object;
            ProbeComponent* const component = new ProbeComponent(c.type, &destroyed);
            c.set(object, component);
            EXPECT_EQ(c.get(object), component) << c.what;
            EXPECT_EQ(component->GetOwner(), &object) << c.what;
            EXPECT_EQ(object.GetComponentByType(c.type), component) << c.what;
            EXPECT_TRUE(object.HasComponentType(c.type)) << c.what;
            // The mask has one bit per type, so a single component of type 3 gives 8.
            EXPECT_EQ(object.GetComponentTypeMask(), 1u << c.type) << c.what;
            EXPECT_EQ(component->shutdownCalls, 0) << c.what;
            EXPECT_EQ(object.GetAttachmentCount(), 0u) << c.what;
            for (const SlotCase& other : SlotCases) {
                if (other.type != c.type) {
                    EXPECT_EQ(other.get(object), nullptr) << c.what << " / " << other.what;
                }
            }
            // Only these two slots pass the object's handle on to the component; the other setters
            // leave ownerHandle different from it.
            const bool getsHandle = c.type == ComponentTypes::Movement || c.type == ComponentTypes::PhysXActor;
            EXPECT_EQ(component->ownerHandle == object.GetHandle(), getsHandle) << c.what;
        }
        EXPECT_EQ(destroyed, 1) << c.what;
    }
}

// Replacing or clearing a slot through the plain setter gives the old component back to the
// caller. Neither the setter nor the object's destructor deletes it, so the test has to do so
// itself.
TEST_F(ObjectTest, SlotSetterDoesNotDeleteThePreviousOccupant)
{
    int destroyed = 0;
    ProbeComponent* const first = new ProbeComponent(ComponentTypes::Light, &destroyed);
    ProbeComponent* const second = new ProbeComponent(ComponentTypes::Light, &destroyed);
    {
        Object object;
        object.SetLightComponent(first);
        object.SetLightComponent(second);
        EXPECT_EQ(destroyed, 0);
        object.SetLightComponent(nullptr);
        EXPECT_FALSE(object.HasComponentType(ComponentTypes::Light));
    }
    EXPECT_EQ(destroyed, 0);
    delete first;
    delete second;
}

// A component that arrives late must not miss the shutdown its siblings went through, so the
// setters and AddComponent start it on arrival. One that is already shutting down is left alone,
// and its count stays at 1.
TEST_F(ObjectTest, ComponentJoiningAnObjectPendingDeletionShutsDownAtOnce)
{
    for (const SlotCase& c : SlotCases) {
        Object object;
        object.MarkPendingDeletion();
        ProbeComponent* const component = new ProbeComponent(c.type);
        c.set(object, component);
        EXPECT_TRUE(component->IsShuttingDown()) << c.what;
        EXPECT_EQ(component->shutdownCalls, 1) << c.what;
    }
    Object object;
    object.MarkPendingDeletion();
    ProbeComponent* const further = new ProbeComponent(12);
    ProbeComponent* const alreadyShuttingDown = new ProbeComponent(13);
    alreadyShuttingDown->BeginShutdown();
    object.AddComponent(further);
    object.AddComponent(alreadyShuttingDown);
    EXPECT_EQ(further->shutdownCalls, 1);
    EXPECT_EQ(alreadyShuttingDown->shutdownCalls, 1);
    // Nothing is refreshed while pending deletion.
    EXPECT_EQ(object.GetComponentTypeMask(), 0u);
}

// Types 0 to 8 answer from their typed slot alone, even when a further component of that type exists;
// other types answer with the first further component of the type.
TEST_F(ObjectTest, ComponentByTypeReadsTheTypedSlotForTypesUpToEight)
{
    Object object;
    ProbeComponent* const furtherLight = new ProbeComponent(ComponentTypes::Light);
    ProbeComponent* const particle = new ProbeComponent(ComponentTypes::Particle);
    ProbeComponent* const online = new ProbeComponent(ComponentTypes::Online);
    object.AddComponent(furtherLight);
    object.SetParticleComponent(particle);
    object.SetOnlineComponent(online);
    // The mask is built from slots and further components together, so the type is reported as
    // present although the lookup by type, which reads only the empty light slot, answers null.
    EXPECT_TRUE(object.HasComponentType(ComponentTypes::Light));
    EXPECT_EQ(object.GetComponentByType(ComponentTypes::Light), nullptr);
    EXPECT_EQ(object.GetComponentByType(6), particle);
    EXPECT_EQ(object.GetComponentByType(7), nullptr);
    EXPECT_EQ(object.GetComponentByType(8), online);
    EXPECT_EQ(object.GetComponentByType(9), nullptr);
    EXPECT_EQ(object.GetComponentByType(-1), nullptr);
}

// Adding null is ignored and an index past the end gives null. Of two components with the same
// type the one added first answers.
TEST_F(ObjectTest, FurtherComponentsKeepTheirOrderAndAnswerByType)
{
    Object object;
    ProbeComponent* const trigger = new ProbeComponent(13);
    ProbeComponent* const dependency = new ProbeComponent(ComponentTypes::Dependency);
    ProbeComponent* const secondDependency = new ProbeComponent(ComponentTypes::Dependency);
    object.AddComponent(trigger);
    object.AddComponent(dependency);
    object.AddComponent(secondDependency);
    object.AddComponent(nullptr);
    ASSERT_EQ(object.GetAttachmentCount(), 3u);
    EXPECT_EQ(object.GetAttachment(0), trigger);
    EXPECT_EQ(object.GetAttachment(2), secondDependency);
    EXPECT_EQ(object.GetAttachment(3), nullptr);
    EXPECT_EQ(dependency->GetOwner(), &object);
    EXPECT_EQ(object.FindComponentOfType18(), dependency);
    EXPECT_EQ(object.GetComponentByType(13), trigger);
    EXPECT_EQ(object.GetComponentByType(14), nullptr);
    EXPECT_EQ(object.GetComponentTypeMask(), (1u << 13) | (1u << 18));
    // The mask covers types 0 to 31. The values -1, 32 and 40 have no bit in it and must answer
    // false.
    const std::int32_t absentTypes[] = {-1, 0, 14, 31, 32, 40};
    for (const std::int32_t type : absentTypes)
        EXPECT_FALSE(object.HasComponentType(type)) << type;
}

// Before the object is in the scene its flags change silently. Afterwards each change is reported
// with its old and new value, and once deletion is pending the flags and the mask are frozen.
TEST_F(ObjectTest, FlagAndMaskChangesReachTheOwnerOnlyOnceTheObjectIsInTheScene)
{
    RecordingOwner owner;
    Object object;
    object.SetOwner(&owner);
    ProbeComponent* const ticking = new ProbeComponent(ComponentTypes::Game);
    ticking->needsTick = true;
    object.SetGameComponent(ticking);
    EXPECT_TRUE(object.HasFlag(Object::FlagHasTickingComponent));
    EXPECT_TRUE(owner.flagReports.empty());
    EXPECT_TRUE(owner.maskReports.empty());

    object.MarkInScene();
    ticking->needsTick = false;
    // The object does not notice a changed needsTick on its own; the component has to ask for the
    // refresh that clears the flag and sends the report.
    ticking->UpdateOwnerTickState();
    EXPECT_FALSE(object.HasFlag(Object::FlagHasTickingComponent));
    ASSERT_EQ(owner.flagReports.size(), 1u);
    EXPECT_EQ(owner.flagReports[0].oldValue, std::uint32_t(Object::FlagHasTickingComponent));
    EXPECT_EQ(owner.flagReports[0].newValue, 0u);

    // An unchanged answer reports nothing.
    object.RefreshFlags();
    EXPECT_EQ(owner.flagReports.size(), 1u);

    object.AddComponent(new ProbeComponent(15));
    ASSERT_EQ(owner.maskReports.size(), 1u);
    // The old mask is 4 for the game component, and type 15 adds 32768.
    EXPECT_EQ(owner.maskReports[0].oldValue, 1u << ComponentTypes::Game);
    EXPECT_EQ(owner.maskReports[0].newValue, (1u << ComponentTypes::Game) | (1u << 15));

    // From here on neither the explicit refresh nor the new light may produce a report, so both
    // counts stay at 1.
    object.MarkPendingDeletion();
    ticking->needsTick = true;
    object.RefreshFlags();
    object.SetLightComponent(new ProbeComponent(ComponentTypes::Light));
    EXPECT_FALSE(object.HasFlag(Object::FlagHasTickingComponent));
    EXPECT_EQ(owner.flagReports.size(), 1u);
    EXPECT_EQ(owner.maskReports.size(), 1u);
}

// Removal differs from the plain setters: it disposes of the component. With an owner the
// component is shut down and handed over alive, without one it is deleted on the spot.
TEST_F(ObjectTest, RemovedComponentIsShutDownAndHandedToTheOwner)
{
    struct Case {
        const char* what;
        std::int32_t type;
        std::function<void(Object&, Component*)> set;
        std::function<void(Object&)> remove;
    };
    const Case cases[] = {
        {"physics actor", ComponentTypes::PhysXActor, &Object::SetPhysXActorComponent,
         &Object::RemovePhysXActorComponent},
        {"attachment", ComponentTypes::Attachment, &Object::SetAttachmentComponent,
         &Object::RemoveAttachmentComponent},
        {"old model", ComponentTypes::Model, [](Object& o, Component* c) { o.SetModelComponent(c); },
         [](Object& o) { o.SetModelComponent(nullptr, true); }},
    };
    for (const Case& c : cases) {
        for (const bool withOwner : {true, false}) {
            RecordingOwner owner;
            int destroyed = 0;
            Object object;
            if (withOwner)
                object.SetOwner(&owner);
            ProbeComponent* const component = new ProbeComponent(c.type, &destroyed);
            c.set(object, component);
            c.remove(object);
            EXPECT_EQ(object.GetComponentByType(c.type), nullptr) << c.what;
            EXPECT_FALSE(object.HasComponentType(c.type)) << c.what;
            if (withOwner) {
                ASSERT_EQ(owner.handedOver.size(), 1u) << c.what;
                EXPECT_EQ(owner.handedOver[0], component) << c.what;
                EXPECT_EQ(component->shutdownCalls, 1) << c.what;
                EXPECT_EQ(destroyed, 0) << c.what;
            } else {
                EXPECT_EQ(destroyed, 1) << c.what << " without owner";
            }
            // Removing from an empty slot does nothing.
            c.remove(object);
            EXPECT_LE(owner.handedOver.size(), 1u) << c.what;
        }
    }
}

// Reads take the first source present, in the order attachment, actor, movement, stored value. An
// attachment counts only while it is attached, and movement supplies a position but no rotation,
// so that case still reads the stored rotation.
TEST_F(ObjectTest, PositionAndRotationComeFromTheFirstComponentThatCarriesThem)
{
    struct Case {
        const char* what;
        bool attachment;
        bool attached;
        bool actor;
        bool movement;
        // 0 stored, 1 attachment, 2 actor, 3 movement
        int positionSource;
        int rotationSource;
    };
    const Case cases[] = {
        {"nothing", false, false, false, false, 0, 0},
        {"attached", true, true, true, true, 1, 1},
        {"detached attachment", true, false, true, true, 2, 2},
        {"actor", false, false, true, true, 2, 2},
        {"movement", false, false, false, true, 3, 0},
    };
    const Vector3D positions[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    const Quaternion rotations[] = {Quaternion::CreateFromRotationX(0.1f), Quaternion::CreateFromRotationX(0.2f),
                                    Quaternion::CreateFromRotationX(0.3f), Quaternion::CreateFromRotationX(0.4f)};
    for (const Case& c : cases) {
        Object object;
        object.SetPosition(positions[0]);
        object.SetRotation(rotations[0]);
        // Indexed with the same numbers as the source fields in the table; entry 0 stays null
        // because it means the object's own stored value.
        ProbeComponent* sources[4] = {};
        if (c.attachment) {
            sources[1] = new ProbeComponent(ComponentTypes::Attachment);
            sources[1]->attached = c.attached;
            object.SetAttachmentComponent(sources[1]);
        }
        if (c.actor) {
            sources[2] = new ProbeComponent(ComponentTypes::PhysXActor);
            object.SetPhysXActorComponent(sources[2]);
        }
        if (c.movement) {
            sources[3] = new ProbeComponent(ComponentTypes::Movement);
            object.SetMovementComponent(sources[3]);
        }
        for (int i = 1; i < 4; ++i) {
            if (sources[i]) {
                sources[i]->position = positions[i];
                sources[i]->rotation = rotations[i];
                // The Y value names the source. Velocity comes from the actor alone, so (0, 2, 0)
                // is expected even when an attachment provides the position.
                sources[i]->velocity = Vector3D(0, float(i), 0);
            }
        }
        ExpectVector(object.GetPosition(), positions[c.positionSource]);
        EXPECT_TRUE(object.GetRotation().Equals(rotations[c.rotationSource], 0.0f)) << c.what;
        ExpectVector(object.GetVelocity(), c.actor ? Vector3D(0, 2, 0) : Vector3D());

        const Vector3D moved(9, 9, 9);
        const Quaternion turned = Quaternion::CreateFromRotationY(1.0f);
        // A write must reach the same source the getters read, otherwise the old value would come
        // back. An attached object is the exception: its attachment decides, and the written
        // values do not show.
        object.SetPosition(moved);
        object.SetRotation(turned);
        if (c.attached) {
            ExpectVector(object.GetPosition(), positions[1]);
            EXPECT_TRUE(object.GetRotation().Equals(rotations[1], 0.0f)) << c.what;
        } else {
            ExpectVector(object.GetPosition(), moved);
            EXPECT_TRUE(object.GetRotation().Equals(turned, 0.0f)) << c.what;
        }
    }
}

// The scale affects only X, so the order shows in the result. Turning before scaling would take
// (1, 0, 0) to (0, 1, 0), which the X scale leaves alone, and end at (10, 1, 0).
TEST_F(ObjectTest, WorldTransformAppliesTheLocalMatrixFirstThenRotationThenTranslation)
{
    Object object;
    object.SetLocalMatrix(Matrix3x3::CreateScale(2.0f, 1.0f, 1.0f));
    object.SetRotation(Quaternion::CreateFromRotationZ(1.57079633f));
    object.SetPosition(Vector3D(10, 0, 0));
    const Vector4D point = Object::GetWorldTransform(&object).Transform(Vector4D(1, 0, 0, 1));
    // Scaled to (2, 0, 0), turned a quarter about Z to (0, 2, 0), moved to (10, 2, 0).
    EXPECT_NEAR(point.x, 10.0f, 1e-5f);
    EXPECT_NEAR(point.y, 2.0f, 1e-5f);
    EXPECT_NEAR(point.z, 0.0f, 1e-5f);
    // No object means the identity matrix, so callers need no check of their own.
    EXPECT_TRUE(Object::GetWorldTransform(nullptr).Equals(Matrix4D::Identity, 0.0f));
}

// SetWorldTransform (SetObjectTransform) is the inverse of GetWorldTransform for matrices that decompose.
TEST_F(ObjectTest, SetWorldTransformStoresScaleRotationAndPosition)
{
    // The rightmost factor applies first, which gives scale, rotation, translation, the same order
    // GetWorldTransform uses.
    const Matrix4D placed = Matrix4D::CreateTranslation(10.0f, -4.0f, 3.0f) *
                            Matrix4D::CreateRotationFromQuaternion(Quaternion::CreateFromRotationZ(0.7f)) *
                            Matrix4D::CreateScale(2.0f, 3.0f, 0.5f);
    Object object;
    ASSERT_TRUE(SetObjectTransform(placed, &object));
    EXPECT_TRUE(Object::GetWorldTransform(&object).Equals(placed, 1e-5f));
    ExpectVector(object.GetPosition(), Vector3D(10.0f, -4.0f, 3.0f));

    // A matrix that does not decompose, or no object, changes nothing.
    Matrix4D flat = placed;
    // Zeroing three elements flattens one axis of the 3x3 part. Its determinant becomes 0 and no
    // rotation can be recovered from it.
    flat.SetElement(0, 0, 0.0f);
    flat.SetElement(1, 0, 0.0f);
    flat.SetElement(2, 0, 0.0f);
    EXPECT_FALSE(Object::SetWorldTransform(flat, &object));
    EXPECT_TRUE(Object::GetWorldTransform(&object).Equals(placed, 1e-5f));
    EXPECT_FALSE(SetObjectTransform(placed, nullptr));

    // Setting a transform does not request a pose by itself; MarkObjectMoved does, and it accepts
    // null.
    EXPECT_FALSE(object.IsPoseRequested());
    MarkObjectMoved(&object);
    EXPECT_TRUE(object.IsPoseRequested());
    MarkObjectMoved(nullptr);
}

// Attachment, light and movement raise the pose request whenever they are visited, and game does
// so only without an actor. Online, particle and actor raise it when they ask for it. Model,
// animation and further components do not raise it even when they ask.
TEST_F(ObjectTest, VisitReachesActiveComponentsInSlotOrderAndRaisesPoseForMovers)
{
    struct Case {
        const char* what;
        std::int32_t type;
        bool withActor;
        bool poseSourceAnswer;
        bool raises;
    };
    const Case cases[] = {
        {"attachment", ComponentTypes::Attachment, false, false, true},
        {"light", ComponentTypes::Light, false, false, true},
        {"movement", ComponentTypes::Movement, false, false, true},
        {"game without actor", ComponentTypes::Game, false, false, true},
        {"game with actor", ComponentTypes::Game, true, false, false},
        {"model", ComponentTypes::Model, false, true, false},
        {"animation", ComponentTypes::Animation, false, true, false},
        {"further", 15, false, true, false},
        {"online asking", ComponentTypes::Online, false, true, true},
        {"online quiet", ComponentTypes::Online, false, false, false},
        {"particle asking", ComponentTypes::Particle, false, true, true},
        {"particle quiet", ComponentTypes::Particle, false, false, false},
        {"actor asking", ComponentTypes::PhysXActor, false, true, true},
        {"actor quiet", ComponentTypes::PhysXActor, false, false, false},
    };
    for (const Case& c : cases) {
        Object object;
        // This extra actor does not tick, so it is not visited itself; it only changes how the
        // game component counts.
        if (c.withActor)
            object.SetPhysXActorComponent(new ProbeComponent(ComponentTypes::PhysXActor));
        ProbeComponent* const component = new ProbeComponent(c.type);
        component->needsTick = true;
        component->needsPose = c.poseSourceAnswer;
        // Types below the slot count have a typed setter; larger ones such as 15 go to the list of
        // further components.
        if (c.type < std::int32_t(Object::TypedSlotCount))
            GetSlotCase(c.type).set(object, component);
        else
            object.AddComponent(component);
        // Starts as true so that the quiet cases prove the visit writes false rather than leaving
        // the variable alone.
        bool needsPose = true;
        std::vector<Component*> visited;
        const std::int32_t calls = object.VisitActiveComponents(
            [](void* user, Component* visitedComponent) {
                // The callback captures nothing and reaches the result list through the opaque
                // user pointer given to the visit.
                static_cast<std::vector<Component*>*>(user)->push_back(visitedComponent);
            },
            &visited, needsPose);
        EXPECT_EQ(calls, 1) << c.what;
        ASSERT_EQ(visited.size(), 1u) << c.what;
        EXPECT_EQ(visited[0], component) << c.what;
        EXPECT_EQ(needsPose, c.raises) << c.what;
    }
}

// The typed slots come first, with online (8) ahead of particle (6) and type 7, then the further
// components in the order they were added, and the animation last.
TEST_F(ObjectTest, VisitOrderPutsFurtherComponentsBeforeTheAnimation)
{
    Object object;
    std::vector<Component*> expected;
    const std::int32_t slotOrder[] = {1, 2, 3, 4, 5, 8, 6, 7};
    ProbeComponent* const animation = new ProbeComponent(ComponentTypes::Animation);
    // The animation is set first but expected last, so the test would fail if the visit followed
    // the order of insertion.
    object.SetAnimationComponent(animation);
    for (const std::int32_t type : slotOrder) {
        ProbeComponent* const component = new ProbeComponent(type);
        GetSlotCase(type).set(object, component);
        expected.push_back(component);
    }
    for (const std::int32_t type : {20, 11}) {
        ProbeComponent* const component = new ProbeComponent(type);
        object.AddComponent(component);
        expected.push_back(component);
    }
    expected.push_back(animation);
    // The idle component sits at the end of the list and never asks to tick, so it must be missing
    // from the visit. The loop below stops one short to leave it out.
    ProbeComponent* const idle = new ProbeComponent(12);
    object.AddComponent(idle);
    for (std::uint32_t i = 0; i + 1 < object.GetAttachmentCount(); ++i)
        static_cast<ProbeComponent*>(object.GetAttachment(i))->needsTick = true;
    // The ticks are switched on after the components have joined and without a refresh, so the
    // visit has to ask each component itself instead of relying on the object's cached flag.
    for (Component* const component : expected)
        static_cast<ProbeComponent*>(component)->needsTick = true;

    std::vector<Component*> visited;
    bool needsPose = false;
    object.VisitActiveComponents(
        [](void* user, Component* component) { static_cast<std::vector<Component*>*>(user)->push_back(component); },
        &visited, needsPose);
    EXPECT_EQ(visited, expected);
}

TEST_F(ObjectTest, RenderQueriesGatherLightModelAndParticle)
{
    Object object;
    // An object with nothing to draw counts as hidden, and it has no bounds to report.
    EXPECT_TRUE(object.IsHidden());
    AABB bounds = AABB::Empty;
    EXPECT_FALSE(object.GetRenderBounds(bounds));
    EXPECT_EQ(object.GetRenderRecordCount(), 0);

    ProbeComponent* const light = new ProbeComponent(ComponentTypes::Light);
    ProbeComponent* const model = new ProbeComponent(ComponentTypes::Model);
    ProbeComponent* const further = new ProbeComponent(15);
    light->renderRecords = 1;
    model->renderRecords = 3;
    // A large count on a further component makes it obvious if the list were included: the sum
    // must be 1 + 3, not 104.
    further->renderRecords = 100;
    light->hasBounds = true;
    light->renderBounds = AABB({0, 0, 0}, {1, 1, 1});
    model->hasBounds = true;
    model->renderBounds = AABB({-2, 0.5f, 0}, {0, 0.5f, 4});
    object.SetLightComponent(light);
    object.SetModelComponent(model);
    object.AddComponent(further);
    EXPECT_EQ(object.GetRenderRecordCount(), 4);
    ASSERT_TRUE(object.GetRenderBounds(bounds));
    // The box is the union of light and model: X reaches from the model's -2 to the light's 1, Y
    // stays with the light's 0 to 1, and Z ends at the model's 4.
    ExpectVector(bounds.min, Vector3D(-2, 0, 0));
    ExpectVector(bounds.max, Vector3D(1, 1, 4));

    EXPECT_FALSE(object.IsHidden());
    object.SetHidden(true);
    // Hiding is passed on to the light and the model, not to further components. The object is
    // hidden only while both are, so showing the light again is enough to make it visible.
    EXPECT_TRUE(light->hidden && model->hidden);
    EXPECT_FALSE(further->hidden);
    EXPECT_TRUE(object.IsHidden());
    light->hidden = false;
    EXPECT_FALSE(object.IsHidden());
}

TEST_F(ObjectTest, LifecycleCallsReachEveryComponentAndPostLoadRunsOnce)
{
    Object object;
    ProbeComponent* const game = new ProbeComponent(ComponentTypes::Game);
    ProbeComponent* const further = new ProbeComponent(15);
    ProbeComponent* const otherFurther = new ProbeComponent(16);
    object.SetGameComponent(game);
    object.AddComponent(further);
    object.AddComponent(otherFurther);
    // The second call must be absorbed, since post-load work in a component may run only once.
    object.OnPostLoad();
    object.OnPostLoad();
    EXPECT_EQ(game->postLoadCalls, 1);
    EXPECT_EQ(further->postLoadCalls, 1);
    EXPECT_TRUE(otherFurther->IsPostLoaded());

    object.BroadcastToComponents(HString("Footstep"), 7);
    // Typed and further components alike get the event once, with name and value unchanged.
    for (ProbeComponent* const component : {game, further, otherFurther}) {
        ASSERT_EQ(component->events.size(), 1u);
        EXPECT_EQ(component->events[0].name, HString("Footstep"));
        EXPECT_EQ(component->events[0].value, 7);
    }

    object.Deactivate();
    EXPECT_EQ(game->deactivateCalls, 1);

    object.BeginShutdown();
    EXPECT_TRUE(game->IsShuttingDown() && further->IsShuttingDown() && otherFurther->IsShuttingDown());

    // Both calls have to work on an object without components.
    Object empty;
    empty.Deactivate();
    empty.BroadcastToComponents(HString("Footstep"), 1);
}

// Each component is copied, not shared, and gets the clone as its owner. The further ones keep
// their order, which is why types 15 and 11 are added out of numeric order.
TEST_F(ObjectTest, CloneCopiesEveryComponentAndRebindsTheOnlineEntries)
{
    Object source;
    source.SetGameComponent(new ProbeComponent(ComponentTypes::Game));
    source.SetOnlineComponent(new ProbeComponent(ComponentTypes::Online));
    source.AddComponent(new ProbeComponent(15));
    source.AddComponent(new ProbeComponent(11));

    Object clone;
    clone.CloneComponentsFrom(source);
    ASSERT_NE(clone.GetGameComponent(), nullptr);
    EXPECT_NE(clone.GetGameComponent(), source.GetGameComponent());
    EXPECT_EQ(clone.GetGameComponent()->GetOwner(), &clone);
    ASSERT_EQ(clone.GetAttachmentCount(), 2u);
    EXPECT_EQ(clone.GetAttachment(0)->GetType(), 15);
    EXPECT_EQ(clone.GetAttachment(1)->GetType(), 11);
    EXPECT_EQ(clone.GetComponentTypeMask(), source.GetComponentTypeMask());
    const ProbeComponent* const online = static_cast<const ProbeComponent*>(clone.GetOnlineComponent());
    ASSERT_NE(online, nullptr);
    // The online copy is told which component it came from and who its new owner is, so that its
    // entries can be moved from the source object to the clone.
    EXPECT_EQ(online->reboundFrom, source.GetOnlineComponent());
    EXPECT_EQ(online->reboundOwner, &clone);
}

// The factory is a plain function without a context argument, so what it should produce and what
// became of it travel through static members.
struct AnimationFactoryState {
    static inline bool loadSucceeds = true;
    static inline int destroyed = 0;
    static Component* Make()
    {
        ProbeComponent* const animation = new ProbeComponent(ComponentTypes::Animation, &destroyed);
        animation->loadSucceeds = loadSucceeds;
        return animation;
    }
};

TEST_F(ObjectTest, CreateAnimationComponentTellsListenersOrGivesTheComponentBack)
{
    const FilePath network;
    {
        Object object;
        // Without a registered factory the call fails and leaves the slot empty.
        EXPECT_FALSE(object.CreateAnimationComponent(network));
        EXPECT_EQ(object.GetAnimationComponent(), nullptr);
    }
    // The factory is shared by all objects, so it has to be taken out again at the end of the test
    // or later tests would see it.
    Object::SetAnimationComponentFactory(&AnimationFactoryState::Make);
    for (const bool loads : {true, false}) {
        AnimationFactoryState::loadSucceeds = loads;
        AnimationFactoryState::destroyed = 0;
        Object object;
        ProbeComponent* const game = new ProbeComponent(ComponentTypes::Game);
        // The game component and this further type are the two listeners that are told about a new
        // animation.
        ProbeComponent* const damage = new ProbeComponent(ComponentTypes::PhysXDamageCollision);
        object.SetGameComponent(game);
        object.AddComponent(damage);
        object.SetAnimationChangePending(true);
        EXPECT_EQ(object.CreateAnimationComponent(network), loads);
        if (loads) {
            ASSERT_NE(object.GetAnimationComponent(), nullptr);
            EXPECT_EQ(game->changedAnimation, object.GetAnimationComponent());
            EXPECT_EQ(damage->changedAnimation, object.GetAnimationComponent());
            EXPECT_FALSE(object.IsAnimationChangePending());
        } else {
            EXPECT_EQ(object.GetAnimationComponent(), nullptr);
            // A component that fails to load is deleted by the object itself. The listeners hear
            // nothing, and the pending mark stays because the change has not happened.
            EXPECT_EQ(AnimationFactoryState::destroyed, 1);
            EXPECT_EQ(game->animationChanges, 0);
            EXPECT_TRUE(object.IsAnimationChangePending());
        }
    }
    Object::SetAnimationComponentFactory(nullptr);
}

// Numbers without an entry, such as 9, 25, 28 and 30, share one fallback name with negative ones.
// The names follow no single pattern, as "Light" and "Rotation" show, so they cannot be derived
// from the type.
TEST(ComponentTest, TypeNamesFollowTheTableWithUnknownGaps)
{
    struct Case {
        std::int32_t type;
        const char* name;
    };
    const Case cases[] = {
        {0, "AnimationComponent"}, {2, "GameComponent"},   {3, "Light"},
        {8, "OnlineComponent"},    {9, "UnknownComponent"}, {18, "DependencyComponent"},
        {23, "LightControlComponent"}, {25, "UnknownComponent"}, {27, "Rotation"},
        {28, "UnknownComponent"},  {29, "NetworkAnimSyncComponent"}, {30, "UnknownComponent"},
        {-1, "UnknownComponent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComponentTypeToString(c.type), c.name) << c.type;
}

// A bare component does not tick and cannot be cloned. Its full name is its own name until it has
// an owner, then the owner's name and one backslash go in front.
TEST_F(ObjectTest, ComponentBaseAnswersItsDefaultsAndItsFullName)
{
    // Allocated with new because the object takes ownership below and deletes it at the end of the
    // test.
    Component* const component = new Component(15, "Hinge");
    EXPECT_EQ(component->Clone(), nullptr);
    EXPECT_FALSE(component->NeedsTick());
    EXPECT_EQ(component->GetUpdatePriority(), 150);
    EXPECT_EQ(component->GetTypeName(), HString("Unknown Component"));
    EXPECT_EQ(component->GetFullName(), "Hinge");
    EXPECT_FALSE(component->IsShuttingDown());
    EXPECT_FALSE(component->IsPostLoaded());
    Object object;
    object.SetName("Room1.Door");
    object.AddComponent(component);
    EXPECT_EQ(component->GetFullName(), "Room1.Door\\Hinge");
    component->OnPostLoad();
    EXPECT_TRUE(component->IsPostLoaded());
}

} // namespace
} // namespace Kestrum
