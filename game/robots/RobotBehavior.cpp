/*
 * Holds the behaviour logic shared by robot kinds: state changes and their replication, visible
 * damage stages, attachments, contact knockback and removal of robots that stay out of view, plus
 * the registry that creates behaviours by name. State enters in two ways, through SetState on the
 * machine that decides it, or through a replicated write that arrives as an event and is caught up
 * by SyncReplicatedState; both end in OnStateChanged. Damage marks a stage update as pending, and
 * the next Tick carries it out, swapping the sounds, effects and texture of the old stage for
 * those of the new one. RegisterReplicatedVariables also draws the speed factor, so GetMoveSpeed
 * depends on it having run with an online component present.
 */
#include "game/robots/RobotBehavior.h"

#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/math/StaticRandom.h"
#include "core/objects/Object.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/characters/Character.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotReplication.h"
#include "game/services/GameCamera.h"
#include "game/services/GameServices.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "render/draw/TextureManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/DependencyComponent.h"
#include "world/components/LightComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"

namespace Kestrum {

// Without a network manager this machine counts as host, so the host-only rules also run in a game
// with no network.
bool RobotBehavior::IsHost()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return !network || network->IsServer();
}

bool RobotBehavior::IsCombatPaused()
{
    const GameStateService* const state = GameServices::State();
    return state && state->IsCombatPaused();
}

HString RobotBehaviorTypeToString(const std::int32_t code)
{
    // The type code is the index, so the order here must match the codes: 2 gives "Chopper", while
    // -1 or RobotBehaviorType_Count falls through to the invalid name.
    static const HString names[RobotBehaviorType_Count] = {
        HString("AerialPatrol"), HString("Blimp"),   HString("Chopper"), HString("Driller"),
        HString("Fatboy"),       HString("Gorilla"), HString("Overlord"), HString("Shooter"),
        HString("SixPack"),      HString("Suppressor"), HString("Turret")};
    static const HString invalid("Invalid Robot Behvaior Type");
    return code >= 0 && code < RobotBehaviorType_Count ? names[code] : invalid;
}

RobotBehavior::RobotBehavior(Robot& robot, const std::int32_t typeCode) : m_pRobot(&robot), m_iTypeCode(typeCode)
{
    // A negative "MinSpeed" is read as "MaxSpeed" where the factor is drawn; the kind's shared record stays as
    // the settings made it.
}

// Sounds are stopped before they are deleted, because StopEffects walks the same list of pointers.
RobotBehavior::~RobotBehavior()
{
    StopEffects();
    for (SoundEvent* const sound : m_aStageSounds)
        delete sound;
    m_aStageSounds.Clear();
    m_aStageEffects.Clear();
}

// Registration and HandleEvent both take the name from here, so a change notice is matched against
// the same string the variable was registered under.
HString RobotBehavior::GetStateVariableName()
{
    static const HString name("RobotBehavior::State");
    return name;
}

void RobotBehavior::RegisterReplicatedVariables()
{
    const HString name = GetStateVariableName();
    const Object* const owner = m_pRobot->GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    // The address of m_iState itself is registered, so replication can change the state without
    // passing through SetState.
    online->RegisterVariableKind7WithPeriod(&m_iState, -1.0f, m_pRobot, name, false);
    StaticRandom& random = StaticRandom::GetShared();
    // Seeding with the replication id directly before the draw ties the factor to that id:
    // machines that share it get the same speed without sending it. Another draw in between would
    // break this.
    random.Seed(online->GetReplicationId());
    const float r = random.UniformRandomFloat32();
    const RobotSettings* const settings = m_pRobot->GetSettings();
    const float maxSpeed = settings ? settings->maxSpeed : 0.0f;
    const float minSpeed = settings && settings->minSpeed >= 0.0f ? settings->minSpeed : maxSpeed;
    // Interpolates between the two speeds: minimum 2, maximum 6 and r 0.25 give 2 + 0.25 * 4 = 3.
    // With a minimum of -1 both ends are 6, so the factor is 6 whatever r is.
    m_fSpeedFactor = minSpeed + r * (maxSpeed - minSpeed);
}

void RobotBehavior::HandleEvent(const HString name)
{
    static const HString health("Health");
    if (name == health)
        UpdateDamageStage();
    else if (name == GetStateVariableName())
        SyncReplicatedState();
}

void RobotBehavior::Tick(const float dt)
{
    // The flag gathers the hits since the last tick, so several of them cost one stage update.
    if (m_bDamageStageUpdatePending)
        UpdateDamageStage();
    const Vector3D position = m_pRobot->GetPosition();
    const Vector3D velocity = m_pRobot->GetVelocity();
    for (SoundEvent* const sound : m_aStageSounds)
        sound->Set3DAttributes(position, velocity);
    KillboxRule(dt);
}

// Kills a robot that has been outside for longer than its settings allow. Only the host counts the
// time, and only for living robots.
void RobotBehavior::KillboxRule(const float dt)
{
    if (!IsHost() || m_pRobot->IsDead())
        return;
    if (!m_pRobot->IsKillboxMember()) {
        // Time gathered earlier is dropped, so a robot that becomes a member again starts from
        // zero.
        m_fOutsideKillboxTime = 0.0f;
        return;
    }
    const Object* const owner = m_pRobot->GetOwner();
    // Stays true when there is no owner to test, so the time runs on in that case.
    bool outside = true;
    const GameStateService* const state = GameServices::State();
    const ViewService* const view = GameServices::View();
    const GameCamera* const camera = view ? view->GetGameCamera() : nullptr;
    // During a scripted sequence the owner's box is tested against the camera's view frustum; a
    // box that merely touches the view counts as inside. Without a sequence or a camera, the
    // owner's relevance decides instead.
    if (owner && state && state->IsScriptedSequenceActive() && camera) {
        const auto* const movement = static_cast<const MovementComponent*>(owner->GetMovementComponent());
        const Vector3D extents = movement ? movement->GetExtents() : Vector3D();
        const AABB box = AABB::Transform(Object::GetWorldTransform(owner),
                                         AABB::CreateFromCenterAndHalfExtents(Vector3D(), extents));
        outside = camera->GetViewFrustum().Intersects(box) == Frustum::Outside;
    } else if (owner) {
        outside = !owner->IsRelevant();
    }
    // Only unbroken time counts, as a single tick inside resets it.
    m_fOutsideKillboxTime = outside ? m_fOutsideKillboxTime + dt : 0.0f;
    const RobotSettings* const settings = m_pRobot->GetSettings();
    // The comparison is strict: with a limit of 3 seconds and ticks of 0.5, the sixth tick reaches
    // 3.0 and spares the robot, the seventh reaches 3.5 and kills it. Without settings there is no
    // limit.
    if (settings && settings->outsideKillboxSuicideSeconds < m_fOutsideKillboxTime)
        m_pRobot->Died();
}

// Switches off the lights of the objects the owner depends on; entries that are null or have no
// light are skipped.
void RobotBehavior::OnRobotDied()
{
    const Object* const owner = m_pRobot->GetOwner();
    const auto* const dependencies =
        owner ? static_cast<const DependencyComponent*>(owner->FindComponentOfType18()) : nullptr;
    if (!dependencies)
        return;
    for (std::uint32_t index = 0; index < dependencies->GetDependencyCount(); ++index) {
        const Object* const object = dependencies->GetDependency(index);
        if (auto* const light = object ? static_cast<LightComponent*>(object->GetLightComponent()) : nullptr)
            light->SetHidden(true);
    }
}

// The old state is saved first so that OnStateChanged can see both values. Setting the current
// state again sends nothing but still runs OnStateChanged.
void RobotBehavior::SetState(const std::int32_t value)
{
    m_iPreviousState = m_iState;
    m_iState = value;
    // Every state the host enters goes to the clients on its own, ahead of what its entry actions send.
    if (value != m_iPreviousState && IsHost())
        SendRobotReplicatedChanges(*m_pRobot);
    OnStateChanged();
}

// Handles a state written directly into m_iState, where m_iPreviousState still lags behind. With
// previous 1 and current 3, OnStateChanged runs while both are visible, then previous becomes 3,
// so a repeated notice does nothing.
void RobotBehavior::SyncReplicatedState()
{
    if (m_iState == m_iPreviousState)
        return;
    OnStateChanged();
    m_iPreviousState = m_iState;
}

String RobotBehavior::GetDebugStateText() const
{
    String text;
    text.Printf("%s state %d", RobotBehaviorTypeToString(m_iTypeCode).CStr(), m_iState);
    return text;
}

// Only the host takes a robot away from its campfire, and only for kinds that leave when hurt. The
// damage stage is left to the next Tick.
void RobotBehavior::OnDamaged(const DamageInfo& damage)
{
    (void)damage;
    if (IsHost() && IsCampfireControlled() && LeavesCampfireWhenDamaged())
        m_pRobot->LeaveCampfirePrematurely();
    m_bDamageStageUpdatePending = true;
}

float RobotBehavior::GetMoveSpeed() const
{
    return m_fSpeedFactor * m_pRobot->GetTimeScale();
}

void RobotBehavior::SetDiffuseTexture(const TextureHandle texture)
{
    static const HString name("kestrum_DiffuseTexture");
    const Object* const owner = m_pRobot->GetOwner();
    auto* const model = owner ? static_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
    if (model && !texture.IsEmpty())
        model->SetTextureParameter(texture, -1, name);
}

void RobotBehavior::SetEmissionTexture(const TextureHandle texture)
{
    static const HString name("kestrum_EmissionTexture");
    const Object* const owner = m_pRobot->GetOwner();
    auto* const model = owner ? static_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
    if (model && !texture.IsEmpty())
        model->SetTextureParameter(texture, -1, name);
}

// The settings describe the push for a target level with the robot or at greater x; a target at
// smaller x gets it mirrored. With a push x of 5 and the robot at x 10, a target at 8 gets -5 and
// one at 10 gets 5.
void RobotBehavior::GetContactKnockback(Vector3D& push, const Vector3D& targetPosition) const
{
    const RobotSettings* const settings = m_pRobot->GetSettings();
    push = settings ? settings->playerCollidedKnockbackVelocity : Vector3D();
    if (targetPosition.x < m_pRobot->GetPosition().x)
        push.x = -push.x;
}

// Attaches the given object to the robot's owner. An invalid handle, or a missing owner, instead
// detaches the object held so far and forgets it.
void RobotBehavior::SetAttachedObject(const ObjectHandle handle)
{
    Object* const owner = m_pRobot->GetOwner();
    Object* const object = handle.IsValid() ? handle.GetPtr() : nullptr;
    if (object && owner) {
        auto* attachment = dynamic_cast<AttachmentComponent*>(object->GetAttachmentComponent());
        if (!attachment) {
            attachment = new (MemoryBudgets::Game) AttachmentComponent();
            object->SetAttachmentComponent(attachment);
        }
        // An existing first point is reused; only an object without points gets a default one with
        // an identity transform.
        const String point = attachment->GetPointCount() > 0 ? attachment->GetPointName(0) : String("DefaultAttachment");
        if (attachment->GetPointCount() == 0)
            attachment->AddPoint(Matrix4D::Identity, String(), point, false);
        attachment->AttachTo(owner->GetHandle(), point);
        m_hAttachedObject = handle;
        return;
    }
    // The stored handle is resolved again here, and an object that no longer resolves is just
    // forgotten.
    Object* const attached = m_hAttachedObject.IsValid() ? m_hAttachedObject.GetPtr() : nullptr;
    if (auto* const attachment = attached ? dynamic_cast<AttachmentComponent*>(attached->GetAttachmentComponent()) : nullptr) {
        attachment->Detach();
        attachment->ClearAttached();
    }
    m_hAttachedObject = ObjectHandle();
}

bool RobotBehavior::SetAttachedObject(const AttachedObjectSettings& entry, const ObjectHandle parent)
{
    return AttachRobotObject(*m_pRobot, entry, parent);
}

// Works in the opposite direction to the handle overload: the robot's owner is attached to the
// parent. It relies only on its arguments, not on a behaviour's members.
bool RobotBehavior::AttachRobotObject(Robot& robot, const AttachedObjectSettings& entry, const ObjectHandle parent)
{
    Object* const owner = robot.GetOwner();
    if (!owner || !parent.GetPtr())
        return false;
    auto* attachment = dynamic_cast<AttachmentComponent*>(owner->GetAttachmentComponent());
    if (!attachment) {
        attachment = new (MemoryBudgets::Game) AttachmentComponent();
        owner->SetAttachmentComponent(attachment);
    }
    const String point("DefaultAttachment");
    // The point carries the offsets and target bone from the settings entry, so it has to be added
    // before AttachTo refers to it by name.
    attachment->AddPoint(entry.positionOffset, entry.rotationOffset, entry.targetBone, point, false);
    return attachment->AttachTo(parent, point);
}

void RobotBehavior::UpdateDamageStage()
{
    m_bDamageStageUpdatePending = false;
    const RobotSettings* const settings = m_pRobot->GetSettings();
    if (!settings)
        return;
    const RobotDamageStateList& stages = settings->damage.damageStates;
    const float health = m_pRobot->GetHealth();
    const float maxHealth = m_pRobot->GetMaxHealth();
    const std::int32_t stage = FindRobotDamageState(stages, health, maxHealth);
    // Stages only move upwards: at stage 2, a health gain that computes stage 1 returns here and
    // leaves the current look in place.
    if (m_iDamageStage >= stage)
        return;

    StopEffects();
    for (SoundEvent* const sound : m_aStageSounds)
        delete sound;
    m_aStageSounds.Clear();
    const Object* const owner = m_pRobot->GetOwner();
    auto* const particles = owner ? dynamic_cast<FxParticleComponent*>(owner->GetParticleComponent()) : nullptr;
    if (particles) {
        // The list is the record of what was started, so the effects must be stopped before it is
        // cleared.
        for (const EffectSettings& effect : m_aStageEffects)
            particles->StopFx(effect.effect);
    }
    m_aStageEffects.Clear();

    // Takes both the old and the new stage, so it must run before m_iDamageStage is overwritten
    // below.
    const RobotDamageStateShow show = CollectRobotDamageStateShow(stages, m_iDamageStage, stage);
    const FilePath* const texture = show.texture;
    const EffectSettingsList* const effects = show.effects;
    const SoundEventRef* const sound = show.sound;
    m_iDamageStage = stage;

    static const HString diffuseName("kestrum_DiffuseTexture");
    auto* const model = owner ? static_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
    TextureManager* const textures = TextureManager::GetCurrent();
    if (texture && model && textures) {
        const TextureHandle handle = textures->GetTexture(*texture);
        if (!handle.IsEmpty())
            model->SetTextureParameter(handle, GetDamageStageSlot(), diffuseName);
    }
    // Fills the two lists that the next stage change goes through to stop this show.
    StartDamageStateShow(*m_pRobot, effects, sound, m_pRobot->GetPosition(), m_aStageEffects, m_aStageSounds);
}

// Starts the effects and sound of a stage and appends them to the caller's lists. Either pointer
// may be null, which skips that part.
void RobotBehavior::StartDamageStateShow(Robot& robot, const Vector<EffectSettings, MemoryBudgets::Game>* const effects,
                                         const SoundEventRef* const sound, const Vector3D& position,
                                         Vector<EffectSettings, MemoryBudgets::Game>& startedEffects,
                                         Vector<SoundEvent*, MemoryBudgets::Game>& startedSounds)
{
    if (effects) {
        EffectService* const service = GameServices::Effects();
        for (const EffectSettings& effect : *effects) {
            if (!effect.IsValid())
                continue;
            if (service)
                service->StartEffectOnObject(effect, robot.GetOwner(), 0);
            startedEffects.PushBack(effect);
        }
    }
    if (sound) {
        auto* const event = new (MemoryBudgets::Game) SoundEvent();
        if (const SoundManager* const manager = SoundManager::GetInstance())
            manager->PrepareSoundEvent(*sound, *event);
        event->Start(position, robot.GetVelocity(), false);
        // The caller's list now holds the only pointer kept here, so its holder must delete the
        // event, as UpdateDamageStage and the destructor do.
        startedSounds.PushBack(event);
    }
}

// Stops the sounds but keeps them in the list, leaving deletion to the caller.
void RobotBehavior::StopEffects()
{
    for (SoundEvent* const sound : m_aStageSounds)
        sound->Stop(false);
}

void RobotBehavior::SetHitEffect(const Vector4D& colour, const float duration, const float timeLeft)
{
    // Fades the colour linearly: 0.2 seconds left of 0.5 gives a weight of 0.4. A duration of zero
    // or nearly zero gives 0 instead of dividing by it.
    const float weight = duration > 1.1920929e-7f ? timeLeft / duration : 0.0f;
    const Object* const owner = m_pRobot->GetOwner();
    if (auto* const model = owner ? static_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr)
        model->SetEffectColour(Vector4D(colour.x * weight, colour.y * weight, colour.z * weight, colour.w * weight));
}

void RobotBehavior::ApplyContactKnockback(Character* const player, const Vector3D& push)
{
    if (player)
        player->ApplyDamageAcceleration(push);
}

// With root motion enabled the animation decides where the robot is heading, and the stored target
// is ignored.
Vector3D RobotBehavior::GetTargetPosition() const
{
    const Object* const owner = m_pRobot->GetOwner();
    const auto* const animation = owner ? static_cast<const AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (!animation || !animation->IsRootMotionEnabled())
        return m_vTargetPosition;
    Vector3D offset;
    Quaternion rotation;
    animation->GetRootMotionDelta(offset, rotation);
    // The root motion offset is relative to the owner, so it is turned by the owner's rotation
    // before being added to the position. The owner cannot be null here, since the animation was
    // reached through it.
    return m_pRobot->GetPosition() + owner->GetRotation().Rotate(offset);
}

RobotBehaviorFactory& RobotBehaviorFactory::GetInstance()
{
    // Built on first use, so creators can register from static initialisers regardless of their
    // order.
    static RobotBehaviorFactory factory;
    return factory;
}

void RegisterRobotBehaviorCreator(const HString name, const RobotBehaviorCreator create)
{
    RobotBehaviorFactory& factory = RobotBehaviorFactory::GetInstance();
    // The first creator registered under a name stays; later ones with that name are ignored.
    if (!factory.IsRegistered(name))
        factory.Register(name, create);
    SetRobotBehaviorNameCheck(&IsRobotBehaviorName);
}

bool IsRobotBehaviorName(const String& name)
{
    // Find adds no name: a misspelt one is not interned.
    const HString known = HString::Find(name.CStr());
    // An empty result means the name was never interned, so it cannot have been registered either.
    return !known.IsEmpty() && RobotBehaviorFactory::GetInstance().IsRegistered(known);
}

RobotBehavior* CreateRobotBehavior(const HString name, Robot& robot)
{
    return RobotBehaviorFactory::GetInstance().Create(name, robot);
}

} // namespace Kestrum
