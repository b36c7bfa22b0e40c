/*
 * Takes a damageable level object through an ordered list of damage levels, the last of which is
 * its explosion. On the host, damage may wait in a queue before ProcessDamage turns the remaining
 * health into a level, applied at once or after a random delay that UpdateState counts down.
 * ApplyDamageLevel is the shared step behind damage, events, contacts and replication. The host
 * decides levels and death, and clients follow the replicated values through HandleEvent. Settings
 * must be in place before post-load, which builds the per-level lists of events, sounds and
 * lights.
 */
#include "game/level/HazardComponent.h"

#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxSpawnData.h"
#include "game/characters/DamageInfo.h"
#include "game/level/HazardDamageQueue.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/HazardSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/WeaponHit.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/EventNames.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/level/LevelDataReader.h"
#include "world/math/PackedAngle.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Delays and durations below this count as none.
constexpr float HazardDoubleEpsilon = 2.220446e-16f;
// Compared with a squared length before a vector is divided by its length, so a vector close to
// zero is left as it is.
constexpr float HazardNormalizeEpsilon = 1.4210855e-14f;
constexpr std::uint32_t FrozenYPositionFlag = 4;
// PhysX contact pair flags: start of touch, and start of touch above the force threshold.
constexpr std::uint32_t DetonatingContactFlags = 0x102u;
// The upper bound on both sides of the hit effect call: SendHitEffect clamps to it and
// ReceivePlayHitEffect refuses anything above. A damage type numbered higher would not reach the
// clients as itself.
constexpr std::uint16_t HighestDamageType = DamageType_None;

// Gives an empty string for a missing object, because the result is printed with %s, which must
// not get a null pointer.
const char* HazardObjectName(const Object* object)
{
    return object ? object->GetName().CStr() : "";
}

PhysXActorComponent* HazardActor(const Object* object)
{
    return object ? dynamic_cast<PhysXActorComponent*>(object->GetPhysXActorComponent()) : nullptr;
}

OnlineComponent* HazardOnline(const Object* object)
{
    return object ? dynamic_cast<OnlineComponent*>(object->GetOnlineComponent()) : nullptr;
}

SceneManager* HazardScene()
{
    GameStateService* const state = GameServices::State();
    return state ? state->GetEngine().GetSceneManager() : nullptr;
}

bool HazardLevelIsPlaying()
{
    const GameStateService* const state = GameServices::State();
    return state && state->IsLevelActive();
}

std::int32_t HazardPlayerCount()
{
    const LevelService* const level = GameServices::Level();
    const std::uint32_t players = level ? level->GetPlayerCountForGameplay() : 0u;
    // At least one player is assumed, so settings scaled by player count get a usable number even
    // without a level service or before anyone has joined.
    return static_cast<std::int32_t>(std::max<std::uint32_t>(1u, players));
}

std::uint32_t HazardDifficulty()
{
    const LevelService* const level = GameServices::Level();
    return level ? level->GetDifficultyRating() : 1u;
}

// Stores an object as a plain number that can wait in the damage queue. -1 stands for no object,
// and ObjectOfHandleValue reads every negative value that way.
std::int32_t HandleValue(const Object* object)
{
    return object ? static_cast<std::int32_t>(object->GetHandle().GetValue()) : -1;
}

Object* ObjectOfHandleValue(const std::int32_t value)
{
    return value < 0 ? nullptr : ObjectHandle(static_cast<std::uint32_t>(value)).GetPtr();
}

bool IsHazardObject(const Object* object)
{
    return object && object->GetObjectType() == ObjectType_DamageableGeometry;
}

void StopLevelEffect(Object* owner, const HazardDamageState& level)
{
    auto* const particles = owner ? dynamic_cast<FxParticleComponent*>(owner->GetParticleComponent()) : nullptr;
    if (particles && level.particleEffect.IsValid())
        particles->StopFx(level.particleEffect.effect);
}

void DestroyHazardObject(Object* object)
{
    // A second call for the same object does nothing while its deletion is pending. An object
    // without an owning scene can only be marked.
    if (!object || object->IsPendingDeletion())
        return;
    if (IObjectOwner* const scene = object->GetOwner())
        scene->DestroyObject(object);
    else
        object->MarkPendingDeletion();
}

} // namespace

const HString& HazardComponent::ExplodeNowEventName()
{
    static const HString name("ExplodeNow");
    return name;
}

HazardComponent::HazardComponent()
{
    // A hazard never turns to a replicated facing.
    SetAppliesReplicatedFacing(false);
}

HazardComponent::~HazardComponent()
{
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // The callback holds a pointer to this component, so it has to be removed before the
        // component goes; otherwise a later event would call into freed memory.
        if (m_bEventCallbackAdded && m_iEventId >= 0)
            events->RemoveCallback(m_iEventId, this, &HazardComponent::AdvanceOneLevel);
        if (m_iExplodeEventId >= 0 && events->IsEventRegistered(m_iExplodeEventId))
            events->UnregisterEvent(m_iExplodeEventId);
    }
    // Takes back the mark that AttachTo made, so that it does not outlive the hazard.
    if (m_bAttached && GetOwner())
        Robot::SetHazardAttachedToRobot(GetOwner()->GetHandle(), false);
}

HString HazardComponent::GetTypeName() const
{
    if (m_pSettings && !m_pSettings->GetName().IsEmpty())
        return HString(m_pSettings->GetName().CStr());
    static const HString name("HazardComponent");
    return name;
}

void HazardComponent::SetOwner(Object* const owner)
{
    Character::SetOwner(owner);
    // The type is how hazards recognise each other: IsHazardObject and the source check in
    // ProcessDamage go by it.
    if (owner)
        owner->SetObjectType(ObjectType_DamageableGeometry);
}

bool HazardComponent::IsHostMachine()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    // Without a network manager the machine counts as host, so a game played alone runs all the
    // host branches.
    return !network || network->IsServer();
}

std::int32_t HazardComponent::GetLevelCount() const
{
    // Zero also stands for a hazard that has no settings yet, and most of the methods below return
    // early on it.
    return m_pSettings ? static_cast<std::int32_t>(m_pSettings->damageStates.GetSize()) : 0;
}

const HazardDamageState* HazardComponent::GetLevel(const std::int32_t level) const
{
    // Null outside the list, so callers with an unchecked index must test the result. The pointer
    // leads into the shared settings, not into a copy.
    if (level < 0 || level >= GetLevelCount())
        return nullptr;
    return &m_pSettings->damageStates[static_cast<std::uint32_t>(level)];
}

ObjectHandle HazardComponent::GetLevelLight(const std::int32_t level) const
{
    // The list of lights is filled by post-load, so it can be shorter than the list of levels; an
    // invalid handle is returned then.
    return level >= 0 && static_cast<std::uint32_t>(level) < m_levelLights.GetSize()
               ? m_levelLights[static_cast<std::uint32_t>(level)]
               : ObjectHandle();
}

// Settings.

void HazardComponent::SetHazardSettings(const HazardComponentSettings* const settings)
{
    // Only the pointer is kept, so the settings must outlive the component. Setting them starts
    // the hazard over at level 0 with full health, while null leaves the health unchanged.
    m_pSettings = settings;
    m_iCurrentLevel = 0;
    m_iReplicatedLevel = 0;
    m_iPendingLevel = 0;
    m_fDelayTimer = 0.0f;
    if (!settings)
        return;
    const float health = settings->GetValueForPlayerCount(HazardPlayerCount(), HazardDifficulty());
    SetMaxHealth(health);
    SetHealth(health);
    ReadPlayerCountValues();
    m_eventName = settings->eventName;
    m_explodeEventName = settings->triggeredEventOnExplode;
    m_hitSound.Reset();
    if (const SoundManager* const sounds = SoundManager::GetInstance();
        sounds && settings->projectileHitSoundEvent.IsValid())
        sounds->PrepareSoundEvent(settings->projectileHitSoundEvent, m_hitSound);
}

void HazardComponent::ReadPlayerCountValues()
{
    Vector2D range;
    float players = 1.0f;
    float robots = 1.0f;
    // When the settings give no values, the four members keep what they had. DealExplosion uses
    // them for the last level only.
    if (m_pSettings->GetDamageForPlayerCount(range, players, robots, HazardPlayerCount(), HazardDifficulty())) {
        m_fMinDamage = range.x;
        m_fMaxDamage = range.y;
        m_fPlayerDamageMultiplier = players;
        m_fRobotDamageMultiplier = robots;
    }
}

void HazardComponent::LoadSettings(const IniSection& section)
{
    Character::LoadSettings(section);
    SetAppliesReplicatedFacing(false);
    String kind;
    const LevelService* const level = GameServices::Level();
    // A hazard without a type, or loaded without a level service, stays without settings and so
    // has no levels.
    if (!section.GetValue(String("HazardType"), kind) || !level)
        return;
    const HazardComponentSettings* const settings = level->GetLevelSettings().GetHazardSettings(kind);
    if (!settings) {
        std::fprintf(stderr, "Hazards: \"%s\" names HazardType \"%s\", which the level does not have\n",
                     HazardObjectName(GetOwner()), kind.CStr());
        return;
    }
    // Must come before the two keys below: it fills both event names from the shared settings, and
    // the object's own section may then replace them.
    SetHazardSettings(settings);
    section.GetValue(String("EventName"), m_eventName);
    section.GetValue(String("TriggeredEventOnExplode"), m_explodeEventName);
    // An object loaded while the level is already being played is post-loaded here. This has to
    // follow the event names, which post-load scopes and registers.
    if (HazardLevelIsPlaying() && !IsPostLoaded())
        OnPostLoad();
}

void HazardComponent::OnPostLoad()
{
    Character::OnPostLoad();
    if (NetworkManager* const network = NetworkManager::GetInstance())
        BindRemoteCalls(*network);
    Object* const owner = GetOwner();
    if (IsHostMachine()) {
        SetCollisionGroup(HazardGroup);
        SetPhysicsGroup(HazardGroup);
    }
    const std::int32_t count = GetLevelCount();
    if (!owner || count == 0)
        return;
    // A hazard can be attached before its post-load. The online settings that AttachTo switched
    // off must then stay off.
    if (!m_bAttached) {
        if (OnlineComponent* const online = HazardOnline(owner)) {
            online->SetFlag(true);
            online->SetApplyOrientation(true);
            online->SetSmoothing(false);
        }
    }
    // Level 0 exists here, since a count of zero has already returned.
    if (GetLevel(0)->lockPhysicsToPlane || m_bAttached)
        RaiseFrozenYFlag();

    GameEventManager* const events = GameEventManager::GetInstance();
    const SoundManager* const sounds = SoundManager::GetInstance();
    m_levelEvents.Clear();
    m_levelSounds.Clear();
    // Lights from an earlier post-load are destroyed before their handles are dropped; afterwards
    // nothing here could find them to hide or remove them.
    for (const ObjectHandle& light : m_levelLights)
        DestroyHazardObject(light.GetPtr());
    m_levelLights.Clear();
    // Each pass adds one entry to all three lists, even if the level has no event, sound or light.
    // ApplyDamageLevel depends on the index in a list being the number of the level.
    for (std::int32_t index = 0; index < count; ++index) {
        const HazardDamageState& level = *GetLevel(index);
        m_levelEvents.PushBack(Vector<std::int32_t, MemoryBudgets::Game>());
        if (events && !level.triggeredEvent.IsEmpty()) {
            const String name = QualifyEventName(level.triggeredEvent, owner);
            std::int32_t id = events->FindEvent(name);
            // An id that is found may no longer be registered, so the name is registered again in
            // that case as well.
            if (id < 0 || !events->IsEventRegistered(id))
                id = events->RegisterEvent(name);
            if (id >= 0 && !m_levelEvents.Back().Contains(id))
                m_levelEvents.Back().PushBack(id);
        }
        m_levelSounds.PushBack(SoundEvent());
        if (sounds && level.soundEvent.IsValid())
            sounds->PrepareSoundEvent(level.soundEvent, m_levelSounds.Back());
        m_levelLights.PushBack(level.attachedLight.CreateLight(*owner, true));
    }
    if (events && !m_explodeEventName.IsEmpty()) {
        m_explodeEventName = QualifyEventName(m_explodeEventName, owner);
        std::int32_t id = events->FindEvent(m_explodeEventName);
        if (id < 0 || !events->IsEventRegistered(id))
            id = events->RegisterEvent(m_explodeEventName);
        m_iExplodeEventId = id;
        // The explosion's event joins the last level's list, so reaching that level fires it along
        // with the level's own event. The check for a duplicate keeps one event from firing twice
        // when both settings name it.
        auto& last = m_levelEvents[static_cast<std::uint32_t>(count - 1)];
        if (id >= 0 && !last.Contains(id))
            last.PushBack(id);
    }
    if (events && !m_eventName.IsEmpty() && !m_bEventCallbackAdded) {
        m_eventName = QualifyEventName(m_eventName, owner);
        std::int32_t id = events->FindEvent(m_eventName);
        if (id < 0 || !events->IsEventRegistered(id))
            id = events->RegisterEvent(m_eventName);
        m_iEventId = id;
        // The flag is set only if the callback was really added. It stops a second post-load from
        // adding another, which would advance two levels for one event, and it tells the
        // destructor whether there is something to remove.
        m_bEventCallbackAdded = id >= 0 && events->AddCallback(id, this, &HazardComponent::AdvanceOneLevel);
    }
}

void HazardComponent::InitializeAnimationControlParameters()
{
    Character::InitializeAnimationControlParameters();
    m_uHealthParameterId = GetControlParameterId(String("Health"));
}

// Physics.

void HazardComponent::RaiseFrozenYFlag()
{
    if (PhysXActorComponent* const actor = HazardActor(GetOwner()))
        actor->RaiseBodyFlag(FrozenYPositionFlag);
}

void HazardComponent::SetPhysicsGroup(const std::uint16_t group)
{
    if (PhysXActorComponent* const actor = HazardActor(GetOwner()))
        actor->SetCollisionGroup(group);
}

void HazardComponent::ReapplyPhysicsSettings()
{
    // Runs once the queued physics of a new model has been created, since the new body needs the
    // group and the frozen axis applied again. Clearing the pending flag lets the acceleration and
    // the spawn timer go on.
    const HazardDamageState* const level = GetLevel(m_iCurrentLevel);
    if (!level)
        return;
    m_bPhysicsPending = false;
    if (level->lockPhysicsToPlane || m_bAttached)
        RaiseFrozenYFlag();
    SetPhysicsGroup(m_bAttached ? AttachedHazardGroup : HazardGroup);
}

void HazardComponent::OnPhysicsCollectionInstanced(const PhysXCollection&)
{
    ReapplyPhysicsSettings();
}

void HazardComponent::AttachTo(Object& object)
{
    m_attachedTo = object.GetHandle();
    // Set even without an owner, because other steps read it: post-load leaves the online settings
    // alone, acceleration is skipped and debris gets another object type.
    m_bAttached = true;
    Object* const owner = GetOwner();
    if (!owner)
        return;
    Robot::SetHazardAttachedToRobot(owner->GetHandle(), true);
    SetPhysicsGroup(AttachedHazardGroup);
    if (OnlineComponent* const online = HazardOnline(owner); online && IsHostMachine()) {
        // Once attached, the hazard stops sending a position and orientation of its own. Only the
        // host changes this.
        online->SetSendPosition(false);
        online->SetSendOrientation(false);
        online->SetFlag(false);
        online->SetApplyOrientation(false);
    }
}

// Damage.

void HazardComponent::TakeDamage(const DamageInfo& info)
{
    HazardDamageQueue* const queue = HazardDamageQueue::GetActive();
    Object* const owner = GetOwner();
    // Clients drop damage here. Their level and death come from the host's replicated values.
    if (!IsHostMachine() || GetLevelCount() == 0 || !owner)
        return;
    HazardDamageEntry entry;
    // The source and the objects are noted as handle numbers next to the copied info, because its
    // pointers may no longer be valid by the time a queued entry is applied. Without an active
    // queue the entry takes the same path at once.
    entry.hazardHandle = HandleValue(owner);
    entry.sourceHandle = HandleValue(info.Source ? info.Source->GetOwner() : nullptr);
    entry.secondHandle = HandleValue(info.SourceObject);
    entry.damage = info;
    if (queue)
        queue->Queue(entry);
    else
        ApplyQueuedDamage(entry);
}

bool HazardComponent::IsQueuedDamageStale(const HazardDamageEntry& entry)
{
    const Object* const hazard = ObjectOfHandleValue(entry.hazardHandle);
    if (!hazard || !dynamic_cast<HazardComponent*>(hazard->GetGameComponent()))
        return true;
    // Stale means that an object was named and is gone, not that none was named. A handle of -1
    // compares false with false and passes, while a handle of 12 that no longer resolves compares
    // true with false and drops the entry.
    if ((entry.sourceHandle >= 0) != (ObjectOfHandleValue(entry.sourceHandle) != nullptr))
        return true;
    return (entry.secondHandle >= 0) != (ObjectOfHandleValue(entry.secondHandle) != nullptr);
}

void HazardComponent::ApplyQueuedDamage(const HazardDamageEntry& entry)
{
    if (IsQueuedDamageStale(entry))
        return;
    // The stale check has just shown that the handle resolves to a hazard, so neither the object
    // nor the cast can be null here.
    auto* const hazard = dynamic_cast<HazardComponent*>(ObjectOfHandleValue(entry.hazardHandle)->GetGameComponent());
    // The pointers of the copy are found again: what they named may have gone while the entry waited.
    DamageInfo damage = entry.damage;
    Object* const source = ObjectOfHandleValue(entry.sourceHandle);
    damage.Source = source ? dynamic_cast<Character*>(source->GetGameComponent()) : nullptr;
    damage.SourceObject = ObjectOfHandleValue(entry.secondHandle);
    hazard->ProcessDamage(damage);
}

bool HazardComponent::IsFromHazard(const DamageInfo& info) const
{
    return IsHazardObject(info.SourceObject) || (info.Source && IsHazardObject(info.Source->GetOwner()));
}

void HazardComponent::ProcessDamage(const DamageInfo& info)
{
    if (!m_pSettings || GetLevelCount() == 0)
        return;
    Object* const owner = GetOwner();
    // True for the damage over time that UpdateState deals to its own hazard. Such damage plays no
    // hit effect, does not alert a carrier and leaves the last damager as it was.
    const bool fromItself = info.Source == this;
    bool accepted = false;
    // A hazard as source object is judged before the attacker: its own damage is always taken,
    // another hazard's only if the settings allow it. Otherwise the type of the attacker's object
    // decides. Damage with neither a hazard object nor an attacker that has an object stays
    // refused.
    if (IsHazardObject(info.SourceObject)) {
        accepted = info.SourceObject == owner || m_pSettings->damagedByHazardObjects;
    } else if (info.Source && info.Source->GetOwner()) {
        switch (info.Source->GetOwner()->GetObjectType()) {
        case ObjectType_Player:
            accepted = m_pSettings->damagedByPlayers;
            break;
        case ObjectType_Robot:
            accepted = m_pSettings->damagedByRobots;
            break;
        case ObjectType_DamageableGeometry:
            accepted = m_pSettings->damagedByHazardObjects;
            break;
        default:
            accepted = true;
            break;
        }
    }
    if (!accepted) {
        if (IsHostMachine() && m_pSettings->playImpactEffectEvenForDamageFromNonDamagingTypes && !fromItself)
            SendHitEffect(info);
        return;
    }

    // The base lowers the health first, because the percentage below has to be that of the health
    // left after this hit.
    Character::TakeDamage(info);
    // Damage the hazard does to itself keeps the earlier damager, so an explosion that follows
    // from burning is still credited to whoever hit it last. Damage without an attacker clears the
    // credit.
    if (!info.Source || !info.Source->GetOwner())
        m_lastDamager = ObjectHandle();
    else if (!fromItself)
        m_lastDamager = info.Source->GetOwner()->GetHandle();

    const float maximum = GetMaxHealth();
    const float percent = maximum > 0.0f ? GetHealth() / maximum * 100.0f : 0.0f;
    // The last level whose threshold is at or above the health wins, and the search starts at the
    // current level, so damage never takes a hazard back. With thresholds of 100, 50 and 0
    // percent, health at 40 percent gives level 1; only at 0 percent does level 2 match.
    std::int32_t found = m_iCurrentLevel;
    for (std::int32_t index = m_iCurrentLevel; index < GetLevelCount(); ++index) {
        if (GetLevel(index)->healthPercent >= percent)
            found = index;
    }
    bool appliedAtOnce = false;
    // A level that is already waiting is not chosen again, so further hits do not restart its
    // delay.
    if (found != m_iCurrentLevel && found != m_iPendingLevel) {
        const HazardDamageState& level = *GetLevel(found);
        const float low = level.delayRange.x;
        // An even spread between the two ends of the range: 1 to 3 seconds with a random value of
        // 0.25 gives 1.5 seconds.
        const float delay = low + (level.delayRange.y - low) * GlobalRandom::UniformRandomFloat32();
        if ((!IsFromHazard(info) && level.delayAppliesOnlyToHazardDamage) || delay < HazardDoubleEpsilon) {
            ApplyDamageLevel(found);
            appliedAtOnce = true;
        } else {
            // The level just before the delayed one shows during the wait: a hit that takes level
            // 0 to level 3 applies 2 now and 3 later. This must come before the next two lines,
            // because ApplyDamageLevel resets both the pending level and the timer. If that level
            // is already current, the call changes nothing.
            if (found > 0)
                ApplyDamageLevel(found - 1);
            m_iPendingLevel = found;
            m_fDelayTimer = delay;
        }
    }
    // With a delayed level the death waits too, and UpdateState calls it when the timer has run
    // out.
    if (appliedAtOnce && GetHealth() <= 0.0f && !HasDied())
        Died();

    if (!fromItself && m_bAttached && owner) {
        const Object* const carrier = m_attachedTo.GetPtr();
        // The carrier may have been deleted since the hazard was attached, so its handle is
        // resolved on every hit.
        auto* const robot = carrier ? dynamic_cast<Robot*>(carrier->GetGameComponent()) : nullptr;
        if (robot && robot->GetBehavior())
            robot->GetBehavior()->OnOwnedHazardDamaged(owner->GetHandle(), info);
    }
    // At most one effect between two updates, however many hits come in; UpdateState clears the
    // flag.
    if (IsHostMachine() && !fromItself && !m_bHitEffectPlayed)
        SendHitEffect(info);
}

void HazardComponent::SendHitEffect(const DamageInfo& info)
{
    Vector3D direction = info.Direction;
    // Only the heading in the ground plane is sent, packed into 16 bits.
    direction.z = 0.0f;
    const auto packed = static_cast<std::uint16_t>(DirectionToPackedAngle(direction));
    // Kept within the range that receivers accept, since they refuse the whole call for a type
    // above it.
    const auto type = static_cast<std::uint16_t>(std::clamp<std::int32_t>(info.Type, 0, HighestDamageType));
    PlayHitEffect(info.HitPosition, packed, type);
}

void HazardComponent::PlayHitEffect(const Vector3D& position, const std::uint16_t packedDirection,
                                    const std::uint16_t damageType)
{
    // With neither an effect nor a sound to play, the call is not sent to the clients either.
    if (!m_pSettings || (!m_pSettings->impactParticleEffect.IsValid() && !m_hitSound.HasEvent()))
        return;
    m_bHitEffectPlayed = true;
    ++m_uHitEffects;
    NetworkManager* const network = NetworkManager::GetInstance();
    const OnlineComponent* const online = HazardOnline(GetOwner());
    // Only a host with connections passes the effect on. A client that plays a received effect
    // runs this same method but fails the server test, so the call is not repeated.
    if (network && network->IsServer() && network->GetConnectionCount() > 0 && online) {
        if (const Net::NetworkIDObject* const target = online->GetNetworkObject(ComponentTypes::Game))
            network->CallRPC(GetRPCName(RPCNames::HazardComponent_PlayHitEffect), target, position, packedDirection,
                             damageType, Net::UnassignedNetworkGuid);
    }
    if (EffectService* const effects = GameServices::Effects(); effects && m_pSettings->impactParticleEffect.IsValid()) {
        // Unpacked on the host as well, so it shows the same rounded direction as the clients do.
        const Vector3D direction = PackedAngleToDirection(packedDirection);
        const Quaternion rotation = Quaternion::CreateFromDirections(direction, Vector3D(0.0f, 0.0f, -1.0f));
        effects->StartEffectAtPosition(m_pSettings->impactParticleEffect, position, rotation, FxSpawnData::NoPlayer);
    }
    if (damageType == DamageType_Projectile) {
        ++m_uHitSounds;
        m_hitSound.Start(position, Vector3D(), false);
    }
}

// The place the hit effect's call is addressed to, once it has its id: what a peer needs to reach the hazard.
void HazardComponent::LogNetworkIdOnce()
{
    if (m_bNetworkIdLogged)
        return;
    const OnlineComponent* const online = HazardOnline(GetOwner());
    const Net::NetworkIDObject* const place = online ? online->GetNetworkObject(ComponentTypes::Game) : nullptr;
    // The id may be assigned some time after post-load, so this is tried on every update until one
    // is there.
    if (!place || place->GetNetworkID() == Net::UnassignedNetworkID)
        return;
    m_bNetworkIdLogged = true;
    std::fprintf(stderr, "Hazards: \"%s\" network id %llu\n", HazardObjectName(GetOwner()),
                 static_cast<unsigned long long>(place->GetNetworkID()));
}

void HazardComponent::RefuseCall(const char* const why)
{
    ++m_uRefusedCalls;
    std::fprintf(stderr, "Hazards: refused PlayHitEffect for \"%s\": %s\n", HazardObjectName(GetOwner()), why);
}

void HazardComponent::ReceivePlayHitEffect(const Vector3D& position, const std::uint16_t packedDirection,
                                           const std::uint16_t damageType)
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || network->IsServer()) {
        RefuseCall("only clients play the host's hit effects");
        return;
    }
    // A client's first connection is the host, and a call from any other sender is refused.
    if (network->GetConnectionCount() == 0 || !(network->GetRPCSender() == network->GetConnections()[0])) {
        RefuseCall("not sent by the host");
        return;
    }
    // Values from the network are checked before use, because a position that is NaN or infinite
    // would go straight into the effect and sound systems.
    if (!position.IsFinite()) {
        RefuseCall("the position is not finite");
        return;
    }
    if (damageType > HighestDamageType) {
        RefuseCall("the damage type is out of range");
        return;
    }
    PlayHitEffect(position, packedDirection, damageType);
}

void HazardComponent::BindRemoteCalls(NetworkManager& network)
{
    // Every hazard comes through here in its post-load, but the call is to be bound only once per
    // manager.
    if (network.IsRPCBound(static_cast<std::uint8_t>(RPCNames::HazardComponent_PlayHitEffect)))
        return;
    network.BindRPC<RPCNames::HazardComponent_PlayHitEffect>(&HazardComponent::ReceivePlayHitEffect);
}

// Levels.

void HazardComponent::ApplyDamageLevel(const std::int32_t newLevel)
{
    const HazardDamageState* const target = GetLevel(newLevel);
    Object* const owner = GetOwner();
    // Asking for the current level again does nothing, so a repeated request or replicated value
    // cannot run a level's blast and events twice.
    if (!target || !owner || newLevel == m_iCurrentLevel)
        return;
    // These totals and the timer belong to the level being left. The new one starts counting from
    // zero.
    m_fDamageOverTime = 0.0f;
    m_fAreaDamage = 0.0f;
    m_fAccelerationTimer = 0.0f;
    const std::int32_t oldLevel = m_iCurrentLevel;
    // Set before any effect or event below runs, so code they call already sees the new level.
    // Making the pending level equal to it also cancels a delay that is still running.
    m_iCurrentLevel = newLevel;
    m_iPendingLevel = newLevel;
    m_fDelayTimer = 0.0f;
    if (const HazardDamageState* const old = GetLevel(oldLevel)) {
        // Only the level being left is cleaned up. An effect marked as persisting goes on until
        // Died stops it.
        if (!old->particlePersists)
            StopLevelEffect(owner, *old);
        if (Object* const light = GetLevelLight(oldLevel).GetPtr())
            light->SetHidden(true);
    }
    const bool host = IsHostMachine();
    if (host) {
        m_iReplicatedLevel = newLevel;
        m_vAcceleration = Vector3D();
        m_vPostAccelerationSpin = Vector3D();
    }
    std::fprintf(stderr, "Hazards: \"%s\" damage level %d\n", HazardObjectName(owner), static_cast<int>(newLevel));

    const bool last = IsAtLastLevel();
    if (last) {
        const Vector3D position = GetPosition();
        std::fprintf(stderr, "Hazards: \"%s\" exploded at (%.1f, %.1f, %.1f)\n", HazardObjectName(owner),
                     static_cast<double>(position.x), static_cast<double>(position.y),
                     static_cast<double>(position.z));
    }
    // Tells whether the object stays after this level. If it does not, effects are placed in the
    // world instead of on the object, where they would go with it. A last level with no
    // persistence and a death delay of 0 gives false.
    const bool lingers = !last || m_pSettings->persistAfterDeath || m_pSettings->deathDelay >= HazardDoubleEpsilon;
    bool modelDone = false;
    bool soundDone = false;
    bool particlesDone = false;
    bool lightDone = false;
    bool accelerationDone = false;
    bool debrisDone = false;
    // Goes from the new level down through those that were skipped: a step from 0 to 3 visits 3, 2
    // and 1. For the model, sound, light, acceleration and debris, the highest level that has one
    // wins. Blasts and events run for every level visited. A step to a lower level skips the loop.
    for (std::int32_t index = newLevel; index > oldLevel; --index) {
        const HazardDamageState& level = *GetLevel(index);
        const std::uint32_t slot = static_cast<std::uint32_t>(index);
        if (!modelDone && level.model.IsValid()) {
            modelDone = true;
            SwapModel(level);
        }
        // The size is tested because the lists are empty until post-load has run.
        if (!soundDone && slot < m_levelSounds.GetSize() && m_levelSounds[slot].HasEvent()) {
            soundDone = true;
            m_levelSounds[slot].Start(owner->GetPosition(), owner->GetVelocity(), false);
        }
        // A passing effect starts only if no higher level has started one, while each persisting
        // effect starts regardless.
        if (level.particleEffect.IsValid() && (!particlesDone || level.particlePersists)) {
            particlesDone = true;
            if (EffectService* const effects = GameServices::Effects()) {
                if (lingers || level.particlePersists)
                    effects->StartEffectOnObject(level.particleEffect, owner, FxSpawnData::NoPlayer);
                else
                    effects->StartEffectAtPosition(level.particleEffect, owner->GetPosition(), owner->GetRotation(),
                                                   FxSpawnData::NoPlayer);
            }
        }
        if (!lightDone) {
            if (Object* const light = GetLevelLight(index).GetPtr()) {
                lightDone = true;
                light->SetHidden(false);
            }
        }
        // Only the host deals the damage. A level that deals its area damage over time is left to
        // UpdateState.
        if (host && level.explosion.outerRadius > 0.0f && !level.aoeDamageOverTime)
            DealExplosion(level, index == GetLevelCount() - 1, 1.0f);
        if (!accelerationDone && (std::fabs(level.acceleration.x) >= FloatEpsilon ||
                                  std::fabs(level.acceleration.y) >= FloatEpsilon ||
                                  std::fabs(level.acceleration.z) >= FloatEpsilon)) {
            accelerationDone = true;
            StartLevelAcceleration(level);
        }
        if (!debrisDone && level.physicsBitsFile.IsValid()) {
            debrisDone = true;
            SpawnDebris(level);
        }
        if (GameEventManager* const events = GameEventManager::GetInstance(); events && slot < m_levelEvents.GetSize()) {
            // Runs on clients too, since they come through here with the replicated level.
            for (const std::int32_t id : m_levelEvents[slot])
                events->TriggerEvent(id);
        }
    }
}

void HazardComponent::DealExplosion(const HazardDamageState& level, const bool lastLevel, const float scale)
{
    AreaEffectService* const area = GameServices::AreaEffects();
    Object* const owner = GetOwner();
    if (!area || !owner)
        return;
    // A copy, because the changes below must not reach the settings that other hazards may share.
    AreaOfEffectDamageSettings explosion = level.explosion;
    // The last level takes the damage values that were read for the number of players and the
    // difficulty. Radius and force stay those of the level.
    if (lastLevel) {
        explosion.damageMin = m_fMinDamage;
        explosion.damageMax = m_fMaxDamage;
        explosion.damageMultiplierPlayers = m_fPlayerDamageMultiplier;
        explosion.damageMultiplierRobots = m_fRobotDamageMultiplier;
    }
    if (scale != 1.0f) {
        explosion.damageMax *= scale;
        explosion.damageMin *= scale;
        explosion.forceMax *= scale;
        explosion.forceMin *= scale;
    }
    const Object* const damager = m_lastDamager.GetPtr();
    auto* attacker = damager ? dynamic_cast<Character*>(damager->GetGameComponent()) : nullptr;
    // The blast is credited to the last damager while that object exists and is a character,
    // otherwise to the hazard itself.
    if (!attacker)
        attacker = this;
    AreaEffectService::AreaEffectHits hits;
    area->ApplyAreaEffect(owner, attacker, GetPosition(), explosion, GetAreaDamageMask(), hits, nullptr,
                          DamageType_Explosive, 1.0f);
    // Only the full blast of the last level frees stuck projectiles. The scaled portions of damage
    // over time do not.
    if (lastLevel && !(scale != 1.0f)) {
        DamageInfo blast;
        blast.Source = this;
        blast.SourceObject = owner;
        blast.HitPosition = GetPosition();
        blast.Type = DamageType_Explosive;
        blast.IsAreaEffect = true;
        ReleaseStuckProjectiles(blast);
    }
}

void HazardComponent::StartLevelAcceleration(const HazardDamageState& level)
{
    Object* const owner = GetOwner();
    // Centred on zero: a range of 2 with a random value of 0.75 gives a turn of 0.5, and the
    // extremes are -1 and 1.
    const float turn = (GlobalRandom::UniformRandomFloat32() - 0.5f) * level.accelerationRandomnessRange;
    const float alongY = std::fabs(level.acceleration.Dot(Vector3D(0.0f, 1.0f, 0.0f)));
    // A turn about Y would leave a push along Y unchanged, so a push with a Y part above 1 is
    // spread about Z.
    const Quaternion spread =
        alongY <= 1.0f - HazardDoubleEpsilon ? Quaternion::CreateFromRotationY(turn) : Quaternion::CreateFromRotationZ(turn);
    const Quaternion rotation = owner ? owner->GetRotation() : Quaternion::Identity;
    // The level's acceleration is relative to the object, so the object's rotation is included. It
    // is fixed here, and a later turn of the object does not change it.
    m_vAcceleration = (rotation * spread).Rotate(level.acceleration);
    const float third = 2.0f * GlobalRandom::UniformRandomFloat32() - 1.0f;
    const float second = 2.0f * GlobalRandom::UniformRandomFloat32() - 1.0f;
    // The sign of the push along X sets the X part of the spin, and the other two parts are random
    // between -1 and 1.
    const float sideways = m_vAcceleration.x > 0.0f ? 1.0f : (m_vAcceleration.x < 0.0f ? -1.0f : 0.0f);
    Vector3D spin(sideways, second, third);
    // Scaled to length one, so that the rotation rate alone sets the speed of the spin.
    if (spin.LengthSquared() >= HazardNormalizeEpsilon)
        spin = spin * (1.0f / spin.Length());
    m_vPostAccelerationSpin = spin * level.postAccelerationRotationRate;
}

void HazardComponent::SwapModel(const HazardDamageState& level)
{
    Object* const owner = GetOwner();
    SceneManager* const scene = HazardScene();
    LevelDataReader* const data = scene && owner ? scene->FindOrLoadAsset(level.model) : nullptr;
    // If the asset cannot be loaded or has no mesh, the hazard keeps the model it has.
    if (!data || data->GetMeshCount() == 0)
        return;
    owner->SetModelComponent(new (MemoryBudgets::Rendering) ModelComponent(*data, 0, NamedIniKey()), true);
    const PhysXCollection* const collection = data->GetPhysicsCollection();
    const GameStateService* const state = GameServices::State();
    PhysXManager* const physics = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    if (collection && physics) {
        physics->QueueCollectionInstance(owner, collection);
        // The new body comes later. Until ReapplyPhysicsSettings clears this flag, the
        // acceleration and the spawn timer stand still.
        m_bPhysicsPending = true;
    }
}

void HazardComponent::SpawnDebris(const HazardDamageState& level)
{
    Object* const owner = GetOwner();
    SceneManager* const scene = HazardScene();
    if (!scene || !owner)
        return;
    SceneManager::ObjectHandleList pieces;
    scene->SpawnLevelFile(level.physicsBitsFile, Object::GetWorldTransform(owner), 0, pieces, false);
    // Debris lives between 0.01 and 6 seconds whatever the setting says: 0 becomes 0.01 and 10
    // becomes 6.
    const float lifetime = std::clamp(level.physicsBitsLifetime, 0.01f, 6.0f);
    for (const ObjectHandle& handle : pieces) {
        Object* const piece = handle.GetPtr();
        if (!piece)
            continue;
        auto* timer = dynamic_cast<LifetimeComponent*>(piece->GetComponentByType(ComponentTypes::Lifetime));
        // A piece that already has a lifetime component keeps it and only gets new times, so it
        // does not carry two.
        if (!timer) {
            timer = new (MemoryBudgets::Game) LifetimeComponent();
            piece->AddComponent(timer);
        }
        timer->SetLifetime(lifetime);
        timer->SetFadeoutDuration(1.0f);
        timer->Activate();
        if (m_bAttached)
            piece->SetObjectType(ObjectType_RobotCorpse);
        if (level.physicsBitsParticleEffect.IsValid()) {
            // The piece needs a particle component before an effect is started on it.
            if (!piece->GetParticleComponent())
                piece->SetParticleComponent(new (MemoryBudgets::Particles) FxParticleComponent());
            if (EffectService* const effects = GameServices::Effects())
                effects->StartEffectOnObject(level.physicsBitsParticleEffect, piece, FxSpawnData::NoPlayer);
        }
    }
}

void HazardComponent::ExplodeNow()
{
    // The test for the last level makes a second request do nothing, so a hazard does not explode
    // twice.
    if (!IsHostMachine() || GetLevelCount() == 0 || IsAtLastLevel())
        return;
    ApplyDamageLevel(GetLevelCount() - 1);
    // The health goes to zero whatever percentage the last level has, so this path always ends in
    // death.
    SetHealth(0.0f);
    if (!HasDied())
        Died();
}

void HazardComponent::AdvanceOneLevel()
{
    if (!IsHostMachine() || GetLevelCount() == 0 || IsAtLastLevel())
        return;
    const std::int32_t next = m_iCurrentLevel + 1;
    ApplyDamageLevel(next);
    // The health moves to the new level's threshold so that later damage counts on from there: 25
    // percent of a maximum of 200 leaves 50. A threshold of 0 means death on the lines below.
    SetHealth(GetMaxHealth() * GetLevel(next)->healthPercent / 100.0f);
    if (GetHealth() <= 0.0f && !HasDied())
        Died();
}

void HazardComponent::AdvanceToLastLevel()
{
    if (!IsHostMachine() || GetLevelCount() == 0 || IsAtLastLevel())
        return;
    const std::int32_t last = GetLevelCount() - 1;
    ApplyDamageLevel(last);
    // Unlike ExplodeNow, this takes the health from the last level's percentage, so the hazard
    // dies only if that comes to 0.
    SetHealth(GetMaxHealth() * GetLevel(last)->healthPercent / 100.0f);
    if (GetHealth() <= 0.0f && !HasDied())
        Died();
}

// Updates.

void HazardComponent::UpdateState(const float seconds)
{
    Character::UpdateState(seconds);
    const HazardDamageState* const level = GetLevel(m_iCurrentLevel);
    if (!level)
        return;
    m_bHitEffectPlayed = false;
    LogNetworkIdOnce();
    if (IsHostMachine()) {
        // Two equal numbers mean that no level is waiting.
        if (m_iPendingLevel != m_iCurrentLevel) {
            m_fDelayTimer -= seconds;
            if (m_fDelayTimer < HazardDoubleEpsilon) {
                ApplyDamageLevel(m_iPendingLevel);
                // Makes up for the death that ProcessDamage held back while the level was delayed.
                if (GetHealth() <= 0.0f && !HasDied())
                    Died();
            }
        }
        // Read again, because the delayed level may just have been applied and the pointer above
        // would still lead to the old one.
        const HazardDamageState& current = *GetLevel(m_iCurrentLevel);
        // The setting is used as a fraction, without a division by 100: 0.1 with a maximum health
        // of 200 builds up 20 points a second.
        m_fDamageOverTime += GetMaxHealth() * current.damagePerSecondPct * seconds;
        const bool areaOverTime = current.aoeDamageOverTime && current.explosion.outerRadius > 0.0f;
        if (areaOverTime)
            m_fAreaDamage += seconds * current.explosion.damageMax;
        if (m_fDamageOverTime >= 1.0f && !HasDied()) {
            const float whole = std::floor(m_fDamageOverTime);
            // Damage is dealt in whole points and the rest is carried over: 2.7 deals 2 and keeps
            // 0.7. The subtraction comes before TakeDamage, which can change the level at once and
            // reset this total.
            m_fDamageOverTime -= whole;
            DamageInfo self;
            self.Source = this;
            self.SourceObject = GetOwner();
            self.Amount = whole;
            self.HitPosition = GetPosition();
            self.Type = DamageType_World;
            self.IsSelfDamage = true;
            TakeDamage(self);
        }
        // If the damage above changed the level, the area total is zero again and this is skipped.
        // A maximum of 0 is excluded because the next line divides by it.
        if (areaOverTime && m_fAreaDamage >= 1.0f && current.explosion.damageMax > 0.0f) {
            // The scale turns the area damage built up so far into a share of the full blast: 1
            // point with a maximum of 50 gives 0.02, which also shrinks the minimum and the force.
            DealExplosion(current, false, m_fAreaDamage / current.explosion.damageMax);
            m_fAreaDamage = 0.0f;
        }
    }
    UpdateAcceleration(seconds);
    // The grace time before a contact can detonate the hazard does not run while a new body is
    // pending.
    if (m_fSpawnTimer < SpawnGraceSeconds && !m_bPhysicsPending)
        m_fSpawnTimer += seconds;
    // The animation gets the health as a fraction of the maximum, which is tested first to avoid a
    // division by zero.
    if (GetMaxHealth() > FloatEpsilon && GetOwner() && GetOwner()->GetAnimationComponent())
        SetControlParameterFloat(m_uHealthParameterId, GetHealth() / GetMaxHealth());
}

void HazardComponent::UpdateAcceleration(const float seconds)
{
    const HazardDamageState* const level = GetLevel(m_iCurrentLevel);
    Object* const owner = GetOwner();
    // A timer beyond the level's time marks the push as finished, and ApplyDamageLevel sets it
    // back to zero for the next level. While a new body is pending the timer waits, so no part of
    // the push is lost.
    if (!level || !owner || m_vAcceleration.LengthSquared() <= 0.0f || level->accelerationTime <= HazardDoubleEpsilon ||
        m_bPhysicsPending || m_bAttached || m_fAccelerationTimer > level->accelerationTime)
        return;
    PhysXActorComponent* const actor = HazardActor(owner);
    if (!actor || !actor->IsSimulatedDynamic()) {
        // Without a simulated dynamic body the push is given up for this level: with a time of 2
        // the timer becomes 3, and the test above then returns on later updates.
        m_fAccelerationTimer = level->accelerationTime + 1.0f;
        return;
    }
    m_fAccelerationTimer += seconds;
    // Gravity stays off during the push, so the acceleration alone shapes the path. The end of the
    // push turns it on again.
    actor->SetGravityEnabled(false);
    const Vector3D velocity = actor->GetLinearVelocity() + m_vAcceleration * seconds;
    actor->SetLinearVelocity(velocity);
    if (velocity.LengthSquared() >= HazardNormalizeEpsilon) {
        const Vector3D direction = velocity * (1.0f / velocity.Length());
        const Quaternion rotation = owner->GetRotation();
        const Vector3D forward = rotation.Rotate(Vector3D(0.0f, 0.0f, 1.0f));
        const Vector3D difference = direction - forward;
        // An object that already faces along its path is left alone.
        if (std::fabs(difference.x) > FloatEpsilon || std::fabs(difference.y) > FloatEpsilon ||
            std::fabs(difference.z) > FloatEpsilon) {
            const Quaternion target = Quaternion::CreateFromDirections(direction, forward) * rotation;
            // The share grows from 0 to 1 over the push, so the object turns gently at first and
            // faces its path by the end.
            const float t = std::clamp(m_fAccelerationTimer / level->accelerationTime, 0.0f, 1.0f);
            actor->SetOrientationQuat(Quaternion::Slerp(rotation, target, t));
        }
    }
    // Reached once per push, because the timer is now past the end and the next update returns
    // early.
    if (m_fAccelerationTimer > level->accelerationTime) {
        actor->SetGravityEnabled(true);
        actor->SetAngularVelocity(m_vPostAccelerationSpin);
    }
}

void HazardComponent::UpdatePostState(const float seconds)
{
    Character::UpdatePostState(seconds);
    UpdateNetVelocity();
}

void HazardComponent::UpdateNetVelocity()
{
    if (!IsHostMachine())
        return;
    // Taken after the state update on the host, so the value sent includes what this update did to
    // the body.
    if (const PhysXActorComponent* const actor = HazardActor(GetOwner()))
        m_vNetVelocity = actor->GetLinearVelocity();
}

// Replication and events.

void HazardComponent::RegisterReplicatedVariables()
{
    Character::RegisterReplicatedVariables();
    OnlineComponent* const online = HazardOnline(GetOwner());
    if (!online)
        return;
    // These three names must match the ones HandleEvent compares, or a replicated change would
    // fall through to the base.
    static const HString level("ReplicatedDamageLevel");
    static const HString dead("Dead");
    static const HString netVelocity("NetVelocity");
    online->RegisterVariableKind4(&m_iReplicatedLevel, this, level, false);
    online->RegisterVariableKind0WithInterval(&m_bReplicatedDead, this, dead, false);
    online->RegisterVariableKind6(&m_vNetVelocity, this, netVelocity, true);
    online->RegisterPosition(GetOwner()->GetPosition(), false);
}

void HazardComponent::HandleEvent(const HString name)
{
    static const HString level("ReplicatedDamageLevel");
    static const HString health("Health");
    static const HString dead("Dead");
    static const HString netVelocity("NetVelocity");
    if (name == level) {
        if (IsHostMachine())
            return;
        // The number comes from the network, so it is checked before use. After a refusal the
        // member returns to the current level and does not keep the bad value.
        if (m_iReplicatedLevel < 0 || m_iReplicatedLevel >= GetLevelCount()) {
            std::fprintf(stderr, "Hazards: \"%s\" replicated damage level %d refused: the hazard has %d levels\n",
                         HazardObjectName(GetOwner()), static_cast<int>(m_iReplicatedLevel),
                         static_cast<int>(GetLevelCount()));
            m_iReplicatedLevel = m_iCurrentLevel;
            return;
        }
        ApplyDamageLevel(m_iReplicatedLevel);
    } else if (name == health) {
        Character::HandleEvent(name);
    } else if (name == dead) {
        // Setting the health to zero first makes the client's hazard match the host's when Died
        // runs. A repeated message is ignored once it has died.
        if (!IsHostMachine() && m_bReplicatedDead && !HasDied()) {
            SetHealth(0.0f);
            Died();
        }
    } else if (name == netVelocity) {
        if (IsHostMachine())
            return;
        if (!m_vNetVelocity.IsFinite()) {
            std::fprintf(stderr, "Hazards: \"%s\" replicated velocity refused: not finite\n",
                         HazardObjectName(GetOwner()));
            // Reset to zero so that the bad value does not stay in the member.
            m_vNetVelocity = Vector3D();
            return;
        }
        if (PhysXActorComponent* const actor = HazardActor(GetOwner())) {
            // Any motion the client's own simulation built up is cleared first. Done after the
            // velocity was set, this would stop the body.
            actor->SetLinearMomentum(Vector3D());
            actor->SetAngularMomentum(Vector3D());
            actor->SetLinearVelocity(m_vNetVelocity);
        }
    } else if (name == ExplodeNowEventName()) {
        ExplodeNow();
    } else {
        Character::HandleEvent(name);
    }
}

void HazardComponent::OnContact(Object* const other, const char* const otherActorName, const char* const ownActorName,
                                const std::uint32_t events, const Vector3D& normal, const Vector3D& contactPoint,
                                const Vector3D& friction)
{
    const HazardDamageState* const level = GetLevel(m_iCurrentLevel);
    if (!level)
        return;
    // Any contact except one with a player can detonate the hazard, including one without an
    // object. It must be the start of a touch, after the grace time, so a hazard does not go off
    // on what it was spawned against.
    if (IsHostMachine() && level->detonateOnCollision && !HasDied() &&
        !(other && other->GetObjectType() == ObjectType_Player) && m_fSpawnTimer >= SpawnGraceSeconds &&
        (events & DetonatingContactFlags) != 0) {
        ApplyDamageLevel(GetLevelCount() - 1);
        SetHealth(0.0f);
        Died();
        return;
    }
    Character::OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
}

void HazardComponent::Died()
{
    // Without settings there are no levels to clean up and nothing to drop, so the base's death is
    // enough.
    if (!m_pSettings || GetLevelCount() == 0) {
        Character::Died();
        return;
    }
    // Tested before the base marks the death, so the drop and the removal below happen only once.
    if (HasDied())
        return;
    Character::Died();
    Object* const owner = GetOwner();
    if (!owner)
        return;
    if (IsHostMachine()) {
        // Set before the full state is sent, so clients learn of the death even if the object is
        // destroyed further down.
        m_bReplicatedDead = true;
        if (OnlineComponent* const online = HazardOnline(owner))
            online->SendFullState();
        const float chance = m_pSettings->chanceToDropRPGItems;
        // A chance of 0.25 drops an item about one time in four. Only the host draws, so peers
        // cannot disagree about the result.
        if (chance > FloatEpsilon && GlobalRandom::UniformRandomFloat32() <= chance) {
            if (LevelService* const level = GameServices::Level()) {
                const Vector3D position = GetPosition() + Vector3D(0.0f, 0.0f, GetVelocity().z) +
                                          m_pSettings->pickupDropOffset;
                level->SpawnMissionDrop(m_pSettings->rpgPickupName, position, m_pSettings->pickupDropVelocity);
            }
        }
    }
    if (m_pSettings->persistAfterDeath)
        return;
    // All levels are gone through, because effects that persist from earlier ones may still be
    // running.
    for (std::int32_t index = 0; index < GetLevelCount(); ++index)
        StopLevelEffect(owner, *GetLevel(index));
    if (m_pSettings->deathDelay > 0.0f) {
        if (auto* const lifetime =
                dynamic_cast<LifetimeComponent*>(owner->GetComponentByType(ComponentTypes::Lifetime))) {
            lifetime->SetLifetime(m_pSettings->deathDelay);
            lifetime->Activate();
            // The lifetime component now removes the object. If there is none, the code goes on
            // and destroys it at once despite the delay.
            return;
        }
    } else if (!IsHostMachine() && !IsAtLastLevel()) {
        // A client can learn of the death before the last level arrives, so it plays that level
        // here while the object still exists.
        ApplyDamageLevel(GetLevelCount() - 1);
    }
    DestroyHazardObject(owner);
}

Component* HazardComponent::CreateForLevelObject(Object& object)
{
    auto* const hazard = new (MemoryBudgets::Game) HazardComponent();
    // Marks the object as a hazard from the start, so other hazards recognise it by its type.
    object.SetObjectType(ObjectType_DamageableGeometry);
    object.SetGameComponent(hazard);
    return hazard;
}

} // namespace Kestrum
