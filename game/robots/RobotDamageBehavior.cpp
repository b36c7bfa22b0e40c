/*
 * Turns hits on a robot into sounds, particles, stuns, a death and a corpse that pays out nuts as
 * it is damaged. OnTakeDamage plays the effects wherever it runs, but only the authority goes on
 * to keep the killing blow, damage the corpse or change state. OnRobotDied picks how the death
 * starts, SetDamageState sets a timer and a following state, and HostUpdate counts that timer
 * down. Clients run the entry step through ClientUpdate. HostUpdate discards the kept blow, so
 * OnRobotDied has to come before the next update to see it. LoadSettings prepares the sounds,
 * weights and corpse health the rest relies on.
 */
#include "game/robots/RobotDamageBehavior.h"

#include "core/math/GlobalRandom.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotReplication.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/settings/RobotDamageSettings.h"
#include "game/settings/RobotSettings.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float FloatTolerance = 1.1920929e-7f;
// The collision group of a corpse that can be hit.
constexpr std::uint16_t CorpseCollisionGroup = 17;

// Shared by every robot of the process.
bool g_hitEffectSwitch = true;

// The timers of a robot without settings.
const RobotDamageSettings& DefaultSettings()
{
    // Built on the first call and kept for the life of the process, so the reference that
    // SetDamageState takes stays valid.
    static const RobotDamageSettings defaults;
    return defaults;
}

} // namespace

// m_pSettings points into the robot's settings instead of copying them, so they must outlive this
// object. It is null for a robot without settings.
RobotDamageBehavior::RobotDamageBehavior(Robot& robot)
    : m_pRobot(&robot), m_pSettings(robot.GetSettings() ? &robot.GetSettings()->damage : nullptr)
{
}

RobotDamageBehavior::~RobotDamageBehavior() = default;

const RobotDamageSettings* RobotDamageBehavior::GetSettings() const
{
    return m_pSettings;
}

bool RobotDamageBehavior::GetHitEffectSwitch()
{
    return g_hitEffectSwitch;
}

void RobotDamageBehavior::SetHitEffectSwitch(const bool on)
{
    g_hitEffectSwitch = on;
}

void RobotDamageBehavior::LoadSettings()
{
    // Without settings nothing below runs, so neither the effect weights nor the corpse health is
    // set here.
    if (!m_pSettings)
        return;
    // The order must match the HitEffect values: entry n fills m_aHitSounds[n], which PlayHitSound
    // reads by effect. Swapping two entries would swap their sounds.
    const SoundEventRef* const sounds[HitEffectCount] = {
        &m_pSettings->exitWoundSoundEvent, &m_pSettings->heavyHitSoundEvent, &m_pSettings->lightHitSoundEvent,
        &m_pSettings->slideHitSoundEvent,  &m_pSettings->slamHitSoundEvent,  &m_pSettings->critHitSoundEvent,
        &m_pSettings->corpseSoundEvent};
    const std::uint32_t count = m_pSettings->deathEffects.GetSize();
    // The reset frees an earlier array, so loading again replaces it. The length is kept beside it
    // because the array does not know its own, and PlayDeathEffectSound checks against it.
    m_aDeathEffectSounds.reset(count > 0 ? new SoundEvent[count] : nullptr);
    m_uDeathEffectSoundCount = count;
    if (const SoundManager* const manager = SoundManager::GetInstance()) {
        for (std::uint32_t sound = 0; sound < HitEffectCount; ++sound)
            manager->PrepareSoundEvent(*sounds[sound], m_aHitSounds[sound]);
        for (std::uint32_t effect = 0; effect < count; ++effect)
            manager->PrepareSoundEvent(m_pSettings->deathEffects[effect].soundEvent, m_aDeathEffectSounds[effect]);
    }
    // Starts from zero so that a second load does not double the total. ChooseDeathEffect scales
    // its random number by this sum, so the probabilities act as weights and need not add up to 1.
    m_fTotalDeathEffectWeight = 0.0f;
    for (const RobotDeathEffectSettings& effect : m_pSettings->deathEffects)
        m_fTotalDeathEffectWeight += effect.probability;
    m_fCorpseHealth = m_pRobot->GetCorpseHealthForPlayerCount();
}

void RobotDamageBehavior::InitializeAnimationControlParameters()
{
    m_uInDeathStateParamId = m_pRobot->GetControlParameterId(String("InDeathState"));
    m_uDeathAnimChooserParamId = m_pRobot->GetControlParameterId(String("DeathAnimChooser"));
    const Object* const owner = m_pRobot->GetOwner();
    auto* const animation = owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (animation && m_pSettings && m_pSettings->positionHealthBarAtBone)
        animation->FindBoneIndex(m_pSettings->healthBarPositionOverrideBoneName, m_iHealthBarBone);
}

// Hit effects.

bool RobotDamageBehavior::IsRobotVisible() const
{
    const Object* const owner = m_pRobot->GetOwner();
    return owner && owner->IsInView();
}

const EffectSettings* RobotDamageBehavior::GetHitParticle(const HitEffect effect) const
{
    if (!m_pSettings)
        return nullptr;
    switch (effect) {
    case ExitWoundEffect:
        return &m_pSettings->exitWoundParticleEffect;
    case HeavyHitEffect:
        return &m_pSettings->heavyHitParticleEffect;
    case LightHitEffect:
        return &m_pSettings->lightHitParticleEffect;
    case SlideHitEffect:
        return &m_pSettings->slideHitParticleEffect;
    case SlamHitEffect:
        return &m_pSettings->slamHitParticleEffect;
    case CritHitEffect:
        return &m_pSettings->critHitParticleEffect;
    case CorpseEffect:
        return &m_pSettings->corpseParticleEffect;
    case HitEffectCount:
        break;
    }
    return nullptr;
}

void RobotDamageBehavior::PlayHitSound(const HitEffect effect, const DamageInfo& damage)
{
    // There is one sound per kind of effect, so a new hit of the same kind cuts off the one still
    // playing.
    ++m_auHitEffectCounts[effect];
    m_iLastHitEffect = static_cast<std::int32_t>(effect);
    SoundEvent& sound = m_aHitSounds[effect];
    sound.Stop(false);
    sound.Start(damage.HitPosition, damage.Direction, false);
    const auto* const player = dynamic_cast<const PlayerCharacter*>(damage.Source);
    static const HString nonLocal("nonlocal");
    // The value is 1 for a hit from another machine's player and 0 for the local player. A source
    // that is null or no player also gives 0, because the cast then yields null.
    sound.SetParameter(nonLocal, player && !player->IsLocalPlayer() ? 1.0f : 0.0f);
}

void RobotDamageBehavior::PlayHitEffect(const HitEffect effect, const DamageInfo& damage)
{
    const EffectSettings* const particle = GetHitParticle(effect);
    // The switch thins out particles only. The corpse effect ignores it, and the sound at the end
    // plays whether or not a particle was started.
    const bool switched = effect == CorpseEffect || g_hitEffectSwitch;
    EffectService* const effects = GameServices::Effects();
    if (switched && particle && particle->IsValid() && effects && IsRobotVisible()) {
        const Quaternion rotation = Quaternion::CreateFromDirections(damage.Direction.Normalized(),
                                                                     Vector3D(0.0f, 0.0f, -1.0f));
        effects->StartEffectAtPosition(*particle, damage.HitPosition, rotation, 0);
    }
    PlayHitSound(effect, damage);
}

void RobotDamageBehavior::PlayExitWound(const DamageInfo& damage)
{
    const EffectSettings* const particle = GetHitParticle(ExitWoundEffect);
    EffectService* const effects = GameServices::Effects();
    // Exit wounds go by the number of robots in view directly, not by the alternating switch, so
    // on a busy screen they show no particle at all but still sound.
    if (particle && particle->IsValid() && effects && IsRobotVisible() &&
        Robot::GetRobotsInViewLastFrame() <= BusyScreenRobotCount) {
        const String part = damage.HitParts.IsEmpty() ? String() : damage.HitParts[0];
        Vector3D exit;
        // The particle belongs where the shot leaves the body, so the ray runs on from the hit
        // position along the hit direction. If it finds no exit point, only the sound plays.
        if (m_pRobot->RaycastPart(damage.HitPosition, damage.Direction, part, exit)) {
            const Quaternion rotation = Quaternion::CreateFromDirections(damage.Direction.Normalized(),
                                                                         Vector3D(0.0f, 0.0f, -1.0f));
            effects->StartEffectAtPosition(*particle, exit, rotation, 0);
        }
    }
    PlayHitSound(ExitWoundEffect, damage);
}

void RobotDamageBehavior::OnTakeDamage(const DamageInfo& damage)
{
    // On a busy screen the switch flips with each hit on any robot, so about every second hit
    // shows its particle. It must be set before PlayHitEffect reads it below.
    if (Robot::GetRobotsInViewLastFrame() <= BusyScreenRobotCount)
        g_hitEffectSwitch = true;
    else
        g_hitEffectSwitch = !g_hitEffectSwitch;

    const bool dead = m_pRobot->IsDead();
    if (damage.Type == DamageType_Slide) {
        PlayHitEffect(SlideHitEffect, damage);
    } else if (damage.Type == DamageType_BodySlam) {
        PlayHitEffect(SlamHitEffect, damage);
    } else {
        const float exitWoundChance = m_pSettings ? m_pSettings->exitWoundProbability : 0.0f;
        if (!dead && GlobalRandom::UniformRandomFloat32() < exitWoundChance)
            PlayExitWound(damage);
        bool crit = false;
        // In a run of critical hits only the first gets the critical effect. The later ones renew
        // the cooldown and fall back to the heavy or light effect. A hit that is not critical, or
        // one on a dead robot, ends the run at once, and Update ends it when the cooldown runs
        // out.
        if (dead || !damage.IsCrit) {
            m_bCritEffectPlayed = false;
            m_fCritCooldown = -1.0f;
        } else {
            crit = !m_bCritEffectPlayed;
            m_bCritEffectPlayed = true;
            m_fCritCooldown = CritEffectCooldown;
        }
        PlayHitEffect(crit ? CritHitEffect : (damage.Stuns ? HeavyHitEffect : LightHitEffect), damage);
    }

    // The bar answers hits from others; a robot that costs itself health does not raise it.
    if (m_pSettings && m_pSettings->showHealthWhenDamaged && damage.Amount > FloatTolerance && !damage.IsSelfDamage) {
        const ViewService* const view = GameServices::View();
        PlayerHUD* const hud = view ? view->GetGameHUD() : nullptr;
        if (hud && m_pRobot->GetOwner())
            hud->AddRobotHealthBar(m_pRobot->GetOwner()->GetHandle(), m_pSettings->healthBarOffsetFromHead,
                                   m_pSettings->healthBarScale);
    }

    // Everything above is presentation and runs on clients too. What follows changes the robot's
    // state and is left to the authority.
    if (!GameServices::IsAuthority())
        return;
    if (dead) {
        DamageCorpse(damage);
        return;
    }
    // The health is compared as it stands before this hit is taken off, so a robot with 30 health
    // hit for 30 counts as killed.
    if (m_pRobot->GetHealth() <= damage.Amount) {
        KeepDeathBlow(damage);
        m_pRobot->ReleaseStuckProjectiles(damage);
        // Shown only if the corpse would outlast this blow: 50 corpse health and a hit of 40 leave
        // 10, so it plays.
        if (m_fCorpseHealth - damage.Amount > 0.0f)
            PlayHitEffect(CorpseEffect, damage);
        // Must come before DamageCorpse, which needs the nut count and the health per nut to
        // decide what falls out.
        ComputeCorpseNuts();
        // Only a blow that exceeds the remaining health reaches the corpse, and then with its full
        // amount. With 30 health, a hit of 30 leaves the corpse whole and a hit of 31 costs it 31.
        if (m_pSettings && m_pSettings->canGibFromDeathBlow && m_pSettings->leaveCorpse &&
            damage.Amount > m_pRobot->GetHealth())
            DamageCorpse(damage);
        return;
    }
    if (KnocksBack(damage.Type) && damage.Stuns)
        SetDamageState(Knockback);
}

void RobotDamageBehavior::KeepDeathBlow(const DamageInfo& damage)
{
    m_pDeathBlow = std::make_unique<DamageInfo>(damage);
}

// The state machine.

GroundRobot* RobotDamageBehavior::GetGroundRobot() const
{
    return dynamic_cast<GroundRobot*>(m_pRobot);
}

void RobotDamageBehavior::SetDamageState(const std::int32_t state)
{
    // Asking for the current state changes nothing, so repeated knockback hits do not restart it.
    if (state == m_iDamageState)
        return;
    m_iDamageState = state;
    const RobotDamageSettings& settings = m_pSettings ? *m_pSettings : DefaultSettings();
    switch (state) {
    case NotInDamageState:
        break;
    case Knockback:
        // A knockback has no fixed length. HostUpdate ends it when the robot leaves juggle
        // physics.
        m_iNextState = UnknownNextState;
        break;
    case GroundImpact:
        m_iNextState = Stunned;
        m_fStateTimer = settings.groundImpactDuration;
        break;
    case Stunned:
        m_iNextState = StunRecovery;
        // The recovery is part of the stun, not added to it: a stun of 3 seconds with a recovery
        // of 1 gives 2 seconds here and 1 in StunRecovery. If the recovery is as long as the stun,
        // this state is skipped.
        m_fStateTimer = settings.stunDuration - settings.stunRecoveryDuration;
        break;
    case StunRecovery:
        m_iNextState = NotInDamageState;
        m_fStateTimer = settings.stunRecoveryDuration;
        break;
    case Gibb:
        m_iNextState = NotInDamageState;
        m_fStateTimer = 0.0f;
        // The clients hear of the state before the explosion that ends the robot.
        PublishDamageState();
        StartGibb();
        break;
    case DeathEffect:
        if (RobotBehavior* const behavior = m_pRobot->GetBehavior())
            behavior->OnExitDamageState();
        // A timed death needs the chooser parameter and at least one weighted effect. Otherwise
        // the robot goes straight to CorpseDecay, and any effect chosen plays its sound and
        // particle immediately, without the delays.
        if (m_uDeathAnimChooserParamId != Character::InvalidAnimationId && m_fTotalDeathEffectWeight != 0.0f &&
            GetDeathEffectCount() > 0) {
            ChooseDeathEffect();
            const RobotDeathEffectSettings& effect = settings.deathEffects[m_uCurDeathEffectIndex];
            m_fStateTimer = effect.duration;
            m_iNextState = effect.gibAtEnd ? Gibb : CorpseDecay;
        } else {
            m_fStateTimer = 0.0f;
            m_iNextState = CorpseDecay;
            if (m_fTotalDeathEffectWeight > FloatTolerance) {
                ChooseDeathEffect();
                PlayDeathEffectSound();
                PlayDeathEffectParticle();
            }
        }
        break;
    case Ragdoll:
        m_iNextState = NotInDamageState;
        m_fStateTimer = 0.0f;
        PublishDamageState();
        StartRagdoll();
        break;
    case CorpseDecay:
        m_iNextState = NotInDamageState;
        m_fStateTimer = settings.leaveCorpse ? settings.corpseLifetime : 0.0f;
        break;
    default:
        break;
    }
    // A state with no time left passes directly to the next one and skips its own entry step, so a
    // death effect of zero duration sets no animation or delays. States followed by
    // NotInDamageState are entered even at zero, and HostUpdate ends them on its next run.
    if (m_iNextState != NotInDamageState && m_iNextState != UnknownNextState && m_fStateTimer <= 0.0f)
        SetDamageState(m_iNextState);
    else
        EnterDamageState();
}

void RobotDamageBehavior::PublishDamageState()
{
    // The last published state is remembered, so the call in EnterDamageState sends nothing more
    // after Gibb or Ragdoll has already published.
    if (!GameServices::IsAuthority() || m_iDamageState == m_iPublishedState)
        return;
    m_iPublishedState = m_iDamageState;
    SendRobotReplicatedChanges(*m_pRobot);
}

void RobotDamageBehavior::EnterDamageState()
{
    // Before the entry step, which may end the robot (a crumble).
    PublishDamageState();
    RobotBehavior* const behavior = m_pRobot->GetBehavior();
    // The behavior is told only when the robot comes from outside the damage states. Moving from
    // Stunned to StunRecovery, for example, does not tell it again.
    if (m_iAppliedState == NotInDamageState && behavior)
        behavior->OnEnterDamageState();
    switch (m_iDamageState) {
    case NotInDamageState:
        // For a dead robot the end of the damage states is the end of the body, as when the
        // corpse's lifetime runs out. A living one returns to its behavior.
        if (m_pRobot->IsDead())
            m_pRobot->Crumble(true);
        else if (behavior)
            behavior->OnExitDamageState();
        break;
    case StunRecovery:
        if (GroundRobot* const ground = GetGroundRobot()) {
            ground->SetRecoveringFromStun(true);
            ground->SetStunRecoveryTime((m_pSettings ? *m_pSettings : DefaultSettings()).stunRecoveryDuration);
        }
        break;
    case DeathEffect:
        StopHitSounds();
        ApplyDeathEffect();
        break;
    case CorpseDecay:
        if (m_pSettings && m_pSettings->leaveCorpse)
            m_pRobot->SetCollisionGroup(CorpseCollisionGroup);
        else
            m_pRobot->Crumble(true);
        break;
    default:
        break;
    }
    m_iAppliedState = m_iDamageState;
    std::fprintf(stderr, "Robots: robot %u enters damage state %d \"%s\"\n",
                 static_cast<unsigned>(m_pRobot->GetNetworkId()), static_cast<int>(m_iDamageState),
                 GetDamageStateName(m_iDamageState));
}

void RobotDamageBehavior::HostUpdate(const float dt)
{
    // The killing blow lasts only until the next update. A gib that ends a timed death effect
    // therefore passes null to Explode.
    m_pDeathBlow.reset();
    if (m_iDamageState == NotInDamageState)
        return;
    if (m_iDamageState == DeathEffect) {
        // A negative timer means nothing is pending. A delay of 0 still passes this test and plays
        // on the first update. Both delays are handled before the state timer, so a sound due in
        // the same update as the end of the effect is still heard.
        if (m_fSoundDelayTimer >= 0.0f) {
            m_fSoundDelayTimer -= dt;
            if (m_fSoundDelayTimer <= 0.0f) {
                PlayDeathEffectSound();
                m_fSoundDelayTimer = -1.0f;
            }
        }
        if (m_fParticleDelayTimer >= 0.0f) {
            m_fParticleDelayTimer -= dt;
            if (m_fParticleDelayTimer <= 0.0f) {
                PlayDeathEffectParticle();
                m_fParticleDelayTimer = -1.0f;
            }
        }
    }
    if (m_iDamageState == Knockback) {
        const GroundRobot* const ground = GetGroundRobot();
        // A robot that is not a GroundRobot has no juggle physics to wait for and goes to the
        // impact on its first update.
        if (!ground || !ground->IsInJugglePhysicsMode())
            SetDamageState(GroundImpact);
        return;
    }
    if (m_iNextState == UnknownNextState)
        return;
    m_fStateTimer -= dt;
    if (m_fStateTimer <= 0.0f)
        SetDamageState(m_iNextState);
}

void RobotDamageBehavior::ClientUpdate()
{
    // Compares the state held with the one last entered and runs the entry step once for a
    // difference. It bypasses SetDamageState, so no timer or following state is set. If several
    // states arrive in between, only the latest is entered.
    if (m_iDamageState != m_iAppliedState)
        EnterDamageState();
}

void RobotDamageBehavior::OnDamageStateReceived()
{
    if (!GameServices::IsAuthority())
        ClientUpdate();
}

void RobotDamageBehavior::Update(const float dt)
{
    if (m_fCritCooldown > 0.0f) {
        m_fCritCooldown -= dt;
        if (m_fCritCooldown < 0.0f)
            m_bCritEffectPlayed = false;
    }
}

void RobotDamageBehavior::Stun()
{
    if (GameServices::IsAuthority() && !m_pRobot->IsDead())
        SetDamageState(Stunned);
}

// Death.

bool RobotDamageBehavior::HasRagdollMesh() const
{
    const RobotSettings* const settings = m_pRobot->GetSettings();
    return settings && settings->ragdollMesh.IsValid();
}

void RobotDamageBehavior::OnRobotDied()
{
    // Without a corpse to hit the body stays in view for its death but no longer stands in the way of shots or
    // players.
    if (!m_pSettings || !m_pSettings->leaveCorpse) {
        if (Object* const owner = m_pRobot->GetOwner()) {
            if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()))
                actor->SetCollisionEnabled(false);
            if (auto* const movement = static_cast<MovementComponent*>(owner->GetMovementComponent()))
                movement->SetCollisionGroup(0);
        }
    }
    // A corpse destroyed by the killing blow itself has already chosen its end.
    if (!GameServices::IsAuthority() || m_bCorpseDestroyed)
        return;
    // A strong enough killing blow takes precedence over the ragdoll and the death effects. If the
    // blow is no longer kept, this choice is passed over.
    if (m_pSettings && m_pSettings->canGibFromDeathBlow && m_pDeathBlow &&
        m_pRobot->GetDeathBlowGibThreshold() <= m_pDeathBlow->Amount) {
        SetDamageState(Gibb);
        return;
    }
    std::int32_t state = DeathEffect;
    // The random number is drawn only when a ragdoll is possible. With a probability of 0.25, a
    // roll of 0.2 gives a ragdoll and 0.6 leaves the death effect.
    if (m_pSettings && m_pSettings->canRagdoll && HasRagdollMesh() &&
        GlobalRandom::UniformRandomFloat32() <= m_pSettings->ragdollProbability)
        state = Ragdoll;
    SetDamageState(state);
}

std::uint32_t RobotDamageBehavior::GetDeathEffectCount() const
{
    return m_pSettings ? m_pSettings->deathEffects.GetSize() : 0u;
}

void RobotDamageBehavior::ChooseDeathEffect()
{
    const std::uint32_t count = GetDeathEffectCount();
    if (count == 0)
        return;
    // Walks the running sum until it passes r. With weights 1 and 3 the total is 4: a roll of 0.1
    // gives r = 0.4 and picks index 0, while 0.5 gives r = 2 and picks index 1.
    const float r = GlobalRandom::UniformRandomFloat32() * m_fTotalDeathEffectWeight;
    float sum = 0.0f;
    std::uint32_t index = 0;
    while (r >= sum && index < count) {
        sum += m_pSettings->deathEffects[index].probability;
        ++index;
    }
    // The loop has already stepped past the chosen entry. Its bound on the count keeps the last
    // entry as the result if rounding leaves r at or above the final sum.
    m_uCurDeathEffectIndex = index - 1;
}

void RobotDamageBehavior::ApplyDeathEffect()
{
    const std::uint32_t count = GetDeathEffectCount();
    if (m_uCurDeathEffectIndex >= count)
        return;
    // Maps the index to a value above 0 and up to 1: index 1 of 4 effects gives 0.5. Changing the
    // number of effects shifts the value of each one.
    m_pRobot->SetControlParameterFloat(m_uDeathAnimChooserParamId,
                                       static_cast<float>(m_uCurDeathEffectIndex + 1) / static_cast<float>(count));
    m_pRobot->SetControlParameterBool(m_uInDeathStateParamId, true);
    if (!GameServices::IsAuthority())
        return;
    const RobotDeathEffectSettings& effect = m_pSettings->deathEffects[m_uCurDeathEffectIndex];
    if (!effect.addedVelocity.IsZero(FloatTolerance))
        m_pRobot->ApplyDamageAcceleration(effect.addedVelocity);
    // Set only on the authority, whose HostUpdate counts the delays down.
    m_fSoundDelayTimer = effect.soundDelay;
    m_fParticleDelayTimer = effect.particleDelay;
}

void RobotDamageBehavior::PlayDeathEffectSound()
{
    if (m_uCurDeathEffectIndex >= GetDeathEffectCount())
        return;
    // Flagged before the local sound is tried, so it does not depend on this machine having one
    // prepared.
    if (GameServices::IsAuthority())
        m_pRobot->FlagNetEffect2();
    if (m_uCurDeathEffectIndex < m_uDeathEffectSoundCount)
        m_aDeathEffectSounds[m_uCurDeathEffectIndex].Start(m_pRobot->GetPosition(), m_pRobot->GetVelocity(), false);
}

void RobotDamageBehavior::PlayDeathEffectParticle()
{
    if (m_uCurDeathEffectIndex >= GetDeathEffectCount())
        return;
    // Flagged before the view check, so a robot out of sight on this machine is still flagged.
    if (GameServices::IsAuthority())
        m_pRobot->FlagNetEffect4();
    const EffectSettings& particle = m_pSettings->deathEffects[m_uCurDeathEffectIndex].effect;
    EffectService* const effects = GameServices::Effects();
    if (effects && particle.IsValid() && IsRobotVisible())
        effects->StartEffectOnObject(particle, m_pRobot->GetOwner(), 0);
}

void RobotDamageBehavior::StartGibb()
{
    StopHitSounds();
    m_pRobot->Explode(true, m_pDeathBlow.get());
    if (!GameServices::IsAuthority())
        return;
    // ComputeCorpseNuts and DropCorpseNuts leave the count at zero or more, so a negative one
    // means it was not computed yet. Computing it again after a partial payout would pay those
    // nuts twice.
    if (m_iRemainingCorpseNuts < 0)
        ComputeCorpseNuts();
    DropCorpseNuts(m_iRemainingCorpseNuts);
}

void RobotDamageBehavior::StartRagdoll()
{
    StopHitSounds();
    m_pRobot->Ragdoll(true, m_pDeathBlow.get());
}

void RobotDamageBehavior::StopHitSounds()
{
    // Exit wound, critical and corpse sounds are left to finish.
    for (const HitEffect effect : {HeavyHitEffect, LightHitEffect, SlamHitEffect, SlideHitEffect})
        m_aHitSounds[effect].Stop(false);
}

// The corpse.

void RobotDamageBehavior::ComputeCorpseNuts()
{
    const float reward = m_pRobot->DropsNuts() ? m_pRobot->GetCorpseNutReward() : 0.0f;
    // Rounds to the nearest whole nut, so 2.5 becomes 3. The finite check comes first because
    // converting infinity or NaN to an integer is undefined.
    m_iRemainingCorpseNuts = std::isfinite(reward) && reward > 0.0f ? static_cast<std::int32_t>(reward + 0.5f) : 0;
    // Spreads the corpse's health evenly over the nuts: 90 health and 3 nuts make 30 per nut. The
    // check also avoids dividing by zero.
    if (m_iRemainingCorpseNuts > 0)
        m_fHealthPerNut = m_fCorpseHealth / static_cast<float>(m_iRemainingCorpseNuts);
}

void RobotDamageBehavior::DamageCorpse(const DamageInfo& damage)
{
    m_fCorpseHealth = std::max(m_fCorpseHealth - damage.Amount, 0.0f);
    if (m_fCorpseHealth <= 0.0f) {
        DestroyCorpse(damage);
        return;
    }
    if (!(m_fHealthPerNut > 0.0f))
        return;
    // One nut falls for each share of health lost. With 3 nuts at 30 each, a hit that takes the
    // corpse from 90 to 50 passes the threshold of 60 but not the next at 30, so one nut drops and
    // two remain.
    float threshold = static_cast<float>(m_iRemainingCorpseNuts - 1) * m_fHealthPerNut;
    std::int32_t count = 0;
    while (m_fCorpseHealth <= threshold && count < m_iRemainingCorpseNuts) {
        threshold -= m_fHealthPerNut;
        ++count;
    }
    if (count > 0)
        DropCorpseNuts(count);
}

void RobotDamageBehavior::DestroyCorpse(const DamageInfo& damage)
{
    if (m_bCorpseDestroyed)
        return;
    // Set before the state changes, so the corpse is destroyed once, and OnRobotDied later leaves
    // the chosen end alone.
    m_bCorpseDestroyed = true;
    // Replaces the kept blow with this hit, so that Explode receives the one that broke the
    // corpse.
    KeepDeathBlow(damage);
    SetDamageState(m_pSettings && !m_pSettings->canCorpseGib ? CorpseDecay : Gibb);
    // A gib has already paid out through StartGibb and left nothing here. This covers the corpse
    // that decays instead.
    if (GameServices::IsAuthority() && m_iRemainingCorpseNuts > 0)
        DropCorpseNuts(m_iRemainingCorpseNuts);
}

void RobotDamageBehavior::DropCorpseNuts(std::int32_t count)
{
    if (count <= 0)
        return;
    // Limits the payout to what is left, so overlapping calls cannot pay more than the corpse
    // holds.
    count = std::min(count, m_iRemainingCorpseNuts);
    if (count <= 0)
        return;
    if (m_pRobot->DropsNuts())
        m_pRobot->DropNutsIfAllowed(static_cast<std::uint32_t>(count));
    // Counted as paid even if the robot drops no nuts, so the thresholds in DamageCorpse keep
    // moving on.
    m_iRemainingCorpseNuts -= count;
}

// Settings reads.

bool RobotDamageBehavior::KnocksBack(const std::int32_t damageType) const
{
    // A robot without settings can be knocked back by anything. With settings, every type other
    // than a slide follows the melee flag.
    if (!m_pSettings)
        return true;
    return damageType == DamageType_Slide ? m_pSettings->canBeKnockedBackFromSlide
                                          : m_pSettings->canBeKnockedBackFromMelee;
}

bool RobotDamageBehavior::IsStationaryCorpse() const
{
    return m_pSettings && m_pSettings->stationaryCorpse;
}

bool RobotDamageBehavior::IsValidDeathEffectIndex(const std::uint32_t index) const
{
    // Index 0 passes even when there are no effects. The methods that use the index check it
    // against the count again.
    return index == 0 || index < GetDeathEffectCount();
}

const char* RobotDamageBehavior::GetDamageStateName(const std::int32_t state)
{
    // Indexed by the state's number, so the order must follow the state values, with the unknown
    // state last.
    static const char* const names[] = {"Not In Damage State", "Knockback",     "Ground Impact",
                                        "Stunned",             "Stun Recovery", "Gibb",
                                        "Death Effect",        "Ragdoll",       "Corpse Decay",
                                        "Unknown Next State"};
    return state >= 0 && state <= UnknownNextState ? names[state] : "Invalid Behavior State";
}

} // namespace Kestrum
