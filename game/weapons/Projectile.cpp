/*
 * Carries a fired round from creation to its end, on the host and on clients. Spawn builds the
 * object, its physics actor, trail, lights and network component around the class that Create
 * picks; Tick then ages the round and ends it by lifetime, distance or contact. Contacts lead to
 * damage, sticking, an impact effect or Explode. The endings run through Destroy, which sets
 * m_bBeingDestroyed so that later contacts, damage and ticks do nothing. The host decides
 * explosions and health and tells clients by remote calls.
 */
#include "game/weapons/Projectile.h"

#include "core/math/MathFunctions.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "engine/GameApp.h"
#include "game/services/GameServices.h"
#include "game/characters/AttachedObjects.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/settings/GameSettings.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/CombatRules.h"
#include "game/weapons/IndirectFireProjectile.h"
#include "game/weapons/Rocket.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponHit.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentBoneSource.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/DependencyComponent.h"
#include "world/components/LightComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Names both the attachment point StickTo adds and the point it then attaches by, so the two uses
// must agree.
const char* const StickyAttachmentName = "StickyProjectileAttachment";

const HString& ReflectivityName()
{
    static const HString name("kestrum_Reflectivity");
    return name;
}

LightComponent* GetLight(const ObjectHandle handle)
{
    const Object* const object = handle.GetPtr();
    return object ? static_cast<LightComponent*>(object->GetLightComponent()) : nullptr;
}

// Offset from FirstNetworkId at which the next search for a free id starts. It is kept between
// calls, so ids are handed out in rotation and a freed one is not reused at once.
std::uint16_t s_networkIdCursor = 0;
// Frame of the last exhaustion message; the starting value is the largest 32-bit number, so a
// message in frame 0 still gets through.
std::uint32_t s_exhaustedLogFrame = 0xFFFFFFFFu;
std::uint32_t s_exhaustedLogCount = 0;
// Stands in for the engine's frame count when there is no GameApp; AdvanceFallbackFrame moves it
// on.
std::uint32_t s_fallbackFrame = 0;

// When the sound manager is absent or the reference gives no id, the event is left unprepared, and
// users test HasEvent before starting it.
void BindProjectileSound(SoundEvent& event, const SoundEventRef& reference)
{
    SoundManager* const sound = SoundManager::GetInstance();
    ContentId id;
    if (sound && MakeContentId(reference, id))
        sound->PrepareSoundEvent(id, event);
}

// "nonlocal" is 1 for a player shooter that is not local to this PC, else 0.
void StartProjectileSound(SoundEvent& event, const Vector3D& position, const Vector3D& velocity, const Character* shooter)
{
    if (!event.HasEvent())
        return;
    StartSoundEventInRange(event, position, velocity, true);
    const auto* const player = dynamic_cast<const PlayerCharacter*>(shooter);
    event.SetParameter(HString("nonlocal"), player && !player->IsLocalPlayer() ? 1.0f : 0.0f);
}

SceneManager* GetProjectileSceneManager()
{
    return GetWeaponWorld().scenes;
}

std::int32_t GetObjectCategory(const Object* object)
{
    return object ? static_cast<std::int32_t>(object->GetObjectType()) : 0;
}

// Returns a squared distance, which avoids square roots; compare it with a squared limit. With no
// player in the world it returns 0, which would read as very near, so callers must look at
// anyPlayer first.
float SquaredDistanceToNearestPlayer(const Vector3D& point, bool& anyPlayer)
{
    float nearest = 0.0f;
    anyPlayer = false;
    for (PlayerCharacter* const* it = PlayerCharacter::GetAllPlayerCharactersBegin();
         it != PlayerCharacter::GetAllPlayerCharactersEnd(); ++it) {
        if (!*it || !(*it)->GetOwner())
            continue;
        const float distance = ((*it)->GetPosition() - point).LengthSquared();
        if (!anyPlayer || distance < nearest)
            nearest = distance;
        anyPlayer = true;
    }
    return nearest;
}

} // namespace

bool IsFiniteVector(const Vector3D& v)
{
    return v.IsFinite();
}

bool IsFiniteQuaternion(const Quaternion& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

Projectile::Projectile(Character* const shooter, const ProjectileSettings* const settings,
                       const Vector2D& projectileDamage, const Vector2D& explosiveDamage)
    : m_pSettings(settings)
    , m_vProjectileDamage(projectileDamage)
    , m_vExplosiveDamage(explosiveDamage)
{
    // A handle is stored rather than the pointer, because the shooter can be gone before the round
    // lands.
    if (shooter && shooter->GetOwner())
        m_hShooter = shooter->GetOwner()->GetHandle();
    // A robot's own damage range replaces the one passed in, and its rounds are hostile to players
    // only. Any other shooter, including none, takes the branch below, where hostility to players
    // follows the combat rules at the moment of firing and does not change in flight.
    if (const auto* const robot = dynamic_cast<const Robot*>(shooter)) {
        m_vProjectileDamage = robot->GetDamageRange();
        m_bHostileToRobots = false;
        m_bHostileToPlayers = true;
    } else {
        m_bHostileToRobots = true;
        m_bHostileToPlayers = CombatRules::PlayerRoundsHitPlayers();
    }
    if (settings) {
        BindProjectileSound(m_oLaunchSound, settings->launchSoundEvent);
        BindProjectileSound(m_oExplosionSound, settings->explosionSoundEvent);
        BindProjectileSound(m_oImpactSound, settings->impactSoundEvent);
    }
}

// Takes the round off its shooter's list, undoing AddFiredProjectile in Spawn. The shooter is
// looked up by handle, so one that has already gone is skipped.
Projectile::~Projectile()
{
    Character* const shooter = GetShooter();
    if (shooter && GetOwner())
        shooter->RemoveFiredProjectile(GetOwner()->GetHandle());
}

// The settings' class name picks the type; a name that is neither of the two special ones gives a
// plain Projectile, so a misspelt name does not fail.
Projectile* Projectile::Create(Character* const shooter, const ProjectileSettings& settings,
                               const Vector2D& projectileDamage, const Vector2D& explosiveDamage)
{
    if (settings.className == String("Rocket"))
        return new (MemoryBudgets::Game) Rocket(shooter, &settings, projectileDamage, explosiveDamage);
    if (settings.className == String("IndirectFireProjectile"))
        return new (MemoryBudgets::Game)
            IndirectFireProjectile(shooter, &settings, projectileDamage, explosiveDamage);
    return new (MemoryBudgets::Game) Projectile(shooter, &settings, projectileDamage, explosiveDamage);
}

// Builds the whole round in an order that matters: object and model, physics actor, game
// component, then velocity, trail, network component, lights and damage values. Returns null
// without creating anything when settings or scene are missing or when position, velocity or
// rotation is not finite, since such numbers would reach the physics scene.
Object* Projectile::Spawn(const ProjectileSettings* const settings, Character* const shooter,
                          const std::uint16_t collisionGroup, const Vector3D& position, const Quaternion& rotation,
                          const Vector3D& velocity, const Vector2D& projectileDamage, const Vector2D& explosiveDamage,
                          const bool critical, const float damageMultiplier,
                          const EffectSettings* const trailEffectOverride, const float robotSlowdownModifier,
                          const float robotSlowdownDuration)
{
    SceneManager* const scene = GetProjectileSceneManager();
    if (!settings || !scene || !IsFiniteVector(position) || !IsFiniteVector(velocity) || !IsFiniteQuaternion(rotation))
        return nullptr;
    Quaternion startRotation = settings->useFixedInitialRotation ? settings->fixedInitialRotation : rotation;
    Vector3D start = position;
    // Puts the start on the players' plane. SetUpActor freezes movement along Y, so a round
    // started off that plane would stay off it for its whole flight.
    if (const LevelService* const app = GameServices::Level())
        start.y = app->GetPlayerPlaneY();

    // The first spawn that finds the explode call unbound binds the remote calls, before this
    // round could need to send one.
    if (const NetworkManager* const network = NetworkManager::GetInstance()) {
        if (!network->IsRPCBound(RPCNames::Projectile_ClientExplode))
            BindRemoteCalls();
    }
    Projectile* const projectile = Create(shooter, *settings, projectileDamage, explosiveDamage);
    Object* const object = scene->CreateObject(settings->className);
    // On a client whose copy follows the host, the round keeps an actor only if it has no gravity.
    // With gravity it gets none, and its place comes from the positions the host sends.
    const bool syncedClient = !IsHost() && settings->clientsStayInSync;
    const bool withPhysics = !(syncedClient && settings->hasGravity);
    scene->AttachModel(*object, settings->mesh, Matrix4D::CreateFromRotationAndTranslation(startRotation, start),
                       syncedClient ? 0 : collisionGroup, withPhysics);
    // A round whose settings name no model with physics flies as a small sphere.
    PhysXScene* const physics = scene->GetPhysicsScene();
    if (withPhysics && !object->GetPhysXActorComponent() && physics) {
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Sphere;
        desc.sphereRadius = FallbackRadius;
        desc.density = 1.0f;
        desc.position = start;
        desc.orientation = startRotation;
        desc.collisionGroup = syncedClient ? 0 : collisionGroup;
        desc.owner = object->GetHandle();
        if (PhysXActorComponent* const actor = physics->CreateActor(desc))
            object->SetPhysXActorComponent(actor);
    }
    // SetUpActor finds the actor through the owning object, so the component must be on the object
    // before that call.
    object->SetGameComponent(projectile);
    projectile->SetLaunchPosition(start);
    object->SetPosition(start);
    object->SetRotation(startRotation);
    projectile->SetUpActor(collisionGroup, velocity, syncedClient);

    if (EffectService* const app = GameServices::Effects()) {
        const EffectSettings& trail =
            trailEffectOverride && trailEffectOverride->IsValid() ? *trailEffectOverride : settings->particleTrailEffect;
        if (app->GetFxManager() && trail.IsValid()) {
            // The trail is an object of its own, attached to the round rather than part of it, so
            // Destroy can detach it and let the particles already in the air finish.
            Object* const trailObject = scene->CreateObject(String());
            auto* const attachment = new (MemoryBudgets::Game) AttachmentComponent();
            attachment->AddPoint(Matrix4D::Identity, String(), String("DefaultAttachment"), false);
            trailObject->SetAttachmentComponent(attachment);
            attachment->AttachTo(object->GetHandle(), String("DefaultAttachment"));
            auto* const particles = new (MemoryBudgets::Particles) FxParticleComponent();
            trailObject->SetParticleComponent(particles);
            app->StartEffect(trail, particles, 0);
            projectile->m_hTrailObject = trailObject->GetHandle();
        }
    }
    StartProjectileSound(projectile->m_oLaunchSound, start, velocity, shooter);

    if (settings->clientsStayInSync) {
        const bool host = IsHost();
        // A client does not choose an id; it still gets the network component below so that its
        // copy can be matched to the host's.
        const std::uint16_t id = host ? AllocateNetworkId() : NoNetworkObjectId;
        // A host projectile without an id of its own stays local: no id is sent that another object holds.
        if (!host || id != NoNetworkObjectId) {
            auto* const online = new (MemoryBudgets::Network) OnlineComponent();
            object->SetOnlineComponent(online);
            online->SetNetworkObject(NetworkObjectIndex, projectile);
            if (Net::NetworkIDObject* const sub = online->GetNetworkObject(NetworkObjectIndex))
                sub->SetParent(projectile);
            if (host) {
                online->SetNetworkIDs(id);
                LogSpawnedNetworkId(*settings, id);
            }
            // Both the host's copy and a client's: the client's runs ahead of the host's positions by half the ping.
            if (!(dynamic_cast<PlayerCharacter*>(shooter)) && !settings->hasGravity &&
                settings->preIgnitionSeconds < FloatEpsilon && projectile->GetActor())
                projectile->m_bClientExtrapolation = true;
        }
    }
    // A round that may stick gets its attachment component now; StickTo creates one only if it is
    // absent.
    if (settings->sticksOnRobotContact || settings->sticksOnPlayerContact || settings->sticksOnWorldContact)
        object->SetAttachmentComponent(new (MemoryBudgets::Game) AttachmentComponent());
    if (auto* const model = dynamic_cast<ModelComponent*>(object->GetModelComponent()))
        model->SetFloatParameter(0.0f, -1, ReflectivityName());
    projectile->m_hCountdownLightObject = CreateAttachedLight(settings->countdownFlashingLight, *object);
    // The countdown light starts dark, and UpdateCountdownEffect raises it if the settings ask for
    // that effect.
    if (auto* const light = GetLight(projectile->m_hCountdownLightObject))
        light->SetIntensity(0.0f);
    projectile->m_hAttachedLightObject = CreateAttachedLight(settings->attachedLight, *object);

    projectile->SetDamageModifiers(critical, damageMultiplier);
    projectile->SetRobotSlowdown(robotSlowdownModifier, robotSlowdownDuration);
    projectile->AcquireHomingTarget();
    if (settings->takeDamage) {
        // Health depends on the number of players and the difficulty at the time of firing; later
        // changes do not touch a round in flight.
        std::uint32_t players = PlayerCharacter::GetPlayerCharacterCount();
        std::uint32_t difficulty = 0;
        if (const LevelService* const app = GameServices::Level())
            difficulty = app->GetDifficultyRating();
        projectile->m_fHealth = settings->GetHealthMultiplier(players, difficulty);
    }
    if (shooter && shooter->GetOwner()) {
        projectile->SetFiredByRobot(shooter->GetOwner()->GetObjectType() == ObjectType_Robot);
        // Puts the round on the shooter's list; the destructor and SetShooter take it off again.
        shooter->AddFiredProjectile(object->GetHandle());
    }
    // The spawn message took about half the ping to arrive, so the client's copy is moved ahead by
    // that time. The division by 2000 halves milliseconds and turns them into seconds: a ping of
    // 100 gives 0.05 s, which at 2000 units per second is 100 units.
    if (!IsHost() && projectile->m_bClientExtrapolation) {
        const NetworkManager* const network = NetworkManager::GetInstance();
        const std::int32_t ping = network ? network->GetPing(network->GetRPCSender()) : -1;
        if (ping > 0) {
            const Vector3D ahead = projectile->Extrapolate(start, static_cast<float>(ping) / 2000.0f, velocity);
            object->SetPosition(ahead);
        }
    }
    return object;
}

void Projectile::LogSpawnedNetworkId(const ProjectileSettings& settings, const std::uint64_t networkId)
{
    std::fprintf(stderr, "Projectile: %s spawned with network id %llu\n", settings.className.CStr(),
                 static_cast<unsigned long long>(networkId));
}

// Needs the component to be on its object; without an actor it does nothing, not even store the
// velocity.
void Projectile::SetUpActor(const std::uint16_t collisionGroup, const Vector3D& velocity, const bool syncedClient)
{
    PhysXActorComponent* const actor = GetActor();
    if (!actor)
        return;
    actor->SetGravityEnabled(m_pSettings && m_pSettings->hasGravity);
    // Movement stays in the X-Z plane and turning stays about Y. PackImpactInfo relies on this
    // when it sends a single angle as the whole rotation.
    actor->RaiseBodyFlag(FrozenPositionY);
    actor->RaiseBodyFlag(FrozenRotationX);
    actor->RaiseBodyFlag(FrozenRotationZ);
    SetLinearVelocity(velocity);
    // A client's synced copy collides with nothing, so it cannot report hits that the host did not
    // see.
    if (syncedClient) {
        actor->SetCollisionGroup(0);
        actor->SetCollisionEnabled(false);
    } else {
        actor->SetCollisionGroup(collisionGroup);
        if (m_pSettings && m_pSettings->enableCCD)
            actor->SetCCDEnabled(true);
    }
}

PhysXActorComponent* Projectile::GetActor() const
{
    const Object* const owner = GetOwner();
    return owner ? static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()) : nullptr;
}

OnlineComponent* Projectile::GetOnline() const
{
    const Object* const owner = GetOwner();
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

// With no network manager the machine counts as host, so a game without a network still deals
// damage and explodes rounds.
bool Projectile::IsHost()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return !network || network->IsServer();
}

bool Projectile::IsSyncedClient() const
{
    return !IsHost() && m_pSettings && m_pSettings->clientsStayInSync;
}

HString Projectile::GetTypeName() const
{
    return HString("Projectile");
}

void Projectile::SetOwner(Object* const owner)
{
    GameComponent::SetOwner(owner);
    // The type marks the object as a projectile for code that sorts objects by type, such as the
    // surface kind in OnContact and the cut in the hitscan collector.
    if (owner)
        owner->SetObjectType(ObjectType_Projectile);
}

void Projectile::HandleEvent(const HString name)
{
    // The replicated value is already in m_vLinearVelocity; passing it through the setter checks
    // it and hands it to the actor.
    if (name == HString("LinearVelocity")) {
        SetLinearVelocity(m_vLinearVelocity);
        return;
    }
    GameComponent::HandleEvent(name);
}

// Homing rounds and those with a pre-ignition phase change their motion in flight, so they use
// 0.05, five times as often as the 0.25 of a straight round. Gravity is tested first and wins over
// both.
float Projectile::GetPositionSendPeriod() const
{
    if (!m_pSettings)
        return 0.25f;
    if (m_pSettings->hasGravity)
        return -1.0f;
    if (m_pSettings->homing || m_pSettings->preIgnitionSeconds > FloatEpsilon)
        return 0.05f;
    return 0.25f;
}

void Projectile::RegisterReplicatedVariables()
{
    OnlineComponent* const online = GetOnline();
    Object* const owner = GetOwner();
    // The network component and owner must be set before registration; without them nothing is
    // registered.
    if (!online || !owner)
        return;
    // The flag is true for a round without an actor, which has no physics of its own to move it.
    online->RegisterPosition(owner->GetPosition(), GetActor() == nullptr);
    online->RegisterOrientation(owner->GetRotation());
    online->RegisterVariableKind6(&m_vVelocityToApply, this, HString("VelocityToApply"), false);
    online->RegisterVariableKind0(&m_bApplyVelocityNextTick, -1.0f, this, HString("ApplyVelocityNextTick"), false);
    online->RegisterVariableKind6WithPeriod(&m_vLinearVelocity, 0.1f, this, HString("LinearVelocity"), true);
    online->RegisterVariableKind0(&m_bDeflected, -1.0f, this, HString("Deflected"), false);
}

bool Projectile::CanBeDeflected() const
{
    return m_pSettings && m_pSettings->canBeDeflected;
}

float Projectile::GetDeflectedSpeed() const
{
    return m_pSettings ? m_pSettings->deflectedSpeed : 0.0f;
}

void Projectile::SetDeflected(const bool deflected, const std::int32_t attackId)
{
    m_bDeflected = deflected;
    m_iDeflectingAttackId = attackId;
}

Vector3D Projectile::Extrapolate(const Vector3D& position, const float seconds, const Vector3D& velocity)
{
    return position + velocity * seconds;
}

// Gives null once the shooter's object is gone or when it carries no character, so callers need a
// null check.
Character* Projectile::GetShooter() const
{
    const Object* const object = m_hShooter.GetPtr();
    return object ? dynamic_cast<Character*>(object->GetGameComponent()) : nullptr;
}

// With keepList the round moves from the old shooter's list to the new one's. This must happen
// before the handle changes, because GetShooter reads the old shooter from it. Damage ranges and
// hostility stay as they were.
void Projectile::SetShooter(Character* const shooter, const bool keepList)
{
    const ObjectHandle own = GetOwner() ? GetOwner()->GetHandle() : ObjectHandle();
    if (keepList) {
        if (Character* const old = GetShooter())
            old->RemoveFiredProjectile(own);
        if (shooter)
            shooter->AddFiredProjectile(own);
    }
    m_hShooter = shooter && shooter->GetOwner() ? shooter->GetOwner()->GetHandle() : ObjectHandle();
}

void Projectile::SetLinearVelocity(const Vector3D& velocity)
{
    // A velocity with NaN or infinity is dropped and the last good one stays, both in the stored
    // copy and in the actor.
    if (!IsFiniteVector(velocity))
        return;
    m_vLinearVelocity = velocity;
    if (PhysXActorComponent* const actor = GetActor())
        actor->SetLinearVelocity(velocity);
}

void Projectile::SetDamageModifiers(const bool critical, const float multiplier)
{
    m_bCritical = critical;
    m_fDamageMultiplier = multiplier;
}

void Projectile::SetRobotSlowdown(const float modifier, const float duration)
{
    m_fRobotSlowdownModifier = modifier;
    m_fRobotSlowdownDuration = duration;
}

bool Projectile::CollidesWithAllSurfaces() const
{
    return m_pSettings && m_pSettings->collideWithAllSurfaces;
}

std::uint32_t Projectile::GetExplosionDamageMask(const bool firedByRobot)
{
    const std::uint32_t mask = GetDefaultAreaOfEffectDamageMask();
    // Clears a single bit from the default mask for a robot's explosion and leaves the other
    // categories as they are.
    return firedByRobot ? mask & ~RobotCategoryBit29 : mask;
}

std::int32_t Projectile::GetShooterSessionPlayerIndex() const
{
    const auto* const player = dynamic_cast<const PlayerCharacter*>(GetShooter());
    return player ? player->GetPlayerID() : -1;
}

// Frame numbers order the velocity request against later ticks and limit the log to one message a
// frame, so they have to advance even without an engine.
std::uint32_t Projectile::GetFrameNumber()
{
    const GameApp* const app = GameApp::GetInstance();
    return app ? app->GetEngine().GetFrameCount() : s_fallbackFrame;
}

void Projectile::AdvanceFallbackFrame()
{
    ++s_fallbackFrame;
}

// Runs in a fixed order: network position, launch sound, age, the conditions that end the round,
// then sticking, countdown and pending push. Each ending returns at once, so nothing later acts on
// a destroyed round.
void Projectile::Tick(const float seconds)
{
    Object* const owner = GetOwner();
    if (!owner || m_bBeingDestroyed)
        return;
    OnlineComponent* const online = GetOnline();
    if (!IsHost() && online) {
        if (m_bClientExtrapolation) {
            Vector3D position = owner->GetPosition();
            if (online->IsPositionPending()) {
                position = online->GetPositionCache();
                online->ClearPositionPending();
            }
            const NetworkManager* const network = NetworkManager::GetInstance();
            if (network && network->GetConnectionCount() == 1) {
                const std::int32_t ping = network->GetPing(network->GetConnections()[0]);
                PhysXActorComponent* const actor = GetActor();
                if (ping > 0 && actor)
                    position = Extrapolate(position, static_cast<float>(ping) / 2000.0f, actor->GetLinearVelocity());
            }
            owner->SetPosition(position);
        } else {
            online->ApplyServerPosition();
        }
    }
    PhysXActorComponent* const actor = GetActor();
    if (m_oLaunchSound.IsActive())
        m_oLaunchSound.Set3DAttributes(owner->GetPosition(), actor ? actor->GetLinearVelocity() : m_vLinearVelocity);

    m_fAge += seconds;
    if (actor)
        actor->SetAngularVelocity(Vector3D());

    if (m_pSettings) {
        const Vector3D position = owner->GetPosition();
        // A negative lifetime means no time limit, while 0 ends the round on its first tick.
        if (m_pSettings->lifetime >= 0.0f && m_pSettings->lifetime <= m_fAge) {
            if (m_pSettings->explodeAtEndOfLifetime)
                Explode();
            else
                Destroy();
            return;
        }
        if (m_bContacted && m_pSettings->destroyOnCollision) {
            Destroy();
            return;
        }
        // A limit of 0 or less switches this test off. Both sides are squared, and the distance is
        // the straight line from the launch point, not the length of the path flown.
        if (m_pSettings->maxTravelDistance > 0.0f &&
            (position - m_vLaunchPosition).LengthSquared() >
                m_pSettings->maxTravelDistance * m_pSettings->maxTravelDistance) {
            Destroy();
            return;
        }
        bool anyPlayer = false;
        const float nearest = SquaredDistanceToNearestPlayer(position, anyPlayer);
        // With no player present the round is removed. The negated comparison also removes it when
        // the distance is NaN, which a plain greater-or-equal test would let through.
        if (!anyPlayer ||
            !(nearest < m_pSettings->distFromPlayersToDestroy * m_pSettings->distFromPlayersToDestroy)) {
            Destroy();
            return;
        }
    }

    // If the carrier has gone while the round was stuck, the round is released and moves by its
    // own physics again.
    if (m_bStuck) {
        const auto* const attachment = static_cast<const AttachmentComponent*>(owner->GetAttachmentComponent());
        if (!attachment || !attachment->GetParentHandle().GetPtr())
            Unstick();
    }
    if (m_pSettings && m_pSettings->playCountdownEffects)
        UpdateCountdownEffect();

    // On the host the push waits for a frame later than the request: asked for in frame 100, it is
    // applied in frame 101. A client applies it on the first tick that sees the flag. Clearing the
    // flag makes it a single push.
    if (m_bApplyVelocityNextTick) {
        const bool due = !IsHost() || m_iVelocityRequestFrame < static_cast<std::int32_t>(GetFrameNumber());
        if (due) {
            if (actor)
                actor->AddForce(m_vVelocityToApply);
            m_bApplyVelocityNextTick = false;
        }
    }
    // Gravity changes the actor's velocity inside the physics step, so the stored copy, which is
    // the replicated one, is read back here.
    if (IsHost() && actor && actor->IsSimulatedDynamic() && m_pSettings && m_pSettings->hasGravity)
        m_vLinearVelocity = actor->GetLinearVelocity();
}

// Pulses faster as the end nears, since the phase grows with the cube of the elapsed share of the
// lifetime. The offset of 1.5 pi starts the sine at -1, so brightness starts at 0. With a rate of
// 8, half the lifetime gives 8 * 0.125 = 1 pulse and the second half the other 7.
void Projectile::UpdateCountdownEffect()
{
    // A zero or negative lifetime has no end to count down to and would break the division below.
    if (!m_pSettings || m_pSettings->lifetime <= FloatEpsilon)
        return;
    const float t = m_fAge / m_pSettings->lifetime;
    const float phase = m_pSettings->countdownEffectRate * 2.0f * Pi * t * t * t + 1.5f * Pi;
    m_fCountdownBrightness = 0.5f * std::sin(phase) + 0.5f;
    const Object* const owner = GetOwner();
    if (auto* const model = owner ? dynamic_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr)
        model->SetFloatParameter(m_fCountdownBrightness, -1, ReflectivityName());
    if (LightComponent* const light = GetLight(m_hCountdownLightObject))
        light->SetIntensity(m_fCountdownBrightness);
}

// Works in steps: mark the contact, explode or deal damage, play the impact, stick, then destroy.
// A touch that does not start with this event, or that finds no settings, is ignored.
void Projectile::OnContact(Object* const other, const char* const otherActorName, const char*, const std::uint32_t events,
                           const Vector3D& normal, const Vector3D& contactPoint, const Vector3D&)
{
    // A contact reported after this projectile's end in the same report touches nothing.
    if ((events & StartTouchFlags) == 0 || m_bBeingDestroyed || !GetOwner() || !m_pSettings)
        return;
    const Object* const shooterObject = m_hShooter.GetPtr();
    const bool isShooter = other && other == shooterObject;
    // The earlier value is kept because the next lines set the flag. Contact damage is dealt only
    // on the first counted contact, so a round that has bounced off a wall no longer hurts by
    // touch.
    const bool hadContacted = m_bContacted;
    // Touching the shooter does not count unless the settings collide with all surfaces; otherwise
    // a round could end as it leaves its own weapon. A contact with no object counts.
    if (!other || !isShooter || CollidesWithAllSurfaces())
        m_bContacted = true;

    if (other && !isShooter) {
        const Component* const component = other->GetGameComponent();
        const bool isRobot = dynamic_cast<const Robot*>(component) != nullptr;
        const bool isPlayer = dynamic_cast<const PlayerCharacter*>(component) != nullptr;
        const bool isCharacter = dynamic_cast<const Character*>(component) != nullptr;
        bool explode = false;
        // Hostility picks which setting applies. A robot's round touching a robot uses
        // explodeOnFriendlyContact, and the same round touching a player uses
        // explodeOnEnemyContact.
        if (isRobot)
            explode = m_bHostileToRobots ? m_pSettings->explodeOnEnemyContact : m_pSettings->explodeOnFriendlyContact;
        else if (isPlayer)
            explode = m_bHostileToPlayers ? m_pSettings->explodeOnEnemyContact : m_pSettings->explodeOnFriendlyContact;
        else
            explode = m_pSettings->explodeOnWorldContact;
        if (explode && IsHost()) {
            Explode();
        } else if (isCharacter && !hadContacted && m_pSettings->dealDamageOnContact) {
            DealContactDamage(other, otherActorName, normal);
        }
    }
    if (m_bBeingDestroyed)
        return;

    const std::int32_t surface = GetObjectCategory(other);
    // An unusable contact point is replaced by the round's own position, as it goes into effects,
    // messages and the sticking offset.
    const Vector3D point = IsFiniteVector(contactPoint) ? contactPoint : GetOwner()->GetPosition();
    bool played = false;
    // A synced client skips this and plays the impact when the host's message arrives, so it is
    // not played twice.
    if (IsHost() || !m_pSettings->clientsStayInSync)
        played = PlayImpactEffect(m_pSettings, surface, point, GetOwner()->GetRotation(), &m_oImpactSound,
                                  GetShooterSessionPlayerIndex());
    const std::uint16_t packed = PackImpactInfo(surface, GetOwner()->GetRotation(), GetShooterSessionPlayerIndex());
    // Sent when the round lives on. One about to be destroyed uses the combined message further
    // down, so the impact is not sent twice.
    if (m_pSettings->clientsStayInSync && played && IsHost() && (!m_bContacted || !m_pSettings->destroyOnCollision))
        SendToClients(RPCNames::Projectile_ClientPlayImpactEffect, point, packed);

    // Leaves here when the shooter's own touch did not count: the round neither sticks nor ends.
    if (!m_bContacted)
        return;
    if (ShouldStickTo(other))
        StickTo(other, point, otherActorName);
    if (m_pSettings->destroyOnCollision) {
        if (IsHost() && m_pSettings->clientsStayInSync) {
            if (played)
                SendToClients(RPCNames::Projectile_ClientDestroyWithImpactEffect, point, packed);
            else
                SendToClients(RPCNames::Projectile_ClientDestroy);
        }
        Destroy();
    }
}

void Projectile::DealContactDamage(Object* const other, const char* const otherActorName, const Vector3D& normal)
{
    Object* const owner = GetOwner();
    PhysXActorComponent* const actor = GetActor();
    // The actor's velocity is preferred, since physics may have changed it since the stored copy
    // was set; the copy serves when there is no actor.
    Vector3D direction = actor ? actor->GetLinearVelocity() : m_vLinearVelocity;
    direction.Normalize(NormalizeEpsilon);
    ApplyWeaponDamage(m_pSettings, m_vProjectileDamage.x * m_fDamageMultiplier,
                      m_vProjectileDamage.y * m_fDamageMultiplier, m_fDamageMultiplier, m_hShooter, owner, other,
                      m_vLaunchPosition, owner->GetPosition(), normal, direction,
                      String(otherActorName ? otherActorName : ""), m_bDeflected, m_fDeflectDamageScale, m_bCritical,
                      m_fRobotSlowdownModifier, m_fRobotSlowdownDuration, m_iDeflectingAttackId);
}

// Works out the final range in three steps: pick a range, scale it by the round's multiplier, then
// scale it by the deflection or by the shooter's explosive multiplier, not both. A shooter that
// has gone leaves the last step out.
Projectile::ExplosionDamage Projectile::ComputeExplosionDamage() const
{
    ExplosionDamage result;
    // The explosive range applies only to a round that is neither deflected nor fired by a robot;
    // the others use the projectile range, which the constructor took from the robot itself.
    const Vector2D& range = m_bDeflected || m_bFiredByRobot ? m_vProjectileDamage : m_vExplosiveDamage;
    result.damageMin = range.x * m_fDamageMultiplier;
    result.damageMax = range.y * m_fDamageMultiplier;
    if (m_bDeflected) {
        // A range of 10 to 20 with a round multiplier of 1.5 is 15 to 30 here; a deflected
        // multiplier of 2 and a deflect scale of 1 make it 30 to 60.
        const float scale = (m_pSettings ? m_pSettings->deflectedDamageMultiplier : 1.0f) * m_fDeflectDamageScale;
        result.damageMin *= scale;
        result.damageMax *= scale;
        result.swappedMultipliers = true;
    } else if (const Character* const shooter = GetShooter()) {
        const float scale = shooter->GetDamageMultiplier(DamageType_Explosive);
        result.damageMin *= scale;
        result.damageMax *= scale;
    }
    result.mask = GetExplosionDamageMask(m_bFiredByRobot);
    return result;
}

// The message to clients goes out first, while the round still exists, and Destroy comes last,
// after the damage, sound and effect have used its position and owner.
void Projectile::Explode()
{
    Object* const owner = GetOwner();
    if (m_bBeingDestroyed || !owner)
        return;
    if (IsHost() && m_pSettings && m_pSettings->clientsStayInSync)
        SendToClients(RPCNames::Projectile_ClientExplode, owner->GetPosition());
    // Set before the area damage, which may reach this round or its carrier: TakeDamage then does
    // not explode it a second time, and OnStuckTargetDamaged does not release it.
    m_bExploded = true;
    const Vector3D position = owner->GetPosition();
    PhysXActorComponent* const actor = GetActor();
    const Vector3D velocity = actor ? actor->GetLinearVelocity() : m_vLinearVelocity;
    Character* const shooter = GetShooter();
    // A stuck round passes the object it sits on to the area effect; for a free round this stays
    // null.
    Object* carrier = nullptr;
    if (m_bStuck) {
        if (const auto* const attachment = static_cast<const AttachmentComponent*>(owner->GetAttachmentComponent()))
            carrier = attachment->GetParentHandle().GetPtr();
    }
    std::fprintf(stderr, "Projectile: %s exploded at (%.1f, %.1f, %.1f)\n", owner->GetName().CStr(), position.x,
                 position.y, position.z);
    if (m_pSettings) {
        // A copy, because the ranges and multipliers are changed below for this explosion alone
        // and the settings must keep their values for other rounds.
        AreaOfEffectDamageSettings area = m_pSettings->explosionSettings;
        const ExplosionDamage damage = ComputeExplosionDamage();
        area.damageMin = damage.damageMin;
        area.damageMax = damage.damageMax;
        // A deflected round has changed sides, so the robot and player multipliers trade places.
        // With robots at 0 and players at 1, the deflected explosion uses robots at 1 and players
        // at 0; knockback follows the same swap.
        if (damage.swappedMultipliers) {
            const float robots = area.damageMultiplierRobots;
            area.damageMultiplierRobots = area.damageMultiplierPlayers;
            area.damageMultiplierPlayers = robots;
            const float knockRobots = area.knockbackMultiplierRobots;
            area.knockbackMultiplierRobots = area.knockbackMultiplierPlayers;
            area.knockbackMultiplierPlayers = knockRobots;
        }
        if (EffectService* const app = GameServices::Effects()) {
            AreaEffectService::AreaEffectHits hit;
            GameServices::AreaEffects()->ApplyAreaEffect(owner, shooter, position, area, damage.mask, hit, carrier, DamageType_Explosive,
                                 m_fDamageMultiplier);
            StartProjectileSound(m_oExplosionSound, position, velocity, shooter);
            if (app->GetFxManager() && m_pSettings->explosionParticleEffect.IsValid()) {
                if (Object* const effect = app->StartEffectAtPosition(m_pSettings->explosionParticleEffect, position,
                                                                      Quaternion::Identity, 0))
                    effect->SetName(String("ProjectileExplosionEffect"));
            }
        } else {
            StartProjectileSound(m_oExplosionSound, position, velocity, shooter);
        }
    }
    Destroy();
}

void Projectile::TakeDamage(const DamageInfo& info)
{
    // The negated test also turns away health that is NaN. A round whose health has run out takes
    // no further damage.
    if (m_bBeingDestroyed || !m_pSettings || !m_pSettings->takeDamage || !(m_fHealth > 0.0f) || IsSyncedClient())
        return;
    if (!IsHost())
        return;
    // Health 30 hit for 20 and then 15 goes to 10 and then -5, and the second hit ends the round.
    m_fHealth -= info.Amount;
    if (m_fHealth > 0.0f)
        return;
    // A quiet end needs its own message to clients here, while Explode sends one itself.
    if (!m_pSettings->explodeOnDeath) {
        if (m_pSettings->clientsStayInSync)
            SendToClients(RPCNames::Projectile_ClientDestroy);
        Destroy();
    } else if (!m_bExploded) {
        Explode();
    }
}

void Projectile::Destroy()
{
    Object* object = GetOwner();
    if (m_bBeingDestroyed || !object)
        return;
    // Set before anything is torn down, so a call that comes back here during the cleanup returns
    // at once.
    m_bBeingDestroyed = true;
    if (Object* trail = m_hTrailObject.GetPtr()) {
        // A trail with particles is detached, left at the round's last position and stopped
        // without being destroyed. One without particles has nothing to finish and is destroyed
        // now.
        if (auto* const particles = static_cast<ParticleComponent*>(trail->GetParticleComponent())) {
            if (auto* const attachment = static_cast<AttachmentComponent*>(trail->GetAttachmentComponent()))
                attachment->Detach();
            trail->SetPosition(object->GetPosition());
            particles->Stop(false);
        } else if (trail->GetOwner()) {
            trail->GetOwner()->DestroyObject(trail);
        }
    }
    m_hTrailObject = ObjectHandle();
    // The lights it carried go with it.
    for (ObjectHandle* const handle : {&m_hCountdownLightObject, &m_hAttachedLightObject}) {
        if (Object* const light = handle->GetPtr())
            DestroyAttachedObject(*light);
        *handle = ObjectHandle();
    }
    // Only the launch sound is stopped; an explosion or impact sound just started goes on playing.
    m_oLaunchSound.Stop(false);
    // Nothing of this component may be used after the owner's destruction (an owner without a frame deletes
    // the object at once).
    if (IObjectOwner* const owner = object->GetOwner())
        owner->DestroyObject(object);
    else
        object->MarkPendingDeletion();
}

// Impacts.

bool Projectile::PlayImpactEffect(const ProjectileSettings* const settings, const std::int32_t surfaceKind,
                                  const Vector3D& point, const Quaternion& rotation, SoundEvent* const impactSound,
                                  const std::int32_t sessionPlayerIndex)
{
    // With no player near enough, neither effect nor sound starts. The false result also keeps the
    // host from sending clients an impact effect.
    if (!PlayerCharacter::IsAnyPlayerCharacterWithin7000(point))
        return false;
    bool played = false;
    EffectService* const app = GameServices::Effects();
    if (settings && app && app->GetFxManager() && surfaceKind >= 0 &&
        surfaceKind < static_cast<std::int32_t>(ImpactEffectSettings::ObjectTypeCount)) {
        const EffectSettings& effect = settings->impactEffect.GetEffect(static_cast<std::uint32_t>(surfaceKind));
        // Once the robot count reaches the limit, effects on other surfaces are left out and hits
        // on robots still show. The sound below does not depend on this.
        const bool allowed =
            Object::GetObjectTypeCount(ObjectType_Robot) < ImpactEffectRobotLimit || surfaceKind == ObjectType_Robot;
        if (effect.IsValid() && allowed) {
            if (Object* const object = app->StartEffectAtPosition(effect, point, rotation, 0)) {
                object->SetName(String("ProjectileImpactEffect"));
                played = true;
            }
        }
    }
    if (impactSound && impactSound->HasEvent()) {
        StartSoundEventInRange(*impactSound, point, Vector3D(), true);
        const PlayerCharacter* const player = PlayerCharacter::FindPlayerCharacterByID(sessionPlayerIndex);
        impactSound->SetParameter(HString("nonlocal"), player && !player->IsLocalPlayer() ? 1.0f : 0.0f);
        played = true;
    }
    if (played)
        std::fprintf(stderr, "Projectile: impact on surface %d at (%.1f, %.1f, %.1f)\n", surfaceKind, point.x, point.y,
                     point.z);
    return played;
}

// Packs an impact into 16 bits: surface in bits 0 to 3, angle in bits 4 to 10, player in bits 11
// to 15. Surface 2, a quarter turn and player 1 give 2 + 32 * 16 + 2048 = 2562, and
// UnpackImpactInfo must read the same layout.
std::uint16_t Projectile::PackImpactInfo(const std::int32_t surfaceKind, const Quaternion& rotation,
                                         const std::int32_t sessionPlayerIndex)
{
    const Vector3D forward = rotation.Rotate(Vector3D(1.0f, 0.0f, 0.0f));
    // A turn about Y by an angle takes the X axis to (cos, 0, -sin), so z is negated to get the
    // angle back with its sign.
    float angle = std::atan2(-forward.z, forward.x);
    const float turn = 2.0f * Pi;
    angle = std::fmod(angle, turn);
    if (angle < 0.0f)
        angle += turn;
    // Half a 16-bit step absorbs the rounding of the trip through the quaternion; the seven bits sent still
    // truncate.
    std::uint32_t angle16 = static_cast<std::uint32_t>(angle * 10430.219f + 0.5f);
    // Rounding just below a full turn can reach 65536, which is the same direction as 0.
    if (angle16 > 0xFFFFu)
        angle16 = 0;
    // No player is -1, whose low five bits are 31; UnpackImpactInfo turns that back into -1.
    const std::uint32_t player = static_cast<std::uint32_t>(sessionPlayerIndex) & 31u;
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(surfaceKind) & 15u) | ((angle16 >> 9) << 4) |
                                      (player << 11));
}

ImpactInfo Projectile::UnpackImpactInfo(const std::uint16_t packed)
{
    ImpactInfo info;
    info.surfaceKind = packed & 15;
    // 0x8800 is index 17 shifted by 11, so indices 17 to 31 read as no player, among them the 31
    // packed for -1.
    info.playerIndex = packed >= 0x8800 ? -1 : (packed >> 11) & 31;
    // Undoes the scaling: step 32 times 512 is 16384, which comes back as about 1.5708, a quarter
    // turn.
    const float angle = static_cast<float>((packed >> 4) & 127) * 512.0f * 0.000095875264f;
    info.rotation = Quaternion::CreateFromRotationY(angle);
    return info;
}

// Four bits can hold surfaces beyond the effect table and five bits players beyond index 3, so
// unpacked values need this check before use. A player index of -1 passes, as for a robot's round.
bool Projectile::IsPlayableImpact(const ImpactInfo& impact)
{
    return impact.surfaceKind >= 0 && impact.surfaceKind < static_cast<std::int32_t>(ImpactEffectSettings::ObjectTypeCount) &&
           impact.playerIndex <= 3;
}

// Sticking.

bool Projectile::ShouldStickTo(const Object* const other) const
{
    // A round sticks to one object at a time, and a contact that reports no object has nothing to
    // carry it.
    if (m_bStuck || !other || !m_pSettings)
        return false;
    if (other->GetObjectType() == ObjectType_Player)
        return m_pSettings->sticksOnPlayerContact;
    if (other->GetObjectType() == ObjectType_Robot)
        return m_pSettings->sticksOnRobotContact;
    return m_pSettings->sticksOnWorldContact;
}

void Projectile::StickTo(Object* const other, const Vector3D& contactPoint, const char* const otherActorName)
{
    Object* const owner = GetOwner();
    if (!owner || !other)
        return;
    auto* attachment = static_cast<AttachmentComponent*>(owner->GetAttachmentComponent());
    if (!attachment) {
        attachment = new (MemoryBudgets::Game) AttachmentComponent();
        owner->SetAttachmentComponent(attachment);
    }
    // Uses the round's rotation with the contact point, so it sits where it touched and not where
    // its centre was.
    const Matrix4D world = Matrix4D::CreateFromRotationAndTranslation(owner->GetRotation(), contactPoint);
    Matrix4D carrier = Object::GetWorldTransform(other);
    String bone;
    const String name(otherActorName ? otherActorName : "");
    // If the actor that was hit is named after a bone, the round follows that bone and moves with
    // the animation. With no name or no such bone it follows the whole object.
    if (auto* const bones = dynamic_cast<IAttachmentBoneSource*>(other->GetAnimationComponent())) {
        const std::int32_t index = name.IsEmpty() ? -1 : bones->GetBoneIndex(name);
        if (index >= 0) {
            carrier = carrier * bones->GetBoneTransform(index);
            bone = name;
        }
    }
    // The offset is the round's place as seen from its carrier, so carrier times offset gives the
    // world place again. Unrotated, a carrier at x = 100 touched at x = 103 gives 3, and when the
    // carrier moves to 200 the round is at 203.
    const Matrix4D offset = carrier.Inverse() * world;
    attachment->AddPoint(offset, bone, String(StickyAttachmentName), false);
    attachment->AttachTo(other->GetHandle(), String(StickyAttachmentName));

    auto* dependencies = static_cast<DependencyComponent*>(other->FindComponentOfType18());
    if (!dependencies) {
        dependencies = new (MemoryBudgets::Game) DependencyComponent();
        other->AddComponent(dependencies);
    }
    dependencies->AddDependency(owner->GetHandle(), false);
    m_bStuck = true;
    AttachedToObject();
}

// Hands movement over from physics to the attachment. With collision, gravity or speed left on,
// the actor would pull the round away from its carrier. The trail stops as well, since the flight
// is over.
void Projectile::AttachedToObject()
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    if (IsHost())
        SendToClients(RPCNames::Projectile_AttachedToObject);
    if (PhysXActorComponent* const actor = GetActor()) {
        actor->SetCollisionEnabled(false);
        actor->SetLinearVelocity(Vector3D());
        actor->PutToSleep();
        actor->SetGravityEnabled(false);
    }
    m_vLinearVelocity = Vector3D();
    if (Object* const trail = m_hTrailObject.GetPtr()) {
        if (auto* const particles = static_cast<ParticleComponent*>(trail->GetParticleComponent())) {
            trail->SetPosition(owner->GetPosition());
            particles->Stop(false);
        }
    }
    if (OnlineComponent* const online = GetOnline())
        online->SetSmoothing(true);
}

// Gives movement back to physics, reversing what AttachedToObject did to the actor. The round then
// starts from rest, as its velocity was cleared when it stuck.
void Projectile::Unstick()
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    PhysXActorComponent* const actor = GetActor();
    if (actor) {
        // The position is set before collision and waking, because the carrier may have moved
        // since the round stuck, and the actor must resume from the round's present place.
        actor->SetPosition(owner->GetPosition());
        actor->SetCollisionEnabled(true);
        actor->SetGravityEnabled(m_pSettings && m_pSettings->hasGravity);
        actor->WakeUp();
    }
    if (auto* const attachment = static_cast<AttachmentComponent*>(owner->GetAttachmentComponent()))
        attachment->Detach();
    if (OnlineComponent* const online = GetOnline())
        online->SetSmoothing(actor == nullptr);
    m_bStuck = false;
}

// Damage to the carrier shakes the round loose whatever its type; only an explosion with usable
// knockback also pushes it. The push is stored here and applied by a later Tick.
void Projectile::OnStuckTargetDamaged(const DamageInfo& info)
{
    if (!IsHost() || m_bExploded || !m_bStuck || !GetOwner())
        return;
    Unstick();
    if (info.Type != DamageType_Explosive || !GetActor() || !info.ApplyKnockback || info.Knockback.IsZero(FloatEpsilon) ||
        !IsFiniteVector(info.Knockback))
        return;
    m_bApplyVelocityNextTick = true;
    m_iVelocityRequestFrame = static_cast<std::int32_t>(GetFrameNumber());
    Vector3D velocity = info.Knockback;
    // Keeps the strength of the knockback but points it from the damage source to the round,
    // within the X-Z plane. With strength 500 and the round 3 to the side and 4 above the source,
    // the direction is (0.6, 0, 0.8) and the push (300, 0, 400).
    if (info.SourceObject) {
        Vector3D away = GetOwner()->GetPosition() - info.SourceObject->GetPosition();
        away.y = 0.0f;
        away.Normalize(NormalizeEpsilon);
        velocity = away * info.Knockback.Length();
    }
    m_vVelocityToApply = velocity;
}

// Network ids.

std::uint16_t Projectile::AllocateNetworkId()
{
    // Tries each id once, beginning at the cursor, and gives up when the cursor is back where it
    // started.
    const std::uint16_t start = s_networkIdCursor;
    do {
        const auto id = static_cast<std::uint16_t>(s_networkIdCursor + FirstNetworkId);
        // The cursor moves on before the id is tested, so the next call starts after the id
        // returned here. The remainder brings it back to 0 after the last id.
        s_networkIdCursor = static_cast<std::uint16_t>((s_networkIdCursor + 1) % NetworkIdCount);
        if (!IsNetworkObjectIdUsed(id))
            return id;
    } while (s_networkIdCursor != start);
    const std::uint32_t frame = GetFrameNumber();
    // Many rounds can fail in the same frame; the message and the counter move once per frame.
    if (frame != s_exhaustedLogFrame) {
        s_exhaustedLogFrame = frame;
        ++s_exhaustedLogCount;
        std::fprintf(stderr, "Projectile: all %u projectile network ids are in use; the projectile stays local\n",
                     static_cast<unsigned>(NetworkIdCount));
    }
    return NoNetworkObjectId;
}

// Restores the starting values of the search and the log limit. Ids held by live rounds stay
// taken, since allocation asks whether each one is in use.
void Projectile::ResetNetworkIdCursor()
{
    s_networkIdCursor = 0;
    s_exhaustedLogFrame = 0xFFFFFFFFu;
    s_exhaustedLogCount = 0;
}

std::uint32_t Projectile::GetIdExhaustionLogCount()
{
    return s_exhaustedLogCount;
}

} // namespace Kestrum
