/*
 * Drives a stationary boss that alternates idling with oil-and-fire attacks, arm swipes and ground
 * pounds. The host runs a repeating phase sequence: while the AI state is Idle, the current phase
 * picks the next attack state, and timers or arm updates then carry that state on. The AI state,
 * arm states, oil pattern and tracked player are replicated words, and OnStateChanged turns a
 * change into sounds, effects and animation parameters on host and clients alike. The animation
 * ids must be looked up before use, and the first Tick builds sounds, arms, lights and the phase
 * sequence before the AI runs.
 */
#include "game/ai/RobotBehaviorFatboy.h"

#include "core/events/GameEventManager.h"
#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/math/GlobalRandom.h"
#include "core/math/Sphere.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/AttachedObjects.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/level/OilPool.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameCamera.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/RobotSettings.h"
#include "render/debug/DebugRenderer.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/EventNames.h"
#include "world/components/LightComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

using RobotStateChecks::RobotObjectName;

namespace {

// Smallest divisor accepted below. A maximum health, hit duration or zone width at or under it
// yields 0 instead of a division that could give infinity or NaN.
constexpr float FatboyEpsilon = 1.1920929e-7f;
// Debug boxes live for one frame.
constexpr float DebugBoxLifetime = 0.01f;
// The robot's object collides as a corpse once the fatboy is dead.
constexpr std::uint16_t DeadFatboyCollisionGroup = 12;

// GetPhaseName indexes this table with the phase value, so the order of the names has to follow
// the phase enum.
const char* const PhaseNames[RobotBehaviorFatboy::PhaseCount] = {"Undefined", "Idle",       "Fire",
                                                                  "Swipe",     "HoldPlayer", "GroundPound"};
// GetAIStateName indexes this table with the state value. A state inserted in the enum needs its
// name at the same position, or the logs and debug text name the wrong state.
const char* const AIStateNames[RobotBehaviorFatboy::AIStateCount] = {
    "Spawned",       "Idle",           "RightArm_Swipe",   "LeftArm_Swipe", "RightArm_Pound",
    "LeftArm_Pound", "BreathFireRight", "BreathFireLeft",  "PreVomitOilPause", "VomitOil",
    "PostVomitOilPause", "IgniteOil",  "Dead"};

// The replicated variable names sit in function-local statics, built on first use.
// RegisterReplicatedVariables and HandleEvent both go through these functions, so the name
// registered is the same one the change notice is compared with.
const HString& OilPatternName()
{
    static const HString name("CurrentOilAttackPatternIdx");
    return name;
}

const HString& RightArmStateName()
{
    static const HString name("RightArm.m_uState");
    return name;
}

const HString& LeftArmStateName()
{
    static const HString name("LeftArm.m_uState");
    return name;
}

const HString& TrackedPlayerName()
{
    static const HString name("TrackedPlayerGlobalActiveUserIndex_Head");
    return name;
}

// Linear search by exact match; an empty list matches nothing.
bool ListsName(const SettingsTextList& names, const String& name)
{
    for (const String& listed : names) {
        if (listed == name)
            return true;
    }
    return false;
}

// Null for a null object and also when its component is of another type, so callers need a single
// test. ModelOf and DamageVolumesOf follow the same rule.
FxParticleComponent* ParticlesOf(const Object* const object)
{
    return object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
}

ModelComponent* ModelOf(const Object* const object)
{
    return object ? dynamic_cast<ModelComponent*>(object->GetModelComponent()) : nullptr;
}

PhysXDamageCollisionComponent* DamageVolumesOf(const Object* const object)
{
    return object ? dynamic_cast<PhysXDamageCollisionComponent*>(
                        object->GetComponentByType(ComponentTypes::PhysXDamageCollision))
                  : nullptr;
}

SceneManager* GetScene()
{
    const GameStateService* const state = GameServices::State();
    return state ? state->GetEngine().GetSceneManager() : nullptr;
}

// The light of an attached-light record on the owner, or an invalid handle (see CreateAttachedLight).
ObjectHandle CreateLight(const AttachedObjectSettings& settings, Object* const owner)
{
    if (!owner || !settings.objectFile.IsValid())
        return ObjectHandle();
    return CreateAttachedLight(settings, *owner);
}

// A lost object, a missing effect manager or an effect that is not valid makes this a silent
// no-op; the death light relies on that when its object is gone.
void PlayEffectOnObject(const ObjectHandle handle, const EffectSettings& effect)
{
    Object* const object = handle.GetPtr();
    const EffectService* const effects = GameServices::Effects();
    FxManager* const manager = effects ? effects->GetFxManager() : nullptr;
    if (object && manager && effect.IsValid())
        manager->SpawnFxOnObject(effect.effect, object);
}

} // namespace

const char* RobotBehaviorFatboy::GetPhaseName(const std::uint32_t phase)
{
    return phase < PhaseCount ? PhaseNames[phase] : "Unknown AI Phase";
}

// The state is signed and can arrive over the network, so both ends of the range are checked
// before the table is read. The unsigned phase above needs the upper bound alone.
const char* RobotBehaviorFatboy::GetAIStateName(const std::int32_t state)
{
    return state >= 0 && state < AIStateCount ? AIStateNames[state] : "Unknown AI State";
}

// The cast leaves m_pRobot null when the robot is not a StationaryRobot, which is why the methods
// that drive its animation test the pointer first. The animation ids start as invalid until
// InitializeAnimationControlParameters looks them up.
RobotBehaviorFatboy::RobotBehaviorFatboy(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Fatboy), m_pRobot(dynamic_cast<StationaryRobot*>(&robot))
{
    for (std::uint16_t& id : m_auAnimationIds)
        id = Character::InvalidAnimationId;
}

RobotBehaviorFatboy::~RobotBehaviorFatboy()
{
    // The event manager still holds a callback with this pointer if the level never fired the
    // leave-spawn event. It has to be removed before the object goes, or a later trigger would
    // call into freed memory.
    if (m_iLeaveSpawnEvent >= 0) {
        if (GameEventManager* const events = GameEventManager::GetInstance())
            events->RemoveCallback(m_iLeaveSpawnEvent, this, &RobotBehaviorFatboy::LeaveSpawnedState);
        m_iLeaveSpawnEvent = -1;
    }
    m_aSounds[Sound_IdleLoop].Stop(true);
    m_attackZones.Clear();
    if (Object* carrier = m_effectCarrier.GetPtr()) {
        // Oil particles may still be in the air. The carrier is first marked for removal when
        // empty and then stopped, so it can outlive this behaviour until the last particles fade.
        // A carrier without a particle component has nothing to wait for and is destroyed at once.
        if (FxParticleComponent* const particles = ParticlesOf(carrier)) {
            particles->SetRemoveWhenEmpty(true);
            particles->Stop(false);
        } else if (SceneManager* const scene = GetScene()) {
            scene->DestroyObject(carrier);
        }
    }
    m_effectCarrier = ObjectHandle();
}

const FatboyRobotSettings* RobotBehaviorFatboy::GetFatboySettings() const
{
    const RobotSettings* const settings = GetRobot().GetSettings();
    return settings ? &settings->fatboy : nullptr;
}

// Replication.

void RobotBehaviorFatboy::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    // The registration takes unsigned words, so the signed members are passed through a cast. It
    // keeps their addresses, so these members must stay in place while the variables are
    // registered.
    online->RegisterVariableKind2WithPeriod(reinterpret_cast<std::uint32_t*>(&CurrentOilAttackPatternIdx), -1.0f,
                                            &robot, OilPatternName(), false);
    online->RegisterVariableKind2WithPeriod(RightArm.GetReplicatedStateWord(), -1.0f, &robot, RightArmStateName(),
                                            false);
    online->RegisterVariableKind2WithPeriod(LeftArm.GetReplicatedStateWord(), -1.0f, &robot, LeftArmStateName(),
                                            false);
    online->RegisterVariableKind2WithPeriod(reinterpret_cast<std::uint32_t*>(&TrackedPlayerGlobalActiveUserIndex_Head),
                                            -1.0f, &robot, TrackedPlayerName(), false);
    // Seeds the fallback values HandleEvent uses. Without them, a refused first update would have
    // no earlier value of this robot to go back to.
    m_iLastGoodAIState = GetState();
    m_iLastGoodTrackedPlayer = TrackedPlayerGlobalActiveUserIndex_Head;
    m_iLastGoodOilPattern = CurrentOilAttackPatternIdx;
    m_uLastGoodRightArmState = RightArm.GetState();
    m_uLastGoodLeftArmState = LeftArm.GetState();
}

void RobotBehaviorFatboy::HandleEvent(const HString name)
{
    using RobotStateChecks::KeepLastGood;
    // A replicated word has changed. KeepLastGood gets the word, the last accepted value, the
    // result of the range check and the counter of refusals. The checks matter because these words
    // later select table entries, player slots and attack patterns.
    if (name == GetStateVariableName()) {
        const std::int32_t state = GetState();
        std::int32_t& word = *GetStateAddress();
        KeepLastGood(word, m_iLastGoodAIState, state >= 0 && state < AIStateCount, m_uRefusedValues);
        return;
    }
    if (name == TrackedPlayerName()) {
        const std::int32_t slot = TrackedPlayerGlobalActiveUserIndex_Head;
        KeepLastGood(TrackedPlayerGlobalActiveUserIndex_Head, m_iLastGoodTrackedPlayer,
                     slot >= 0 && slot < static_cast<std::int32_t>(PlayerCharacter::MaxPlayers), m_uRefusedValues);
        return;
    }
    if (name == OilPatternName()) {
        KeepLastGood(CurrentOilAttackPatternIdx, m_iLastGoodOilPattern,
                     IsValidOilPatternIndex(CurrentOilAttackPatternIdx), m_uRefusedValues);
        return;
    }
    if (name == RightArmStateName() || name == LeftArmStateName()) {
        const bool right = name == RightArmStateName();
        // Both arms share one path; the same right or left choice must pick the word and its last
        // good value, or one arm would fall back to the state of the other.
        std::uint32_t& word = *(right ? RightArm : LeftArm).GetReplicatedStateWord();
        KeepLastGood(word, right ? m_uLastGoodRightArmState : m_uLastGoodLeftArmState,
                     FatboyLimbControls::IsValidState(word), m_uRefusedValues);
        return;
    }
    RobotBehavior::HandleEvent(name);
}

// Animation and the end of the Spawned state.

void RobotBehaviorFatboy::InitializeAnimationControlParameters()
{
    StationaryRobot* const robot = m_pRobot;
    if (!robot)
        return;
    m_auAnimationIds[Anim_StateMachine] = robot->GetAnimationNodeId(String("GroundRobotStateMachine"));
    m_auAnimationIds[Anim_NormalState] = robot->GetAnimationNodeId(String("GroundRobotStateMachine|Normal"));
    m_auAnimationIds[Anim_DeathState] = robot->GetAnimationNodeId(String("GroundRobotStateMachine|Death"));
    static const char* const parameters[] = {"FirePlayerRight", "FirePlayerLeft", "FireRight",   "FireLeft",
                                             "FireCenter",      "IgniteRight",    "IgniteLeft",  "IgniteCenter",
                                             "PostVomitOilPause", "OUTSwipeTime", "HeadAttentionDirection"};
    // Fills consecutive ids starting at Anim_FirePlayerRight, so the order of the names must match
    // the enum. For example, index 9, OUTSwipeTime, lands in Anim_FirePlayerRight + 9. Moving a
    // name without moving its enumerator drives the wrong animation parameter.
    for (std::uint32_t index = 0; index < sizeof(parameters) / sizeof(parameters[0]); ++index)
        m_auAnimationIds[Anim_FirePlayerRight + index] = robot->GetControlParameterId(String(parameters[index]));
    RightArm.LookUpAnimationIds(*robot, true);
    LeftArm.LookUpAnimationIds(*robot, false);

    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return;
    // The animation graph may supply the swipe length. The negated comparison rejects NaN together
    // with zero and negative values, and anything above 100 is refused too, so 0, NaN or 150 all
    // fall back to the length in the settings.
    m_fSwipeDuration = robot->GetControlParameterFloat(m_auAnimationIds[Anim_SwipeTime]);
    if (!(m_fSwipeDuration > 0.0f) || m_fSwipeDuration > 100.0f)
        m_fSwipeDuration = settings->swipeAnimDuration;
    m_fPoundDuration = settings->groundPoundAnimDuration;
    m_iMainBodyMaterial = static_cast<std::int32_t>(settings->mainBodyDamageStateMaterialId);
    m_fHitEffectMaxBlend = settings->hitEffectMaxBlend;

    // Without a spawn wait, or without an event name that could end it, the robot leaves Spawned
    // right away; otherwise it would stay there and take no damage.
    if (!settings->startInSpawnedState || settings->leaveSpawnStateEventName.IsEmpty()) {
        LeaveSpawnedState();
        return;
    }
    GameEventManager* const events = GameEventManager::GetInstance();
    // A missing event manager gives -1 as well, so the early return below also covers a null
    // events pointer before AddCallback is called on it.
    const std::int32_t id =
        events ? events->FindEvent(QualifyEventName(settings->leaveSpawnStateEventName, robot->GetOwner())) : -1;
    if (id < 0) {
        std::fprintf(stderr, "Robots: \"%s\" fatboy waits for the event \"%s\", which the level does not hold: it "
                             "stays Spawned\n",
                     RobotObjectName(*robot), settings->leaveSpawnStateEventName.CStr());
        return;
    }
    // The id is kept only when the callback was accepted. LeaveSpawnedState and the destructor
    // take an id of 0 or more as proof that there is a callback to remove.
    if (events->AddCallback(id, this, &RobotBehaviorFatboy::LeaveSpawnedState))
        m_iLeaveSpawnEvent = id;
}

void RobotBehaviorFatboy::LeaveSpawnedState()
{
    // Reached directly during set-up or as the event callback. Unregistering first makes the
    // callback a one-time affair, and resetting the id keeps the destructor from removing it
    // again.
    if (m_iLeaveSpawnEvent >= 0) {
        if (GameEventManager* const events = GameEventManager::GetInstance())
            events->RemoveCallback(m_iLeaveSpawnEvent, this, &RobotBehaviorFatboy::LeaveSpawnedState);
        m_iLeaveSpawnEvent = -1;
    }
    // Clients drop their callback but leave the state alone, since they receive it from the host.
    // The test for Spawned keeps a late event from interrupting an attack or reviving a dead
    // robot.
    if (IsHost() && GetState() == Spawned)
        SetAIState(Idle);
}

// The first update.

void RobotBehaviorFatboy::InitializeOnFirstTick()
{
    // Returning here leaves m_bInitialised false, so Tick tries again on the next update until
    // both the settings and the robot are present.
    const FatboyRobotSettings* const settings = GetFatboySettings();
    StationaryRobot* const robot = m_pRobot;
    if (!settings || !robot)
        return;
    Object* const owner = robot->GetOwner();

    if (const SoundManager* const sound = SoundManager::GetInstance()) {
        // The index into this table is also the index into m_aSounds, so the entries must stay in
        // the order of the Sound enum. PlaySound depends on that match.
        const SoundEventRef* const references[SoundCount] = {
            &settings->idleLoopSoundEvent,   &settings->openArmsSoundEvent,   &settings->closeArmsSoundEvent,
            &settings->openCloseHandSoundEvent, &settings->oilWarningSoundEvent, &settings->oilSpraySoundEvent,
            &settings->oilIgniteSoundEvent,  &settings->oilOnFireSoundEvent,  &settings->openMouthSoundEvent,
            &settings->closeMouthSoundEvent, &settings->deathSoundEvent,      &settings->groundPoundDamageSoundEvent,
            &settings->shakeSoundEvent,      &settings->swipeSoundEvent};
        for (std::uint32_t index = 0; index < SoundCount; ++index) {
            if (references[index]->IsValid())
                sound->PrepareSoundEvent(*references[index], m_aSounds[index]);
        }
    }
    PlaySound(Sound_IdleLoop);

    if (const LevelService* const level = GameServices::Level())
        m_fPlayPlaneY = level->GetPlayerPlaneY();

    RightArm.SetUp(*robot, *settings, true);
    LeftArm.SetUp(*robot, *settings, false);
    if (const AnimationComponent* const animation =
            owner ? dynamic_cast<const AnimationComponent*>(owner->GetAnimationComponent()) : nullptr) {
        // An empty bone name is stored as index -1, meaning no bone, instead of being looked up.
        m_iFireBoneIndex = settings->fireBoneName.IsEmpty() ? -1 : animation->GetBoneIndex(settings->fireBoneName);
        m_iFireBoneParentIndex =
            settings->fireBoneParentName.IsEmpty() ? -1 : animation->GetBoneIndex(settings->fireBoneParentName);
    }
    // Negative times become 0. With self-destruct switched on for an arm, a time of 0 disables it
    // in the first UpdateAI, because the timer is tested there before it is counted down.
    m_fRightSelfDestructTimer = std::max(settings->rightArmSelfDestructTimer, 0.0f);
    m_fLeftSelfDestructTimer = std::max(settings->leftArmSelfDestructTimer, 0.0f);

    // Builds the loop AdvancePhase walks through. Idle and Fire are fixed, while swipes and pounds
    // join only when their attack count is not 0, each with an Idle before it. With both present
    // the loop is Idle, Fire, Idle, Swipe, Idle, GroundPound and back to Idle.
    m_uPhaseIndex = 0;
    m_phaseSequence.Clear();
    m_phaseSequence.PushBack(Phase_Idle);
    m_phaseSequence.PushBack(Phase_Fire);
    if (settings->armPhaseNumAttacks != 0) {
        m_phaseSequence.PushBack(Phase_Idle);
        m_phaseSequence.PushBack(Phase_Swipe);
    }
    if (settings->groundPoundPhaseNumAttacks != 0) {
        m_phaseSequence.PushBack(Phase_Idle);
        m_phaseSequence.PushBack(Phase_GroundPound);
    }

    SetUpAttackZones();

    // The event is looked up once here and kept by id. No configured name gives -1, and
    // TriggerCallReinforcements asks again whether the id is registered before firing it.
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        m_iReinforcementsEvent = settings->callReinforcementsEvent.IsEmpty()
                                     ? -1
                                     : events->FindEventContaining(settings->callReinforcementsEvent);
        if (events->IsEventRegistered(m_iReinforcementsEvent))
            events->SetEventEnabled(m_iReinforcementsEvent, true);
    }

    // An object of its own carries the oil effects, so they can be stopped apart from those on the
    // robot. Keeping a handle and not a pointer means a carrier that has been destroyed simply
    // reads as null.
    if (SceneManager* const scene = GetScene()) {
        if (Object* const carrier = scene->CreateObject(String()))
            m_effectCarrier = carrier->GetHandle();
    }
    m_furnaceLight = CreateLight(settings->furnaceLight, owner);
    m_headLight = CreateLight(settings->headLight, owner);
    m_mouthLight = CreateLight(settings->mouthLight, owner);
    m_deathLight = CreateLight(settings->deathLight, owner);
    // The death light exists from the start but stays dark; OnRobotDied plays the death effect on
    // it.
    if (const Object* const death = m_deathLight.GetPtr()) {
        if (auto* const light = dynamic_cast<LightComponent*>(death->GetLightComponent()))
            light->SetIntensity(0.0f);
    }

    for (const EffectSettings& effect : settings->smokeEffects)
        StartEffectOnRobot(*robot, effect);

    if (PhysXDamageCollisionComponent* const volumes = DamageVolumesOf(owner))
        volumes->SetBoneTranslationOnly(true);

    // Set last, after the steps above have run, so Tick does not repeat them and create a second
    // set of lights and effects.
    m_bInitialised = true;
}

// The update.

void RobotBehaviorFatboy::Tick(const float dt)
{
    // The order matters. The host decides first, so the head, the oil spray, the pounds and the
    // breath target work with the state of this same update. Debug drawing follows
    // UpdateHeadAndOilSpray because that call refreshes the arm targets being drawn. Apart from
    // UpdateAI, the steps run on clients too.
    if (!m_bInitialised)
        InitializeOnFirstTick();
    RobotBehavior::Tick(dt);
    if (IsHost())
        UpdateAI(dt);
    UpdateHeadAndOilSpray(dt);
    TickOilPools(dt);
    UpdateArmGroundPound(RightArm, dt);
    UpdateArmGroundPound(LeftArm, dt);
    LeftArm.TickHitEffect(dt);
    RightArm.TickHitEffect(dt);
    DrawDebug();
    UpdateHUD();
    UpdateBreathFireTarget();
}

void RobotBehaviorFatboy::TickDead(const float dt)
{
    // After death the oil pools are the one thing still updated. The AI, the arms and the HUD
    // stand still, which is why OnRobotDied has to hide the boss bar itself.
    TickOilPools(dt);
}

// One decision step of the host. Arms are disabled first, then an attack may be chosen, then the
// arms act on it, and the state timers come last. Changing this order shifts reactions by a frame
// or lets a disabled arm keep its attack.
void RobotBehaviorFatboy::UpdateAI(const float dt)
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return;
    // The test comes before the countdown further down, so the arm goes one update after its time
    // runs out. With 0.05 seconds left and a step of 0.1, this update leaves -0.05 and the next
    // one disables the arm.
    if (settings->leftArmSelfDestruct && m_fLeftSelfDestructTimer <= 0.0f)
        LeftArm.SetState(FatboyLimbControls::Disabled);
    if (settings->rightArmSelfDestruct && m_fRightSelfDestructTimer <= 0.0f)
        RightArm.SetState(FatboyLimbControls::Disabled);
    // Clearing the attack of a lost arm before the choice below puts the AI back to Idle, so a new
    // attack can be picked in this same update.
    AbandonAttackOfDisabledArm();

    UpdateArmDamageVolumes();
    UpdateArmSwipeGrab(RightArm);
    UpdateArmSwipeGrab(LeftArm);
    if (m_fIdleTimer > 0.0f)
        m_fIdleTimer -= dt;
    if (IsReadyForNextAttack()) {
        // Idle is the default because ChooseNextAIState may return true without writing an attack.
        // Setting Idle while already Idle does nothing.
        std::int32_t next = Idle;
        if (ChooseNextAIState(next))
            SetAIState(next);
    }
    UpdateArm(RightArm, dt);
    UpdateArm(LeftArm, dt);
    if (m_fRightSelfDestructTimer > 0.0f)
        m_fRightSelfDestructTimer -= dt;
    if (m_fLeftSelfDestructTimer > 0.0f)
        m_fLeftSelfDestructTimer -= dt;
    // Checked a second time because an arm can also become disabled while UpdateArm runs. Without
    // this the AI would spend a further update in the attack of an arm that is gone.
    AbandonAttackOfDisabledArm();
    UpdateAIStateTimers(dt);
}

void RobotBehaviorFatboy::AbandonAttackOfDisabledArm()
{
    const std::int32_t state = GetState();
    // An attack state belongs to one arm, so the first match settles it. The return is needed
    // because the state read above is out of date once SetAIState has run.
    for (const bool right : {true, false}) {
        const FatboyLimbControls& arm = right ? RightArm : LeftArm;
        if (arm.GetState() == FatboyLimbControls::Disabled && IsAttackStateOfArm(state, right)) {
            SetAIState(Idle);
            return;
        }
    }
}

bool RobotBehaviorFatboy::IsReadyForNextAttack() const
{
    // In the Fire phase Idle alone is not enough: the pools of the last attack must be spent
    // first. This holds back both the next oil attack and the move to the following phase.
    return GetState() == Idle && (m_uPhase != Phase_Fire || AreAllOilPoolsSpent());
}

void RobotBehaviorFatboy::AdvancePhase()
{
    // An empty sequence would make the modulo below divide by zero. Otherwise the index wraps, so
    // in a sequence of four phases index 3 leads to (3 + 1) % 4 = 0, the opening Idle.
    if (m_phaseSequence.IsEmpty())
        return;
    const std::uint32_t from = m_uPhase;
    m_uPhaseIndex = (m_uPhaseIndex + 1) % m_phaseSequence.GetSize();
    m_uPhase = m_phaseSequence[m_uPhaseIndex];
    std::fprintf(stderr, "Robots: \"%s\" fatboy phase \"%s\" -> \"%s\"\n", RobotObjectName(GetRobot()),
                 GetPhaseName(from), GetPhaseName(m_uPhase));
}

// Works in two passes: the first switch leaves a finished phase, the second picks an attack for
// the phase now current, so a new phase starts its first attack in the same call. With two fire
// attacks, Idle ends and attack one starts, the next call starts attack two, and the third finds 2
// >= 2 and returns to Idle. The result is false without settings or for an unknown phase, and next
// is then untouched.
bool RobotBehaviorFatboy::ChooseNextAIState(std::int32_t& next)
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return false;
    bool advanced = false;
    switch (m_uPhase) {
    case Phase_Idle:
        // Idling ends on time or early once enough damage has come in, as summed by OnDamaged. A
        // threshold of 0 ends it at once. Held players are dropped first so that the next attack
        // starts with empty hands.
        if (m_fIdleTimer <= 0.0f || m_fDamageSinceIdle >= settings->stopIdlingDamageThreshold) {
            RightArm.DropHeldPlayer();
            LeftArm.DropHeldPlayer();
            AdvancePhase();
            advanced = true;
        }
        break;
    case Phase_Fire:
        if (m_uFireAttacks >= settings->firePhaseNumAttacks) {
            AdvancePhase();
            m_uFireAttacks = 0;
            advanced = true;
        }
        break;
    case Phase_Swipe:
        if (m_uArmAttacks >= settings->armPhaseNumAttacks) {
            AdvancePhase();
            m_uArmAttacks = 0;
            advanced = true;
        }
        break;
    case Phase_HoldPlayer:
        // Holding ends when neither hand has a player any more or when the number of breaths has
        // reached its limit. Clearing the arm count gives a following swipe phase its full number
        // of attacks.
        if ((!RightArm.IsHoldingPlayer() && !LeftArm.IsHoldingPlayer()) ||
            m_iBreaths >= settings->maxBreatheFireOnHeldPlayerPhaseCount) {
            AdvancePhase();
            m_uArmAttacks = 0;
            advanced = true;
        }
        break;
    case Phase_GroundPound:
        if (m_uPoundAttacks >= settings->groundPoundPhaseNumAttacks) {
            AdvancePhase();
            m_uPoundAttacks = 0;
            advanced = true;
        }
        break;
    default:
        break;
    }

    switch (m_uPhase) {
    case Phase_Idle:
        next = Idle;
        // The timer and the damage sum are set on entry alone. Doing it on each call would restart
        // the idle time every update and the phase would never run out.
        if (advanced) {
            m_fIdleTimer = settings->idlePhaseNumSeconds;
            m_fDamageSinceIdle = 0.0f;
        }
        break;
    case Phase_Fire:
        // One fire attack is the whole chain from the warning pause to the ignition. It is counted
        // here at its start, and UpdateAIStateTimers carries it through the remaining states.
        if (m_uFireAttacks < settings->firePhaseNumAttacks) {
            next = PreVomitOilPause;
            ++m_uFireAttacks;
        }
        break;
    case Phase_Swipe:
        // The attack counts whichever state ChooseArmAttack writes, even if next is left at Idle.
        // This guarantees that the phase ends after a fixed number of tries.
        if (m_uArmAttacks < settings->armPhaseNumAttacks) {
            ChooseArmAttack(next);
            ++m_uArmAttacks;
        }
        // Reinforcements are called once, on entering the phase, and not again for the attacks
        // that follow.
        if (advanced)
            TriggerCallReinforcements();
        break;
    case Phase_HoldPlayer:
        if (IsReadyForNextAttack() && m_fBreathDelay <= 0.0f)
            ChooseArmAttack(next);
        break;
    case Phase_GroundPound:
        if (m_uPoundAttacks < settings->groundPoundPhaseNumAttacks) {
            // The arm is drawn at random and the pound is counted before SetAIState tries it. If
            // that arm refuses the order, the AI stays Idle and one of the pounds of this phase is
            // used up.
            next = GlobalRandom::UniformRandomFloat32() < 0.5f ? RightArm_Pound : LeftArm_Pound;
            ++m_uPoundAttacks;
        }
        if (advanced)
            TriggerCallReinforcements();
        break;
    default:
        return false;
    }
    return true;
}

void RobotBehaviorFatboy::TriggerCallReinforcements()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && events->IsEventRegistered(m_iReinforcementsEvent))
        events->TriggerEvent(m_iReinforcementsEvent);
}

// Enters a state: side effects and timers first, then the base stores the new state, so GetState
// still gives the old one in here. Asking for the current state is a no-op and does not restart
// its timer. Swipes and pounds set no timer, and UpdateAIStateTimers has no step for them either.
void RobotBehaviorFatboy::SetAIState(const std::int32_t state)
{
    const std::int32_t current = GetState();
    if (state == current)
        return;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    switch (state) {
    case Idle:
        // The delay starts when a breath ends, so ChooseNextAIState leaves a pause before the next
        // one against a held player.
        if ((current == BreathFireRight || current == BreathFireLeft) && settings)
            m_fBreathDelay = settings->delayBetweenBreathingFire;
        break;
    case RightArm_Swipe:
    case LeftArm_Swipe:
    case RightArm_Pound:
    case LeftArm_Pound: {
        FatboyLimbControls& arm = state == RightArm_Swipe || state == RightArm_Pound ? RightArm : LeftArm;
        const bool swipe = state == RightArm_Swipe || state == LeftArm_Swipe;
        // The arm can refuse, and the AI then goes to Idle. The return is essential: falling
        // through would let the outer call store the attack state after all, with no arm carrying
        // it out.
        if (!arm.SetState(swipe ? FatboyLimbControls::Track_Swipe : FatboyLimbControls::Track_Pound)) {
            SetAIState(Idle);
            return;
        }
        break;
    }
    case BreathFireRight:
    case BreathFireLeft:
        if (settings) {
            m_fAIStateTimer = settings->breatheFireAnimDuration;
            // The first breath also has to cover the move from swiping to breathing. With a breath
            // of 3 seconds and a transition of 0.5, the first lasts 3.5 and later ones 3. The
            // counter must therefore be raised after this test.
            if (m_iBreaths == 0)
                m_fAIStateTimer += settings->swipeToBreatheFireTransitionDuration;
        }
        ++m_iBreaths;
        break;
    case PreVomitOilPause:
        if (settings)
            m_fAIStateTimer = settings->oilWarningSoundLength;
        break;
    case VomitOil:
        // The pattern is chosen before the state is stored, so it is already in place when the
        // presentation of VomitOil starts.
        ChooseNextOilAttackPattern();
        if (settings)
            m_fAIStateTimer = settings->vomitOilAnimDuration;
        break;
    case PostVomitOilPause:
        if (settings)
            m_fAIStateTimer = settings->postVomitOilPauseAnimDuration;
        break;
    case IgniteOil:
        if (settings)
            m_fAIStateTimer = settings->igniteOilAnimDuration;
        break;
    default:
        break;
    }
    // The base keeps the state left as the previous one; the presentation compares against it.
    RobotBehavior::SetState(state);
}

// Moves on the states that end by time: PreVomitOilPause, VomitOil, PostVomitOilPause, IgniteOil
// and back to Idle, with the breaths also returning to Idle. Each SetAIState call loads the timer
// for the next step. A dead robot leaves both timers alone.
void RobotBehaviorFatboy::UpdateAIStateTimers(const float dt)
{
    const std::int32_t state = GetState();
    if (state == Dead)
        return;
    if (m_fAIStateTimer > 0.0f)
        m_fAIStateTimer -= dt;
    if (m_fBreathDelay > 0.0f)
        m_fBreathDelay -= dt;
    if (m_fAIStateTimer > 0.0f)
        return;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    switch (state) {
    case Idle:
        TrackNextPlayer();
        // In Idle the state timer is reused to space out the head's change of player. A minimum of
        // 2, a maximum of 5 and a random value of 0.5 give 2 + 0.5 * 3 = 3.5 seconds.
        if (settings)
            m_fAIStateTimer =
                settings->minPlayerHeadTrackingTime +
                GlobalRandom::UniformRandomFloat32() *
                    (settings->maxPlayerHeadTrackingTime - settings->minPlayerHeadTrackingTime);
        break;
    case PreVomitOilPause:
        // The warning time is a minimum. If pools from an earlier attack are still active, the
        // robot stays in this pause and tests again each update.
        if (AreAllOilPoolsSpent())
            SetAIState(VomitOil);
        break;
    case VomitOil:
        SetAIState(PostVomitOilPause);
        break;
    case PostVomitOilPause:
        SetAIState(IgniteOil);
        break;
    case IgniteOil:
    case BreathFireRight:
    case BreathFireLeft:
        SetAIState(Idle);
        break;
    default:
        break;
    }
}

// Presentation.

void RobotBehaviorFatboy::OnStateChanged()
{
    UpdateAIPresentation();
    UpdateArmPresentation(RightArm);
    UpdateArmPresentation(LeftArm);
}

void RobotBehaviorFatboy::LogAIStateChange(const std::int32_t from, const std::int32_t to) const
{
    // Only the host runs the phases.
    if (IsHost())
        std::fprintf(stderr, "Robots: \"%s\" fatboy AI \"%s\" -> \"%s\" (phase \"%s\")\n", RobotObjectName(GetRobot()),
                     GetAIStateName(from), GetAIStateName(to), GetPhaseName(m_uPhase));
    else
        std::fprintf(stderr, "Robots: \"%s\" fatboy AI \"%s\" -> \"%s\" follows the host\n",
                     RobotObjectName(GetRobot()), GetAIStateName(from), GetAIStateName(to));
}

void RobotBehaviorFatboy::StopEffectOnCarrier(const EffectSettings& effect)
{
    StopEffectOn(m_effectCarrier.GetPtr(), effect);
}

// Shows the change from the last presented state to the current one. A client may miss short
// states in between, so nothing here relies on having seen the state that normally comes before.
void RobotBehaviorFatboy::UpdateAIPresentation()
{
    const std::int32_t state = GetState();
    const std::int32_t previous = GetPreviousState();
    if (state == previous)
        return;
    // Recorded before the settings are tested, so one change is logged and handled once even when
    // there is nothing to show.
    SetPreviousState(state);
    LogAIStateChange(previous, state);
    const FatboyRobotSettings* const settings = GetFatboySettings();
    StationaryRobot* const robot = m_pRobot;
    if (!settings || !robot)
        return;
    const Object* const owner = robot->GetOwner();
    // Whatever an earlier state left running is cleared first, and the switch then raises what the
    // new state needs. That keeps two attack animations from being requested together, whichever
    // state came before.
    StopEffectOn(owner, settings->fireCenterBreathParticleEffect);
    static const AnimationId cleared[] = {Anim_FireRight,        Anim_FireLeft,   Anim_FireCenter,
                                          Anim_PostVomitOilPause, Anim_IgniteRight, Anim_IgniteLeft,
                                          Anim_IgniteCenter,     Anim_FirePlayerRight, Anim_FirePlayerLeft};
    for (const AnimationId id : cleared)
        robot->SetControlParameterFloat(m_auAnimationIds[id], 0.0f);

    switch (state) {
    case Idle:
        if (settings->debugPlayCloseMouthSound)
            PlaySound(Sound_CloseMouth);
        StopEffectOnCarrier(settings->vomitOilEffect);
        StopEffectOnCarrier(settings->igniteOilEffect);
        break;
    case RightArm_Pound:
        // The damage timer of the pound is started here and not in SetAIState because clients come
        // through here as well, and Tick runs UpdateArmGroundPound on both sides.
        RightArm.SetGroundPoundTimer(settings->groundPoundDamageTimer);
        break;
    case LeftArm_Pound:
        LeftArm.SetGroundPoundTimer(settings->groundPoundDamageTimer);
        break;
    case BreathFireRight:
    case BreathFireLeft:
        StartEffectOnRobot(*robot, settings->fireCenterBreathParticleEffect);
        robot->SetControlParameterFloat(
            m_auAnimationIds[state == BreathFireRight ? Anim_FirePlayerRight : Anim_FirePlayerLeft], 1.0f);
        break;
    case PreVomitOilPause:
        PlaySound(Sound_OilWarning);
        break;
    case VomitOil:
    case PostVomitOilPause:
    case IgniteOil:
        EnterOilState(state);
        break;
    default:
        break;
    }
}

void RobotBehaviorFatboy::PlaySound(const Sound sound)
{
    if (sound < SoundCount)
        StartSoundAtRobot(m_aSounds[sound], GetRobot());
}

void RobotBehaviorFatboy::HandleAnimationEvent(const HString name)
{
    static const HString openCloseHand("OpenCloseHand");
    static const HString openArms("OpenArms");
    static const HString closeArms("CloseArms");
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return;
    // Sounds follow named events in the animation, so they stay in step with the movement. Despite
    // their names, the debug settings decide whether these sounds are heard at all.
    if (name == openCloseHand && settings->debugPlayHandSound)
        PlaySound(Sound_OpenCloseHand);
    else if (name == openArms && settings->debugPlayOpenArmsSound)
        PlaySound(Sound_OpenArms);
    else if (name == closeArms && settings->debugPlayCloseArmsSound)
        PlaySound(Sound_CloseArms);
}

// The head.

void RobotBehaviorFatboy::TrackNextPlayer()
{
    // Searches the slots in a circle, beginning after the tracked one, so the head takes turns
    // between players. With four slots, players in 0 and 2 and the head on 2, it tries 3 and stops
    // at 0. A lone player is found again when the search returns to the start. A tracked slot out
    // of range counts as 0.
    const std::int32_t slots = static_cast<std::int32_t>(PlayerCharacter::MaxPlayers);
    const std::int32_t start =
        TrackedPlayerGlobalActiveUserIndex_Head >= 0 && TrackedPlayerGlobalActiveUserIndex_Head < slots
            ? TrackedPlayerGlobalActiveUserIndex_Head
            : 0;
    std::int32_t slot = start;
    do {
        slot = (slot + 1) % slots;
    } while (slot != start && !PlayerCharacter::FindPlayerCharacterByID(slot));
    TrackedPlayerGlobalActiveUserIndex_Head = slot;
    const PlayerCharacter* const player = PlayerCharacter::FindPlayerCharacterByID(slot);
    const Object* const object = player ? player->GetOwner() : nullptr;
    // With nobody in the slot the handle is emptied. DrawDebug uses it for the head's box; the
    // head itself turns by the replicated slot number.
    m_headTarget = object ? object->GetHandle() : ObjectHandle();
}

// Sideways offset from the robot as a fraction of the attack zone, from -1 to 1. With the robot at
// x = 100 and a width of 300, a player at 250 gives 0.5, and one at 500 gives 1.33, clamped to 1.
float RobotBehaviorFatboy::GetHorizontalOffsetFraction(const Object& object) const
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    const Object* const owner = GetRobot().GetOwner();
    // The negated test also turns away a NaN width. A negative width passes and reverses the sign
    // of the result.
    if (!settings || !owner || !(std::fabs(settings->attackZoneWidth) > FatboyEpsilon))
        return 0.0f;
    const float fraction = (object.GetPosition().x - owner->GetPosition().x) / settings->attackZoneWidth;
    return std::isfinite(fraction) ? std::clamp(fraction, -1.0f, 1.0f) : 0.0f;
}

// Refreshes the targets that DrawDebug draws: the held player if there is one, otherwise the
// living player nearest to the hand. The loop stops after the first arm that is tracking, striking
// or holding, with the right arm taking precedence; the other handle keeps its earlier value.
void RobotBehaviorFatboy::UpdateArmTargets()
{
    FatboyLimbControls* const arms[2] = {&RightArm, &LeftArm};
    ObjectHandle* const targets[2] = {&m_rightArmTarget, &m_leftArmTarget};
    for (std::uint32_t index = 0; index < 2; ++index) {
        const std::uint32_t state = arms[index]->GetState();
        if (state != FatboyLimbControls::Track_Swipe && state != FatboyLimbControls::Swipe &&
            state != FatboyLimbControls::Track_Pound && state != FatboyLimbControls::Pound &&
            state != FatboyLimbControls::Hold)
            continue;
        if (arms[index]->IsHoldingPlayer()) {
            *targets[index] = arms[index]->GetHeldPlayerObject();
        } else {
            const PlayerCharacter* const nearest = FindNearestLivingPlayer(arms[index]->GetHandPosition());
            const Object* const object = nearest ? nearest->GetOwner() : nullptr;
            *targets[index] = object ? object->GetHandle() : ObjectHandle();
        }
        break;
    }
}

void RobotBehaviorFatboy::UpdateHeadAndOilSpray(const float dt)
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (settings && settings->drawDebugBoxes)
        UpdateArmTargets();
    UpdateOilSpray(dt);

    // Host and clients each work out the head direction from the replicated slot, so the angle
    // itself need not be sent. A slot out of range or without a player gives 0, which turns the
    // head to the centre.
    const std::int32_t slot = TrackedPlayerGlobalActiveUserIndex_Head;
    const PlayerCharacter* const player =
        slot >= 0 && slot < static_cast<std::int32_t>(PlayerCharacter::MaxPlayers)
            ? PlayerCharacter::FindPlayerCharacterByID(slot)
            : nullptr;
    const Object* const object = player ? player->GetOwner() : nullptr;
    m_fHeadAttention = object ? GetHorizontalOffsetFraction(*object) : 0.0f;
    if (m_pRobot)
        m_pRobot->SetControlParameterFloat(m_auAnimationIds[Anim_HeadAttention], m_fHeadAttention);
}

// The boss bar.

bool RobotBehaviorFatboy::IsBossBarVisible() const
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    const Object* const owner = GetRobot().GetOwner();
    const ViewService* const view = GameServices::View();
    const GameCamera* const camera = view ? view->GetGameCamera() : nullptr;
    if (!settings || !owner || !camera)
        return false;
    const Frustum& frustum = camera->GetViewFrustum();
    // A positive radius replaces the bounds of the model, which lets the settings show the bar
    // before or after the body itself comes into view.
    if (settings->healthBarVisibilityRadius > 0.0f)
        return frustum.Intersects(Sphere(owner->GetPosition(), settings->healthBarVisibilityRadius)) !=
               Frustum::Outside;
    AABB bounds;
    // Without render bounds, a box is built from the movement extents around the local origin and
    // then moved to the robot's world transform, so there is still something to test against the
    // view.
    if (!owner->GetRenderBounds(bounds)) {
        const auto* const movement = static_cast<const MovementComponent*>(owner->GetMovementComponent());
        const Vector3D extents = movement ? movement->GetExtents() : Vector3D();
        bounds = AABB::Transform(Object::GetWorldTransform(owner), AABB::CreateFromCenterAndHalfExtents(Vector3D(), extents));
    }
    return frustum.Intersects(bounds) != Frustum::Outside;
}

void RobotBehaviorFatboy::UpdateHUD()
{
    const ViewService* const view = GameServices::View();
    PlayerHUD* const hud = view ? view->GetGameHUD() : nullptr;
    if (!hud)
        return;
    const Robot& robot = GetRobot();
    const float maxHealth = robot.GetMaxHealth();
    // The bar takes a fraction: 300 of 1200 health shows 0.25. A robot without maximum health
    // shows an empty bar.
    hud->SetBossHealth(maxHealth > FatboyEpsilon ? robot.GetHealth() / maxHealth : 0.0f);
    hud->SetBossBarVisible(IsBossBarVisible());
}

void RobotBehaviorFatboy::UpdateBreathFireTarget()
{
    const std::int32_t state = GetState();
    if (state != BreathFireRight && state != BreathFireLeft)
        return;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    FxParticleComponent* const particles = ParticlesOf(GetRobot().GetOwner());
    if (!settings || !particles || !settings->fireCenterBreathParticleEffect.IsValid())
        return;
    // Called each update during a breath because the hand moves with the animation and the fire
    // has to keep following the point it holds.
    const FatboyLimbControls& arm = state == BreathFireRight ? RightArm : LeftArm;
    particles->SetEmitterTarget(settings->fireCenterBreathParticleEffect.effect, true, arm.GetHeldPoint());
}

// Damage.

bool RobotBehaviorFatboy::CanTakeDamage(const DamageInfo& damage) const
{
    // The answer decides whether the robot itself is hurt, but the call also deals the arms their
    // share. It must therefore run once per hit; asking twice would damage the arms twice. While
    // Spawned, neither body nor arms are touched.
    if (GetState() == Spawned)
        return false;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    // With shared health, or when no part is reported, the body takes the hit and the arms get
    // nothing here; UpdateDamageStage then sets their look from the robot's health.
    if ((settings && settings->noSeparateArmDamage) || damage.HitParts.IsEmpty())
        return true;
    // A shot that met no named volume (the body's own movement box has no name) names no part: the body takes it.
    bool named = false;
    for (const String& part : damage.HitParts)
        named = named || !part.IsEmpty();
    if (!named)
        return true;
    // The arms' shares are part of the robot's own damage intake.
    return const_cast<RobotBehaviorFatboy*>(this)->ApplyDamageToParts(damage);
}

bool RobotBehaviorFatboy::ApplyDamageToParts(const DamageInfo& damage)
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return false;
    // CanTakeDamage has ruled out an empty list, so the division is valid. The amount is split
    // over the listed parts, including unnamed or unknown ones: 60 damage on a left arm part, a
    // head part and an unknown part gives the arm 20, and the unknown share goes to neither arm.
    const float share = damage.Amount / static_cast<float>(damage.HitParts.GetSize());
    bool head = false;
    for (const String& part : damage.HitParts) {
        // A name found in several lists counts for the first match, in the order left arm, right
        // arm, head.
        if (ListsName(settings->leftArmCollision, part))
            LeftArm.ApplyDamage(share);
        else if (ListsName(settings->rightArmCollision, part))
            RightArm.ApplyDamage(share);
        else if (ListsName(settings->headCollision, part))
            head = true;
    }
    // Without a head part among the hits, the robot's own health is spared, even though the arms
    // have already taken their shares.
    return head;
}

void RobotBehaviorFatboy::OnDamaged(const DamageInfo& damage)
{
    RobotBehavior::OnDamaged(damage);
    // A NaN added to the sum would stay in it, and its comparison with the idle threshold would be
    // false until the next Idle phase resets it.
    if (std::isfinite(damage.Amount))
        m_fDamageSinceIdle += damage.Amount;
}

void RobotBehaviorFatboy::ReleaseHeldObject(Object* const object)
{
    if (!object)
        return;
    // Handles are compared so that a hand lets go of this object alone and keeps another player it
    // may be holding.
    if (RightArm.IsHoldingPlayer() && RightArm.GetHeldPlayerObject() == object->GetHandle())
        RightArm.ReleaseHeldPlayer();
    if (LeftArm.IsHoldingPlayer() && LeftArm.GetHeldPlayerObject() == object->GetHandle())
        LeftArm.ReleaseHeldPlayer();
}

void RobotBehaviorFatboy::UpdateDamageStage()
{
    RobotBehavior::UpdateDamageStage();
    const FatboyRobotSettings* const settings = GetFatboySettings();
    const Robot& robot = GetRobot();
    // Applies to shared health, where both arms show the wear of the whole robot. A dead robot is
    // left out because OnRobotDied puts the destroyed textures on the arms itself.
    if (!settings || !settings->noSeparateArmDamage || robot.IsDead())
        return;
    const float maxHealth = robot.GetMaxHealth();
    const float fraction = maxHealth > FatboyEpsilon ? robot.GetHealth() / maxHealth : 0.0f;
    LeftArm.ApplyDamageStateForHealthFraction(fraction);
    RightArm.ApplyDamageStateForHealthFraction(fraction);
}

// Materials.

void RobotBehaviorFatboy::SetDiffuseTexture(const TextureHandle texture)
{
    static const HString name("kestrum_DiffuseTexture");
    // An empty texture leaves the current one in place. The material index comes from
    // InitializeAnimationControlParameters, so the arms' materials are not changed here.
    if (ModelComponent* const model = ModelOf(GetRobot().GetOwner()); model && !texture.IsEmpty())
        model->SetTextureParameter(texture, m_iMainBodyMaterial, name);
}

void RobotBehaviorFatboy::SetEmissionTexture(const TextureHandle texture)
{
    static const HString name("kestrum_EmissionTexture");
    if (ModelComponent* const model = ModelOf(GetRobot().GetOwner()); model && !texture.IsEmpty())
        model->SetTextureParameter(texture, m_iMainBodyMaterial, name);
}

void RobotBehaviorFatboy::SetHitEffect(const Vector4D& colour, const float duration, const float timeLeft)
{
    (void)colour;
    static const HString name("kestrum_Reflectivity");
    ModelComponent* const model = ModelOf(GetRobot().GetOwner());
    if (!model)
        return;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    // The effect is a single strength that fades with the time left, which is why the colour is
    // not used. With 0.1 of 0.4 seconds left and a maximum blend of 0.8, it is 0.25 * 0.8 = 0.2.
    const float value = (duration > FatboyEpsilon ? timeLeft / duration : 0.0f) * m_fHitEffectMaxBlend;
    // With shared health the hit is not limited to the main body material, so -1 is passed in
    // place of its index.
    model->SetFloatParameter(value, settings && settings->noSeparateArmDamage ? -1 : m_iMainBodyMaterial, name);
}

// Death.

void RobotBehaviorFatboy::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    // Held players are let go before the death animation takes over the arms, since UpdateAI no
    // longer runs to release them.
    LeftArm.DetachHeldPlayer();
    RightArm.DetachHeldPlayer();
    m_aSounds[Sound_IdleLoop].Stop(true);
    PlaySound(Sound_Death);
    ClearOilPools();
    StationaryRobot* const robot = m_pRobot;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (robot)
        robot->SetActiveState(m_auAnimationIds[Anim_StateMachine], m_auAnimationIds[Anim_DeathState]);
    const Object* const owner = GetRobot().GetOwner();
    if (settings) {
        StopEffectOn(owner, settings->fireCenterBreathParticleEffect);
        StopEffectOnCarrier(settings->vomitOilEffect);
        StopEffectOnCarrier(settings->igniteOilEffect);
        // UpdateDamageStage skips dead robots, so with shared health the arms get their final look
        // here.
        if (settings->noSeparateArmDamage) {
            LeftArm.SetDiffuseTexture(LeftArm.GetDestroyedTexture());
            RightArm.SetDiffuseTexture(RightArm.GetDestroyedTexture());
        }
        if (m_deathLight.GetPtr()) {
            PlayEffectOnObject(m_deathLight, settings->deathLightEffect);
        }
        for (const EffectSettings& effect : settings->smokeEffects)
            StopEffectOn(owner, effect);
    }
    const ViewService* const view = GameServices::View();
    // The last Tick may have left the bar visible, and UpdateHUD is not reached from TickDead to
    // correct it.
    if (PlayerHUD* const hud = view ? view->GetGameHUD() : nullptr)
        hud->SetBossBarVisible(false);
    if (auto* const actor = owner ? dynamic_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()) : nullptr)
        actor->SetCollisionGroup(DeadFatboyCollisionGroup);
    std::fprintf(stderr, "Robots: \"%s\" fatboy dies; the boss bar is hidden\n", RobotObjectName(GetRobot()));
}

void RobotBehaviorFatboy::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    (void)dt;
    // Gravity is the only acceleration this robot gets; it adds no movement of its own.
    acceleration = m_pRobot ? m_pRobot->GetGravity() : Vector3D();
}

String RobotBehaviorFatboy::GetDebugStateText() const
{
    String text;
    text.Printf("AI:%s", GetAIStateName(GetState()));
    return text;
}

// Debug drawing.

void RobotBehaviorFatboy::DrawDebug() const
{
    // Drawn anew on each Tick, which fits the short lifetime of the boxes. The same setting also
    // switches on UpdateArmTargets, so the arm targets are kept up to date while they are shown.
    const FatboyRobotSettings* const settings = GetFatboySettings();
    const GameStateService* const state = GameServices::State();
    DebugRenderer* const debug = state ? state->GetEngine().GetDebugRenderer() : nullptr;
    if (!settings || !settings->drawDebugBoxes || !debug)
        return;
    const FatboyLimbControls* const arms[2] = {&RightArm, &LeftArm};
    const ObjectHandle targets[2] = {m_rightArmTarget, m_leftArmTarget};
    const Vector4D targetColours[2] = {Vector4D(1.0f, 0.7f, 0.7f, 0.1f), Vector4D(0.7f, 0.7f, 1.0f, 0.1f)};
    const Vector3D targetExtents(30.0f, 30.0f, 30.0f);
    for (std::uint32_t index = 0; index < 2; ++index) {
        // A disabled arm gets no hand box. Its target is tested separately and may still be drawn
        // while that object exists.
        if (arms[index]->GetState() != FatboyLimbControls::Disabled)
            debug->AddBox(Vector4D(0.0f, 1.0f, 0.0f, 0.0f),
                          AABB::CreateFromCenterAndHalfExtents(arms[index]->GetHandPosition(), settings->handSwipeExtents),
                          false, DebugBoxLifetime);
        if (const Object* const target = targets[index].GetPtr())
            debug->AddBox(targetColours[index], AABB::CreateFromCenterAndHalfExtents(target->GetPosition(), targetExtents),
                          false, DebugBoxLifetime);
    }
    if (const Object* const head = m_headTarget.GetPtr())
        debug->AddBox(Vector4D(0.7f, 1.0f, 0.7f, 0.1f),
                      AABB::CreateFromCenterAndHalfExtents(head->GetPosition(), targetExtents), false, DebugBoxLifetime);
    for (std::uint32_t index = 0; index < GetRobot().GetOilPoolCount(); ++index) {
        // Pools that have not been placed are left out, since they have no spot in the level to
        // show.
        if (const OilPool* const pool = GetOilPoolComponent(index); pool && pool->IsPlaced())
            pool->DrawDebug();
    }
    if (const PhysXDamageCollisionComponent* const volumes = DamageVolumesOf(GetRobot().GetOwner())) {
        for (std::uint32_t index = 0; index < volumes->GetVolumeCount(); ++index)
            debug->AddBox(Vector4D(0.0f, 1.0f, 1.0f, 0.0f), volumes->GetVolumeBounds(index), false, DebugBoxLifetime);
    }
}

} // namespace Kestrum
