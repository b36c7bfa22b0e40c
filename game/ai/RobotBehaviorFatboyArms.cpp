/*
 * Drives the boss's two arms, from the draw of an attack to its damage and display. The draw picks
 * an AI state from a percentage row chosen by what both hands are doing; on the host a timed state
 * machine then carries an arm from its raised state through the blow and back to idle, or to
 * holding a player. The grab test fills the hand while a swipe is running, and the state machine
 * looks at the hand only when the swipe's time is up. Both arms share the behaviour's phase,
 * breath counters and AI state, so the end of a blow also hands control back to the phase loop.
 * Animation and damage volumes follow by comparing the arm's state with what was last applied.
 */
#include "game/ai/RobotBehaviorFatboy.h"

#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/ai/RobotPhysicsScene.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/weapons/WeaponHit.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

using RobotStateChecks::RobotObjectName;

namespace {

// The pound's configured maximum damage must exceed this before it is used as a divisor.
constexpr float ShareEpsilon = 1.1920929e-7f;
// Component type passed to the owner's lookup; the result still goes through a dynamic_cast, so a
// component of another class counts as none.
constexpr std::int32_t DamageCollisionType = 19;

// The arm's index in the percentage rows; false for a state no row names.
bool ArmRowIndex(const FatboyLimbControls& arm, const FatboyRobotSettings& settings, std::uint32_t& index)
{
    // Only the resting states have a row index. An arm that is raised, swiping or pounding gives
    // false, which leaves FindArmAIPercents without a row, so no new arm attack is drawn while
    // either arm is busy.
    switch (arm.GetState()) {
    case FatboyLimbControls::Idle:
        index = settings.armAIEmptyHandIndex;
        return true;
    case FatboyLimbControls::Hold:
        index = settings.armAIHoldingPlayerIndex;
        return true;
    case FatboyLimbControls::Disabled:
        index = settings.armAIDisabledIndex;
        return true;
    default:
        return false;
    }
}

} // namespace

// Idle and the oil states belong to neither arm, so they give false for both sides.
bool RobotBehaviorFatboy::IsAttackStateOfArm(const std::int32_t state, const bool rightArm)
{
    return rightArm ? state == RightArm_Swipe || state == RightArm_Pound || state == BreathFireRight
                    : state == LeftArm_Swipe || state == LeftArm_Pound || state == BreathFireLeft;
}

// The returned pointer points into the settings' own table, so it must not outlive the settings or
// be kept across a change of them.
const FatboyArmAIPercents* RobotBehaviorFatboy::FindArmAIPercents() const
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return nullptr;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    if (!ArmRowIndex(LeftArm, *settings, left) || !ArmRowIndex(RightArm, *settings, right))
        return nullptr;
    // Stays false while both hands are empty, so the special table needs at least one held player.
    bool noLiveUnheldPlayer = false;
    if (RightArm.IsHoldingPlayer() || LeftArm.IsHoldingPlayer()) {
        // Assumed true until one living player outside both hands is found. With two players, one
        // held and one dead, it stays true; if the second is alive and free, it becomes false.
        noLiveUnheldPlayer = true;
        for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
            const Object* const object = *player ? (*player)->GetOwner() : nullptr;
            if (!object || (*player)->IsDead())
                continue;
            const ObjectHandle handle = object->GetHandle();
            // Both hands are compared, so a player held by the other arm does not count as free.
            if (handle != RightArm.GetHeldPlayerObject() && handle != LeftArm.GetHeldPlayerObject()) {
                noLiveUnheldPlayer = false;
                break;
            }
        }
    }
    const FatboyArmAITable& table =
        noLiveUnheldPlayer ? settings->armAIPercentsNoLiveUnheldPlayers : settings->armAIPercents;
    // A table that was not allocated must not be indexed; it counts as having no row.
    if (!table.IsAllocated())
        return nullptr;
    // Both hands have to match, and the first match wins, so a later duplicate row has no effect.
    for (std::uint32_t row = 0; row < FatboyArmAITable::RowCount; ++row) {
        if (table[row].leftHand == left && table[row].rightHand == right)
            return &table[row];
    }
    return nullptr;
}

bool RobotBehaviorFatboy::ChooseArmAttack(std::int32_t& state)
{
    const FatboyArmAIPercents* const row = FindArmAIPercents();
    if (!row)
        return false;
    // The draw is scaled to percent, the unit the row's shares are compared in.
    const float r = GlobalRandom::UniformRandomFloat32() * 100.0f;
    // The pound shares are crossed: "RPound" starts the left arm's pound, "LPound" the right arm's.
    const struct {
        float share;
        std::int32_t state;
    } shares[] = {
        {row->rightSwipe, RightArm_Swipe}, {row->rightPound, LeftArm_Pound}, {row->rightFire, BreathFireRight},
        {row->leftSwipe, LeftArm_Swipe},   {row->leftPound, RightArm_Pound}, {row->leftFire, BreathFireLeft},
    };
    // A share of nothing is never chosen, not even by a draw of 0.
    float sum = 0.0f;
    // Walks the running total until it reaches the draw, so the order of the entries decides which
    // range each attack owns. With rightSwipe 30, rightPound 20 and the rest 0, a draw of 42
    // passes 30, meets 50 and gives LeftArm_Pound; a draw of 80 meets nothing and the function
    // returns false.
    for (const auto& entry : shares) {
        sum += entry.share;
        if (entry.share > 0.0f && sum >= r) {
            state = entry.state;
            return true;
        }
    }
    return false;
}

void RobotBehaviorFatboy::UpdateArm(FatboyLimbControls& arm, const float dt)
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!IsHost() || !settings)
        return;
    // Timers run down before anything reads them, so a time that ends in this update is acted on
    // in this update.
    arm.CountDownTimers(dt);
    arm.UpdateDebugColour();
    // A dead player is dropped. A hand that still counts as holding but yields no player is
    // released instead, as there is no player left to act on. Both happen before the switch, so
    // the cases below see the corrected hand.
    if (const Player* const held = arm.GetHeldPlayer(); held && held->IsDead())
        arm.DropHeldPlayer();
    else if (arm.IsHoldingPlayer() && !held)
        arm.ReleaseHeldPlayer();

    // Read once before the switch, so a timer set in a case is not tested until the next update
    // and an arm makes at most one timed step per call.
    const bool expired = arm.GetArmTimer() <= 0.0f;
    switch (arm.GetState()) {
    case FatboyLimbControls::Track_Swipe:
        if (expired) {
            arm.SetState(FatboyLimbControls::Swipe);
            arm.SetArmTimer(m_fSwipeDuration);
            PlaySound(Sound_Swipe);
        }
        break;
    case FatboyLimbControls::Track_Pound:
        if (expired) {
            arm.SetState(FatboyLimbControls::Pound);
            arm.SetArmTimer(m_fPoundDuration);
        }
        break;
    case FatboyLimbControls::Swipe:
        // The swipe runs its full duration even when the hand catches a player early; the catch is
        // turned into Hold only here.
        if (!expired)
            break;
        if (arm.IsHoldingPlayer()) {
            arm.SetState(FatboyLimbControls::Hold);
            arm.SetArmTimer(settings->playerHoldTime);
            arm.SetShakeTimer(settings->playerShakeTimeInterval);
            // Damage taken before the hold must not count toward armDamageDropThreshold, or an arm
            // hit during the swipe could let go at once.
            arm.ResetDamageTaken();
            // The first shake comes with the grab itself; the shake timer set above spaces the
            // later ones.
            ShakeHeldPlayer(arm.GetHeldPlayer());
            GetRobot().SendAnimationRequest(arm.GetAnimationId(FatboyLimbControls::Anim_BlendNodeA),
                                            arm.GetAnimationId(FatboyLimbControls::Anim_ShakeRequest));
            GetRobot().SendAnimationRequest(arm.GetAnimationId(FatboyLimbControls::Anim_BlendNodeB),
                                            arm.GetAnimationId(FatboyLimbControls::Anim_ShakeRequest));
            // The breath counters restart only on entering the phase. When the second arm catches
            // a player while the first still holds one, the breaths already counted are kept.
            if (m_uPhase != Phase_HoldPlayer) {
                m_iBreaths = 0;
                m_fBreathDelay = -1.0f;
                m_uPhase = Phase_HoldPlayer;
            }
        } else {
            arm.SetState(FatboyLimbControls::Idle);
        }
        // Reached with or without a catch, so the attack state ends and the phase loop can choose
        // again.
        SetAIState(Idle);
        break;
    // This timer only ends the pose. The blow itself has its own timer in UpdateArmGroundPound.
    case FatboyLimbControls::Pound:
        if (expired) {
            arm.SetState(FatboyLimbControls::Idle);
            SetAIState(Idle);
        }
        break;
    case FatboyLimbControls::Hold:
        // The hold lasts until its time is up or the arm has taken the threshold's damage,
        // whichever comes first; damage equal to the threshold is enough.
        if (!expired && arm.GetDamageTaken() < settings->armDamageDropThreshold) {
            if (arm.GetShakeTimer() <= 0.0f) {
                arm.SetShakeTimer(settings->playerShakeTimeInterval);
                ShakeHeldPlayer(arm.GetHeldPlayer());
                GetRobot().SendAnimationRequest(arm.GetAnimationId(FatboyLimbControls::Anim_BlendNodeA),
                                                arm.GetAnimationId(FatboyLimbControls::Anim_ShakeRequest));
                GetRobot().SendAnimationRequest(arm.GetAnimationId(FatboyLimbControls::Anim_BlendNodeB),
                                                arm.GetAnimationId(FatboyLimbControls::Anim_ShakeRequest));
                PlaySound(Sound_Shake);
            }
        } else {
            arm.DropHeldPlayer();
        }
        break;
    case FatboyLimbControls::Disabled:
        // Runs at every host update while the arm is disabled, so DropHeldPlayer has to accept an
        // empty hand.
        arm.DropHeldPlayer();
        break;
    default:
        break;
    }
}

void RobotBehaviorFatboy::UpdateArmSwipeGrab(FatboyLimbControls& arm)
{
    // Refreshed before the host check, so clients also keep a current hand position.
    if (!arm.RefreshHandPosition())
        return;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    // One hand holds one player: once a grab succeeds, the later calls of the same swipe stop
    // here.
    if (!IsHost() || !settings || arm.GetState() != FatboyLimbControls::Swipe || arm.IsHoldingPlayer())
        return;
    const PhysXScene* const scene = GetArmPhysicsScene();
    if (!scene)
        return;
    Vector<ObjectHandle, MemoryBudgets::Physics> found;
    // The box is aligned to the world's axes and centred on the hand; it does not turn with the
    // arm.
    scene->OverlapBox(AABB::CreateFromCenterAndHalfExtents(arm.GetHandPosition(), settings->handSwipeExtents),
                      0xFFFFFFFFu, false, &found, nullptr);
    // Objects without a player component are skipped, and a player GrabPlayer refuses does not end
    // the search, so another one in the box can still be caught.
    for (const ObjectHandle handle : found) {
        const Object* const object = handle.IsValid() ? handle.GetPtr() : nullptr;
        auto* const player = object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
        if (player && arm.GrabPlayer(player))
            break;
    }
}

void RobotBehaviorFatboy::UpdateArmGroundPound(FatboyLimbControls& arm, const float dt)
{
    // Without a hand position the timer does not run either, so the blow waits until there is a
    // place for it to land.
    if (!arm.RefreshHandPosition())
        return;
    if (arm.GetGroundPoundTimer() <= 0.0f)
        return;
    // A timer above 0 means a blow is pending, and crossing 0 lands it once. From 0.05 with steps
    // of 0.03 it goes to 0.02, then to -0.01 and lands; the next call returns at the check above.
    arm.SetGroundPoundTimer(arm.GetGroundPoundTimer() - dt);
    if (arm.GetGroundPoundTimer() > 0.0f)
        return;
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return;
    Robot& robot = GetRobot();
    const Vector3D at = arm.GetHandPosition();
    std::uint32_t reached = 0;
    // Only the host deals damage; the effect and sound below run on each peer that makes this
    // call.
    if (IsHost()) {
        if (AreaEffectService* const area = GameServices::AreaEffects()) {
            // A copy, because the range is rewritten below and the settings must keep their own
            // values.
            AreaOfEffectDamageSettings damage = settings->groundPoundDamageSettings;
            if (damage.damageMax > ShareEpsilon) {
                // The ratio has to be taken before damageMax is overwritten. Settings of 50 to 200
                // give 0.25, so a melee damage of 80 becomes a range of 20 to 80. A maximum of
                // about zero skips this and the configured range is used as it stands.
                const float scale = damage.damageMin / damage.damageMax;
                damage.damageMax = robot.GetMeleeDamage();
                damage.damageMin = robot.GetMeleeDamage() * scale;
                damage.robotSetsDamageRange = false;
            }
            AreaEffectService::AreaEffectHits hits;
            reached = area->ApplyAreaEffect(robot.GetOwner(), &robot, at, damage, GetDefaultAreaOfEffectDamageMask(), hits,
                                            nullptr, DamageType_Explosive, 1.0f);
        }
    }
    if (EffectService* const effects = GameServices::Effects())
        effects->StartEffectAtPosition(settings->groundPoundDamageParticleEffect, at, Quaternion::Identity, 0);
    PlaySound(Sound_GroundPound);
    std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" pound lands at (%g, %g, %g), reaching %u objects\n",
                 RobotObjectName(robot), arm.GetSideName(), static_cast<double>(at.x), static_cast<double>(at.y),
                 static_cast<double>(at.z), static_cast<unsigned>(reached));
}

void RobotBehaviorFatboy::ShakeHeldPlayer(Player* const player)
{
    // Callers pass GetHeldPlayer directly, which can be null.
    if (!player)
        return;
    Robot& robot = GetRobot();
    DamageInfo damage;
    damage.Source = &robot;
    damage.SourceObject = robot.GetOwner();
    // The amount comes from the robot's explosion maximum although the damage is typed as melee; a
    // change to that value therefore also changes each shake.
    damage.Amount = robot.GetExplosionDamageMax();
    damage.ApplyKnockback = false;
    damage.Stuns = false;
    damage.Type = DamageType_Melee;
    player->TakeDamage(damage);
    std::fprintf(stderr, "Robots: \"%s\" shakes player \"%s\" for %g\n", RobotObjectName(robot),
                 player->GetOwner() ? player->GetOwner()->GetName().CStr() : "", static_cast<double>(damage.Amount));
}

void RobotBehaviorFatboy::UpdateArmPresentation(FatboyLimbControls& arm)
{
    // Must come before the state is read, so that a replicated state outside the range is replaced
    // before it selects an animation.
    arm.KeepLastGoodState();
    const auto state = arm.GetState();
    // Everything below runs once per change of state, which keeps the effect and the arm pieces of
    // Disabled from being started again at each update.
    if (arm.GetPresentedState() == static_cast<std::int32_t>(state))
        return;
    std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" \"%s\" -> \"%s\"\n", RobotObjectName(GetRobot()), arm.GetSideName(),
                 FatboyLimbControls::GetStateName(static_cast<std::uint32_t>(arm.GetPresentedState())),
                 FatboyLimbControls::GetStateName(state));
    Robot& robot = GetRobot();
    // The calls that follow clear five parameters and the switch then sets those of the new state,
    // so no pose of the old state lingers. Hold needs two, Raise and HoldingPlayer. Anim_Disabled
    // is not among the cleared ones.
    const auto set = [&](const FatboyLimbControls::AnimationId id, const bool value) {
        robot.SetControlParameterBool(arm.GetAnimationId(id), value);
    };
    set(FatboyLimbControls::Anim_Idle, false);
    set(FatboyLimbControls::Anim_Raise, false);
    set(FatboyLimbControls::Anim_HoldingPlayer, false);
    set(FatboyLimbControls::Anim_Swipe, false);
    set(FatboyLimbControls::Anim_Pound, false);
    switch (state) {
    case FatboyLimbControls::Idle:
        set(FatboyLimbControls::Anim_Idle, true);
        break;
    // Both wind-ups share the raised pose; which blow follows shows only when the arm leaves it.
    case FatboyLimbControls::Track_Swipe:
    case FatboyLimbControls::Track_Pound:
        set(FatboyLimbControls::Anim_Raise, true);
        break;
    case FatboyLimbControls::Swipe:
        set(FatboyLimbControls::Anim_Swipe, true);
        break;
    case FatboyLimbControls::Pound:
        set(FatboyLimbControls::Anim_Pound, true);
        break;
    case FatboyLimbControls::Hold:
        set(FatboyLimbControls::Anim_Raise, true);
        set(FatboyLimbControls::Anim_HoldingPlayer, true);
        break;
    case FatboyLimbControls::Disabled: {
        set(FatboyLimbControls::Anim_Disabled, true);
        arm.DropHeldPlayer();
        StartEffectOnRobot(robot, arm.GetDisabledEffect());
        // The pieces appear at the arm bone, with no rotation applied; without that bone the
        // effect still plays but no pieces are spawned.
        Vector3D at;
        if (arm.GetArmBonePosition(at))
            arm.SpawnDestroyedArmPieces(Matrix4D::CreateTranslation(at));
        break;
    }
    default:
        break;
    }
    // Stores the value read at the top, so if dropping the player changed the arm's state
    // meanwhile, the next call presents that change.
    arm.SetPresentedState(static_cast<std::int32_t>(state));
}

void RobotBehaviorFatboy::UpdateArmDamageVolumes()
{
    const FatboyRobotSettings* const settings = GetFatboySettings();
    if (!settings)
        return;
    const struct {
        FatboyLimbControls* arm;
        const SettingsTextList* names;
    } arms[] = {{&RightArm, &settings->rightArmCollision}, {&LeftArm, &settings->leftArmCollision}};
    for (const auto& entry : arms) {
        // The wanted setting is compared with the one recorded on the arm, so the volumes are
        // searched only when the two differ, and an arm that leaves Disabled gets its volumes
        // back.
        const bool disabled = entry.arm->GetState() == FatboyLimbControls::Disabled;
        if (disabled && entry.arm->AreDamageVolumesEnabled())
            SetArmDamageVolumesEnabled(*entry.arm, *entry.names, false);
        else if (!disabled && !entry.arm->AreDamageVolumesEnabled())
            SetArmDamageVolumesEnabled(*entry.arm, *entry.names, true);
    }
}

void RobotBehaviorFatboy::SetArmDamageVolumesEnabled(FatboyLimbControls& arm, const SettingsTextList& names,
                                                     const bool enabled)
{
    const Object* const owner = GetRobot().GetOwner();
    auto* const volumes =
        owner ? dynamic_cast<PhysXDamageCollisionComponent*>(owner->GetComponentByType(DamageCollisionType)) : nullptr;
    // Returns before the setting is recorded, so UpdateArmDamageVolumes tries again at its next
    // call until the component exists.
    if (!volumes)
        return;
    std::uint32_t switched = 0;
    for (std::uint32_t index = 0; index < volumes->GetVolumeCount(); ++index) {
        const char* name = nullptr;
        if (!volumes->GetVolumeName(name, index) || !name)
            continue;
        // A volume is switched when its name equals any entry; an entry that matches no volume is
        // ignored.
        bool listed = false;
        for (const String& entry : names)
            listed = listed || entry == String(name);
        if (!listed)
            continue;
        // Counts only the volumes whose switch reported success. The count serves the log line
        // alone: the arm is marked as switched even when it is 0.
        if (enabled ? volumes->EnableVolume(index) : volumes->DisableVolume(index))
            ++switched;
    }
    arm.SetDamageVolumesEnabled(enabled);
    std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" damage volumes %s (%u)\n", RobotObjectName(GetRobot()),
                 arm.GetSideName(), enabled ? "on" : "off", static_cast<unsigned>(switched));
}

// A null result is allowed: UpdateArmSwipeGrab then catches nobody.
PhysXScene* RobotBehaviorFatboy::GetArmPhysicsScene() const
{
    return FindRobotPhysicsScene(GetRobot());
}

} // namespace Kestrum
