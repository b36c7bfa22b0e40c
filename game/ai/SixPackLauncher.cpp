/*
 * Runs the cycle in which one robot launches others: a lead-in, a wind-up towards a side, the
 * launches and a cooldown. The state is kept by the owning behavior; on the host Update moves it
 * on through SetState, using the spawner's readiness and the times in the robot settings.
 * OnStateChanged carries out a change, restarting timers and switching animation flags, sounds and
 * effects, so the timed states depend on it being called after a change.
 * InitializeAnimationControlParameters must come before the first launch, because it looks up the
 * ids, bones and sounds the other methods use.
 */
#include "game/ai/SixPackLauncher.h"

#include "core/math/GlobalRandom.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/RobotGunnery.h"
#include "game/ai/RobotOwnSpawner.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/level/SpawnComponent.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/OnlineComponent.h"

#include <cstdio>

namespace Kestrum {

namespace {
// Listed in the order of the state values, by which GetStateName looks a name up. The wind-up and
// launch states each have to stay consecutive as left, right, center for the range tests below and
// the step in UpdateHost.
const char* const LauncherStateNames[] = {"Spawn None",         "Spawn Ramp Up Left", "Spawn Ramp Up Right",
                                          "Spawn Ramp Up Center", "Spawn Robot Left",   "Spawn Robot Right",
                                          "Spawn Robot Center", "Spawn Cooldown",     "Spawn Begin Process"};

bool IsWindUp(const std::int32_t state)
{
    return state >= SixPackLauncher::SpawnRampUpLeft && state <= SixPackLauncher::SpawnRampUpCenter;
}

bool IsLaunching(const std::int32_t state)
{
    return state >= SixPackLauncher::SpawnRobotLeft && state <= SixPackLauncher::SpawnRobotCenter;
}

// Null when the robot has no settings. The result points into those settings, so it is good only
// as long as they are.
const SixPackRobotSettings* SettingsOf(const Robot& robot)
{
    const RobotSettings* const settings = robot.GetSettings();
    return settings ? &settings->sixPack : nullptr;
}

AnimationComponent* AnimationOf(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

const char* SideName(const SixPackLauncher::Side side)
{
    return side == SixPackLauncher::Left ? "left" : "right";
}

} // namespace

// Keeps only a pointer, so the behavior must outlive its launcher.
SixPackLauncher::SixPackLauncher(RobotBehaviorSixPack& owner) : m_pOwner(&owner) {}

SixPackLauncher::~SixPackLauncher() = default;

const char* SixPackLauncher::GetStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(LauncherStateNames, state, "Unknown Robot Spawn State");
}

Robot& SixPackLauncher::GetRobot() const
{
    return m_pOwner->GetRobot();
}

SpawnComponent* SixPackLauncher::GetSpawner() const
{
    return RobotOwnSpawner::Find(GetRobot());
}

// Set-up.

void SixPackLauncher::InitializeAnimationControlParameters()
{
    Robot& robot = GetRobot();
    const SixPackRobotSettings* const settings = SettingsOf(robot);
    if (!settings)
        return;
    m_leftRequestId = robot.GetAnimationRequestId(String("OnSpawnLeft"));
    m_rightRequestId = robot.GetAnimationRequestId(String("OnSpawnRight"));
    m_spawnProcessBeginId = robot.GetControlParameterId(String("SpawnProcessBegin"));
    m_spawnLeftId = robot.GetControlParameterId(String("SpawnLeft"));
    m_spawnRightId = robot.GetControlParameterId(String("SpawnRight"));
    // Clears the list first, so a repeated set-up does not send a request twice to the same node.
    // Names for which the robot has no animation node are dropped here, and PlayLaunchPresentation
    // can use the list unchecked.
    const auto collectNodes = [&](const SettingsTextList& names, Vector<std::uint16_t, MemoryBudgets::Game>& nodes) {
        nodes.Clear();
        for (const String& name : names) {
            const std::uint16_t node = robot.GetAnimationNodeId(name);
            if (node != Character::InvalidAnimationId)
                nodes.PushBack(node);
        }
    };
    collectNodes(settings->animOnSpawnLeftRequestStateNames, m_leftRequestNodes);
    collectNodes(settings->animOnSpawnRightRequestStateNames, m_rightRequestNodes);
    // -1 stands for no bone: LaunchRobot then leaves the launched robot where the spawner put it.
    // The values are reset first, so a bone missing on a repeated set-up does not keep its old
    // index.
    m_leftSpawnBone = -1;
    m_rightSpawnBone = -1;
    if (const AnimationComponent* const animation = AnimationOf(robot)) {
        std::int32_t bone = -1;
        if (!settings->leftSpawnBone.IsEmpty() && animation->FindBoneIndex(settings->leftSpawnBone, bone))
            m_leftSpawnBone = bone;
        if (!settings->rightSpawnBone.IsEmpty() && animation->FindBoneIndex(settings->rightSpawnBone, bone))
            m_rightSpawnBone = bone;
    }
    if (const SoundManager* const sounds = SoundManager::GetInstance()) {
        sounds->PrepareSoundEvent(settings->robotSpawnSound, m_robotSpawnSound);
        sounds->PrepareSoundEvent(settings->enterSpawnStateSound, m_enterSpawnStateSound);
        sounds->PrepareSoundEvent(settings->leaveSpawnStateSound, m_leaveSpawnStateSound);
    }
    // The robot's object binds its spawner as sub-object 16 after the spawner was made.
    if (SpawnComponent* const spawner = GetSpawner())
        spawner->FinishSetup();
}

void SixPackLauncher::ReadUserProperties(const IniSection* const properties, const String& name)
{
    const SixPackRobotSettings* const settings = SettingsOf(GetRobot());
    if (settings)
        RobotOwnSpawner::CreateFromUserProperties(GetRobot(), settings->spawnUserPropSectionName, properties, name);
}

bool SixPackLauncher::CreateSpawner(const IniSection& section, const IniSection* const properties, const String& name)
{
    return RobotOwnSpawner::Create(GetRobot(), section, properties, name);
}

// The machine.

void SixPackLauncher::SetState(const std::int32_t state)
{
    m_pOwner->SetSpawnState(state);
}

// Players only ahead give the left wind-up and players only behind the right one. Players on both
// sides give center, and so do none at all.
std::int32_t SixPackLauncher::ChooseWindUpState(const bool playersInFront, const bool playersBehind)
{
    if (playersInFront && !playersBehind)
        return SpawnRampUpLeft;
    if (playersBehind && !playersInFront)
        return SpawnRampUpRight;
    return SpawnRampUpCenter;
}

std::int32_t SixPackLauncher::ChooseWindUpState() const
{
    const RobotGunnery::PlayerSides sides = RobotGunnery::CountPlayerSides(GetRobot());
    return ChooseWindUpState(sides.ahead > 0, sides.behind > 0);
}

// Only x is turned; y and z stay as configured. Without a bone, x follows the robot's facing: 5
// becomes -5 when it faces left. With a bone the two sign changes cancel the facing out, so 5
// becomes -5 from the left side and stays 5 from the right side, whichever way the robot faces.
Vector3D SixPackLauncher::GetLaunchVelocity(const Vector3D& configured, const bool sixPackFacesRight, const Side side,
                                            const bool fromBone)
{
    Vector3D velocity = configured;
    velocity.x *= sixPackFacesRight ? 1.0f : -1.0f;
    if (fromBone) {
        if (side == Left)
            velocity.x *= sixPackFacesRight ? -1.0f : 1.0f;
        else
            velocity.x *= sixPackFacesRight ? 1.0f : -1.0f;
    }
    return velocity;
}

// Left while facing right and right while facing left give 1, the other two cases 0.
std::int32_t SixPackLauncher::GetLaunchFacing(const bool sixPackFacesRight, const Side side)
{
    return (side == Left) == sixPackFacesRight ? 1 : 0;
}

// Looser than MayStart: a wave spawner with a ready wave passes even when no spawn is due or the
// alive limit is reached. UpdateHost uses it to decide whether the launch state should still wait,
// and MayStart to decide whether a robot is launched.
bool SixPackLauncher::IsSpawnerReadyToGive() const
{
    const SpawnComponent* const spawner = GetSpawner();
    if (!spawner || !spawner->CanSpawn())
        return false;
    return (spawner->IsSpawnDue() && !spawner->IsAtMaxAlive()) ||
           (spawner->GetType() == SpawnComponent::SpawnType::SpawnWaves && spawner->IsWaveReady());
}

// Asked at three points of a cycle: to leave SpawnNone, at the end of the lead-in and before each
// launch, so a robot that stops aiming launches nothing more.
bool SixPackLauncher::MayStart() const
{
    if (!RobotBehavior::IsHost())
        return false;
    const std::int32_t attack = m_pOwner->GetAttackState();
    if (attack != RobotBehaviorSixPack::Aim && attack != RobotBehaviorSixPack::LongRangeStationaryAim)
        return false;
    const SpawnComponent* const spawner = GetSpawner();
    return spawner && spawner->CanSpawn() && spawner->IsSpawnDue() && !spawner->IsAtMaxAlive() &&
           spawner->IsWaveReady();
}

void SixPackLauncher::Update(const float dt)
{
    if (GetRobot().IsDead())
        return;
    // Comes before the host test, so clients log their spawner link too.
    ReportSpawnerLink();
    if (!RobotBehavior::IsHost())
        return;
    if ((m_pOwner->GetFlags() & RobotBehavior::CampfireControlled) != 0) {
        if (m_pOwner->GetSpawnState() != SpawnNone)
            SetState(SpawnNone);
        return;
    }
    const std::int32_t movement = m_pOwner->GetMovementState();
    // Returns without touching the state, so a cycle under way is paused: its timers stand still
    // and go on later from the same value.
    if (movement == RobotBehaviorSixPack::Intro || movement == RobotBehaviorSixPack::Carried)
        return;
    UpdateHost(dt);
}

void SixPackLauncher::UpdateHost(const float dt)
{
    const SixPackRobotSettings* const settings = SettingsOf(GetRobot());
    if (!settings)
        return;
    const std::int32_t state = m_pOwner->GetSpawnState();
    switch (state) {
    case SpawnNone:
        if (MayStart())
            SetState(SpawnBeginProcess);
        break;
    case SpawnBeginProcess:
        m_leadInTimer += dt;
        // The conditions are asked again after the lead-in, as the aim or the spawner may have
        // changed meanwhile, and the side is chosen only now, from where the players are at this
        // moment.
        if (m_leadInTimer >= settings->spawnProcessBeginDuration)
            SetState(MayStart() ? ChooseWindUpState() : SpawnNone);
        break;
    case SpawnRampUpLeft:
    case SpawnRampUpRight:
    case SpawnRampUpCenter:
        m_rampUpTimer += dt;
        // Moves from a wind-up to the launch of the same side. Counted as LauncherStateNames lists
        // them, right is 2 and becomes 2 + (4 - 1) = 5, "Spawn Robot Right".
        if (m_rampUpTimer >= settings->spawnRampUpTime)
            SetState(state + (SpawnRobotLeft - SpawnRampUpLeft));
        break;
    case SpawnRobotLeft:
    case SpawnRobotRight:
    case SpawnRobotCenter:
        m_launchTimer += dt;
        // While the spawner is ready the state lasts, even past spawnTime, and MayStart can hold a
        // launch back without ending it; only a failed launch then leads to the cooldown. Once the
        // spawner has nothing to give, spawnTime decides. The timer runs from the entry into the
        // state and not from the last launch.
        if (IsSpawnerReadyToGive()) {
            if (MayStart() && !LaunchRobot(state))
                SetState(SpawnCooldown);
        } else if (m_launchTimer >= settings->spawnTime) {
            SetState(SpawnCooldown);
        }
        break;
    case SpawnCooldown:
        m_cooldownTimer += dt;
        if (m_cooldownTimer >= settings->spawnCoolDownTime)
            SetState(SpawnNone);
        break;
    default:
        break;
    }
}

// False means that no robot came out, which ends the launch state in UpdateHost. A robot that
// exists but cannot be placed still returns true, and stays as the spawner made it, without count
// or presentation.
bool SixPackLauncher::LaunchRobot(const std::int32_t state)
{
    SpawnComponent* const spawner = GetSpawner();
    Robot* const launched = spawner ? spawner->SpawnRobot() : nullptr;
    Object* const object = launched ? launched->GetOwner() : nullptr;
    if (!object)
        return false;
    Robot& robot = GetRobot();
    AnimationComponent* const animation = AnimationOf(robot);
    if (!animation || object->GetObjectType() != ObjectType_Robot)
        return true;
    Side side = state == SpawnRobotRight ? Right : Left;
    if (state == SpawnRobotCenter)
        side = GlobalRandom::UniformRandomFloat32() < 0.5f ? Left : Right;
    const bool facesRight = robot.IsFacingRight();
    const std::int32_t bone = side == Left ? m_leftSpawnBone : m_rightSpawnBone;
    Vector3D position = object->GetPosition();
    std::int32_t facing = launched->GetFacing();
    if (bone >= 0) {
        position = animation->GetBoneWorldPosition(bone);
        facing = GetLaunchFacing(facesRight, side);
    }
    // UpdateHost has already returned if there are no settings, and this dereference relies on it.
    const SixPackRobotSettings& settings = *SettingsOf(robot);
    const Vector3D velocity = GetLaunchVelocity(settings.spawnedRobotInitialVelocity, facesRight, side, bone >= 0);
    object->SetPosition(position);
    launched->SetFacingDirection(facing, 0.0f);
    launched->ApplyDamageAcceleration(velocity);
    ++m_launchCount;
    m_lastLaunchSide = side;
    m_lastLaunchVelocity = velocity;
    const Object* const owner = robot.GetOwner();
    std::fprintf(stderr,
                 "Robots: \"%s\" launched \"%s\" (robot %u) from the %s at (%.1f, %.1f, %.1f) with velocity "
                 "(%.1f, %.1f, %.1f)\n",
                 owner ? owner->GetName().CStr() : "", launched->GetRobotTypeName().CStr(),
                 static_cast<unsigned>(launched->GetNetworkId()), SideName(side), position.x, position.y,
                 position.z, velocity.x, velocity.y, velocity.z);
    // The host shows the launch itself and sends the side as a flag, which PlayEffect turns into
    // the same presentation.
    PlayLaunchPresentation(side);
    robot.SendBehaviorPlayEffect(side == Left ? LaunchLeft : LaunchRight);
    return true;
}

// Transition actions and presentation.

void SixPackLauncher::OnStateChanged(const std::int32_t newState, const std::int32_t oldState)
{
    (void)oldState;
    // The actions leave the last state this machine applied, whatever the word held in between.
    const std::int32_t previous = m_lastGoodState;
    const Object* const owner = GetRobot().GetOwner();
    // A bad value is logged and m_lastGoodState kept, so the next valid change still leaves the
    // right state.
    if (newState < 0 || newState >= StateCount) {
        std::fprintf(stderr, "Robots: \"%s\" six-pack spawning state %d is none; \"%s\" stays\n",
                     owner ? owner->GetName().CStr() : "", static_cast<int>(newState), GetStateName(previous));
        return;
    }
    if (newState == previous)
        return;
    m_lastGoodState = newState;
    std::fprintf(stderr, "Robots: \"%s\" six-pack spawning \"%s\" from \"%s\"\n", owner ? owner->GetName().CStr() : "",
                 GetStateName(newState), GetStateName(previous));
    const SixPackRobotSettings* const settings = SettingsOf(GetRobot());

    // Entry actions run before the leave actions below. Coming from the lead-in, the wind-up flags
    // are therefore set before "SpawnProcessBegin" is cleared.
    if (IsWindUp(newState)) {
        m_rampUpTimer = 0.0f;
        // Left sets (true, false), right (false, true) and center both. Going on to the launch
        // does not clear the flags; leaving the cooldown does.
        SetWindUpFlags(newState != SpawnRampUpRight, newState != SpawnRampUpLeft);
        StartSound(m_enterSpawnStateSound);
        if (settings)
            StartEffect(settings->enterSpawnStateEffect);
    } else if (IsLaunching(newState)) {
        m_launchTimer = 0.0f;
        // A machine that missed the wind-up (a client that joined during the launch) takes its flags from the
        // launch's side.
        if (!IsWindUp(previous))
            SetWindUpFlags(newState != SpawnRobotRight, newState != SpawnRobotLeft);
    } else if (newState == SpawnCooldown) {
        m_cooldownTimer = 0.0f;
        StartSound(m_leaveSpawnStateSound);
        if (settings)
            StartEffect(settings->leaveSpawnStateEffect);
    } else if (newState == SpawnBeginProcess) {
        m_leadInTimer = 0.0f;
        SetSpawnProcessBegin(true);
    }

    if (IsWindUp(previous)) {
        m_enterSpawnStateSound.Stop(false);
        if (settings)
            StopEffect(settings->enterSpawnStateEffect);
    } else if (IsLaunching(previous)) {
        // Both effects are stopped, since a center launch may have started either.
        m_robotSpawnSound.Stop(false);
        if (settings) {
            StopEffect(settings->robotSpawnLeftEffect);
            StopEffect(settings->robotSpawnRightEffect);
        }
    } else if (previous == SpawnCooldown) {
        SetWindUpFlags(false, false);
        m_leaveSpawnStateSound.Stop(false);
        if (settings)
            StopEffect(settings->leaveSpawnStateEffect);
    } else if (previous == SpawnBeginProcess) {
        SetSpawnProcessBegin(false);
    }
}

void SixPackLauncher::PlayEffect(const std::uint32_t flags)
{
    // The two flags are tested apart, so one call can show both sides.
    if ((flags & LaunchLeft) != 0)
        PlayLaunchPresentation(Left);
    if ((flags & LaunchRight) != 0)
        PlayLaunchPresentation(Right);
}

void SixPackLauncher::PlayLaunchPresentation(const Side side)
{
    Robot& robot = GetRobot();
    ++m_presentations[side];
    StartSound(m_robotSpawnSound);
    const SixPackRobotSettings* const settings = SettingsOf(robot);
    if (settings)
        StartEffect(side == Left ? settings->robotSpawnLeftEffect : settings->robotSpawnRightEffect);
    const std::uint16_t request = side == Left ? m_leftRequestId : m_rightRequestId;
    for (const std::uint16_t node : side == Left ? m_leftRequestNodes : m_rightRequestNodes)
        robot.SendAnimationRequest(node, request);
}

void SixPackLauncher::SetWindUpFlags(const bool left, const bool right)
{
    m_spawnLeftSet = left;
    m_spawnRightSet = right;
    GetRobot().SetControlParameterBool(m_spawnLeftId, left);
    GetRobot().SetControlParameterBool(m_spawnRightId, right);
}

void SixPackLauncher::SetSpawnProcessBegin(const bool value)
{
    m_spawnProcessBeginSet = value;
    GetRobot().SetControlParameterBool(m_spawnProcessBeginId, value);
}

void SixPackLauncher::StartSound(SoundEvent& sound)
{
    StartSoundAtRobot(sound, GetRobot());
}

void SixPackLauncher::StartEffect(const EffectSettings& effect) const
{
    Kestrum::StartEffectOnRobot(GetRobot(), effect);
}

void SixPackLauncher::StopEffect(const EffectSettings& effect) const
{
    GetRobot().StopObjectEffect(effect);
}

// Stops whatever may be playing without asking for the state, and leaves state, timers and
// animation flags as they are.
void SixPackLauncher::StopEffects()
{
    m_robotSpawnSound.Stop(false);
    m_enterSpawnStateSound.Stop(false);
    m_leaveSpawnStateSound.Stop(false);
    if (const SixPackRobotSettings* const settings = SettingsOf(GetRobot())) {
        StopEffect(settings->robotSpawnLeftEffect);
        StopEffect(settings->robotSpawnRightEffect);
        StopEffect(settings->enterSpawnStateEffect);
        StopEffect(settings->leaveSpawnStateEffect);
    }
}

void SixPackLauncher::UpdateSoundPositions()
{
    const Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    const Vector3D position = owner ? owner->GetPosition() : robot.GetPosition();
    for (SoundEvent* const sound : {&m_robotSpawnSound, &m_enterSpawnStateSound, &m_leaveSpawnStateSound})
        sound->Set3DAttributes(position, robot.GetVelocity());
}

// Online.

std::uint64_t SixPackLauncher::GetSpawnerNetworkId() const
{
    return RobotOwnSpawner::GetNetworkId(GetRobot());
}

void SixPackLauncher::ReportSpawnerLink()
{
    const std::uint64_t id = GetSpawnerNetworkId();
    // An id of 0 is taken as no link yet; a new id is logged once, and not again on every update.
    if (id == 0 || id == m_reportedSpawnerId)
        return;
    m_reportedSpawnerId = id;
    std::fprintf(stderr, "Robots: robot %u launches through spawner %u\n",
                 static_cast<unsigned>(GetRobot().GetNetworkId()), static_cast<unsigned>(id));
}

void SixPackLauncher::OnNetworkValue(const std::uint64_t networkId)
{
    // Asked through the host's resend handler: the machine whose request is being answered.
    ResendSpawnInformation(networkId, RobotOwnSpawner::GetResendRequester());
}

void SixPackLauncher::ResendSpawnInformation(const std::uint64_t networkId, const Net::NetworkGuid& requester)
{
    const Net::NetworkIDObject* const target = RobotOwnSpawner::FindLinkTarget(GetRobot(), networkId);
    // Counts only links that were reported as sent; an id without a target gets no answer.
    if (target && RobotOwnSpawner::SendSpawnerLink(*target, networkId, requester))
        ++m_linksSent;
}

} // namespace Kestrum
