/*
 * Takes a pool of oil from spilled to burning to gone: it grows, hurts players in its fire box,
 * lights its linked neighbours and shrinks away. The authority changes m_iState through SetState;
 * on every peer ApplyState compares it with m_iAppliedState and starts a new state's visuals and
 * timers once. Tick runs Update first on the authority, then the splash, scale and hiding, then
 * ApplyState for replicated changes, and counts the burn and scale timers last. Place has to come
 * before Spill, since it sets the position, base rotation and fire box and hides the owner.
 */
#include "game/level/OilPool.h"

#include "core/math/GlobalRandom.h"
#include "core/math/Matrix3x3.h"
#include "core/math/Vector4D.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxLightControlComponent.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/characters/AttachedObjects.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/GameSettings.h"
#include "render/debug/DebugRenderer.h"
#include "world/components/EventNames.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/LightComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/level/LevelInstance.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float OilDegreesToRadians = 0.017453292f;
constexpr float OilPi = 3.14159265f;
constexpr std::uint32_t OilAllGroups = 0xFFFFFFFFu;
const char* const OilStateVariable = "OilState";

const char* OilStateName(const std::int32_t state)
{
    switch (state) {
    case OilPool::Oil:
        return "oil";
    case OilPool::Burning:
        return "burning";
    default:
        return "gone";
    }
}

void ReadOilTime(const IniSection& section, const char* key, float& field)
{
    float value = 0.0f;
    if (section.GetValue(String(key), value) && std::isfinite(value) && value >= 0.0f)
        field = value;
}

void ReadOilEffect(const IniSection& section, const char* key, EffectSettings& field)
{
    String text;
    if (section.GetValue(String(key), text))
        field.LoadFromString(text);
}

SceneManager* OilSceneManager()
{
    GameStateService* const state = GameServices::State();
    return state ? state->GetEngine().GetSceneManager() : nullptr;
}

OilPool* OilPoolOf(const ObjectHandle handle)
{
    Object* const object = handle.GetPtr();
    return object ? dynamic_cast<OilPool*>(object->GetGameComponent()) : nullptr;
}

// A timer is due at zero or below. It can end up to one step past zero, 0.05 less 0.1 leaving
// -0.05, and then rests there until it is set again, so callers test for <= 0 and not for
// equality.
void CountDownOilTimer(float& timer, const float seconds)
{
    if (timer > 0.0f)
        timer -= seconds;
}

} // namespace

void OilPoolConfig::Load(const IniSection& section)
{
    Vector<float, MemoryBudgets::Game> range;
    if (section.GetValue(String("OilDecalRotationSafeEdgeRange"), range) && range.GetSize() == 2 &&
        std::isfinite(range[0]) && std::isfinite(range[1])) {
        decalRotationSafeEdgeRange[0] = range[0] * OilDegreesToRadians;
        decalRotationSafeEdgeRange[1] = range[1] * OilDegreesToRadians;
    }
    Vector3D extents;
    if (section.GetValue(String("OilFireExtents"), extents) && extents.IsFinite() && extents.x >= 0.0f &&
        extents.y >= 0.0f && extents.z >= 0.0f)
        fireExtents = extents;
    section.GetValue(String("LimitOilDecalRotationAtSafeEdge"), limitDecalRotationAtSafeEdge);
    float nudge = 0.0f;
    if (section.GetValue(String("OilMeshZNudgeDistance"), nudge) && std::isfinite(nudge))
        meshZNudgeDistance = nudge;
    ReadOilTime(section, "OilFireIgniteNeighborDelay", igniteNeighbourDelay);
    ReadOilTime(section, "OilFireDuration", fireDuration);
    ReadOilTime(section, "FireFadeInTime", fireFadeInTime);
    ReadOilTime(section, "OilAttackFrequency", attackFrequency);
    ReadOilTime(section, "OilMeshScaleUpDuration", meshScaleUpDuration);
    ReadOilTime(section, "MeshScale", meshScale);
    ReadOilTime(section, "OilFireBurnPlayerDuration", burnPlayerDuration);
    ReadOilTime(section, "OilAttackDamage", attackDamage);
    ReadOilEffect(section, "OilBurningEffect", burningEffect);
    ReadOilEffect(section, "OilSplashEffect", splashEffect);
    String text;
    if (section.GetValue(String("OilFireLight"), text))
        fireLight.Load(text);
    ReadOilEffect(section, "OilFireLightEffect", fireLightEffect);
    GetValue(section, String("OilOnFireSoundEvent"), onFireSound);
}

OilPool::~OilPool()
{
    // The registration holds a pointer to this pool, so it has to go before the pool does.
    // m_listenedEvent is filled only when registering worked.
    if (!m_listenedEvent.IsEmpty())
        StopListeningToEvent(m_listenedEvent, this, &OilPool::OnIgniteEvent);
    StopBurningEffect(true);
    if (Object* const light = m_fireLight.GetPtr())
        DestroyAttachedObject(*light);
}

HString OilPool::GetTypeName() const
{
    static const HString name("OilPool");
    return name;
}

void OilPool::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
    m_config.Load(section);
    m_fireExtents = m_config.fireExtents;
    section.GetValue(String("OilChain"), m_chain);
    section.GetValue(String("IgniteEvent"), m_igniteEvent);
}

void OilPool::OnPostLoad()
{
    GameComponent::OnPostLoad();
    Object* const owner = GetOwner();
    if (!owner || (m_chain.IsEmpty() && m_igniteEvent.IsEmpty()) || m_bPlaced)
        return;
    // -1 keeps the configured half width and the null robot keeps the configured damage. Place
    // hides the owner, so it has to run before Spill, whose ApplyState shows it again.
    Place(owner->GetPosition(), -1.0f, nullptr);
    LinkLevelChain();
    if (!m_igniteEvent.IsEmpty() && m_listenedEvent.IsEmpty()) {
        const String name = QualifyEventName(m_igniteEvent, owner);
        if (ListenToEvent(name, this, &OilPool::OnIgniteEvent))
            m_listenedEvent = name;
        else
            std::fprintf(stderr, "Oil: pool \"%s\" cannot listen to \"%s\"\n", ObjectName(), name.CStr());
    }
    Spill();
}

void OilPool::LinkLevelChain()
{
    if (m_chain.IsEmpty())
        return;
    const SceneManager* const scene = OilSceneManager();
    const LevelInstance* const root = scene ? scene->GetRootInstance() : nullptr;
    if (!root)
        return;
    LevelInstance::ObjectHandleList objects;
    root->CollectObjects(objects, true);
    // The last pool of the same chain met before this one becomes its predecessor. With A, B and C
    // in object order, B's post-load links A to B and C's links B to C. The walk stops at this
    // pool, as later pools make their own link backwards.
    OilPool* previous = nullptr;
    for (const ObjectHandle handle : objects) {
        OilPool* const pool = OilPoolOf(handle);
        if (pool == this)
            break;
        if (pool && pool->m_chain == m_chain)
            previous = pool;
    }
    if (previous)
        LinkPools(previous, this);
}

void OilPool::OnIgniteEvent()
{
    Ignite();
}

void OilPool::HandleEvent(const HString eventName)
{
    (void)eventName;
    ApplyState();
}

GameComponent* OilPool::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) OilPool();
    copy->m_config = m_config;
    copy->m_placedPosition = m_placedPosition;
    copy->m_fireExtents = m_fireExtents;
    copy->m_fireBox = m_fireBox;
    copy->m_fBurnTimer = m_fBurnTimer;
    copy->m_fNeighbourTimer = m_fNeighbourTimer;
    copy->m_fAttackTimer = m_fAttackTimer;
    // Both states are copied together, so a copy of a burning pool sees no difference between them
    // and does not start the fire's sound and effects a second time.
    copy->m_iState = m_iState;
    copy->m_iAppliedState = m_iAppliedState;
    copy->m_baseOrientation = m_baseOrientation;
    copy->m_bPlaced = m_bPlaced;
    copy->m_bRobotFlag = m_bRobotFlag;
    copy->m_bAtSafeEdge = m_bAtSafeEdge;
    copy->m_bSplashPlayed = m_bSplashPlayed;
    copy->m_fScaleTimer = m_fScaleTimer;
    copy->m_fScaleFrom = m_fScaleFrom;
    copy->m_fScaleTo = m_fScaleTo;
    copy->m_fCurrentScale = m_fCurrentScale;
    copy->m_fDecalAngle = m_fDecalAngle;
    copy->m_fireSound = m_fireSound;
    copy->m_chain = m_chain;
    copy->m_igniteEvent = m_igniteEvent;
    // The effect and light objects and the neighbours stay with the original.
    return copy;
}

void OilPool::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // The field itself is registered, so a replicated value can arrive without SetState;
    // ApplyState notices it by comparing with m_iAppliedState.
    if (online)
        online->RegisterVariableKind4(&m_iState, this, HString(OilStateVariable), false);
}

void OilPool::Place(const Vector3D& position, const float xExtent, const Robot* const robot)
{
    Object* const owner = GetOwner();
    if (!owner || !position.IsFinite())
        return;
    // The rotation is kept without the decal angle, because ApplyTransform builds on it each time.
    // Starting from the owner's current rotation there would add one turn to the next.
    m_baseOrientation = owner->GetRotation();
    m_placedPosition = position + Vector3D(0.0f, 0.0f, m_config.meshZNudgeDistance);
    owner->SetPosition(m_placedPosition);
    m_fireExtents = m_config.fireExtents;
    // The box is axis-aligned around the raised point and only its x half width can be replaced:
    // at x = 100, an extent of 20 spans 80 to 120 and an xExtent of 50 spans 50 to 150.
    if (std::isfinite(xExtent) && xExtent >= 0.0f)
        m_fireExtents.x = xExtent;
    m_fireBox = AABB(m_placedPosition - m_fireExtents, m_placedPosition + m_fireExtents);
    if (auto* const lifetime = dynamic_cast<LifetimeComponent*>(owner->GetComponentByType(ComponentTypes::Lifetime)))
        lifetime->Activate();
    if (!m_fireLight.GetPtr() && m_config.fireLight.objectFile.IsValid()) {
        m_fireLight = CreateAttachedLight(m_config.fireLight, *owner);
        if (!m_fireLight.GetPtr())
            std::fprintf(stderr, "Oil: pool \"%s\" has no fire light: \"%s\" is not one object with a light\n",
                         ObjectName(), m_config.fireLight.objectFile.GetPathCStr());
    }
    if (Object* const light = m_fireLight.GetPtr()) {
        if (auto* const component = dynamic_cast<LightComponent*>(light->GetLightComponent()))
            component->SetIntensity(0.0f);
    }
    owner->SetHidden(true);
    if (SoundManager* const sound = SoundManager::GetInstance(); sound && m_config.onFireSound.IsValid())
        sound->PrepareSoundEvent(m_config.onFireSound, m_fireSound);
    if (robot) {
        // This overwrites the pool's own config, so clones made later carry the damage too. Zero,
        // negative or non-finite robot damage is ignored.
        const float damage = robot->GetMeleeDamage();
        if (std::isfinite(damage) && damage > 0.0f)
            m_config.attackDamage = damage;
    }
    m_bPlaced = true;
}

// Refusing burning and gone pools also keeps fire from running back: when A has lit B, B's
// attempts to light A do nothing.
void OilPool::Ignite()
{
    if (m_iState == Oil)
        SetState(Burning);
}

void OilPool::SetState(const std::int32_t state)
{
    // An unchanged state is refused as well, so a repeated call does not restart the burn timer or
    // the effects. An accepted one is applied at once, without waiting for the next Tick.
    if (!GameServices::IsAuthority() || state < Oil || state > Gone || state == m_iState)
        return;
    m_iState = state;
    std::fprintf(stderr, "Oil: pool \"%s\" state %s\n", ObjectName(), OilStateName(state));
    ApplyState();
}

void OilPool::LinkPools(OilPool* const first, OilPool* const second)
{
    // A pool cannot become its own neighbour. Null on one side clears the other side's link, so
    // LinkPools(pool, nullptr) makes pool the end of its row.
    if (first && second && first == second)
        return;
    Object* const firstOwner = first ? first->GetOwner() : nullptr;
    Object* const secondOwner = second ? second->GetOwner() : nullptr;
    if (first)
        first->m_next = secondOwner ? secondOwner->GetHandle() : ObjectHandle();
    if (second)
        second->m_previous = firstOwner ? firstOwner->GetHandle() : ObjectHandle();
}

OilPool* OilPool::GetPreviousPool() const
{
    return OilPoolOf(m_previous);
}

OilPool* OilPool::GetNextPool() const
{
    return OilPoolOf(m_next);
}

Vector4D OilPool::GetDebugColour() const
{
    switch (m_iState) {
    case Oil:
        return Vector4D(1.0f, 1.0f, 1.0f, 0.1f);
    case Burning:
        // The time burned is the duration less the timer. Blue marks the fade-in, when Update does
        // not attack yet: with a duration of 2, a fade-in of 0.5 and 1.6 left, 0.4 has passed and
        // the box is blue.
        return m_config.fireDuration - m_fBurnTimer <= m_config.fireFadeInTime ? Vector4D(0.0f, 0.0f, 1.0f, 0.1f)
                                                                               : Vector4D(1.0f, 0.0f, 0.0f, 0.1f);
    default:
        return Vector4D(0.2f, 0.2f, 0.2f, 0.1f);
    }
}

void OilPool::DrawDebug() const
{
    GameStateService* const state = GameServices::State();
    DebugRenderer* const renderer = state ? state->GetEngine().GetDebugRenderer() : nullptr;
    if (renderer)
        renderer->AddBox(GetDebugColour(),
                         AABB(m_placedPosition - m_fireExtents, m_placedPosition + m_fireExtents), false, 0.01f);
}

void OilPool::RandomiseDecalAngle()
{
    const float r = GlobalRandom::UniformRandomFloat32();
    if (m_bAtSafeEdge && m_config.limitDecalRotationAtSafeEdge) {
        const float from = m_config.decalRotationSafeEdgeRange[0];
        const float to = m_config.decalRotationSafeEdgeRange[1];
        m_fDecalAngle = from + (to - from) * r;
    } else {
        // Spreads r from 0..1 over a full turn, -pi to pi: 0.75 gives half pi, a quarter turn.
        m_fDecalAngle = (2.0f * r - 1.0f) * OilPi;
    }
}

// With finish the object is given up: it is told to go once empty, or is destroyed outright if it
// has no particle component, and the handle is cleared. Without finish the effect is only stopped
// and the handle stays, so that a later burn or the destructor can finish it.
void OilPool::StopBurningEffect(const bool finish)
{
    Object* object = m_burningEffect.GetPtr();
    if (!object)
        return;
    auto* const particles = dynamic_cast<FxParticleComponent*>(object->GetParticleComponent());
    if (particles) {
        particles->StopFx(m_config.burningEffect.effect);
        if (finish)
            particles->SetRemoveWhenEmpty(true);
    } else if (finish) {
        if (SceneManager* const scene = OilSceneManager())
            scene->DestroyObject(object);
    }
    if (finish)
        m_burningEffect = ObjectHandle();
}

void OilPool::ApplyState()
{
    if (m_iState < Oil || m_iState > Gone) {
        // A replicated value no pool has: keep the state last applied.
        ++m_uRefusedStates;
        std::fprintf(stderr, "Oil: pool \"%s\" refused state %d\n", ObjectName(), m_iState);
        m_iState = m_iAppliedState;
        return;
    }
    if (m_iState == m_iAppliedState)
        return;
    m_iAppliedState = m_iState;
    if (!GameServices::IsAuthority())
        std::fprintf(stderr, "Oil: pool \"%s\" takes state %s from the host\n", ObjectName(), OilStateName(m_iState));
    Object* const owner = GetOwner();
    if (m_iState == Oil) {
        // Angle and scale reach the owner before it is shown, so the pool does not appear for a
        // moment at its former size or angle.
        RandomiseDecalAngle();
        m_fCurrentScale = TinyScale;
        m_fScaleFrom = m_fCurrentScale;
        m_fScaleTo = m_config.meshScale;
        m_fScaleTimer = m_config.meshScaleUpDuration;
        ApplyTransform();
        m_bSplashPlayed = false;
        if (owner)
            owner->SetHidden(false);
    } else if (m_iState == Burning) {
        if (m_fireSound.HasEvent())
            StartSoundEventInRange(m_fireSound, m_placedPosition, Vector3D(), true);
        m_fNeighbourTimer = m_config.igniteNeighbourDelay;
        m_fBurnTimer = m_config.fireDuration;
        EffectService* const effects = GameServices::Effects();
        if (effects && m_config.burningEffect.IsValid()) {
            // The handle is about to be overwritten, so a fire left from an earlier burn has to be
            // finished while it can still be reached.
            StopBurningEffect(true);
            if (Object* const effect =
                    effects->StartEffectAtPosition(m_config.burningEffect, m_placedPosition, Quaternion::Identity, 0))
                m_burningEffect = effect->GetHandle();
        }
        Object* const light = m_fireLight.GetPtr();
        FxManager* const fx = effects ? effects->GetFxManager() : nullptr;
        if (light && fx && m_config.fireLightEffect.IsValid())
            fx->SpawnFxOnObject(m_config.fireLightEffect.effect, light);
        m_fAttackTimer = m_config.attackFrequency;
    } else {
        m_fireSound.KeyOffParameter(HString("time"));
        // The shrink starts at the present size, not the full one: a pool removed when it has
        // grown to 0.5 goes from 0.5 to TinyScale in the same duration.
        m_fScaleFrom = m_fCurrentScale;
        m_fScaleTo = TinyScale;
        m_fScaleTimer = m_config.meshScaleUpDuration;
        StopBurningEffect(false);
        if (Object* const light = m_fireLight.GetPtr()) {
            if (auto* const control =
                    dynamic_cast<FxLightControlComponent*>(light->GetComponentByType(LightControlComponent::TypeIndex)))
                control->LeavePhase(true, true);
        }
    }
}

void OilPool::ApplyTransform()
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    owner->SetRotation(m_baseOrientation * Quaternion::CreateFromRotationZ(m_fDecalAngle));
    owner->SetLocalMatrix(Matrix3x3::CreateScale(m_fCurrentScale, m_fCurrentScale, m_fCurrentScale));
}

void OilPool::FindObjectsInFireBox(Vector<ObjectHandle, MemoryBudgets::Physics>& found) const
{
    GameStateService* const state = GameServices::State();
    PhysXManager* const manager = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    const PhysXScene* const scene = manager ? manager->GetScene() : nullptr;
    if (scene)
        scene->OverlapBox(m_fireBox, OilAllGroups, false, &found, nullptr);
}

void OilPool::Attack()
{
    ++m_uAttacks;
    Vector<ObjectHandle, MemoryBudgets::Physics> found;
    FindObjectsInFireBox(found);
    Vector3D direction = m_config.damageDirection;
    // The squared length is compared with the squared threshold. Normalising a direction of almost
    // no length would divide by about zero, so such a direction, or a non-finite one, is replaced
    // by a default vector in the damage.
    const bool hasDirection = direction.IsFinite() && direction.LengthSquared() >= TinyScale * TinyScale;
    if (hasDirection)
        direction.Normalize();
    for (const ObjectHandle handle : found) {
        Object* const object = handle.GetPtr();
        auto* const player = object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
        if (!player)
            continue;
        player->SetOnFire(m_config.burnPlayerDuration);
        DamageInfo damage;
        damage.Amount = m_config.attackDamage;
        damage.Type = DamageType_Explosive;
        damage.HitPosition = m_placedPosition;
        damage.Direction = hasDirection ? direction : Vector3D();
        player->TakeDamage(damage);
    }
}

void OilPool::Update(const float seconds)
{
    CountDownOilTimer(m_fNeighbourTimer, seconds);
    if (m_iState != Burning)
        return;
    // The attack timer stands still during the fade-in. With a fade-in of 0.5 and an
    // attackFrequency of 1, the first hit comes about 1.5 seconds after ignition. The frequency is
    // thus a period in seconds, and 0 attacks on every tick past the fade-in.
    if (m_config.fireDuration - m_fBurnTimer > m_config.fireFadeInTime) {
        CountDownOilTimer(m_fAttackTimer, seconds);
        if (m_fAttackTimer <= 0.0f) {
            m_fAttackTimer = m_config.attackFrequency;
            Attack();
        }
    }
    // The timer is not set again, so the neighbours are asked on each further tick of the burn.
    // Ignite ignores those already burning or gone, while one that turns to oil meanwhile is still
    // lit.
    if (m_fNeighbourTimer <= 0.0f) {
        if (OilPool* const previous = GetPreviousPool())
            previous->Ignite();
        if (OilPool* const next = GetNextPool())
            next->Ignite();
    }
    // Checked last, so the tick that ends the burn can still attack and spread.
    if (m_fBurnTimer <= 0.0f)
        SetState(Gone);
}

void OilPool::Tick(const float seconds)
{
    // A negative or non-finite step counts as zero. A NaN in a timer would fail both the > 0 and
    // the <= 0 test, and the pool would never burn out.
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    if (GameServices::IsAuthority())
        Update(dt);
    Object* const owner = GetOwner();
    if (m_iAppliedState == Oil && !m_bSplashPlayed) {
        m_bSplashPlayed = true;
        if (EffectService* const effects = GameServices::Effects(); effects && m_config.splashEffect.IsValid())
            effects->StartEffectAtPosition(m_config.splashEffect, m_placedPosition, Quaternion::Identity, 0);
    } else if (m_iAppliedState == Burning) {
        if (owner)
            owner->SetHidden(false);
    } else if (m_iAppliedState == Gone && m_fScaleTimer <= 0.0f) {
        // Hidden only once the shrink has run out. Setting the current scale here makes
        // previousScale equal to m_fScaleTo, so a gone pool does not write its transform again on
        // every tick.
        if (owner)
            owner->SetHidden(true);
        m_fScaleTimer = -1.0f;
        m_fCurrentScale = TinyScale;
    }
    const float duration = m_config.meshScaleUpDuration;
    const float previousScale = m_fCurrentScale;
    // Linear between the two scales: with a duration of 0.2 and 0.05 left, 1 - 0.25 puts the scale
    // three quarters of the way. A duration of about zero skips the division and jumps to the
    // target.
    if (m_fScaleTimer > 0.0f && duration > TinyScale)
        m_fCurrentScale = m_fScaleFrom + (m_fScaleTo - m_fScaleFrom) * (1.0f - m_fScaleTimer / duration);
    else
        m_fCurrentScale = m_fScaleTo;
    if (m_bPlaced && (m_fCurrentScale != previousScale || m_fScaleTimer > 0.0f))
        ApplyTransform();
    ApplyState();
    // These two run on every peer, since the scale is animated everywhere; the attack and
    // neighbour timers are counted only in the authority's Update.
    CountDownOilTimer(m_fBurnTimer, dt);
    CountDownOilTimer(m_fScaleTimer, dt);
}

const char* OilPool::ObjectName() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetShortName().CStr() : "";
}

} // namespace Kestrum
