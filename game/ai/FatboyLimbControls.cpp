/*
 * Runs one robot arm: its state word, health, held player and damage visuals. SetUp takes the
 * settings of the arm's side and has to come before damage or visuals can work from them;
 * LookUpAnimationIds may run before or after it, since both set the robot and the side. On the
 * host a hit enters through ApplyDamage, which lowers the health, may disable the arm and pass
 * damage on to the robot, and then refreshes the look. CountDownTimers and TickHitEffect wear the
 * timed values down afterwards. A held player is kept as an object handle and looked up again at
 * each use.
 */
#include "game/ai/FatboyLimbControls.h"

#include "core/math/Matrix4D.h"
#include "core/objects/Object.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/FatboyRobotSettings.h"
#include "game/settings/RobotSettings.h"
#include "platform/physics/PhysicsTypes.h"
#include "render/draw/TextureManager.h"
#include "world/animation/AnimationComponent.h"
#include "engine/Engine.h"
#include "world/components/ModelComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

// Indexed by the State value, so the order must match the enum. The size comes from StateCount: a
// state added there without a name here would leave a null pointer for GetStateName to hand to the
// log lines.
const char* const ArmStateNames[FatboyLimbControls::StateCount] = {
    "Spawned", "Idle", "Track_Swipe", "Track_Pound", "Swipe", "Pound", "Hold", "Disabled"};

// Shortest flash duration SetHitEffectBlend will divide by; a duration at or below it counts as no
// flash.
constexpr float BlendEpsilon = 1.1920929e-7f;

const char* RobotName(const StationaryRobot* robot)
{
    // The empty string keeps the "%s" in the log lines valid while the arm has no robot yet.
    return robot ? RobotStateChecks::RobotObjectName(*robot) : "";
}

// An invalid path or an absent texture manager gives a default handle, which callers filter out
// with IsEmpty rather than treating it as an error.
TextureHandle LoadTexture(const FilePath& file)
{
    TextureManager* const textures = file.IsValid() ? TextureManager::GetCurrent() : nullptr;
    return textures ? textures->GetTexture(file) : TextureHandle();
}

ModelComponent* ModelOf(const StationaryRobot* robot)
{
    // Null at any link, or a model component of another type, ends as null, so callers need just
    // one test.
    const Object* const owner = robot ? robot->GetOwner() : nullptr;
    return owner ? dynamic_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
}

} // namespace

const char* FatboyLimbControls::GetStateName(const std::uint32_t state)
{
    // The bound check matters because the word can come from replication and may lie outside the
    // table.
    return state < StateCount ? ArmStateNames[state] : "Unknown Arm State";
}

FatboyLimbControls::FatboyLimbControls()
{
    // The array has no initialiser in the class, so without this GetAnimationId would return
    // indeterminate values until LookUpAnimationIds has run.
    std::fill(std::begin(m_aAnimationIds), std::end(m_aAnimationIds), NoAnimationId);
}

FatboyLimbControls::~FatboyLimbControls()
{
    // The arm owns these sound events, so each is stopped and then deleted here, as in
    // StopDamageStateSoundsAndEffects.
    for (SoundEvent* const sound : m_damageStateSounds) {
        sound->Stop(false);
        delete sound;
    }
}

// Keeps pointers to the robot and into the settings (damage states, velocities), so both must
// outlive the arm or be replaced by another SetUp.
void FatboyLimbControls::SetUp(StationaryRobot& robot, const FatboyRobotSettings& settings, const bool rightArm)
{
    // Set first because GetAnimation, used below for the bones, reaches the animation through this
    // pointer.
    m_pRobot = &robot;
    m_pSettings = &settings;
    m_bRightArm = rightArm;
    // The health setting is a fraction but the destroyed damage is a percentage. With a robot
    // maximum of 1000, a fraction of 0.25 and a percentage of 50, the arm gets 250 health and
    // costs the robot 125 when destroyed.
    m_fMaxHealth = robot.GetMaxHealth() * settings.armHealthPctOfMaxHealth;
    m_fHealth = m_fMaxHealth;
    m_fDestroyedDamage = m_fHealth * settings.destroyedArmDamagePercent / 100.0f;

    m_handBoneName = rightArm ? settings.rightHandBoneName : settings.leftHandBoneName;
    m_armBoneName = rightArm ? settings.rightArmBoneName : settings.leftArmBoneName;
    // Cleared before the lookup so that a bone not found leaves -1, which the position methods
    // take as no bone, and not an index from an earlier SetUp.
    m_iHandBone = -1;
    m_iArmBone = -1;
    if (const AnimationComponent* const animation = GetAnimation()) {
        std::int32_t bone = -1;
        if (!m_handBoneName.IsEmpty() && animation->FindBoneIndex(m_handBoneName, bone))
            m_iHandBone = bone;
        if (!m_armBoneName.IsEmpty() && animation->FindBoneIndex(m_armBoneName, bone))
            m_iArmBone = bone;
    }

    m_destroyedMesh = rightArm ? settings.rightArmDestroyedMesh : settings.leftArmDestroyedMesh;
    // Each arm throws its pieces with the other side's velocities: the content was made with them crossed.
    m_pDestroyedAngularVelocity =
        rightArm ? &settings.leftArmDestroyedAngularVelocity : &settings.rightArmDestroyedAngularVelocity;
    m_pDestroyedVelocity = rightArm ? &settings.leftArmDestroyedVelocity : &settings.rightArmDestroyedVelocity;

    // -1 after the cast means no material: the flash, the damage states and the diffuse texture
    // all return early on it.
    m_iDamageStateMaterialId = static_cast<std::int32_t>(rightArm ? settings.rightArmDamageStateMaterialId
                                                                  : settings.leftArmDamageStateMaterialId);
    m_pDamageStates = rightArm ? &settings.rightArmDamageStates : &settings.leftArmDamageStates;
    const RobotSettings* const robotSettings = robot.GetSettings();
    m_fHitEffectDuration = robotSettings ? robotSettings->hitEffectDuration : 0.0f;
    m_fHitEffectMaxBlend = settings.hitEffectMaxBlend;
    m_destroyedTexture = LoadTexture(rightArm ? settings.rightArmDestroyedTexture : settings.leftArmDestroyedTexture);
    m_disabledEffect = rightArm ? settings.rightArmDisabledParticleEffect : settings.leftArmDisabledParticleEffect;
    m_vHeldPlayerOffset = rightArm ? settings.rightArmHeldPlayerOffset : settings.leftArmHeldPlayerOffset;
    m_vHeldPlayerRotation = rightArm ? settings.rightArmHeldPlayerRotation : settings.leftArmHeldPlayerRotation;
    const float selfDestruct = rightArm ? settings.rightArmSelfDestructTimer : settings.leftArmSelfDestructTimer;
    // A setting of zero or less leaves the timer as it was, which is 0 on a new arm.
    if (selfDestruct > 0.0f)
        m_fSelfDestructTimer = selfDestruct;
    std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" health %g, hand bone %d, arm bone %d\n", RobotName(m_pRobot),
                 GetSideName(), static_cast<double>(m_fHealth), m_iHandBone, m_iArmBone);
}

// Builds the names from the side, so they must match those in the robot's animation data. For the
// right arm the blend nodes are "GroundRobotStateMachine|Normal|RightBlend|Right" and the same
// with "1" added, and the parameters start with "RightArm". Nodes, control parameters and requests
// are looked up through separate calls, so their ids are not interchangeable.
void FatboyLimbControls::LookUpAnimationIds(StationaryRobot& robot, const bool rightArm)
{
    m_pRobot = &robot;
    m_bRightArm = rightArm;
    const char* const side = rightArm ? "Right" : "Left";
    const String blend = String("GroundRobotStateMachine|Normal|") + side + "Blend|" + side;
    m_aAnimationIds[Anim_BlendNodeA] = robot.GetAnimationNodeId(blend);
    m_aAnimationIds[Anim_BlendNodeB] = robot.GetAnimationNodeId(blend + "1");
    m_aAnimationIds[Anim_Disabled] = robot.GetControlParameterId(String(side) + "ArmDisabled");
    m_aAnimationIds[Anim_HoldingPlayer] = robot.GetControlParameterId(String(side) + "ArmHoldingPlayer");
    m_aAnimationIds[Anim_Swipe] = robot.GetControlParameterId(String(side) + "ArmSwipe");
    m_aAnimationIds[Anim_Pound] = robot.GetControlParameterId(String(side) + "ArmPound");
    m_aAnimationIds[Anim_Raise] = robot.GetControlParameterId(String(side) + "ArmRaise");
    m_aAnimationIds[Anim_Idle] = robot.GetControlParameterId(String(side) + "ArmIdle");
    m_aAnimationIds[Anim_ShakeRequest] = robot.GetAnimationRequestId(String("ShakePlayer") + side);
}

bool FatboyLimbControls::SetState(const std::uint32_t state)
{
    // Checked before the write, so neither ReleaseHeldPlayer nor a late behaviour change can bring
    // a destroyed arm back.
    if (m_uState == Disabled)
        return false;
    m_uState = state;
    // A word outside the table is still stored, but it never becomes the fallback that
    // KeepLastGoodState restores.
    if (IsValidState(state))
        m_uLastGoodState = state;
    // An arm raised to track its target holds its aim for the tracking time, also when it was tracking already.
    if ((state == Track_Swipe || state == Track_Pound) && m_pSettings)
        m_fArmTimer = m_pSettings->armTrackingTimer;
    return true;
}

// Needed because replication writes m_uState through GetReplicatedStateWord without passing
// SetState. If 9 arrives while the last good word is 4, the arm goes back to 4 and the result is
// false.
bool FatboyLimbControls::KeepLastGoodState()
{
    if (IsValidState(m_uState)) {
        m_uLastGoodState = m_uState;
        return true;
    }
    std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" state word %u refused; it stays \"%s\"\n", RobotName(m_pRobot),
                 GetSideName(), static_cast<unsigned>(m_uState), GetStateName(m_uLastGoodState));
    // Written directly, since SetState would refuse it if the word were Disabled and would restart
    // the arm timer for a tracking state.
    m_uState = m_uLastGoodState;
    return false;
}

void FatboyLimbControls::CountDownTimers(const float dt)
{
    // A timer may end slightly below zero and then stays there: 0.01 less a step of 0.016 gives
    // -0.006. Test for expiry with "<= 0", not "== 0". The ground pound timer and the hit flash
    // are not counted here.
    for (float* const timer : {&m_fArmTimer, &m_fShakeTimer, &m_fRecentlyHit, &m_fSelfDestructTimer}) {
        if (*timer > 0.0f)
            *timer -= dt;
    }
}

void FatboyLimbControls::ApplyDamage(const float amount)
{
    if (!RobotBehavior::IsHost() || m_uState == Disabled)
        return;
    // The total taken grows apart from the health and lasts until ResetDamageTaken.
    m_fDamageTaken += amount;
    m_fHealth -= amount;
    m_fRecentlyHit = 1.0f;
    // Health is not clamped: a hit of 300 on 250 leaves -50.
    if (m_fHealth <= 0.0f) {
        // Disabled is set before the robot is damaged, so if that damage leads back into
        // ApplyDamage for this arm, the check at the top ends it and the arm is destroyed just
        // once.
        SetState(Disabled);
        std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" destroyed\n", RobotName(m_pRobot), GetSideName());
        DamageRobotForDestroyedArm();
    }
    // Comes after the state change so that the killing hit already shows the destroyed texture.
    UpdateDamageState();
    // Restarts the flash at full length; the material changes at the next TickHitEffect.
    m_fHitEffectTimeLeft = m_fHitEffectDuration;
}

void FatboyLimbControls::DamageRobotForDestroyedArm()
{
    if (!m_pRobot)
        return;
    DamageInfo damage;
    damage.Source = m_pRobot;
    damage.SourceObject = m_pRobot->GetOwner();
    // A fixed amount worked out in SetUp, so the size of the hit that destroyed the arm does not
    // matter.
    damage.Amount = m_fDestroyedDamage;
    damage.Type = DamageType_Explosive;
    damage.ApplyKnockback = true;
    damage.Knockback = Vector3D();
    damage.Direction = Vector3D();
    damage.IsSelfDamage = true;
    m_pRobot->TakeDamage(damage);
}

Player* FatboyLimbControls::GetHeldPlayer() const
{
    // Resolved at each call because the player's object may have gone since the grab; callers must
    // be ready for null.
    Object* const object = m_heldPlayer.GetPtr();
    return object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
}

bool FatboyLimbControls::GrabPlayer(Player* const player)
{
    if (IsHoldingPlayer() || !player || player->IsDead() || !player->GetOwner())
        return false;
    // The hand counts as holding from here on, even if there is no robot object to attach the
    // player to. The arm state is not changed; moving to Hold is up to the caller.
    m_heldPlayer = player->GetOwner()->GetHandle();
    Object* const robotObject = m_pRobot ? m_pRobot->GetOwner() : nullptr;
    if (robotObject)
        player->AttachToRobot(*robotObject, m_handBoneName, m_vHeldPlayerOffset, m_vHeldPlayerRotation);
    std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" grabs player \"%s\"\n", RobotName(m_pRobot), GetSideName(),
                 player->GetOwner()->GetName().CStr());
    return true;
}

void FatboyLimbControls::DetachHeldPlayer()
{
    Player* const player = GetHeldPlayer();
    if (!player)
        return;
    player->DetachFromRobot(player->GetPosition(), Vector3D());
}

void FatboyLimbControls::ReleaseHeldPlayer()
{
    // Without this check, a release on an empty hand would push a swiping or tracking arm to Idle.
    if (!m_heldPlayer.IsValid())
        return;
    m_heldPlayer = ObjectHandle();
    if (m_uState != Disabled)
        SetState(Idle);
}

void FatboyLimbControls::DropHeldPlayer()
{
    // Detaching comes first because it finds the player through the handle that the release
    // clears.
    DetachHeldPlayer();
    ReleaseHeldPlayer();
}

bool FatboyLimbControls::NoSeparateArmDamage() const
{
    return m_pSettings && m_pSettings->noSeparateArmDamage;
}

void FatboyLimbControls::TickHitEffect(const float dt)
{
    // Stops at 0, and the blend is still written then, which is what returns the material to no
    // flash.
    m_fHitEffectTimeLeft = std::max(m_fHitEffectTimeLeft - dt, 0.0f);
    SetHitEffectBlend(m_fHitEffectDuration, m_fHitEffectTimeLeft);
}

void FatboyLimbControls::SetHitEffectBlend(const float duration, const float timeLeft)
{
    if (!m_pRobot || m_iDamageStateMaterialId == -1 || NoSeparateArmDamage())
        return;
    static const HString reflectivity("kestrum_Reflectivity");
    // Fades in a straight line: with 0.2 of 0.5 seconds left and a maximum blend of 1, the value
    // is 0.4.
    const float value = (duration > BlendEpsilon ? timeLeft / duration : 0.0f) * m_fHitEffectMaxBlend;
    if (ModelComponent* const model = ModelOf(m_pRobot))
        model->SetFloatParameter(value, m_iDamageStateMaterialId, reflectivity);
}

// Empties both lists so that the next damage state starts with nothing of the former one running.
// The sounds are deleted, so no pointer to them may be kept elsewhere.
void FatboyLimbControls::StopDamageStateSoundsAndEffects()
{
    for (SoundEvent* const sound : m_damageStateSounds) {
        sound->Stop(false);
        delete sound;
    }
    m_damageStateSounds.Clear();
    const Object* const owner = m_pRobot ? m_pRobot->GetOwner() : nullptr;
    if (auto* const particles = owner ? dynamic_cast<FxParticleComponent*>(owner->GetParticleComponent()) : nullptr) {
        for (const EffectSettings& effect : m_damageStateEffects) {
            if (effect.IsValid())
                particles->StopFx(effect.effect);
        }
    }
    m_damageStateEffects.Clear();
}

void FatboyLimbControls::UpdateDamageState()
{
    if (!m_pRobot || m_iDamageStateMaterialId == -1)
        return;
    if (m_pDamageStates) {
        const RobotDamageStateList& states = *m_pDamageStates;
        const std::int32_t index = FindRobotDamageState(states, m_fHealth, m_fMaxHealth);
        // The look only moves forward through the list, so regained health does not bring back an
        // earlier state. The index starts at -1, so the first state found passes, and any index
        // that passes is at least 0 and can be cast to unsigned.
        if (index > m_iDamageStateIndex) {
            StopDamageStateSoundsAndEffects();
            // Needs the old index as well as the new one, so it must run before
            // m_iDamageStateIndex is updated; one heavy hit can go from state 0 straight to state
            // 2.
            const RobotDamageStateShow show = CollectRobotDamageStateShow(states, m_iDamageStateIndex, index);
            TextureHandle texture;
            if (show.texture) {
                texture = LoadTexture(*show.texture);
                m_damageStateTextureFile = *show.texture;
            }
            m_iDamageStateIndex = index;
            SetDiffuseTexture(texture);
            std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" damage state %d \"%s\"\n", RobotName(m_pRobot),
                         GetSideName(), index, states[static_cast<std::uint32_t>(index)].name.CStr());
            const Object* const owner = m_pRobot->GetOwner();
            // The lists passed last are the ones StopDamageStateSoundsAndEffects stops and clears
            // before the next state.
            RobotBehavior::StartDamageStateShow(*m_pRobot, show.effects, show.sound,
                                                owner ? owner->GetPosition() : m_pRobot->GetPosition(),
                                                m_damageStateEffects, m_damageStateSounds);
        }
    }
    // Done last so that the destroyed texture replaces the damage-state texture set above on the
    // same material parameter.
    if (m_uState == Disabled && !m_destroyedTexture.IsEmpty()) {
        static const HString diffuse("kestrum_DiffuseTexture");
        if (ModelComponent* const model = ModelOf(m_pRobot))
            model->SetTextureParameter(m_destroyedTexture, m_iDamageStateMaterialId, diffuse);
    }
}

void FatboyLimbControls::ApplyDamageStateForHealthFraction(const float fraction)
{
    if (!m_pRobot || m_iDamageStateMaterialId == -1 || !m_pDamageStates)
        return;
    const RobotDamageStateList& states = *m_pDamageStates;
    // A maximum of 1 lets the fraction stand in for the health, so 0.4 is looked up like 40 of
    // 100. The arm's own health and damage state index stay untouched.
    const std::int32_t index = FindRobotDamageState(states, fraction, 1.0f);
    if (index < 0)
        return;
    TextureHandle texture;
    // Walks up from the first state so that the last texture that loads wins; a state without one
    // keeps the look of the state before it. With textures on states 0 and 2 only, index 1 shows
    // that of state 0.
    for (std::int32_t i = 0; i <= index; ++i) {
        const FilePath& file = states[static_cast<std::uint32_t>(i)].diffuseTexture;
        if (!file.IsValid())
            continue;
        const TextureHandle loaded = LoadTexture(file);
        if (!loaded.IsEmpty())
            texture = loaded;
        m_damageStateTextureFile = file;
    }
    SetDiffuseTexture(texture);
}

void FatboyLimbControls::SetDiffuseTexture(const TextureHandle texture)
{
    // An empty handle leaves the present texture in place, so a state without a texture can be
    // passed straight in.
    if (!m_pRobot || m_iDamageStateMaterialId == -1 || texture.IsEmpty())
        return;
    static const HString diffuse("kestrum_DiffuseTexture");
    if (ModelComponent* const model = ModelOf(m_pRobot))
        model->SetTextureParameter(texture, m_iDamageStateMaterialId, diffuse);
}

AnimationComponent* FatboyLimbControls::GetAnimation() const
{
    const Object* const owner = m_pRobot ? m_pRobot->GetOwner() : nullptr;
    return owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

bool FatboyLimbControls::RefreshHandPosition()
{
    AnimationComponent* const animation = GetAnimation();
    if (!animation || m_iHandBone == -1)
        return false;
    m_vHandPosition = animation->GetBoneWorldPosition(m_iHandBone);
    // The offset is added along the world axes; the hand's rotation does not turn it.
    m_vHeldPoint = m_vHandPosition + m_vHeldPlayerOffset;
    return true;
}

bool FatboyLimbControls::GetArmBonePosition(Vector3D& position) const
{
    AnimationComponent* const animation = GetAnimation();
    // On failure the caller's position keeps its old value, so the result must be checked before
    // it is used.
    if (!animation || m_iArmBone < 0)
        return false;
    position = animation->GetBoneWorldPosition(m_iArmBone);
    return true;
}

void FatboyLimbControls::UpdateDebugColour()
{
    if (m_fRecentlyHit > 0.0f)
        m_vDebugColour = Vector4D(1.0f, 0.0f, 0.0f, 0.1f);
    else if (m_bDamageVolumesEnabled)
        m_vDebugColour = Vector4D(0.0f, 1.0f, 0.0f, 0.0f);
    else
        m_vDebugColour = Vector4D(0.0f, 0.0f, 1.0f, 0.0f);
}

void FatboyLimbControls::SpawnDestroyedArmPieces(const Matrix4D& transform)
{
    if (!m_destroyedMesh.IsValid())
        return;
    const GameStateService* const state = GameServices::State();
    SceneManager* const scene = state ? state->GetEngine().GetSceneManager() : nullptr;
    if (!scene)
        return;
    SceneManager::ObjectHandleList created;
    scene->SpawnLevelFile(m_destroyedMesh, transform, 0, created, false);
    for (const ObjectHandle handle : created) {
        // The handle is kept before the physics check, so pieces without an actor are listed too;
        // they just get no velocity.
        m_destroyedPieces.PushBack(handle);
        Object* const piece = handle.GetPtr();
        auto* const actor = piece ? dynamic_cast<PhysXActorComponent*>(piece->GetPhysXActorComponent()) : nullptr;
        if (!actor)
            continue;
        // The pieces stay in the plane of play.
        actor->RaiseBodyFlag(Physics::BodyFlags::FrozenPosY);
        if (m_pDestroyedVelocity)
            actor->SetLinearVelocity(*m_pDestroyedVelocity);
        if (m_pDestroyedAngularVelocity)
            actor->SetAngularVelocity(*m_pDestroyedAngularVelocity);
    }
    std::fprintf(stderr, "Robots: \"%s\" arm \"%s\" breaks into %u pieces\n", RobotName(m_pRobot), GetSideName(),
                 static_cast<unsigned>(created.GetSize()));
}

} // namespace Kestrum
