/*
 * Runs two state machines for a blimp robot, one for its melee blow and one for spawning, carrying
 * and setting down another robot. On the host the update methods advance the states and write them
 * through the owning behaviour. The matching state-changed methods then apply each transition's
 * sounds, effects, animation parameters and carrying. Both sides share the carried robot's handle,
 * which a spawn or the host's link fills and a release clears. Parameter ids, melee timings and
 * sounds are set up once from the settings, and the presentation needs that done first.
 */
#include "game/ai/BlimpCarrier.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/ai/RobotOwnSpawner.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/level/SpawnComponent.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"

#include <cstdio>

namespace Kestrum {

namespace {
// Indexed by state value, so the order of both tables must follow the MeleeState and SpawnState
// enums.
const char* const BlimpMeleeStateNames[] = {"Melee None", "Melee Charge", "Melee Attack", "Melee Cooldown"};
const char* const BlimpSpawnStateNames[] = {"Spawn None", "Spawn Ramp Up", "Spawn Robot", "Spawn Hold Robot"};

// GunnerMelee's state numbers reach the blimp's state word unconverted through the callback in
// UpdateMelee, so both enums must agree value for value.
static_assert(BlimpCarrier::MeleeNone == std::int32_t(GunnerMelee::None) &&
                  BlimpCarrier::MeleeCharge == std::int32_t(GunnerMelee::Charge) &&
                  BlimpCarrier::MeleeAttack == std::int32_t(GunnerMelee::Attack) &&
                  BlimpCarrier::MeleeCooldown == std::int32_t(GunnerMelee::Cooldown),
              "the blimp's melee field holds the gunners' melee states");

// Null for a null object and also when its game component is not a Robot, so callers need only one
// check.
Robot* RobotOf(const Object* const object)
{
    return object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
}

// Gives empty text for a null object, so the result can go straight into a %s.
const char* NameOfObject(const Object* const object)
{
    return object ? object->GetName().CStr() : "";
}

} // namespace

// The sounds and ids are declared ahead of m_melee in the class, so they are already initialized
// when passed here. Moving m_melee above them would break that. The owner must be able to return
// its robot at this point.
BlimpCarrier::BlimpCarrier(RobotBehaviorBlimp& owner)
    : m_pOwner(&owner)
    , m_melee(owner.GetRobot(), m_meleeChargeSound, m_meleeAttackSound, m_meleeChargingId, m_meleeAttackId)
{
}

BlimpCarrier::~BlimpCarrier() = default;

const char* BlimpCarrier::GetMeleeStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(BlimpMeleeStateNames, state, "Unknown Melee State");
}

const char* BlimpCarrier::GetSpawnStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(BlimpSpawnStateNames, state, "Unknown Robot Spawn State");
}

Robot& BlimpCarrier::GetRobot() const
{
    return m_pOwner->GetRobot();
}

// Points into the robot's own settings rather than at a copy; null while the robot has none, which
// callers must check.
const BlimpRobotSettings* BlimpCarrier::GetSettings() const
{
    const RobotSettings* const settings = GetRobot().GetSettings();
    return settings ? &settings->blimp : nullptr;
}

const char* BlimpCarrier::GetOwnerName() const
{
    return NameOfObject(GetRobot().GetOwner());
}

// Looked up on every call and not kept in a member, so a spawner made later by ReadUserProperties
// is found without further set-up.
SpawnComponent* BlimpCarrier::GetSpawner() const
{
    return RobotOwnSpawner::Find(GetRobot());
}

// Set-up.

void BlimpCarrier::InitializeAnimationControlParameters()
{
    // Until this runs the ids hold 0xFFFF and the sounds are unprepared.
    Robot& robot = GetRobot();
    m_meleeChargingId = robot.GetControlParameterId(String("MeleeCharging"));
    m_meleeAttackId = robot.GetControlParameterId(String("MeleeAttack"));
    m_spawnLeftId = robot.GetControlParameterId(String("SpawnLeft"));
    m_spawnRightId = robot.GetControlParameterId(String("SpawnRight"));
    m_carryingPayloadId = robot.GetControlParameterId(String("CarryingPayload"));
    // Without settings the melee timings keep their defaults and no sound is prepared, but the
    // spawner below is still finished.
    if (const BlimpRobotSettings* const settings = GetSettings()) {
        m_melee.chargeTime = settings->meleeChargeTime;
        m_melee.cooldownTime = settings->meleeCooldownTime;
        if (const SoundManager* const sounds = SoundManager::GetInstance()) {
            sounds->PrepareSoundEvent(settings->meleeChargeSound, m_meleeChargeSound);
            sounds->PrepareSoundEvent(settings->meleeAttackSound, m_meleeAttackSound);
            sounds->PrepareSoundEvent(settings->robotSpawnSound, m_robotSpawnSound);
            sounds->PrepareSoundEvent(settings->enterSpawnStateSound, m_enterSpawnStateSound);
            sounds->PrepareSoundEvent(settings->leaveSpawnStateSound, m_leaveSpawnStateSound);
        }
    }
    // The robot's object binds its spawner as sub-object 16 after the spawner was made.
    if (SpawnComponent* const spawner = GetSpawner())
        spawner->FinishSetup();
}

// Logs only when a spawner was really made; missing settings leave the blimp without one.
void BlimpCarrier::ReadUserProperties(const IniSection* const properties, const String& name)
{
    const BlimpRobotSettings* const settings = GetSettings();
    if (settings &&
        RobotOwnSpawner::CreateFromUserProperties(GetRobot(), settings->spawnUserPropSectionName, properties, name))
        std::fprintf(stderr, "Robots: \"%s\" blimp delivers robots of spawner section \"%s\"\n", GetOwnerName(),
                     settings->spawnUserPropSectionName.CStr());
}

// Melee.

void BlimpCarrier::UpdateMelee(const float dt)
{
    const BlimpRobotSettings* const settings = GetSettings();
    if (!RobotBehavior::IsHost() || !settings || !settings->meleeEnabled || GetRobot().IsDead())
        return;
    // Under campfire control or during the intro the melee state is left as it stands, whereas
    // UpdateSpawn forces its own state back to SpawnNone under campfire control.
    if (m_pOwner->IsCampfireControlled() || m_pOwner->GetMovementState() == RobotBehaviorBlimp::Intro)
        return;
    // The machine is handed the current state on each call and reports changes through the first
    // callback, so the owner's state word stays the one source. The second callback deals the
    // blow.
    m_melee.Update(
        m_pOwner->GetMeleeState(), dt, settings->meleeSettings, &settings->meleeEffect,
        [this](const std::int32_t state) { m_pOwner->SetMeleeState(state); }, [this]() { PerformMeleeBlow(); });
}

void BlimpCarrier::PerformMeleeBlow()
{
    const BlimpRobotSettings* const settings = GetSettings();
    if (!settings)
        return;
    // Filled by DealBlow with the number reached, for the log only; a blow that reaches nobody
    // still counts in m_blowCount.
    std::uint32_t reached = 0;
    GunnerMelee::DealBlow(GetRobot(), settings->meleeSettings, reached);
    ++m_blowCount;
    std::fprintf(stderr, "Robots: \"%s\" blimp strikes, %u reached\n", GetOwnerName(), static_cast<unsigned>(reached));
}

void BlimpCarrier::OnMeleeStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)oldState;
    // The actions leave the last state this machine applied, whatever the word held in between.
    const std::int32_t previous = m_lastGoodMelee;
    // A value outside the table changes nothing but the refusal count. With Charge (1) applied
    // last, a 7 is refused and m_lastGoodMelee stays 1; if 2 follows, the transition runs from
    // Charge to Attack.
    if (newState < 0 || newState >= MeleeStateCount) {
        ++m_refusedStates;
        std::fprintf(stderr, "Robots: \"%s\" blimp melee state %d is none; \"%s\" stays\n", GetOwnerName(),
                     static_cast<int>(newState), GetMeleeStateName(previous));
        return;
    }
    // Also covers a return to the old state after a refused value: 1, 7, 1 starts the charge
    // presentation only once.
    if (newState == previous)
        return;
    m_lastGoodMelee = newState;
    std::fprintf(stderr, "Robots: \"%s\" blimp melee \"%s\"\n", GetOwnerName(), GetMeleeStateName(newState));
    const BlimpRobotSettings* const settings = GetSettings();
    m_melee.OnStateChanged(newState, previous, settings ? &settings->meleeEffect : nullptr);
}

// Robot spawning.

bool BlimpCarrier::CanSpawnRobot() const
{
    // Spawning is tied to the guns: outside the Aim attack state no delivery begins. UpdateSpawn
    // asks this twice, before the ramp-up and again before making the robot, since the answer may
    // change in between.
    if (!RobotBehavior::IsHost() || m_pOwner->GetAttackState() != RobotBehaviorBlimp::Aim)
        return false;
    const SpawnComponent* const spawner = GetSpawner();
    return spawner && spawner->CanSpawn() && spawner->IsSpawnDue() && !spawner->IsAtMaxAlive();
}

void BlimpCarrier::UpdateSpawn(const float dt)
{
    if (!RobotBehavior::IsHost() || GetRobot().IsDead())
        return;
    // Going through SetSpawnState rather than just returning lets the transition actions set down
    // a robot that is being held. The check avoids writing SpawnNone again on every update.
    if (m_pOwner->IsCampfireControlled()) {
        if (m_pOwner->GetSpawnState() != SpawnNone)
            m_pOwner->SetSpawnState(SpawnNone);
        return;
    }
    const BlimpRobotSettings* const settings = GetSettings();
    if (!settings || m_pOwner->GetMovementState() == RobotBehaviorBlimp::Intro)
        return;
    switch (m_pOwner->GetSpawnState()) {
    case SpawnNone:
        if (CanSpawnRobot())
            m_pOwner->SetSpawnState(SpawnRampUp);
        break;
    case SpawnRampUp:
        // The timer was zeroed on entering the state. With a ramp-up time of 1.0 and steps of 0.4
        // it reads 0.4, 0.8, 1.2, so the third update moves on.
        m_rampUpTimer += dt;
        if (m_rampUpTimer >= settings->spawnRampUpTime)
            m_pOwner->SetSpawnState(SpawnRobot);
        break;
    case SpawnRobot:
        m_spawnTimer += dt;
        // The time limit is tested before the spawner, so the update that reaches spawnTime makes
        // no robot even if one is due.
        if (m_spawnTimer >= settings->spawnTime)
            m_pOwner->SetSpawnState(SpawnNone);
        else if (CanSpawnRobot())
            m_pOwner->SetSpawnState(SpawnCarriedRobot() ? SpawnHoldRobot : SpawnNone);
        break;
    case SpawnHoldRobot:
        m_holdTimer += dt;
        // Whichever comes first ends the hold: arrival, or the time limit for a blimp that does
        // not get there.
        if (m_pOwner->HasArrived() || m_holdTimer >= settings->holdRobotTime)
            m_pOwner->SetSpawnState(SpawnNone);
        break;
    default:
        break;
    }
}

Object* BlimpCarrier::SpawnCarriedRobot()
{
    SpawnComponent* const spawner = GetSpawner();
    if (!spawner)
        return nullptr;
    // Cleared first, so a failed spawn cannot leave the handle of an earlier robot behind.
    m_carriedRobot = ObjectHandle();
    Robot* const made = spawner->SpawnRobot();
    Object* const object = made ? made->GetOwner() : nullptr;
    if (!object)
        return nullptr;
    const Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    // Only a robot object is carried, and only by a blimp with an animation component. Otherwise
    // the object exists uncarried, without the spawn presentation, and is still returned.
    if (object->GetObjectType() == ObjectType_Robot && owner && owner->GetAnimationComponent()) {
        object->SetPosition(object->GetPosition());
        made->SetFacingDirection(robot.GetFacing(), 0.0f);
        PlayRobotSpawn();
        // Kept as a handle because the robot can disappear while it is carried; users resolve it
        // again and test for null.
        m_carriedRobot = object->GetHandle();
    }
    std::fprintf(stderr, "Robots: \"%s\" blimp spawned \"%s\" (robot %u)%s\n", GetOwnerName(),
                 NameOfObject(object), static_cast<unsigned>(made->GetNetworkId()),
                 m_carriedRobot.IsValid() ? "" : ", not carried");
    return object;
}

void BlimpCarrier::PlayRobotSpawn()
{
    ++m_spawnPresentations;
    StartSound(m_robotSpawnSound);
    if (const BlimpRobotSettings* const settings = GetSettings())
        StartEffect(settings->robotSpawnEffect);
    // The host passes the presentation on to clients, where PlayEffect leads back into this
    // method. The host check keeps a client from sending it again.
    if (RobotBehavior::IsHost())
        GetRobot().SendBehaviorPlayEffect(RobotSpawnEffect);
}

void BlimpCarrier::PlayEffect(const std::uint32_t flags)
{
    // Tests only bit 0: flags 0x3 play the presentation, 0x2 does nothing.
    if ((flags & RobotSpawnEffect) != 0)
        PlayRobotSpawn();
}

void BlimpCarrier::AttachCarriedRobot()
{
    // Raised before the robot is looked up, so the blimp shows a payload even while the handle
    // resolves to nothing, as on a client that has not yet received the host's link.
    SetCarryingPayload(true);
    Object* const carried = m_carriedRobot.GetPtr();
    if (!carried)
        return;
    Robot* const carriedRobot = RobotOf(carried);
    RobotBehavior* const behavior = carriedRobot ? carriedRobot->GetBehavior() : nullptr;
    // Carrying works through the robot's behaviour; without one the hold is undone, which also
    // lowers the parameter just raised.
    if (!behavior) {
        ReleaseCarriedRobot();
        return;
    }
    // The carrier is named by network id. The second argument matters on release, where it is the
    // drop point; here there is none to give.
    behavior->SetCarriedBy(GetRobot().GetNetworkId(), Vector3D());
}

// Keeps the height difference between robot and blimp. With a move target at z 500, the blimp at
// 800 and the robot at 650, the drop is at 500 + (650 - 800) = 350, with x and y of the target.
Vector3D BlimpCarrier::GetDropPoint(const bool blimpAlive, const Vector3D& moveTarget, const float blimpZ,
                                    const Vector3D& carried)
{
    if (!blimpAlive)
        return carried;
    Vector3D drop = moveTarget;
    drop.z += carried.z - blimpZ;
    return drop;
}

void BlimpCarrier::ReleaseCarriedRobot()
{
    if (Object* const carried = m_carriedRobot.GetPtr()) {
        const Robot& robot = GetRobot();
        const Object* const owner = robot.GetOwner();
        // A dead blimp, or one without an owner object, drops the robot where it hangs. The 0.0f
        // stands in for the missing height and is not used in that case.
        const Vector3D drop = GetDropPoint(!robot.IsDead() && owner, m_pOwner->GetMoveTarget(),
                                           owner ? owner->GetPosition().z : 0.0f, carried->GetPosition());
        Robot* const carriedRobot = RobotOf(carried);
        if (RobotBehavior* const behavior = carriedRobot ? carriedRobot->GetBehavior() : nullptr)
            behavior->SetCarriedBy(Robot::NotCarried, drop);
        m_lastDropPoint = drop;
        std::fprintf(stderr, "Robots: \"%s\" blimp sets \"%s\" (robot %u) down at (%.1f, %.1f, %.1f)\n", GetOwnerName(),
                     NameOfObject(carried), static_cast<unsigned>(carriedRobot ? carriedRobot->GetNetworkId() : 0u),
                     static_cast<double>(drop.x), static_cast<double>(drop.y), static_cast<double>(drop.z));
    }
    // Done even when the robot is already gone. It also makes a repeated release harmless, such as
    // one on death followed by one on leaving the hold state.
    m_carriedRobot = ObjectHandle();
    SetCarryingPayload(false);
}

// Works from the last state applied here, not from oldState, so a refused value in between does
// not upset the pairing of enter and leave actions.
void BlimpCarrier::OnSpawnStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)oldState;
    const std::int32_t previous = m_lastGoodSpawn;
    if (newState < 0 || newState >= SpawnStateCount) {
        ++m_refusedStates;
        std::fprintf(stderr, "Robots: \"%s\" blimp spawn state %d is none; \"%s\" stays\n", GetOwnerName(),
                     static_cast<int>(newState), GetSpawnStateName(previous));
        return;
    }
    if (newState == previous)
        return;
    m_lastGoodSpawn = newState;
    const BlimpRobotSettings* const settings = GetSettings();

    switch (newState) {
    case SpawnRampUp:
        // Each timer restarts on entry to its state, so UpdateSpawn can simply add to it.
        m_rampUpTimer = 0.0f;
        SetSpawnSides(true);
        StartSound(m_enterSpawnStateSound);
        if (settings)
            StartEffect(settings->enterSpawnStateEffect);
        break;
    case SpawnRobot:
        m_spawnTimer = 0.0f;
        break;
    case SpawnHoldRobot:
        AttachCarriedRobot();
        m_holdTimer = 0.0f;
        // The "leave" sound and effect belong to the hold: they start on entering it and are
        // stopped below when it ends.
        StartSound(m_leaveSpawnStateSound);
        if (settings)
            StartEffect(settings->leaveSpawnStateEffect);
        break;
    default:
        break;
    }
    // A valid handle may still resolve to null; the name is then printed as empty text.
    if (newState == SpawnHoldRobot && m_carriedRobot.IsValid())
        std::fprintf(stderr, "Robots: \"%s\" blimp spawn \"%s\" carrying \"%s\"\n", GetOwnerName(),
                     GetSpawnStateName(newState), NameOfObject(m_carriedRobot.GetPtr()));
    else
        std::fprintf(stderr, "Robots: \"%s\" blimp spawn \"%s\"\n", GetOwnerName(), GetSpawnStateName(newState));

    // Ends the ramp-up presentation whichever state follows, be it SpawnRobot or a SpawnNone
    // forced by campfire control.
    if (previous == SpawnRampUp) {
        m_enterSpawnStateSound.Stop(false);
        if (settings)
            StopEffect(settings->enterSpawnStateEffect);
    } else if (previous == SpawnHoldRobot) {
        // The common exit from the hold: arrival, time limit and campfire control all set the
        // robot down here.
        ReleaseCarriedRobot();
        SetSpawnSides(false);
        m_leaveSpawnStateSound.Stop(false);
        if (settings)
            StopEffect(settings->leaveSpawnStateEffect);
    }
}

// Presentation.

void BlimpCarrier::SetCarryingPayload(const bool value)
{
    m_carryingPayload = value;
    GetRobot().SetControlParameterBool(m_carryingPayloadId, value);
}

void BlimpCarrier::SetSpawnSides(const bool value)
{
    m_spawnSidesSet = value;
    GetRobot().SetControlParameterBool(m_spawnLeftId, value);
    GetRobot().SetControlParameterBool(m_spawnRightId, value);
}

void BlimpCarrier::StartSound(SoundEvent& sound)
{
    StartSoundAtRobot(sound, GetRobot());
}

void BlimpCarrier::StartEffect(const EffectSettings& effect) const
{
    Kestrum::StartEffectOnRobot(GetRobot(), effect);
}

void BlimpCarrier::StopEffect(const EffectSettings& effect) const
{
    GetRobot().StopObjectEffect(effect);
}

void BlimpCarrier::OnBlimpDied()
{
    // Released directly because UpdateSpawn returns early for a dead blimp and so would not end
    // the hold itself.
    ReleaseCarriedRobot();
    m_melee.StopPresentation();
}

// Silences the presentation only; states, timers and the carried robot are left as they are.
void BlimpCarrier::StopEffects()
{
    m_melee.StopPresentation();
    m_robotSpawnSound.Stop(false);
    m_enterSpawnStateSound.Stop(false);
    m_leaveSpawnStateSound.Stop(false);
    if (const BlimpRobotSettings* const settings = GetSettings()) {
        StopEffect(settings->robotSpawnEffect);
        StopEffect(settings->enterSpawnStateEffect);
        StopEffect(settings->leaveSpawnStateEffect);
    }
}

// Links for a client that joined late.

void BlimpCarrier::OnNetworkValue(const std::uint64_t networkId)
{
    // Asked through the host's resend handler: the machine whose request is being answered.
    ResendSpawnInformation(networkId, RobotOwnSpawner::GetResendRequester());
}

void BlimpCarrier::ResendSpawnInformation(const std::uint64_t networkId, const Net::NetworkGuid& requester)
{
    // Null when the id gives no link target on this blimp; the request is then ignored.
    const Net::NetworkIDObject* const target = RobotOwnSpawner::FindLinkTarget(GetRobot(), networkId);
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!target || !network)
        return;
    // The message carries only the low 16 bits of the id: 0x12345 becomes 0x2345.
    const auto spawnerId = static_cast<std::uint16_t>(networkId & 0xFFFF);
    // With nothing carried, a plain spawner link is enough; it is counted only if it was sent.
    if (!m_carriedRobot.IsValid()) {
        if (RobotOwnSpawner::SendSpawnerLink(*target, networkId, requester))
            ++m_linksSent;
        return;
    }
    const Object* const carried = m_carriedRobot.GetPtr();
    const Robot* const carriedRobot = RobotOf(carried);
    // The handle can be valid while the robot is gone or dead; no link goes out then.
    if (!carriedRobot || carriedRobot->IsDead())
        return;
    ++m_linksSent;
    // One message names both the spawner and the held robot, with its type, addressed to the
    // requesting machine.
    network->CallRPC(GetRPCName(RPCNames::Robot_ClientFixHeldRobotAndSpawner), target, spawnerId,
                     carriedRobot->GetNetworkId(), carriedRobot->GetRobotTypeName().CStr(), requester);
    std::fprintf(stderr, "Robots: \"%s\" blimp links spawner %u and carried robot %u for a late client\n",
                 GetOwnerName(), static_cast<unsigned>(spawnerId), static_cast<unsigned>(carriedRobot->GetNetworkId()));
    // The carried robot's own spawner, when it has one.
    const auto* const carriedOnline = static_cast<const OnlineComponent*>(carried->GetOnlineComponent());
    const Net::NetworkIDObject* const carriedTarget =
        carriedOnline ? carriedOnline->GetNetworkObject(Robot::RobotNetworkSubObject) : nullptr;
    const Net::NetworkIDObject* const carriedSpawner =
        carriedOnline ? carriedOnline->GetNetworkObject(Robot::SpawnerNetworkSubObject) : nullptr;
    // All three are needed: the carried robot's network object as target, the spawner's network
    // object for its id, and an actual spawner component.
    if (!carriedTarget || !carriedSpawner || !RobotOwnSpawner::Find(*carriedRobot))
        return;
    if (RobotOwnSpawner::SendSpawnerLink(*carriedTarget, carriedSpawner->GetNetworkID(), requester))
        ++m_linksSent;
}

void BlimpCarrier::FixHeldRobotAndSpawner(Robot* const other)
{
    Object* const object = other ? other->GetOwner() : nullptr;
    if (!object)
        return;
    if (m_carriedRobot.IsValid()) {
        // A repeated link for the robot already held changes nothing. A link for another robot
        // first sets the old one down.
        if (m_carriedRobot == object->GetHandle())
            return;
        ReleaseCarriedRobot();
    }
    m_carriedRobot = object->GetHandle();
    std::fprintf(stderr, "Robots: \"%s\" blimp holds \"%s\" (robot %u) by the host's link\n", GetOwnerName(),
                 NameOfObject(object), static_cast<unsigned>(other->GetNetworkId()));
    // The link and the hold state may arrive in either order. If the state came first, the robot
    // is attached here; otherwise entering SpawnHoldRobot attaches it later.
    if (m_lastGoodSpawn == SpawnHoldRobot)
        AttachCarriedRobot();
}

} // namespace Kestrum
