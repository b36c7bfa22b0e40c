/*
 * Puts a player into a robot's grip or onto an object's seat and takes him off again, on the host
 * and on the clients. With network authority the Attach and Detach methods first send the call to
 * the clients, then change this machine's attachment, movement state and online component. Robots
 * and bones travel as 16-bit numbers, which the receiving side turns back into an object and a
 * bone name before running the same attach code. The two kinds of attachment exclude each other,
 * so starting one ends the other.
 */
#include "game/player/Player.h"

#include "core/math/MathFunctions.h"
#include "core/math/Matrix4D.h"
#include "core/objects/Object.h"
#include "game/robots/RobotBehavior.h"
#include "game/characters/DamageInfo.h"
#include "game/player/PlayerCalls.h"
#include "game/player/PlayerNetMovement.h"
#include "game/weapons/Projectile.h"
#include "game/robots/Robot.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Doubles as the value sent when the robot has no such bone; the receiver then attaches with an
// empty bone name.
constexpr std::uint16_t NoBone = 0xFFFF;

const String& RobotAttachmentName()
{
    static const String name("PlayerRobotAttachment");
    return name;
}

AttachmentComponent* AttachmentOf(const Object* object)
{
    return object ? static_cast<AttachmentComponent*>(object->GetAttachmentComponent()) : nullptr;
}

AnimationComponent* HoldAnimationOf(const Object* object)
{
    return object ? static_cast<AnimationComponent*>(object->GetAnimationComponent()) : nullptr;
}

// The robot of that id (its replicated-set id, which the robot calls use), else the level object of type Robot
// whose online component's first network object carries the 16-bit id.
Object* FindRobotObject(const std::uint16_t id)
{
    // The replicated id goes first, matching the preference in RobotNetworkId; the walk over the
    // level's objects serves robots known only by their network object.
    if (const Robot* const robot = Robot::FindRobotByNetworkId(id))
        return robot->GetOwner();
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
        if (object->GetObjectType() != ObjectType_Robot)
            continue;
        const auto* const online = static_cast<const OnlineComponent*>(object->GetOnlineComponent());
        const Net::NetworkIDObject* const network = online ? online->GetNetworkObject(0) : nullptr;
        if (network && static_cast<std::uint16_t>(network->GetNetworkID() & 0xFFFFu) == id)
            return object;
    }
    return nullptr;
}

OnlineComponent* OnlineOf(const Object* object)
{
    return object ? static_cast<OnlineComponent*>(object->GetOnlineComponent()) : nullptr;
}

// The 16-bit id the clients find a robot by; 0xFFFF without an online component.
std::uint16_t RobotNetworkId(const Object& robot)
{
    // The robot's own id is used only if looking it up leads back to this same robot; otherwise
    // the receiver could find a different one. The fallback is the low 16 bits of the network
    // object's id.
    if (const auto* const spawned = dynamic_cast<const Robot*>(robot.GetGameComponent());
        spawned && spawned->GetNetworkId() != 0xFFFFu && Robot::FindRobotByNetworkId(spawned->GetNetworkId()) == spawned)
        return spawned->GetNetworkId();
    const OnlineComponent* const online = OnlineOf(&robot);
    const Net::NetworkIDObject* const network = online ? online->GetNetworkObject(0) : nullptr;
    return network ? static_cast<std::uint16_t>(network->GetNetworkID() & 0xFFFFu) : 0xFFFFu;
}

std::uint16_t RobotBoneIndex(const Object& robot, const String& bone)
{
    const AnimationComponent* const animation = HoldAnimationOf(&robot);
    std::int32_t index = -1;
    // Index 0xFFFF is turned away with the larger ones because it would read as NoBone.
    if (!animation || !animation->FindBoneIndex(bone, index) || index < 0 || index >= 0xFFFF)
        return NoBone;
    return static_cast<std::uint16_t>(index);
}

// The object goes to its position in the physics scene too, with its collision on, awake.
void PlaceActorAtObject(Object& object)
{
    if (auto* const actor = static_cast<PhysXActorComponent*>(object.GetPhysXActorComponent())) {
        actor->SetPosition(object.GetPosition());
        actor->SetCollisionEnabled(true);
        actor->WakeUp();
    }
}

} // namespace

// Ends any earlier attachment, tells the clients, then hangs the player on the robot's bone and
// sets the held state. Clients reach the same code through ClientAttachToRobot.
void Player::AttachToRobot(Object& robot, const String& robotBone, const Vector3D& offset, const Vector3D& rotation)
{
    if (IsAttachedToObject())
        DetachFromObject();
    if (IsHeldByRobot())
        BreakFreeFromRobot();
    if (IsNetworkAuthority())
        PlayerCalls::SendToClients(*this, RPCNames::Player_ClientAttachToRobot, RobotNetworkId(robot),
                                              RobotBoneIndex(robot, robotBone), offset, rotation);
    // Must be read before the attachment can move the player: DetachFromRobot takes the y
    // coordinate from here to put him back on his plane.
    m_vPositionBeforeHold = GetPosition();
    m_uHeldMovesExcused = 0;

    Matrix4D hold = Matrix4D::Identity;
    // The hold starts from the player's own attach bone, so that bone meets the robot's hand;
    // without settings or the bone it starts from the object's origin.
    if (AnimationComponent* const animation = HoldAnimationOf(GetOwner())) {
        std::int32_t bone = -1;
        if (m_pSettings && animation->FindBoneIndex(m_pSettings->attachBoneToRobot, bone))
            hold = hold * animation->GetBoneTransform(bone);
    }
    // The angles arrive in degrees, and the order of the three turns matters, since rotations
    // about different axes do not commute.
    const Matrix4D turn = Matrix4D::CreateRotationZ(DegreesToRadians(rotation.z)) *
                          Matrix4D::CreateRotationX(DegreesToRadians(rotation.x)) *
                          Matrix4D::CreateRotationY(DegreesToRadians(rotation.y));
    hold = hold * (Matrix4D::CreateTranslation(offset) * turn);
    // A player's object gets the component that hangs it on the robot's bone with its first hold at a bone.
    AttachmentComponent* attachment = AttachmentOf(GetOwner());
    // With an empty bone name and no component yet, none is made; the held state and m_hAttachedTo
    // are set all the same.
    if (!attachment && GetOwner() && !robotBone.IsEmpty()) {
        attachment = new (MemoryBudgets::Game) AttachmentComponent();
        GetOwner()->SetAttachmentComponent(attachment);
    }
    if (attachment) {
        // The hold was built outwards from the player, so its inverse is what places the player
        // relative to the robot's bone.
        attachment->AddPoint(hold.Inverse(), robotBone, RobotAttachmentName(), false);
        attachment->AttachTo(robot.GetHandle(), RobotAttachmentName());
    }
    if (m_pMovementStateManager)
        m_pMovementStateManager->SetState(MovementStateType::HeldByRobot);
    m_hAttachedTo = robot.GetHandle();
    if (OnlineComponent* const online = OnlineOf(GetOwner())) {
        online->SetSmoothing(true);
        // The player's own machine follows the robot's hand itself until the hold ends.
        if (IsNetworkAuthority() && !IsLocalPlayer())
            online->SetMachineLeftOut(GetOwnerMachine(), true);
    }
    std::fprintf(stderr, "Abilities: player %u held by a robot\n", m_slot);
}

// Releases the player at a position with a throw. The host and the player's own machine place him
// and apply the throw; a copy of another machine's player only changes state, as its position
// comes from the host.
void Player::DetachFromRobot(const Vector3D& position, const Vector3D& velocity)
{
    if (IsNetworkAuthority())
        PlayerCalls::SendToClients(*this, RPCNames::Player_ClientDettachFromRobot, position, velocity);
    // Another machine's player sends moves made in the robot's hand until this call reaches him.
    if (IsNetworkAuthority() && !IsLocalPlayer() && IsHeldByRobot())
        m_uHeldMovesExcused = PlayerNetMoves::HeldMovesExcusedAfterRelease;
    // The attachment goes before the position is set, so that the hold no longer governs the
    // object being placed.
    if (AttachmentComponent* const attachment = AttachmentOf(GetOwner())) {
        attachment->Detach();
        attachment->ClearAttached();
    }
    if (IsNetworkAuthority() || IsLocalPlayer()) {
        if (m_pMovementStateManager)
            m_pMovementStateManager->SetState(MovementStateType::ThrownByRobot);
        if (Object* const owner = GetOwner()) {
            // The release keeps the y from before the hold: thrown from (4, 7, 2) after standing
            // at y 0, he is placed at (4, 0, 2).
            owner->SetPosition(Vector3D(position.x, m_vPositionBeforeHold.y, position.z));
            PlaceActorAtObject(*owner);
        }
        // Thrown, he is in the air: the ground under him before the hold no longer counts (it would end the throw
        // at once); the next step probes again.
        if (!velocity.IsZero(1.1920929e-7f))
            SetGroundProbe(false, Vector3D(0.0f, 0.0f, 1.0f));
        // The throw: a hit of no damage whose knock-back is the velocity along the plane of play.
        DamageInfo throwHit;
        throwHit.Amount = 0.0f;
        throwHit.ApplyKnockback = true;
        // Zero for BreakFreeFromRobot, which passes no velocity: he enters the thrown state
        // without a push, and his ground probe is kept.
        throwHit.Knockback = Vector3D(velocity.x, 0.0f, velocity.z);
        throwHit.Direction = throwHit.Knockback;
        // The qualified name runs Character's version directly, even where Player overrides it.
        Character::TakeDamage(throwHit);
    } else if (m_pMovementStateManager && IsHeldByRobot()) {
        // Another machine's player seen here follows the host's positions; it leaves the hold with the throw too.
        m_pMovementStateManager->SetState(MovementStateType::ThrownByRobot);
        if (!velocity.IsZero(1.1920929e-7f))
            SetGroundProbe(false, Vector3D(0.0f, 0.0f, 1.0f));
    }
    m_hAttachedTo = ObjectHandle();
    // The host and the copies of other machines' players take received positions at once.
    if (OnlineComponent* const online = OnlineOf(GetOwner())) {
        // Smoothing stays on only for a client's own player. On the host it is off for everyone,
        // and a client turns it off for the others.
        online->SetSmoothing(!(IsNetworkAuthority() || !IsLocalPlayer()));
        // Undoes the exclusion made in AttachToRobot, so the owner's machine is included again.
        if (IsNetworkAuthority() && !IsLocalPlayer())
            online->SetMachineLeftOut(GetOwnerMachine(), false);
    }
}

void Player::BreakFreeFromRobot()
{
    // Copied first because DetachFromRobot clears m_hAttachedTo, and the robot must still be told
    // to let go. The robot may be gone by then, hence the tests below.
    const ObjectHandle held = m_hAttachedTo;
    DetachFromRobot(GetPosition(), Vector3D());
    const Object* const object = held.IsValid() ? held.GetPtr() : nullptr;
    auto* const robot = object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
    if (robot && robot->GetBehavior())
        robot->GetBehavior()->ReleaseHeldObject(GetOwner());
}

// Checks a received hold and resolves its numbers before anything changes; on false the player's
// state is as it was.
bool Player::ClientAttachToRobot(const std::uint16_t robotId, const std::uint16_t boneIndex, const Vector3D& offset,
                                 const Vector3D& rotation)
{
    if (!IsFiniteVector(offset) || !IsFiniteVector(rotation)) {
        std::fprintf(stderr, "Abilities: attach to robot %u dropped: offset or rotation not finite\n", robotId);
        return false;
    }
    Object* const robot = FindRobotObject(robotId);
    if (!robot) {
        std::fprintf(stderr, "Abilities: attach to robot %u dropped: no such robot\n", robotId);
        return false;
    }
    String bone;
    if (boneIndex != NoBone) {
        AnimationComponent* const animation = HoldAnimationOf(robot);
        // Valid indices end one below the count: in a rig of 60 bones, 59 passes and 60 is
        // dropped.
        if (!animation || boneIndex >= animation->GetRigBoneCount() ||
            !animation->GetBoneName(static_cast<std::int32_t>(boneIndex), bone)) {
            std::fprintf(stderr, "Abilities: attach to robot %u dropped: bone %u outside its rig\n", robotId, boneIndex);
            return false;
        }
    }
    // AttachToRobot sends only with network authority, so a client running it here does not pass
    // the call on.
    AttachToRobot(*robot, bone, offset, rotation);
    return true;
}

void Player::ClientDettachFromRobot(const Vector3D& position, const Vector3D& velocity)
{
    if (!IsFiniteVector(position) || !IsFiniteVector(velocity)) {
        std::fprintf(stderr, "Abilities: detach from robot dropped: position or velocity not finite\n");
        return;
    }
    DetachFromRobot(position, velocity);
}

void Player::ReceiveAttachToRobot(const std::uint16_t robotId, const std::uint16_t boneIndex, const Vector3D& offset,
                                  const Vector3D& rotation)
{
    ClientAttachToRobot(robotId, boneIndex, offset, rotation);
}

// Seats the player on an object. The clients' call carries no parent, bone or offset: they only
// change the movement state and orientation handling.
void Player::AttachToObject(Object& parent, const String& parentBone, const Vector3D& offset,
                            const Quaternion& rotation, const String& attachmentName)
{
    if (IsHeldByRobot())
        DetachFromRobot(GetPosition(), Vector3D());
    if (IsNetworkAuthority())
        PlayerCalls::SendToClients(*this, RPCNames::Player_ClientAttachToObject);
    // Unlike the robot hold, no component is created here; without one the player gets the state
    // but is not tied to the parent.
    if (AttachmentComponent* const attachment = AttachmentOf(GetOwner())) {
        attachment->AddPoint(offset, rotation, parentBone, attachmentName, false);
        attachment->AttachTo(parent.GetHandle(), attachmentName);
    }
    ClientAttachToObject();
    std::fprintf(stderr, "Abilities: player %u seated\n", m_slot);
}

void Player::ClientAttachToObject()
{
    // The state is not set again for a player already attached.
    if (IsLocalPlayer() && m_pMovementStateManager && !IsAttachedToObject())
        m_pMovementStateManager->SetState(MovementStateType::AttachedToObject);
    if (OnlineComponent* const online = OnlineOf(GetOwner()))
        online->SetApplyOrientation(true);
}

void Player::DetachFromObject()
{
    if (IsNetworkAuthority())
        PlayerCalls::SendToClients(*this, RPCNames::Player_ClientDettachFromObject);
    Object* const owner = GetOwner();
    // Read while still attached, so the player is left exactly where the seat held him.
    const Vector3D seat = GetPosition();
    if (AttachmentComponent* const attachment = AttachmentOf(owner)) {
        attachment->Detach();
        attachment->ClearAttached();
    }
    if (owner) {
        owner->SetPosition(seat);
        PlaceActorAtObject(*owner);
    }
    ClientDettachFromObject();
}

// The state change is skipped when he is already in the normal state; received orientations stop
// being applied in either case.
void Player::ClientDettachFromObject()
{
    if (IsLocalPlayer() && m_pMovementStateManager && !IsInMovementState(MovementStateType::Normal))
        m_pMovementStateManager->SetState(MovementStateType::Normal);
    if (OnlineComponent* const online = OnlineOf(GetOwner()))
        online->SetApplyOrientation(false);
}

// Movement, aim, firing, melee and weapon changes stay as polled, and so do the previous-step
// flags.
void Player::ClearHeldInput()
{
    m_oInput.m_bTacticalStance = false;
    m_oInput.m_bHangTime = false;
    m_oInput.m_bDash = false;
    m_oInput.m_bJump = false;
    m_oInput.m_bInteract = false;
}

// Also stops firing, melee and weapon changes, but leaves m_bInteract alone, which ClearHeldInput
// does clear.
void Player::ClearAttachedInput()
{
    m_oInput.m_bTacticalStance = false;
    m_oInput.m_bHangTime = false;
    m_oInput.m_bDash = false;
    m_oInput.m_bJump = false;
    m_oInput.m_bFire = false;
    m_oInput.m_bMelee = false;
    m_oInput.m_bNextWeapon = false;
    m_oInput.m_bPrevWeapon = false;
}

} // namespace Kestrum
