/*
 * Holds what robots have in common and leaves decisions to two owned helpers, a RobotBehavior and
 * a RobotDamageBehavior. UpdateState is the hub: it turns speed modifiers into a time scale, then
 * steps the damage behaviour, the Character base and the behaviour with scaled time. The host
 * writes the replicated fields and flushes damage, while HandleEvent turns values received over
 * the network into local state. Settings are copied in by ApplyRobotSettings, and animation ids
 * must be looked up by InitializeAnimationControlParameters before they are driven. The settings
 * record and both helpers can be null, so the code tests them before use.
 */
#include "game/robots/Robot.h"

#include "core/content/ContentLoadManager.h"
#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/math/Vector4D.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/characters/AnimTriggeredEventComponent.h"
#include "game/characters/AttachedObjects.h"
#include "game/characters/CampfireActorStates.h"
#include "game/characters/ICampfireActor.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/robots/RobotReplication.h"
#include "game/services/GameCamera.h"
#include "game/services/GameServices.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "render/draw/TextureManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <atomic>
#include <cmath>

namespace Kestrum {

namespace {

// The sub-object of a robot's online component that every robot call is addressed to.
// Aggro and de-aggro radii while a scripted sequence runs.
constexpr float ScriptedAggroRadius = 9999999.0f;

// Shared by all robots. -1 means no id has been obtained yet; the Robot constructor fills these in
// through RegisterRobotEvents.
std::int32_t g_robotKilledEventId = -1;
std::int32_t g_robotSpawnedEventId = -1;
std::int32_t g_robotTagUpdatedEventId = -1;
// Plain per-frame tallies. Relaxed ordering is enough for the increments because no other data is
// published through them.
std::atomic<std::uint32_t> g_robotsUpdatedThisFrame{0};
std::atomic<std::uint32_t> g_robotsInViewThisFrame{0};
std::atomic<std::uint32_t> g_robotsInViewLastFrame{0};

void RegisterRobotEvents()
{
    // Without a manager the ids stay as they are and the next robot constructed tries again. The
    // killed id stands for all three: if this manager returns the same id for "RobotKilled", the
    // other two are taken to be current as well.
    GameEventManager* const events = GameEventManager::GetInstance();
    // The ids belong to the manager that registered them: a new manager has its own; an event it already holds
    // is kept.
    if (!events || (g_robotKilledEventId >= 0 && events->FindEvent(String("RobotKilled")) == g_robotKilledEventId))
        return;
    // An id is reused only if the manager also reports it as registered. Otherwise a new event
    // carrying a Robot pointer is registered under that name.
    const auto findOrRegister = [events](const char* const name) {
        const std::int32_t found = events->FindEvent(String(name));
        return found >= 0 && events->IsEventRegistered(found) ? found
                                                              : events->RegisterTypedEvent<Robot*>(String(name));
    };
    g_robotKilledEventId = findOrRegister("RobotKilled");
    g_robotSpawnedEventId = findOrRegister("RobotSpawned");
    g_robotTagUpdatedEventId = findOrRegister("RobotTagUpdated");
}

AnimationComponent* AnimationOf(const Object* owner)
{
    // A null owner gives null, and an owner without the component does too, since the cast keeps
    // null. Callers therefore need only one test on the result.
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

ModelComponent* ModelOf(const Object* owner)
{
    return owner ? static_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
}

OnlineComponent* OnlineOf(const Object* owner)
{
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

void BindSound(SoundEvent& event, const SoundEventRef& reference)
{
    if (const SoundManager* const sound = SoundManager::GetInstance())
        sound->PrepareSoundEvent(reference, event);
}

bool IsScriptedSequenceActive()
{
    const GameStateService* const state = GameServices::State();
    return state && state->IsScriptedSequenceActive();
}

// The game camera's view frustum while the camera is under scripted control; null otherwise.
const Frustum* ScriptedViewFrustum()
{
    // Outside a scripted sequence the result is null, so UpdateAggroTarget hands the player search
    // no frustum.
    if (!IsScriptedSequenceActive())
        return nullptr;
    const ViewService* const view = GameServices::View();
    const GameCamera* const camera = view ? view->GetGameCamera() : nullptr;
    return camera ? &camera->GetViewFrustum() : nullptr;
}

// A received "Slowdown" is ten times the host's time scale. A client never goes below a tenth of the robot's
// speed, so a robot the host holds still (or a value no host sends) slows its copy right down without stopping it:
// its timers, animation and effects still run out.
constexpr float MinReceivedSlowdown = 1.0f;
constexpr float MaxReceivedSlowdown = 10.0f;

float ClampSlowdown(const float slowdown)
{
    // NaN has to be caught first: both comparisons below are false for it, so it would pass
    // through unchanged into the time scale. It becomes 10, which is full speed. Of the other
    // values, 0 becomes 1 (a scale of 0.1), 5 stays 5 (0.5) and 25 becomes 10 (1.0).
    if (std::isnan(slowdown))
        return MaxReceivedSlowdown;
    return slowdown < MinReceivedSlowdown ? MinReceivedSlowdown
                                          : (slowdown > MaxReceivedSlowdown ? MaxReceivedSlowdown : slowdown);
}

} // namespace

Robot::Robot(const HString className) : m_className(className)
{
    RegisterRobotEvents();
}

Robot::~Robot()
{
    if (m_pCampfireMoment) {
        // The member is cleared before the call, so a callback that looks at this robot finds no
        // moment. BeginShutdown does the same, so whichever runs first tells the holder and the
        // other finds null.
        ICampfireActorHolder* const moment = m_pCampfireMoment;
        m_pCampfireMoment = nullptr;
        moment->OnActorDestroyed(*this);
    }
    RemoveFromAllTags();
    ClearTags();
    ReleaseNetworkId();
    for (SoundEvent& sound : m_aSounds)
        sound.Stop(false);
}

std::int32_t Robot::GetRobotKilledEventId()
{
    return g_robotKilledEventId;
}

std::int32_t Robot::GetRobotSpawnedEventId()
{
    return g_robotSpawnedEventId;
}

std::int32_t Robot::GetRobotTagUpdatedEventId()
{
    return g_robotTagUpdatedEventId;
}

void Robot::SetBehavior(RobotBehavior* const behavior)
{
    // The robot takes ownership. The previous behaviour is destroyed here, so pointers to it must
    // not be kept across this call.
    m_behavior.reset(behavior);
}

void Robot::SetDamageBehavior(RobotDamageBehavior* const behavior)
{
    m_damageBehavior.reset(behavior);
}

HString Robot::GetTypeName() const
{
    return m_pSettings && !m_pSettings->GetName().IsEmpty() ? HString(m_pSettings->GetName()) : HString("Robot");
}

void Robot::ApplyRobotSettings()
{
    if (!m_pSettings)
        return;
    const RobotSettings& settings = *m_pSettings;
    const std::uint32_t players = PlayerCharacter::GetPlayerCharacterCount();
    // The player count is held to 1..4 before it picks a column: with 0 players the robot gets the
    // one-player values, with 6 the four-player values. A negative difficulty reads row 0.
    const std::int32_t n = players < 1 ? 1 : (players > 4 ? 4 : static_cast<std::int32_t>(players));
    const std::int32_t difficulty = GameSettings::GetCurrentDifficulty();
    const RobotDifficultySettings& row =
        settings.GetDifficultySettings(difficulty < 0 ? 0u : static_cast<std::uint32_t>(difficulty));
    const std::uint32_t index = RobotDifficultySettings::GetPlayerIndex(n);

    // The maximum goes first because SetHealth holds health to its range; the other way round, a
    // larger value could be cut to the old maximum.
    SetMaxHealth(row.health[index]);
    SetHealth(row.health[index]);
    SetComboPoints(row.comboPoints);
    m_iExperience = static_cast<std::int32_t>(row.experience[index]);
    m_fMeleeDamage = row.meleeDamage;
    SetDamageRange(Vector2D(row.projectileDamageMin, row.projectileDamageMax));
    m_fCorpseHealth = row.corpseHealth[index];
    m_fDeathBlowGibThreshold = row.deathBlowGibThreshold[index];
    m_fOtherDamageMin = row.otherDamageMin;
    m_fOtherDamageMax = row.otherDamageMax;
    m_fNutPoints = row.nutPoints;
    m_fCorpseNutMultiplier = row.corpseNutMultiplier;
    SetLevel(static_cast<std::int32_t>(row.level));
    m_bCanStandOn = settings.canStandOn;
    m_bElite = settings.isElite;
    SetElite(settings.isElite);
    m_iExperienceReward = m_iExperience;

    // SetDamageBehavior hands ownership to the robot and destroys any earlier damage behaviour
    // along with its state. The local pointer stays usable for LoadSettings because the robot now
    // keeps the object alive.
    RobotDamageBehavior* const damage = new (MemoryBudgets::Game) RobotDamageBehavior(*this);
    SetDamageBehavior(damage);
    damage->LoadSettings();
    // A row value below -0.5 means the row sets no threshold, and the robot-wide one is used. So
    // -1 falls back while 0 is kept, with no exact float comparison needed.
    if (m_fDeathBlowGibThreshold < -0.5f)
        m_fDeathBlowGibThreshold = settings.damage.deathBlowGibThreshold;

    TextureManager* const textures = TextureManager::GetCurrent();
    // The order has to match the RobotTexture values: four diffuse textures, then their emissive
    // partners in the same order. MoveStep relies on this when it adds a fixed offset to a diffuse
    // index; here calm is entry 1 and its emissive partner entry 5.
    const FilePath* const files[TextureCount] = {
        &settings.aggroTexture,         &settings.calmTexture,         &settings.deadTexture,
        &settings.corpseTexture,        &settings.aggroTextureEmissive, &settings.calmTextureEmissive,
        &settings.deadTextureEmissive, &settings.corpseTextureEmissive};
    // Every slot is written, so a second call leaves no stale texture. Without a manager or a
    // valid path the slot gets an empty handle, which the code that applies textures to a model
    // skips.
    for (std::uint32_t texture = 0; texture < TextureCount; ++texture)
        m_ahTextures[texture] =
            textures && files[texture]->IsValid() ? textures->GetTexture(*files[texture]) : TextureHandle();

    BindSound(m_aSounds[Sound_Ragdoll], settings.ragdollSoundEvent);
    BindSound(m_aSounds[Sound_AttackHit], settings.attackHitSoundEvent);
    BindSound(m_aSounds[Sound_Aggro], settings.aggroSoundEvent);
    BindSound(m_aSounds[Sound_Attack], settings.attackSoundEvent);
    BindSound(m_aSounds[Sound_Catapult], settings.catapultSoundEvent);
    BindSound(m_aSounds[Sound_Explosion], settings.explosionSoundEvent);
    BindSound(m_aSounds[Sound_Idle], settings.idleSoundEvent);
    BindSound(m_aSounds[Sound_MovementLoop], settings.movementSoundLoopEvent);
    // Has to follow the bindings above, since it starts the idle event that was just bound.
    StartIdleSound();
    m_bCanBeKilledByHardCap = settings.canBeKilledByHardCap;

    if (Object* const owner = GetOwner()) {
        if (!settings.triggeredEvents.events.IsEmpty()) {
            AnimTriggeredEventComponent* triggered = nullptr;
            // The search stops at the first component of this type. Reusing it means that applying
            // the settings again replaces its events instead of adding a second component.
            for (std::uint32_t index = 0; index < owner->GetAttachmentCount() && !triggered; ++index)
                triggered = dynamic_cast<AnimTriggeredEventComponent*>(owner->GetAttachment(index));
            if (triggered)
                triggered->SetEvents(settings.triggeredEvents);
            else
                owner->AddComponent(new (MemoryBudgets::Game) AnimTriggeredEventComponent(settings.triggeredEvents));
        }
        Vector<ObjectHandle, MemoryBudgets::Game> created;
        for (const AttachedObjectSettings& attached : settings.attachedObjects) {
            CreateAttachedObjects(attached, *owner, created);
            for (const ObjectHandle& handle : created)
                m_aAttachedObjects.PushBack(handle);
        }
    }
}

// The update.

void Robot::UpdateState(const float dt)
{
    g_robotsUpdatedThisFrame.fetch_add(1, std::memory_order_relaxed);
    // With no modifiers the time scale is left alone, so on a client the value set from a received
    // "Slowdown" stands. In the update where the last modifier runs out, the list is not yet empty
    // on entry, multiplier stays 1 and SetTimeScale restores full speed.
    if (!m_aSpeedModifiers.IsEmpty()) {
        float multiplier = 1.0f;
        // Death drops every modifier at once, so a corpse goes back to normal speed in this same
        // update.
        if (IsDead()) {
            m_aSpeedModifiers.Clear();
        } else {
            std::uint32_t kept = 0;
            // Compacts the list in place: kept never passes index, so no unread entry is
            // overwritten. The strongest slowdown wins rather than their product: 0.7 and 0.5 give
            // 0.5, then 0.7 once the second has run out. Time is counted in unscaled dt, so a
            // slowdown does not lengthen itself.
            for (std::uint32_t index = 0; index < m_aSpeedModifiers.GetSize(); ++index) {
                SpeedModifier modifier = m_aSpeedModifiers[index];
                modifier.remaining -= dt;
                // Written as a negated test so that a NaN remaining time is dropped too.
                if (!(modifier.remaining > 0.0f))
                    continue;
                multiplier = modifier.multiplier < multiplier ? modifier.multiplier : multiplier;
                m_aSpeedModifiers[kept++] = modifier;
            }
            m_aSpeedModifiers.Resize(kept);
        }
        SetTimeScale(multiplier);
    }
    // Taken after the modifiers are resolved, so a change of scale counts in this very update. At
    // a scale of 0.5, a step of 0.02 seconds becomes 0.01 for everything below.
    const float scaled = GetTimeScale() * dt;
    const bool host = IsHost();
    if (host) {
        // Cleared before this update's work, so a flag raised on the host lasts no longer than the
        // start of its next update.
        m_uNetEffectFlags = 0;
        if (m_damageBehavior)
            m_damageBehavior->HostUpdate(scaled);
        m_bDefaultWeaponsGiven = true;
    } else if (m_damageBehavior) {
        m_damageBehavior->ClientUpdate();
    }
    if (m_damageBehavior)
        m_damageBehavior->Update(scaled);
    Character::UpdateState(scaled);
    if (!host)
        ApplyNetFXFlags();
    const float maxHealth = GetMaxHealth();
    // A maximum of about zero would make the division meaningless, so the animation is told the
    // robot has full health.
    SetControlParameterFloat(m_uHealthFractionId, maxHealth > Tolerance ? GetHealth() / maxHealth : 1.0f);
    // Sampled once, before the behaviour runs. A robot that dies inside Tick finishes this update
    // on the living path and gets TickDead from the next one; KillHeightCheck tests IsDead again
    // for itself.
    const bool alive = !IsDead();
    if (m_behavior && !alive) {
        m_behavior->TickDead(scaled);
    } else if (m_behavior) {
        m_behavior->Tick(scaled);
        UpdateStunTimer(scaled);
    }
    // The hits of this update go to the clients in one batch each, a corpse's too.
    if (host)
        FlushDamageToClients();
    if (m_behavior && alive)
        KillHeightCheck();
}

void Robot::KillHeightCheck()
{
    // Only the host decides this death. A thrown robot is exempt until EndThrow clears the flag.
    if (!IsHost() || m_bBeingThrown || IsDead())
        return;
    const Object* const owner = GetOwner();
    const auto* const scene = owner ? dynamic_cast<const SceneManager*>(owner->GetOwner()) : nullptr;
    if (!scene)
        return;
    const auto* const movement = static_cast<const MovementComponent*>(owner->GetMovementComponent());
    // The top is the centre plus the vertical extent. With the level's lowest point at -500 and an
    // extent of 50, a robot centred at -540 (top -490) lives and one at -560 (top -510) dies.
    // Without a movement component the centre itself is compared.
    const float top = GetPosition().z + (movement ? movement->GetExtents().z : 0.0f);
    // Wholly below the level: the robot dies where it is, without a drop.
    if (scene->GetWorldBounds().min.z >= top) {
        // Has to be switched off before Died, so that the death already sees the setting.
        SetDropsNuts(false);
        Died();
    }
}

void Robot::UpdatePostState(const float dt)
{
    (void)dt;
    if (!IsHost() || !m_bBeingThrown)
        return;
    const Vector3D& velocity = GetVelocity();
    // A throw ends on the way down, once the robot is less than 50 above its start. Thrown from a
    // height of 100, it may rise through 120 freely but ends its throw when it falls below 150.
    const bool fellBack = GetPosition().z < m_vThrowStart.z + 50.0f && velocity.z < 0.0f;
    // Standing still ends the throw only if no damage acceleration is waiting. Otherwise a robot
    // whose launch has not yet been applied would end its throw before leaving the ground.
    const bool stopped = velocity.IsZero(Tolerance) && !HasPendingDamageAcceleration();
    if (fellBack || stopped)
        EndThrow();
}

void Robot::SetTimeScale(const float value)
{
    m_fTimeScale = value;
    // The replicated value is ten times the scale, so 0.5 is sent as 5 and HandleEvent divides by
    // ten again. Clients skip the write and keep the value they received.
    if (IsHost())
        m_fReplicatedSlowdown = value * 10.0f;
    if (AnimationComponent* const animation = AnimationOf(GetOwner()))
        animation->SetTimeScale(value);
}

void Robot::AddSpeedModifier(const float amount, const float duration)
{
    // Requests are counted and the last amount kept even when the request is then ignored below.
    ++m_uSpeedModifierRequests;
    m_fLastSpeedModifier = amount;
    if (!(duration > Tolerance))
        return;
    // The amount is the share of speed taken away, scaled by how strongly this robot reacts. An
    // amount of 0.3 with a factor of 2 takes 0.6 and leaves a multiplier of 0.4; anything that
    // takes 1 or more leaves 0. Zero or negative results are ignored, so a modifier cannot speed a
    // robot up. The scale itself changes in the next UpdateState.
    const float effective = amount * (m_pSettings ? m_pSettings->slowDownEffectMultiplier : 1.0f);
    if (!(effective > Tolerance))
        return;
    const float multiplier = 1.0f - effective;
    m_aSpeedModifiers.PushBack(SpeedModifier{multiplier < 0.0f ? 0.0f : (multiplier > 1.0f ? 1.0f : multiplier),
                                             duration});
}

void Robot::UpdateStunTimer(const float dt)
{
    m_fStunCountdown = m_fStunCountdown - dt > 0.0f ? m_fStunCountdown - dt : 0.0f;
}

std::uint32_t Robot::GetRobotsUpdatedThisFrame()
{
    return g_robotsUpdatedThisFrame.load(std::memory_order_relaxed);
}

std::uint32_t Robot::GetRobotsInViewThisFrame()
{
    return g_robotsInViewThisFrame.load(std::memory_order_relaxed);
}

std::uint32_t Robot::GetRobotsInViewLastFrame()
{
    return g_robotsInViewLastFrame.load(std::memory_order_relaxed);
}

void Robot::EndFrameCounters()
{
    // The inner exchange reads and zeroes the count in one step, so an increment from another
    // thread lands in either the old frame or the new one and is not lost. This must run once per
    // frame, after the robots' OnTickEnd; a second call would overwrite the last frame's count
    // with zero.
    g_robotsInViewLastFrame.exchange(g_robotsInViewThisFrame.exchange(0));
    g_robotsUpdatedThisFrame.exchange(0);
}

void Robot::OnTickEnd()
{
    const Object* const owner = GetOwner();
    if (owner && owner->IsInView())
        g_robotsInViewThisFrame.fetch_add(1, std::memory_order_relaxed);
}

// Replication.

void Robot::RegisterReplicatedVariables()
{
    // These names are the link to HandleEvent, which compares the arriving name with the same
    // strings. A name changed here must be changed there too.
    static const HString damageState("RobotDamageBehavior::DamageState");
    static const HString deathEffect("RobotDamageBehavior::CurDeathEffectIndex");
    static const HString netEffects("NetFXFlags");
    static const HString slowdown("Slowdown");
    static const HString thrown("IsBeingThrown");
    if (m_behavior)
        m_behavior->RegisterReplicatedVariables();
    OnlineComponent* const online = OnlineOf(GetOwner());
    if (online) {
        if (ReplicatedVariables* const variables = online->GetReplicatedVariables())
            variables->SetOrderingChannel(GetRobotReplicationChannel());
        if (m_damageBehavior) {
            // The current values are remembered as the last good ones, for HandleEvent to restore
            // when an invalid one arrives. The registration itself holds addresses inside the
            // damage behaviour, so that object must outlive it.
            m_iLastDamageState = m_damageBehavior->GetDamageState();
            m_uLastDeathEffectIndex = m_damageBehavior->GetCurDeathEffectIndex();
            online->RegisterVariableKind7WithPeriod(m_damageBehavior->GetDamageStateAddress(), -1.0f, this,
                                                    damageState, false);
            online->RegisterVariableKind2WithPeriod(m_damageBehavior->GetCurDeathEffectIndexAddress(), -1.0f, this,
                                                    deathEffect, false);
        }
        online->RegisterVariableKind2WithPeriod(&m_uNetEffectFlags, -1.0f, this, netEffects, false);
        online->RegisterVariableKind1WithPeriod(&m_fReplicatedSlowdown, -1.0f, this, slowdown, false);
        online->RegisterVariableKind0(&m_bBeingThrown, -1.0f, this, thrown, false);
    }
    Character::RegisterReplicatedVariables();
}

void Robot::HandleEvent(const HString name)
{
    static const HString collisionGroup("CollisionGroup");
    static const HString damageState("RobotDamageBehavior::DamageState");
    static const HString deathEffect("RobotDamageBehavior::CurDeathEffectIndex");
    static const HString netEffects("NetFXFlags");
    static const HString slowdown("Slowdown");
    static const HString thrown("IsBeingThrown");
    static const HString health("Health");
    // Robots do not replicate their collision group: one that arrives anyway changes nothing.
    if (name == collisionGroup)
        return;
    // By the time the event arrives, the new value is already in the registered variable. An
    // invalid state is put back to the last accepted one before OnDamageStateReceived acts on it.
    if (name == damageState && m_damageBehavior) {
        if (!RobotDamageBehavior::IsValidDamageState(m_damageBehavior->GetDamageState()))
            *m_damageBehavior->GetDamageStateAddress() = m_iLastDamageState;
        m_iLastDamageState = m_damageBehavior->GetDamageState();
        m_damageBehavior->OnDamageStateReceived();
    } else if (name == deathEffect && m_damageBehavior) {
        // An index that is not valid for this robot's death effects is replaced by the last
        // accepted one, so later uses do not read a bad index.
        if (!m_damageBehavior->IsValidDeathEffectIndex(m_damageBehavior->GetCurDeathEffectIndex()))
            *m_damageBehavior->GetCurDeathEffectIndexAddress() = m_uLastDeathEffectIndex;
        m_uLastDeathEffectIndex = m_damageBehavior->GetCurDeathEffectIndex();
    } else if (name == netEffects) {
        // Only the three lowest bits are kept: a received 13 (8 + 4 + 1) becomes 5.
        m_uNetEffectFlags &= 1u | 2u | 4u;
    }
    // The base and the behaviour run after the corrections above, so they see the repaired damage
    // values and flags. Health and slowdown are corrected only after them.
    Character::HandleEvent(name);
    if (m_behavior)
        m_behavior->HandleEvent(name);
    if (name == health) {
        // The received health is held to its range and becomes the previous health too.
        SetHealth(GetHealth());
    } else if (name == slowdown) {
        m_fReplicatedSlowdown = ClampSlowdown(m_fReplicatedSlowdown);
        SetTimeScale(m_fReplicatedSlowdown / 10.0f);
    } else if (name == thrown) {
        if (OnlineComponent* const online = OnlineOf(GetOwner())) {
            // Both are off while the robot is being thrown and come back on when the host reports
            // that the throw is over.
            online->SetFlag(!m_bBeingThrown);
            online->SetSmoothing(!m_bBeingThrown);
        }
    }
}

void Robot::ApplyNetFXFlags()
{
    // On the host these flags are outgoing, so acting on them here is left to clients. Bit 2 asks
    // for the death effect's sound and bit 4 for its particles.
    if (IsHost() || !m_damageBehavior)
        return;
    if (m_uNetEffectFlags & 2u)
        m_damageBehavior->PlayDeathEffectSound();
    if (m_uNetEffectFlags & 4u)
        m_damageBehavior->PlayDeathEffectParticle();
}

// Presentation.

void Robot::StartHitFlash()
{
    // A new hit restarts the flash at its full length instead of adding to what is left; MoveStep
    // counts it down.
    if (!IsDead() && m_pSettings)
        m_fHitFlashRemaining = m_pSettings->hitEffectDuration;
}

void Robot::MoveStep(const float dt)
{
    m_fHitFlashRemaining = m_fHitFlashRemaining - dt > 0.0f ? m_fHitFlashRemaining - dt : 0.0f;
    // The duration is a divisor further down, so it must be above zero from here on.
    if (!m_pSettings || !(m_pSettings->hitEffectDuration > 0.0f))
        return;
    const float duration = m_pSettings->hitEffectDuration;
    RobotTexture diffuse = Texture_Calm;
    if (!IsStunned() && !IsDead()) {
        diffuse = GetAggroTargetPlayer() ? Texture_Aggro : Texture_Calm;
    } else if (GetHealth() <= 0.0f && m_damageBehavior && m_damageBehavior->GetCorpseHealth() > 0.0f) {
        diffuse = Texture_Corpse;
    } else {
        // Makes the texture flicker by cutting the remaining stun time into eighths of a second:
        // even steps show aggro, odd ones calm. At 0.5 seconds the value is 4, so aggro; at 0.4 it
        // is 3.2, cut to 3, so calm. At 0 it settles on aggro.
        diffuse = static_cast<std::int32_t>(8.0f * m_fStunCountdown) % 2 == 0 ? Texture_Aggro : Texture_Calm;
    }
    const TextureHandle diffuseTexture = m_ahTextures[diffuse];
    const TextureHandle emissiveTexture = m_ahTextures[diffuse + Texture_AggroEmissive];
    const Vector3D& colour = m_pSettings->hitEffectColor;
    const Vector4D tint(colour.x, colour.y, colour.z, 1.0f);
    if (m_behavior) {
        m_behavior->SetHitEffect(tint, duration, m_fHitFlashRemaining);
        m_behavior->SetDiffuseTexture(diffuseTexture);
        m_behavior->SetEmissionTexture(emissiveTexture);
    } else if (ModelComponent* const model = ModelOf(GetOwner())) {
        // Without a behaviour the flash is applied to the model directly, fading in a straight
        // line: with a duration of 0.2 and 0.05 left, the colour has a quarter of its strength. At
        // 0 the tint is gone.
        const float weight = m_fHitFlashRemaining / duration;
        model->SetEffectColour(Vector4D(tint.x * weight, tint.y * weight, tint.z * weight, tint.w * weight));
        static const HString diffuseName("kestrum_DiffuseTexture");
        static const HString emissionName("kestrum_EmissionTexture");
        if (!diffuseTexture.IsEmpty())
            model->SetTextureParameter(diffuseTexture, -1, diffuseName);
        if (!emissiveTexture.IsEmpty())
            model->SetTextureParameter(emissiveTexture, -1, emissionName);
    }
    // Sounds already playing have to be moved with the robot, or they would stay where they were
    // started.
    const Vector3D position = GetPosition();
    const Vector3D velocity = GetVelocity();
    for (SoundEvent& sound : m_aSounds)
        sound.Set3DAttributes(position, velocity);
}

void Robot::ApplyDeadTextures(ModelComponent& model) const
{
    static const HString diffuseName("kestrum_DiffuseTexture");
    static const HString emissionName("kestrum_EmissionTexture");
    // An empty handle is skipped, so a robot without its own dead texture keeps what the given
    // model already shows. That model need not be the robot's own.
    if (!m_ahTextures[Texture_Dead].IsEmpty())
        model.SetTextureParameter(m_ahTextures[Texture_Dead], -1, diffuseName);
    if (!m_ahTextures[Texture_DeadEmissive].IsEmpty())
        model.SetTextureParameter(m_ahTextures[Texture_DeadEmissive], -1, emissionName);
}

void Robot::StartMovementLoopSound()
{
    m_aSounds[Sound_MovementLoop].Start(GetPosition(), GetVelocity(), false);
}

void Robot::StopMovementLoopSound(const bool immediate)
{
    SoundEvent& loop = m_aSounds[Sound_MovementLoop];
    // Keying off the parameter lets the loop play out its own ending. That needs a parameter name
    // from the settings; without one, or when asked to stop at once, the loop is simply stopped.
    if (immediate || !m_pSettings || m_pSettings->movementSoundLoopParameterName.IsEmpty())
        loop.Stop(false);
    else
        loop.KeyOffParameter(m_pSettings->movementSoundLoopParameterName);
}

void Robot::StartIdleSound()
{
    SoundEvent& idle = m_aSounds[Sound_Idle];
    // Starts the sound only when it is not already active, so repeated calls do not restart the
    // loop.
    if (!idle.IsActive())
        idle.Start(GetPosition(), GetVelocity(), false);
}

void Robot::StopIdleSound()
{
    m_aSounds[Sound_Idle].Stop(false);
}

void Robot::StopObjectEffect(const EffectSettings& effect)
{
    StopParticleEffect(effect);
}

Vector3D Robot::GetDamageNumberPosition() const
{
    const Object* const owner = GetOwner();
    const auto* const movement = owner ? static_cast<const MovementComponent*>(owner->GetMovementComponent()) : nullptr;
    // The number starts at the top of the robot's box, or at its centre without a movement
    // component, and is then shifted by the offset from the settings.
    Vector3D top = GetPosition();
    if (movement)
        top.z += movement->GetExtents().z;
    return m_pSettings ? top + m_pSettings->damageNumberOffset : top;
}

std::uint32_t Robot::GetDamageNumberColor(const bool isCrit) const
{
    if (!m_pSettings)
        return Character::GetDamageNumberColor(isCrit);
    return isCrit ? m_pSettings->damageNumberColorCrit : m_pSettings->damageNumberColorNoCrit;
}

Vector3D Robot::GetTargetPoint(const Vector3D& offset) const
{
    const Object* const owner = GetOwner();
    AnimationComponent* const animation = AnimationOf(owner);
    const std::int32_t bone = m_damageBehavior ? m_damageBehavior->GetHealthBarBone() : -1;
    if (animation && m_pSettings && m_pSettings->damage.positionHealthBarAtBone && bone >= 0) {
        // The offset is read in one of two spaces. Added to the bone's world position, (0, 0, 20)
        // is 20 straight up whatever the pose. In local space it goes through the bone's transform
        // and then the owner's, so it follows the bone's own z axis as the bone turns.
        if (!m_pSettings->damage.useLocalSpaceHealthBarOffset)
            return animation->GetBoneWorldPosition(bone) + offset;
        const Matrix4D boneTransform = animation->GetBoneTransform(bone);
        return (boneTransform * Object::GetWorldTransform(owner)).TransformPosition(offset);
    }
    return GetPosition() + offset;
}

bool Robot::IsHealthBarHidden() const
{
    return m_behavior && m_behavior->IsHealthBarHidden();
}

bool Robot::IsInvulnerable() const
{
    return m_behavior && m_behavior->IsBusy();
}

void Robot::PlayFootstep(const Vector3D& point, const Vector3D& normal)
{
    (void)normal;
    if (!m_pSettings || !m_pSettings->footsteps.effect.IsValid())
        return;
    if (EffectService* const effects = GameServices::Effects())
        effects->StartEffectAtPosition(m_pSettings->footsteps.effect, point, Quaternion::Identity, 0);
}

void Robot::OnAnimationEvent(const AnimationEvent event)
{
    // The order must match m_aiFootBones, which InitializeAnimationControlParameters fills with
    // the same sequence of feet.
    static const HString feet[4] = {HString("LeftBackFootstep"), HString("LeftFrontFootstep"),
                                    HString("RightBackFootstep"), HString("RightFrontFootstep")};
    bool footstep = false;
    for (std::uint32_t foot = 0; foot < 4; ++foot) {
        if (event.name != feet[foot])
            continue;
        // Set even when the bone is unknown and no effect plays: a footstep name does not go on to
        // the Character handler. The behaviour below gets the event either way.
        footstep = true;
        AnimationComponent* const animation = AnimationOf(GetOwner());
        if (m_aiFootBones[foot] != -1 && animation)
            PlayFootstep(animation->GetBoneWorldPosition(m_aiFootBones[foot]), Vector3D(0.0f, 0.0f, 1.0f));
    }
    if (!footstep)
        Character::OnAnimationEvent(event);
    if (m_behavior)
        m_behavior->HandleAnimationEvent(event.name);
}

void Robot::InitializeAnimationControlParameters()
{
    Character::InitializeAnimationControlParameters();
    if (m_behavior)
        m_behavior->InitializeAnimationControlParameters();
    if (m_damageBehavior)
        m_damageBehavior->InitializeAnimationControlParameters();
    if (!m_pSettings)
        return;
    AnimationComponent* const animation = AnimationOf(GetOwner());
    // The same order as the footstep names in OnAnimationEvent; the position in this list is the
    // index into m_aiFootBones.
    const char* const keys[4] = {FootstepSettings::GetLeftBackFootBoneKey(), FootstepSettings::GetLeftFrontFootBoneKey(),
                                 FootstepSettings::GetRightBackFootBoneKey(),
                                 FootstepSettings::GetRightFrontFootBoneKey()};
    for (std::uint32_t foot = 0; foot < 4; ++foot) {
        String bone;
        if (animation && m_pSettings->footsteps.footBones.GetValue(String(keys[foot]), bone))
            animation->FindBoneIndex(bone, m_aiFootBones[foot]);
    }
    if (EffectService* const effects = GameServices::Effects())
        effects->StartEffectOnObject(m_pSettings->runningEffect, GetOwner(), 0);
    m_uOnHitNodeId = GetAnimationNodeId(m_pSettings->animRequestOnHitParentStateName);
    m_uOnHitRequestId = LookupRequest(m_pSettings->animRequestOnHitName);
    // Emptied first, so running this again does not make each shot send its request twice to the
    // same node.
    m_aOnFireNodeIds.Clear();
    for (const String& name : m_pSettings->animRequestOnFireParentStateNames)
        m_aOnFireNodeIds.PushBack(GetAnimationNodeId(name));
    m_uOnFireRequestId = LookupRequest(m_pSettings->animRequestOnFireName);
    // Driven from UpdateState in each update; while the id is invalid those writes do nothing.
    m_uHealthFractionId = GetAnimationNodeId(String("HealthPct"));
}

bool Robot::SetControlParameterFloat(const std::uint16_t id, const float value)
{
    // False means nothing was written. This happens when the network lacks the id, when there is
    // no animation component, and while a campfire moment holds the animation, because
    // BeginAnimationControl clears m_bOwnAnimationControl.
    AnimationComponent* const animation = AnimationOf(GetOwner());
    if (!m_bOwnAnimationControl || !animation || id == InvalidAnimationId)
        return false;
    animation->SetControlParameter(id, value);
    return true;
}

bool Robot::SetControlParameterBool(const std::uint16_t id, const bool value)
{
    AnimationComponent* const animation = AnimationOf(GetOwner());
    if (!m_bOwnAnimationControl || !animation || id == InvalidAnimationId)
        return false;
    animation->SetControlParameter(id, value);
    return true;
}

bool Robot::SetActiveState(const std::uint16_t nodeId, const std::uint16_t stateId)
{
    AnimationComponent* const animation = AnimationOf(GetOwner());
    if (!m_bOwnAnimationControl || !animation || nodeId == InvalidAnimationId || stateId == InvalidAnimationId)
        return false;
    animation->SetActiveState(nodeId, stateId);
    return true;
}

bool Robot::SendAnimationRequest(const std::uint16_t nodeId, const std::uint16_t requestId)
{
    AnimationComponent* const animation = AnimationOf(GetOwner());
    if (!m_bOwnAnimationControl || !animation || nodeId == InvalidAnimationId || requestId == InvalidAnimationId)
        return false;
    // Here the result is the animation component's own answer, so false can also mean that the
    // request was refused.
    return animation->SendRequest(nodeId, requestId);
}

const Vector<HString, MemoryBudgets::Game>& Robot::GetDefaultWeaponNames() const
{
    // The function returns a reference, so the empty list must be static to outlive the call.
    static const Vector<HString, MemoryBudgets::Game> none;
    return m_pSettings ? m_pSettings->weapons : none;
}

void Robot::OnWeaponFired(Weapon& weapon)
{
    if (m_behavior)
        m_behavior->OnWeaponFired(weapon);
    // Every node gets the same request. Nodes or requests that were not found have an invalid id
    // and are dropped by SendAnimationRequest.
    for (const std::uint16_t node : m_aOnFireNodeIds)
        SendAnimationRequest(node, m_uOnFireRequestId);
}

bool Robot::CanFireWeapon() const
{
    return !IsStunned() && !IsDead();
}

bool Robot::IsMeleeImmune() const
{
    return GetMeleeStamp() > 0.0f || m_bBeingThrown;
}

float Robot::GetGroundCheckDistance() const
{
    return m_pSettings ? m_pSettings->groundCheckDistance : 0.0f;
}

// Movement.

std::uint32_t Robot::GetMovementCollisionMask() const
{
    std::uint32_t mask = Character::GetMovementCollisionMask();
    mask &= ~(0x200u | 0x20000000u | 0x400u | 0x80u | 0x100u | 0x1000u | 0x2000u | 0x2000000u | 0x10000u | 0x8000u |
              0x40000000u | 0x20000u | 0x4000000u);
    const LevelService* const level = GameServices::Level();
    // With no level service both kinds of collision stay on. The level can turn each off
    // separately, and a dead robot loses both, so living players and robots pass through corpses.
    const bool playersCollide = !level || level->GetLevelSettings().GetPlayersCollideWithRobots();
    const bool robotsCollide = !level || level->GetLevelSettings().GetRobotsCollideWithRobots();
    // A campfire moment lifts only the collision with players, and only while it controls the
    // behaviour and has asked for that.
    const bool campfireOff = m_behavior && m_behavior->IsCampfireControlled() && m_behavior->IsCampfireCollisionDisabled();
    if (!playersCollide || IsDead() || campfireOff)
        mask &= ~0x20u;
    if (!robotsCollide || IsDead())
        mask &= ~(0x40u | 0x800u);
    return mask;
}

std::int32_t Robot::GetProjectileCollisionGroup(const bool collideWithAllSurfaces, const bool takeDamage) const
{
    // Taking damage outranks the surface choice: collideWithAllSurfaces matters only when
    // takeDamage is false.
    return takeDamage ? 29 : (collideWithAllSurfaces ? 10 : 9);
}

void Robot::ApplyPendingAcceleration(Vector3D& acceleration, const float dt)
{
    // A stationary corpse bypasses the behaviour and gets the scene's gravity alone, replacing
    // whatever was passed in. Without a physics scene the acceleration is zero.
    if (IsDead() && m_damageBehavior && m_damageBehavior->IsStationaryCorpse()) {
        const PhysXManager* const physics =
            GameServices::State() ? GameServices::State()->GetEngine().GetPhysicsManager() : nullptr;
        const PhysXScene* const scene = physics ? physics->GetScene() : nullptr;
        acceleration = scene ? scene->GetGravity() : Vector3D();
        return;
    }
    // A step of no time adds nothing: behaviours may divide by it.
    if (m_behavior && dt > Tolerance)
        m_behavior->ComputeVelocity(acceleration, dt);
}

void Robot::ResetVerticalVelocity()
{
    // A thrown robot needs its vertical speed to fly, and under campfire control the motion is not
    // the robot's own, so neither is changed.
    if (m_bBeingThrown || (m_behavior && m_behavior->IsCampfireControlled()))
        return;
    Vector3D velocity = GetVelocity();
    velocity.z = 0.0f;
    SetVelocity(velocity);
}

void Robot::OnContact(Object* const other, const char* const otherActorName, const char* const ownActorName,
                      const std::uint32_t events, const Vector3D& normal, const Vector3D& contactPoint,
                      const Vector3D& friction)
{
    Character::OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
    if (!m_behavior)
        return;
    m_behavior->OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
    // The behaviour hears of every contact, but knockback is the host's decision and needs a
    // living robot touching a player object.
    if (!IsHost() || IsDead() || !other || other->GetObjectType() != ObjectType_Player)
        return;
    auto* const player = dynamic_cast<Character*>(other->GetGameComponent());
    if (!player)
        return;
    // The behaviour decides the push from the player's position; a push of about zero means no
    // knockback for this contact.
    Vector3D push;
    m_behavior->GetContactKnockback(push, player->GetPosition());
    if (!push.IsZero(Tolerance))
        m_behavior->ApplyContactKnockback(player, push);
}

void Robot::BeginThrow(const Vector3D& start)
{
    m_bBeingThrown = true;
    // The start is the reference for the whole throw: UpdatePostState compares the height with it
    // and EndThrow may put the robot back above it. The velocity is not set here, so the caller
    // has to supply it.
    m_vThrowStart = start;
    const ViewService* const view = GameServices::View();
    const GameCamera* const camera = view ? view->GetGameCamera() : nullptr;
    if (camera && camera->GetViewFrustum().Intersects(start) != Frustum::Outside)
        m_aSounds[Sound_Catapult].Start(GetPosition(), GetVelocity(), false);
}

void Robot::EndThrow()
{
    Object* const owner = GetOwner();
    if (owner) {
        Vector3D position = owner->GetPosition();
        // A robot that ended too low goes back above its start: from a start at x 10 and height
        // 100, one found at x 60 and height 130 is moved to x 10 and height 150. At height 170 it
        // keeps its x and height. Either way y is set to the players' plane when there is a level.
        if (position.z < m_vThrowStart.z + 50.0f)
            position = Vector3D(m_vThrowStart.x, m_vThrowStart.y, m_vThrowStart.z + 50.0f);
        if (const LevelService* const level = GameServices::Level())
            position.y = level->GetPlayerPlaneY();
        owner->SetPosition(position);
    }
    // Cleared before OnThrowEnded, so the behaviour already sees a robot that is at rest and no
    // longer thrown.
    m_bBeingThrown = false;
    SetVelocity(Vector3D());
    if (m_behavior)
        m_behavior->OnThrowEnded();
}

void Robot::Stun(const float, const float)
{
    // Both arguments are ignored; the damage behaviour decides how the stun works.
    if (m_damageBehavior)
        m_damageBehavior->Stun();
}

// Aggro.

void Robot::SetAggroTarget(Object* const object)
{
    // A handle is stored rather than a pointer, so GetAggroTargetPlayer can check that it is still
    // valid before using the target.
    m_hAggroTarget = object ? object->GetHandle() : ObjectHandle();
}

PlayerCharacter* Robot::GetAggroTargetPlayer() const
{
    const Object* const target = m_hAggroTarget.IsValid() ? m_hAggroTarget.GetPtr() : nullptr;
    return target ? dynamic_cast<PlayerCharacter*>(target->GetGameComponent()) : nullptr;
}

float Robot::GetAggroRadius() const
{
    // During a scripted sequence distance stops mattering in practice, and the camera's frustum is
    // what narrows the search in UpdateAggroTarget.
    if (IsScriptedSequenceActive())
        return ScriptedAggroRadius;
    return m_pSettings ? m_pSettings->aggroRadius : 0.0f;
}

float Robot::GetDeaggroRadius() const
{
    if (IsScriptedSequenceActive())
        return ScriptedAggroRadius;
    return m_pSettings ? m_pSettings->deaggroRadius : 0.0f;
}

void Robot::UpdateAggroTarget()
{
    if (IsDead()) {
        m_hAggroTarget = ObjectHandle();
        return;
    }
    // A behaviour that answers true here skips the choice of target below, and only the direction
    // is refreshed.
    if (!(m_behavior && m_behavior->WantsAggroTarget())) {
        const Frustum* const frustum = ScriptedViewFrustum();
        const Vector3D position = GetPosition();
        const PlayerCharacter* const current = GetAggroTargetPlayer();
        if (current) {
            const float deaggro = GetDeaggroRadius();
            const float distanceSquared = (current->GetPosition() - position).LengthSquared();
            // The target is kept until it dies or leaves the deaggro radius. With radii of 500 and
            // 800, a player at 600 stays the target but would not be picked by a robot without
            // one. The replacement is searched within the deaggro radius and makes no aggro sound.
            if (distanceSquared > deaggro * deaggro || current->IsDead()) {
                PlayerCharacter* const next = FindNearestLivingPlayer(position, deaggro, frustum);
                SetAggroTarget(next ? next->GetOwner() : nullptr);
            }
        } else {
            PlayerCharacter* const next = FindNearestLivingPlayer(position, GetAggroRadius(), frustum);
            SetAggroTarget(next ? next->GetOwner() : nullptr);
            // The aggro sound marks only the step from no target to a target.
            if (next)
                m_aSounds[Sound_Aggro].Start(position, GetVelocity(), false);
        }
    }
    // With no target the direction keeps its last value rather than becoming zero.
    if (const PlayerCharacter* const target = GetAggroTargetPlayer())
        m_vAggroDirection = target->GetPosition() - GetPosition();
}

bool Robot::IsPlayerWithin(const float dx, const float dz) const
{
    const Vector3D position = GetPosition();
    for (PlayerCharacter* const* player = PlayerCharacter::GetAllPlayerCharactersBegin();
         player != PlayerCharacter::GetAllPlayerCharactersEnd(); ++player) {
        if ((*player)->IsDead())
            continue;
        const Vector3D offset = (*player)->GetPosition() - position;
        // A box test in x and z with the edges included; y is ignored. One living player inside is
        // enough.
        if (std::fabs(offset.x) <= dx && std::fabs(offset.z) <= dz)
            return true;
    }
    return false;
}

// Campfire control.

bool Robot::BeginCampfireControl()
{
    if (!m_behavior)
        return false;
    // Replaces the whole flag set, so the movement and animation flags, which are added with OR,
    // must be set after this call. EndCampfireControl clears them all together.
    m_behavior->SetFlags(RobotBehavior::CampfireControlled);
    return true;
}

void Robot::EndCampfireControl()
{
    if (m_behavior)
        m_behavior->SetFlags(0);
}

bool Robot::BeginMovementControl()
{
    if (!m_behavior)
        return false;
    m_behavior->SetFlags(m_behavior->GetFlags() | RobotBehavior::CampfireMovementControl);
    return true;
}

void Robot::EndMovementControl()
{
    if (m_behavior)
        m_behavior->SetFlags(m_behavior->GetFlags() & ~RobotBehavior::CampfireMovementControl);
}

bool Robot::BeginAnimationControl()
{
    // From here on the robot's own animation setters do nothing, leaving the network to the
    // campfire moment. This works without a behaviour too, so the call reports success where
    // BeginMovementControl would fail.
    m_bOwnAnimationControl = false;
    if (m_behavior)
        m_behavior->SetFlags(m_behavior->GetFlags() | RobotBehavior::CampfireAnimationControl);
    return true;
}

void Robot::EndAnimationControl()
{
    if (m_behavior)
        m_behavior->SetFlags(m_behavior->GetFlags() & ~RobotBehavior::CampfireAnimationControl);
    m_bOwnAnimationControl = true;
}

Vector3D Robot::GetCampfireTargetPosition() const
{
    if (m_behavior)
        return m_behavior->GetTargetPosition();
    return GetOwner() ? GetOwner()->GetPosition() : Vector3D();
}

void Robot::SetCampfireTargetPosition(const Vector3D& position)
{
    // A position with an infinite or NaN part is ignored and the previous target stays.
    if (m_behavior && position.IsFinite())
        m_behavior->SetTargetPosition(position);
}

AnimationComponent* Robot::GetAnimationComponent() const
{
    Object* const owner = GetOwner();
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

void Robot::DestroyCampfireActor()
{
    if (Object* const owner = GetOwner())
        DestroyAttachedObject(*owner);
}

bool Robot::GetActorStateBool(const std::int32_t state) const
{
    const Object* const owner = GetOwner();
    if (!owner)
        return false;
    // State 3 is answered here from the collision group, with the others left to the shared
    // helper. The PhysX actor's group is preferred over the movement component's, and with neither
    // the answer is false.
    if (state != 3)
        return CampfireActorStates::GetVisibleOrColliding(*owner, state);
    const auto* const actor = static_cast<const PhysXActorComponent*>(owner->GetPhysXActorComponent());
    const auto* const movement = static_cast<const MovementComponent*>(owner->GetMovementComponent());
    const std::uint16_t group = actor ? actor->GetCollisionGroup() : (movement ? movement->GetCollisionGroup() : 0);
    return (actor || movement) && (group == 6 || group == 11);
}

void Robot::SetActorStateBool(const std::int32_t state, const bool value)
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    CampfireActorStates::SetVisibleOrColliding(*owner, state, value);
    // The flag has the opposite sense to the state: turning state 3 on clears
    // CampfireNoPlayerCollision and turning it off sets it. The other flags are kept.
    if (state == 3 && m_behavior) {
        const std::uint32_t flags = m_behavior->GetFlags();
        m_behavior->SetFlags(value ? flags & ~RobotBehavior::CampfireNoPlayerCollision
                                   : flags | RobotBehavior::CampfireNoPlayerCollision);
    }
}

float Robot::GetActorStateFloat(const std::int32_t state) const
{
    return GetCampfireFloatState(state);
}

void Robot::SetActorStateFloat(const std::int32_t state, const float value)
{
    SetCampfireFloatState(m_pCampfireMoment, state, value);
}

void Robot::OnCampfireActorEvent(const std::int32_t event)
{
    // Events 0 and 1 both release the robot from its moment. For event 0 this comes before the
    // explosion, so the moment has already been told to let go of a robot that is about to blow
    // up.
    if ((event == 0 || event == 1) && m_pCampfireMoment)
        m_pCampfireMoment->ReleaseActor(*this);
    if (event == 0)
        Explode(true, nullptr);
}

void Robot::LeaveCampfirePrematurely()
{
    if (ICampfireActorHolder* const moment = m_pCampfireMoment) {
        moment->OnActorLeftPrematurely(*this);
        // The holder may already have released the robot or given it another moment during the
        // callback. Control is ended only if the pointer is unchanged, so a new moment is not
        // undone.
        if (m_pCampfireMoment == moment) {
            EndCampfireControl();
            m_pCampfireMoment = nullptr;
        }
    }
    NetworkManager* const network = NetworkManager::GetInstance();
    // This method is itself the target of the remote call bound in BindCoreCalls. Only the server
    // passes it on, so a client running it on request does not send it again.
    if (!network || !network->IsServer())
        return;
    const OnlineComponent* const online = OnlineOf(GetOwner());
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(RobotNetworkObject) : nullptr;
    if (target)
        network->CallRPC(GetRPCName(RPCNames::Robot_LeaveCampfirePrematurely), target, Net::UnassignedNetworkGuid);
}

void Robot::BeginShutdown()
{
    Character::BeginShutdown();
    TellSpawnerRemoved();
    if (LevelService* const level = GameServices::Level())
        level->RemoveSpawnedRobot(*this);
    ReleaseNetworkId();
    if (ICampfireActorHolder* const moment = m_pCampfireMoment) {
        // Cleared before the holder is told, as in the destructor, which then finds null and does
        // not report the same robot twice.
        m_pCampfireMoment = nullptr;
        moment->OnActorDestroyed(*this);
    }
}

void Robot::BindCoreCalls(NetworkManager& network)
{
    network.BindRPC<RPCNames::Robot_LeaveCampfirePrematurely>(&Robot::LeaveCampfirePrematurely);
}

RobotFactory& RobotFactory::GetInstance()
{
    // Built on the first call and shared by all later ones; the language makes this first
    // construction happen once even with several threads.
    static RobotFactory factory;
    return factory;
}

} // namespace Kestrum
