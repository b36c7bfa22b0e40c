/*
 * Runs a weapon from settings to shutdown: ammunition, clip and reload, spread, critical hits,
 * sounds and the scene objects that carry its effects. Initialize copies the settings into the
 * weapon and builds the muzzle, shell, light and beam objects in the owner's scene, so the owner
 * has to be set first. Tick then advances the timers in holder time, lets the burst scheduler work
 * and moves the effect objects after the gun. OnRoundFired does the bookkeeping for one round and
 * may start a reload. Scene, network, settings and clock are reached through GetWeaponWorld, and
 * critical hits are rolled on the host alone.
 */
#include "game/weapons/Weapon.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/objects/IObjectOwner.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/services/GameServices.h"
#include "game/characters/AttachedObjects.h"
#include "game/characters/Character.h"
#include "game/characters/PlayerCharacter.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/settings/WeaponSettings.h"
#include "online/NetworkManager.h"
#include "render/draw/TextureManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/ScrollingTextureComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/scene/SceneManager.h"

#include <cmath>

namespace Kestrum {
namespace {


// Borrowed pointer, set by SetWeaponWorld. While it is null, GetWeaponWorld gathers the world from
// the running application instead.
const WeaponWorld* g_installedWorld = nullptr;

// Leaves the event as it was when there is no sound manager, the reference is unset or no content
// id can be made from it, so a weapon without a given sound needs no special case in Initialize.
void BindWeaponSound(SoundEvent& event, const SoundEventRef& reference)
{
    SoundManager* const sound = SoundManager::GetInstance();
    ContentId id;
    if (sound && reference.IsValid() && MakeContentId(reference, id))
        sound->PrepareSoundEvent(id, event);
}

Object* GetObject(const ObjectHandle handle) { return handle.GetPtr(); }

// Sets a texture file on every part of the model under the material parameter name; false when the file is
// unset or yields no texture.
bool SetModelTexture(ModelComponent& model, const FilePath& file, const char* const parameter)
{
    TextureManager* const textures = TextureManager::GetCurrent();
    if (!textures || !file.IsValid())
        return false;
    const TextureHandle texture = textures->GetTexture(file);
    return !texture.IsEmpty() && model.SetTextureParameter(texture, -1, HString(parameter));
}

} // namespace

// An installed world takes precedence. Otherwise one static object is refilled on each call and
// returned by reference, so a later call overwrites what an earlier caller still refers to; copy a
// field to keep its value across calls.
const WeaponWorld& GetWeaponWorld()
{
    if (g_installedWorld)
        return *g_installedWorld;
    static WeaponWorld fromApplication;
    // Clears what the previous call found, so that a pointer from an application or physics
    // manager that has since gone does not linger when the branches below are skipped.
    fromApplication = WeaponWorld();
    if (GameServices* const app = GameServices::Get()) {
        Engine& engine = app->state->GetEngine();
        if (PhysXManager* const physics = engine.GetPhysicsManager())
            fromApplication.physics = physics->GetScene();
        fromApplication.scenes = engine.GetSceneManager();
        fromApplication.frameNumber = app->state->GetUpdateCount();
        fromApplication.time = engine.GetTime();
        fromApplication.camera = app->view->GetCamera();
        fromApplication.settings = &app->level->GetLevelSettings();
        fromApplication.spawns = app->level->GetMissingTargetList();
    }
    // Filled outside the application branch, so the host test works even when there are no game
    // services.
    fromApplication.network = NetworkManager::GetInstance();
    return fromApplication;
}

// Stores the address without copying: the world must outlive its installation. Passing null goes
// back to the application's own world.
void SetWeaponWorld(const WeaponWorld* const world) { g_installedWorld = world; }

NetworkManager* GetWeaponNetwork() { return GetWeaponWorld().network; }

// With no network manager the weapon counts as hosted, which lets an offline game roll critical
// hits and play the effects of synchronised projectiles.
bool IsWeaponHost()
{
    const NetworkManager* const network = GetWeaponNetwork();
    return !network || network->IsServer();
}

Weapon::Weapon() { SetName(String("Unknown Weapon")); }

Weapon::~Weapon() = default;

HString Weapon::GetTypeName() const { return HString("Weapon"); }

// An attached weapon gets a priority at least one above its attachment's, and not below the
// default. With a default of 10, an attachment at 12 gives 13 and one at 4 gives 10.
std::int32_t Weapon::GetUpdatePriority() const
{
    const Object* const owner = GetOwner();
    const Component* const attachment = owner ? owner->GetAttachmentComponent() : nullptr;
    return attachment ? Max(attachment->GetUpdatePriority() + 1, DefaultUpdatePriority) : DefaultUpdatePriority;
}

// A null owner detaches the weapon and ends after the base call. Otherwise the weapon is put into
// the online component's slot first, because the network object fetched from that slot is the one
// that gets this weapon as its parent.
void Weapon::SetOwner(Object* const owner)
{
    GameComponent::SetOwner(owner);
    if (!owner)
        return;
    if (auto* const online = dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent())) {
        online->SetNetworkObject(NetworkObjectIndex, this);
        if (Net::NetworkIDObject* const network = online->GetNetworkObject(NetworkObjectIndex))
            network->SetParent(this);
    }
}

// Null when there is no owner or its online component is not an OnlineComponent, so callers have
// to check the result.
Net::NetworkIDObject* Weapon::GetNetworkObject() const
{
    const Object* const owner = GetOwner();
    auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    return online ? online->GetNetworkObject(NetworkObjectIndex) : nullptr;
}

// Keeps a pointer to the settings besides copying their values, so they must outlive the weapon's
// use of them. The plain copies come first because later steps read the members: the clip fill,
// the damage ranges and the beam's scale and scrolling. Without an owner in a scene the values are
// still set, but no effect objects are made.
void Weapon::Initialize(const WeaponSettings& settings)
{
    m_pSettings = &settings;
    SetName(String(settings.name.CStr()));
    m_iAmmo = settings.ammo;
    m_iMaxAmmo = settings.maxAmmo;
    m_fRefireDelay = settings.refireDelay;
    m_fButtonPressRefireDelay = settings.buttonPressRefireDelay;
    m_vProjectileSocket = settings.projectileSocket;
    m_vMuzzleFlashSocket = settings.muzzleFlashSocket;
    m_oParticleTrailEffect = settings.particleTrailEffect;
    m_sClassName = settings.className;
    m_iBurstCount = settings.burstCount;
    m_fBurstDuration = settings.burstDuration;
    m_fMinSpread = settings.minSpread;
    m_fMaxSpread = settings.maxSpread;
    m_fSpreadIncreasePerShot = settings.spreadIncreasePerShot;
    m_fSpreadCooldownTime = settings.spreadCooldownTime;
    m_bApplyKickOnFirstShot = settings.applyKickOnFirstShot;
    m_fProjectileSpeed = settings.projectileSpeed;
    m_iFireEventType = settings.fireEventType;
    m_fReloadDuration = settings.reloadDuration;
    m_iClipSize = settings.clipSize;
    m_iSteamRoundsThreshold = settings.steamEffectRoundsFiredThreshold;
    m_fSteamMaxShotInterval = settings.steamEffectMaxShotInterval;
    m_fSteamMaxPlayTime = settings.steamEffectMaxPlayTime;
    m_fSteamMinPlayTime = settings.steamEffectMinPlayTime;
    m_oSteamEffect = settings.steamEffect;
    m_oMuzzleFlashEffect = settings.muzzleFlashEffect;
    m_bUseFiringFrustum = settings.useFiringFrustum;
    m_fFrustumNearCap = settings.firingFrustumNearCap;
    m_fFrustumFarCap = settings.firingFrustumFarCap;
    m_fFrustumRange = settings.firingFrustumRange;
    m_iPenetrationDepth = settings.bulletPenetrationDepth;
    m_fPenetrationDamageFalloff = settings.bulletPenetrationDamageFalloff;
    m_fPenetrationMinDamageFraction = settings.bulletPenetrationMinDamageFraction;
    m_fCritChance = settings.critChance;
    m_fCritDamageMultiplier = settings.critDamageMultiplier;
    m_fCritDuration = settings.critDuration;
    m_fCritCheckCooldown = settings.critCheckCooldown;
    m_fMaxDistanceDamageFraction = settings.maxDistanceDamageFraction;
    m_fLightOnDuration = settings.muzzleFlashLightOnDuration;
    m_fLightOffDuration = settings.muzzleFlashLightOffDuration;
    m_bSingleMuzzleFlashPerBurst = settings.singleMuzzleFlashPerBurst;
    m_bPlayerWeapon = settings.playerWeapon;
    m_iSlot = settings.GetSlot();
    m_vShellEjectSocket = settings.shellEjectSocket;
    m_oShellEjectEffect = settings.shellEjectEffect;
    m_aEquippedRunningEffects = settings.equippedRunningEffects;
    m_fRobotSlowdownSpeedModifier = settings.robotSlowdownSpeedModifier;
    m_fRobotSlowdownDuration = settings.robotSlowdownDuration;
    m_bContinuousFiringEffects = settings.continuousFiringEffects;
    m_bOverrideContinuousFiringRallyPoint = settings.overrideContinuousFiringRallyPoint;
    m_bKeyOffContinuousFiringEffects = settings.keyOffContinuousFiringEffects;
    m_fContinuousFireDistanceRampup = settings.continuousFireDistanceRampupDuration;
    m_bBeamWeapon = settings.beamWeapon;
    m_fBeamUniformScale = settings.beamMeshUniformScale;
    m_vBeamUVScrollRate = settings.beamMeshUVScrollRate;
    m_vBeamUVScale = settings.beamMeshUVScale;
    m_bAttachProjectileSocketToGun = settings.attachProjectileSocketToGun;
    m_fHitscanTraceBackupDistance = settings.hitscanTraceBackupDistance;
    m_fMinHitscanTracerDistance = settings.minHitscanTracerDistance;

    BindWeaponSound(m_oFireSound, settings.shootSoundEvent);
    m_sFireKeyOffParameter = settings.shootSoundKeyOffParameterName;
    BindWeaponSound(m_oOutOfAmmoSound, settings.outOfAmmoSoundEvent);
    BindWeaponSound(m_oReloadSound, settings.reloadSoundEvent);

    const WeaponWorld& world = GetWeaponWorld();
    // Stays null when the world has no settings; the uses below and in OnRoundFired therefore test
    // it.
    m_pProjectileSettings = world.settings ? world.settings->GetProjectileSettings(settings.projectileType) : nullptr;
    // A hitscan weapon binds the impact and explosion sounds to itself; for other projectiles
    // these two events stay unbound here.
    if (m_pProjectileSettings && m_pProjectileSettings->hitscan) {
        BindWeaponSound(m_oImpactSound, m_pProjectileSettings->impactSoundEvent);
        BindWeaponSound(m_oExplosionSound, m_pProjectileSettings->explosionSoundEvent);
    }
    m_iRoundsLeftInClip = m_iClipSize;

    m_vDamageRange = settings.projectileDamage;
    if (m_pProjectileSettings)
        m_vExplosiveDamageRange = Vector2D(m_pProjectileSettings->explosionSettings.damageMin,
                                           m_pProjectileSettings->explosionSettings.damageMax);
    // Replaces the range just taken from the projectile: a player's weapon brings its own
    // explosive damage, even when no projectile settings were found.
    if (m_bPlayerWeapon)
        m_vExplosiveDamageRange = settings.explosiveDamage;
    // Needs the projectile settings looked up above. With the flag cleared, OnRoundFired plays the
    // fire effects round by round, and for synchronised projectiles it does so on the host alone.
    if (m_bPlayerWeapon && m_bContinuousFiringEffects && m_pProjectileSettings &&
        m_pProjectileSettings->clientsStayInSync)
        m_bContinuousFiringEffects = false;

    CreateEffectObjects(settings);
    CreateMuzzleLight(settings);
    CreateBeamObject(settings);

    m_bIndirectFireWeapon = settings.indirectFireWeapon;
    m_iIndirectGroupCount = settings.indirectFireGroupCount;
    m_iIndirectProjectilesPerGroup = settings.indirectFireProjectilesPerGroup;
    m_vIndirectRange = settings.indirectFireRange;
    m_vIndirectGroupRange = settings.indirectFireGroupRange;
    m_fIndirectVerticalOffset = settings.indirectFireVerticalOffset;
    m_vIndirectGroupIdleTime = settings.indirectFireGroupIdleTime;
    m_vIndirectPerProjectileIdleTime = settings.indirectFirePerProjectileIdleTime;
    // Indirect fire has its own groups and projectiles per group, so a burst count of 3 is cut to
    // 1 here; a count of 1 or less is kept.
    if (m_bIndirectFireWeapon && m_iBurstCount > 1)
        m_iBurstCount = 1;
    m_bProjectilesIgnoreWeaponSlotZ = settings.projectilesIgnoreWeaponSlotZ;
}

// The owner's own owner must be the scene; otherwise both handles stay empty and later code skips
// the effects. The objects are not attached to the gun: MoveEffectObjects places them on each
// tick. The shell object exists only when the settings name an ejection effect.
void Weapon::CreateEffectObjects(const WeaponSettings& settings)
{
    Object* const owner = GetOwner();
    auto* const scene = owner ? dynamic_cast<SceneManager*>(owner->GetOwner()) : nullptr;
    if (!scene)
        return;
    Object* const muzzle = scene->CreateObject(String());
    muzzle->SetParticleComponent(new (MemoryBudgets::Game) FxParticleComponent());
    m_hMuzzleEffectObject = muzzle->GetHandle();
    if (settings.shellEjectEffect.IsValid()) {
        Object* const shell = scene->CreateObject(String());
        shell->SetParticleComponent(new (MemoryBudgets::Game) FxParticleComponent());
        m_hShellEjectObject = shell->GetHandle();
    }
}

void Weapon::CreateMuzzleLight(const WeaponSettings& settings)
{
    // Removes the light of an earlier call first, even when the new settings name none.
    DestroyHandle(m_hMuzzleLight);
    Object* const owner = GetOwner();
    if (!owner || !settings.muzzleFlashLight.objectFile.IsValid())
        return;
    const ObjectHandle light = CreateAttachedLight(settings.muzzleFlashLight, *owner);
    if (light.IsValid())
        SetMuzzleLight(light);
}

// Makes a beam only for a beam weapon with a scale above the epsilon. The negated comparison also
// turns away a scale that is not a number.
void Weapon::CreateBeamObject(const WeaponSettings& settings)
{
    Object* const owner = GetOwner();
    auto* const scene = owner ? dynamic_cast<SceneManager*>(owner->GetOwner()) : nullptr;
    if (!scene || !settings.beamWeapon || !(m_fBeamUniformScale > FloatEpsilon))
        return;
    Object* beam = scene->CreateObject(String());
    if (settings.beamMesh.IsValid())
        scene->AttachModel(*beam, settings.beamMesh, Matrix4D::Identity, 0, false);
    if (auto* const model = dynamic_cast<ModelComponent*>(beam->GetModelComponent())) {
        SetModelTexture(*model, settings.beamMeshDiffuseTexture, "kestrum_DiffuseTexture");
        SetModelTexture(*model, settings.beamMeshEmissiveTexture, "kestrum_EmissionTexture");
    }
    // The beam's length along X is one unit of its mesh before the uniform scale when the mesh gives none.
    AABB bounds;
    // The length is the mesh's X extent times the uniform scale: bounds from -1 to 3 at scale 0.5
    // give 4 * 0.5 = 2. Without bounds the extent counts as 1, giving 0.5.
    m_fBeamLength = (beam->GetRenderBounds(bounds) ? bounds.max.x - bounds.min.x : 1.0f) * m_fBeamUniformScale;
    // A mesh with no extent along X would give a length of zero, so the scale itself stands in for
    // it.
    if (!(m_fBeamLength > FloatEpsilon))
        m_fBeamLength = m_fBeamUniformScale;
    // Reuses a scrolling component the beam object already has, so that it does not end up with
    // two.
    auto* scrolling = static_cast<ScrollingTextureComponent*>(beam->GetComponentByType(ComponentTypes::ScrollingTexture));
    if (!scrolling) {
        scrolling = new (MemoryBudgets::Game) ScrollingTextureComponent();
        beam->AddComponent(scrolling);
    }
    scrolling->SetScrollVector(m_vBeamUVScrollRate);
    scrolling->SetUVScale(m_vBeamUVScale);
    // The beam starts both hidden and scaled to nothing, so it has no size until other code gives
    // it one.
    beam->SetLocalMatrix(Matrix3x3::CreateScale(0.0f, 0.0f, 0.0f));
    beam->SetHidden(true);
    m_hBeamObject = beam->GetHandle();
}

// Asks the object's own owner to destroy it and empties the handle in every case, so a second call
// on the same handle does nothing.
void Weapon::DestroyHandle(ObjectHandle& handle)
{
    Object* object = GetObject(handle);
    if (object && object->GetOwner())
        object->GetOwner()->DestroyObject(object);
    handle = ObjectHandle();
}

// The holder is told before its handle is cleared, because GetHolder finds it through that handle;
// in the other order the holder would keep the weapon in its list.
void Weapon::BeginShutdown()
{
    GameComponent::BeginShutdown();
    if (Character* const holder = GetHolder())
        holder->RemoveWeapon(this);
    m_hHolder = ObjectHandle();
    for (ObjectHandle* handle : {&m_hMuzzleEffectObject, &m_hShellEjectObject}) {
        Object* const object = GetObject(*handle);
        auto* const particles = object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
        // An emitter that still has particles is moved to the weapon, stopped and left in the
        // scene, with just the handle dropped. Without particles or an owner to take the position
        // from, the object is destroyed at once.
        if (particles && GetOwner()) {
            object->SetPosition(GetOwner()->GetPosition());
            particles->Stop(false);
            *handle = ObjectHandle();
        } else {
            DestroyHandle(*handle);
        }
    }
    DestroyHandle(m_hBeamObject);
    DestroyHandle(m_hMuzzleLight);
}

void Weapon::HandleEvent(const HString name)
{
    // The same name under which RegisterReplicatedVariables registers the ammunition count; change
    // both together, or the holder is no longer told of a new count.
    if (name == HString("Ammo")) {
        if (Character* const holder = GetHolder())
            holder->OnAmmoChanged(*this);
        return;
    }
    GameComponent::HandleEvent(name);
}

// Registers the address of the member itself, so the variable belongs to this weapon's lifetime.
// Without an online component nothing is registered and the count stays local.
void Weapon::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    if (auto* const online = owner ? dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr)
        online->RegisterVariableKind4(&m_iAmmo, this, HString("Ammo"), false);
}

void Weapon::SetAimAngle(const float radians)
{
    // The remainder keeps the sign of its input, so the angle lies between minus and plus one full
    // turn: 7 radians become about 0.717 and -7 become about -0.717.
    m_fAimAngle = std::fmod(radians, Weapon::TwoPi);
    Object* const owner = GetOwner();
    // An attached gun is left alone, since its attachment decides its pose; just a free one is
    // turned here.
    if (owner && !owner->GetAttachmentComponent())
        owner->SetRotation(Quaternion::CreateFromRotationY(-m_fAimAngle));
}

// A negative maximum means no upper limit. With a maximum of 30, 45 becomes 30. There is no lower
// limit, so a negative count is stored as given.
void Weapon::SetAmmo(const std::int32_t ammo) { m_iAmmo = m_iMaxAmmo >= 0 ? Min(ammo, m_iMaxAmmo) : ammo; }

// Scales the counts in the settings, not the current ones, so repeated calls do not compound and
// rounds already spent are given back. A negative count in the settings marks a weapon that is
// left unchanged.
void Weapon::ApplyAmmoScale(const float factor)
{
    const WeaponWorld& world = GetWeaponWorld();
    // With world settings present the weapon is looked up by its name, which Initialize took from
    // the settings; the stored pointer serves only when the world has none.
    const WeaponSettings* const settings =
        world.settings ? world.settings->GetWeaponSettings(HString(GetName().CStr())) : m_pSettings;
    if (!settings || settings->maxAmmo < 0 || settings->ammo < 0)
        return;
    // Adding a half before truncating rounds to the nearest whole round: 25 * 1.5 + 0.5 = 38,
    // while 25 * 1.25 + 0.5 = 31.75 gives 31.
    m_iMaxAmmo = TruncateToInt32(static_cast<float>(settings->maxAmmo) * factor + 0.5f);
    m_iAmmo = TruncateToInt32(factor * static_cast<float>(settings->ammo) + 0.5f);
}

// Any state other than Equipped stops the running effects, but only Equipped and Holstered move
// the gun to another attachment point. A weapon with continuous effects stops firing on each call,
// even when the state stays the same.
void Weapon::SetEquipped(const std::int32_t state)
{
    m_iHolsteredState = state;
    if (m_bContinuousFiringEffects)
        StopFiring();
    Object* const owner = GetOwner();
    auto* const particles = owner ? dynamic_cast<FxParticleComponent*>(owner->GetParticleComponent()) : nullptr;
    EffectService* const app = GameServices::Effects();
    for (const EffectSettings& effect : m_aEquippedRunningEffects) {
        if (state != Equipped) {
            if (particles)
                particles->StopFx(effect.effect);
        } else if (app && owner) {
            // The weapon's object gets its particle component with the first running effect.
            app->StartEffectOnObject(effect, owner, 0);
        }
    }
    Object* const holder = GetObject(m_hHolder);
    auto* const attachment = owner ? dynamic_cast<AttachmentComponent*>(owner->GetAttachmentComponent()) : nullptr;
    if (attachment && holder && (state == Equipped || state == Holstered))
        attachment->AttachTo(holder->GetHandle(), String(state == Equipped ? "Equipped" : "Holstered"));
}

// Null when the holder is gone or its game component is not a Character. The handle is resolved on
// each call, so do not store the pointer.
Character* Weapon::GetHolder() const
{
    Object* const holder = GetObject(m_hHolder);
    return holder ? dynamic_cast<Character*>(holder->GetGameComponent()) : nullptr;
}

// For a gun without an attachment, which would otherwise stay where it was; it takes the holder's
// position but not its rotation.
void Weapon::FollowHolder()
{
    Object* const owner = GetOwner();
    const Object* const holder = GetObject(m_hHolder);
    if (owner && holder && !owner->GetAttachmentComponent())
        owner->SetPosition(holder->GetPosition());
}

// Uses one of two frames. A socket fixed to the gun, or a weapon without a holder, turns with the
// gun's rotation; otherwise the socket is an offset from the holder that ignores the gun's pose.
// With no owner either, the bare socket is returned.
Vector3D Weapon::GetFirePosition() const
{
    const Object* const owner = GetOwner();
    const Object* const holder = GetObject(m_hHolder);
    const Character* const character = GetHolder();
    if (m_bAttachProjectileSocketToGun || !holder) {
        if (!owner)
            return m_vProjectileSocket;
        return owner->GetPosition() + owner->GetRotation().Rotate(m_vProjectileSocket);
    }
    Vector3D socket = m_vProjectileSocket;
    // Mirrors the offset for a character facing left: a socket at (2, 0, 1) becomes (-2, 0, 1). A
    // holder that is not a Character is treated as facing right.
    if (character && !character->IsFacingRight())
        socket.x = -socket.x;
    return holder->GetPosition() + socket;
}

Vector3D Weapon::GetMuzzlePosition() const
{
    const Object* const owner = GetOwner();
    if (!owner)
        return m_vMuzzleFlashSocket;
    return owner->GetPosition() + owner->GetRotation().Rotate(m_vMuzzleFlashSocket);
}

// Blends by the spread fraction, then applies the holder's multiplier, then the common limit. From
// 2 to 10 at fraction 0.25 gives 4, and a multiplier of 1.5 makes it 6, unless the limit is lower.
// The limit comes last so that a multiplier cannot exceed it.
float Weapon::GetSpread() const
{
    const Character* const holder = GetHolder();
    const float multiplier = holder ? holder->GetWeaponSpreadMultiplier() : 1.0f;
    return Min(Lerp(m_fMinSpread, m_fMaxSpread, m_fSpreadFraction) * multiplier, GetMaxWeaponSpread());
}

// A call during a reload is ignored, so the timer does not start again. Without a reload duration
// the clip is refilled before the method returns.
void Weapon::StartReload()
{
    if (m_bReloading)
        return;
    ResetFiring();
    if (m_fReloadDuration > FloatEpsilon) {
        m_bReloading = true;
        m_fReloadTimer = m_fReloadDuration;
        if (const Object* const owner = GetOwner())
            StartSoundEventInRange(m_oReloadSound, owner->GetPosition(), Vector3D(), false);
    } else {
        FinishReload();
    }
}

void Weapon::FinishReload()
{
    m_bReloading = false;
    m_iRoundsLeftInClip = m_iClipSize;
}

// A clip size of zero means the weapon has no clip and so nothing to reload; a full clip is
// refused too.
bool Weapon::CanReload() const { return !m_bReloading && m_iClipSize > 0 && m_iRoundsLeftInClip < m_iClipSize; }

// True through the holder's critical mode, through the weapon's own running time, or through a
// critical burst. The burst flag counts just for bursts of two or more rounds.
bool Weapon::IsCritActive() const
{
    const Character* const holder = GetHolder();
    return (holder && holder->IsCritModeActive()) || m_fCritTimeLeft > FloatEpsilon ||
           (m_bBurstIsCritical && m_iBurstCount > 1);
}

float Weapon::GetCritChance() const
{
    // Clients get zero, since the roll belongs to the host.
    if (!IsWeaponHost())
        return 0.0f;
    const Character* const holder = GetHolder();
    // The combo meter's level is 1 until the meter exists.
    return m_fCritChance * (holder ? holder->GetCritChanceMultiplier() : 1.0f) * GetCritChanceMultiplier(1);
}

float Weapon::GetCritDamageMultiplier() const
{
    const Character* const holder = GetHolder();
    return m_fCritDamageMultiplier * (holder ? holder->GetCritDamageMultiplier() : 1.0f);
}

// A win and a miss both start the cooldown, but UpdateCritTimers holds it back while critical time
// runs. With a duration of 3 seconds and a cooldown of 5, the next roll comes about 5 seconds
// after a miss and about 8 after a win.
void Weapon::TryStartCrit()
{
    if (!IsWeaponHost() || IsCritActive() || m_fCritCheckTimer > 0.0f)
        return;
    const float draw = GlobalRandom::UniformRandomFloat32();
    if (GetCritChance() >= draw)
        m_fCritTimeLeft = m_fCritDuration;
    m_fCritCheckTimer = m_fCritCheckCooldown;
}

void Weapon::UpdateCritTimers(const float seconds)
{
    if (!IsWeaponHost())
        return;
    // One timer at a time: the cooldown begins to fall once the critical time is used up.
    if (m_fCritTimeLeft > 0.0f)
        m_fCritTimeLeft -= seconds;
    else if (m_fCritCheckTimer > 0.0f)
        m_fCritCheckTimer -= seconds;
}

// Without a valid effect or a muzzle emitter the playing flag stays false, so UpdateSteam has
// nothing to time.
void Weapon::StartSteamEffect()
{
    Object* const muzzle = GetObject(m_hMuzzleEffectObject);
    auto* const particles = muzzle ? dynamic_cast<FxParticleComponent*>(muzzle->GetParticleComponent()) : nullptr;
    if (!m_oSteamEffect.IsValid() || !particles)
        return;
    m_bSteamPlaying = true;
    m_fSteamPlayTime = 0.0f;
    if (EffectService* const app = GameServices::Effects())
        app->StartEffect(m_oSteamEffect, particles, 0);
}

// Clears both flags even when the muzzle object has gone, so that UpdateSteam does not go on
// timing an effect that no longer exists.
void Weapon::StopSteamEffect()
{
    Object* const muzzle = GetObject(m_hMuzzleEffectObject);
    if (auto* const particles = muzzle ? dynamic_cast<FxParticleComponent*>(muzzle->GetParticleComponent()) : nullptr)
        particles->StopFx(m_oSteamEffect.effect);
    m_bSteamPlaying = false;
    m_bSteamStopPending = false;
}

void Weapon::UpdateSteam(const float seconds)
{
    // Stops counting once the interval is passed, which keeps the value from growing while the
    // weapon rests. OnRoundFired sets a different timer, the time since the last shot.
    if (m_fSteamTimeSinceShot <= m_fSteamMaxShotInterval)
        m_fSteamTimeSinceShot += seconds;
    if (m_fSteamTimeSinceShot > m_fSteamMaxShotInterval)
        m_iSteamShotCounter = 0;
    if (m_bSteamPlaying) {
        m_fSteamPlayTime += seconds;
        // A requested stop waits for the minimum time, and the maximum ends the effect without a
        // request. With 1 and 4 seconds, a stop asked for at 0.3 takes effect at 1, and with no
        // request the steam ends just after 4.
        if ((m_bSteamStopPending && m_fSteamPlayTime >= m_fSteamMinPlayTime) || m_fSteamPlayTime > m_fSteamMaxPlayTime)
            StopSteamEffect();
    }
}

// Hides the light until a round is fired. It does not destroy the light held before, which
// CreateMuzzleLight does itself.
void Weapon::SetMuzzleLight(const ObjectHandle light)
{
    m_hMuzzleLight = light;
    if (Object* const object = GetObject(light))
        object->SetHidden(true);
}

// The dark time starts to run after the light has gone out. With 0.05 seconds on and 0.1 off,
// OnRoundFired can light the next flash about 0.15 seconds after the last.
void Weapon::UpdateMuzzleLight(const float seconds)
{
    if (m_fLightOnTimer > FloatEpsilon) {
        m_fLightOnTimer -= seconds;
        if (m_fLightOnTimer < FloatEpsilon) {
            if (Object* const light = GetObject(m_hMuzzleLight))
                light->SetHidden(true);
        }
    } else if (m_fLightOffTimer > FloatEpsilon) {
        m_fLightOffTimer -= seconds;
    }
}

void Weapon::PlayFireEffects()
{
    const Object* const owner = GetOwner();
    if (owner) {
        StartSoundEventInRange(m_oFireSound, owner->GetPosition(), Vector3D(), false);
        const auto* const player = dynamic_cast<const PlayerCharacter*>(GetHolder());
        // Tells the sound whether another machine's player fired: 1 for a player who is not local,
        // 0 for the local player, a robot or no holder.
        m_oFireSound.SetParameter(HString("nonlocal"), player && !player->IsLocalPlayer() ? 1.0f : 0.0f);
    }
    m_bContinuousEffectsActive = m_bContinuousFiringEffects;
    Object* const muzzle = GetObject(m_hMuzzleEffectObject);
    auto* const particles = muzzle ? dynamic_cast<FxParticleComponent*>(muzzle->GetParticleComponent()) : nullptr;
    if (m_oMuzzleFlashEffect.IsValid() && particles) {
        const auto* const player = dynamic_cast<const PlayerCharacter*>(GetHolder());
        if (EffectService* const app = GameServices::Effects())
            app->StartEffect(m_oMuzzleFlashEffect, particles, player ? player->GetSessionSlot() : 0);
    }
}

// Counts the round first, then shows effects, informs the holder and the animation, and checks for
// an empty clip, so the holder sees the reduced clip before any reload refills it.
void Weapon::OnRoundFired()
{
    if (m_iClipSize != 0)
        --m_iRoundsLeftInClip;
    // From the second round of such a burst on, this skips the shell and the light as well as the
    // fire effects. It relies on the burst counter still being zero for the first round.
    const bool skipFlash = m_bSingleMuzzleFlashPerBurst && m_iBurstCount >= 2 && m_iRoundsFiredInBurst > 0;
    if (!skipFlash) {
        const bool host = IsWeaponHost();
        const bool inSync = m_pProjectileSettings && m_pProjectileSettings->clientsStayInSync;
        // Continuous effects are not restarted per round, and a client leaves the effects of
        // synchronised projectiles out here.
        if (!m_bContinuousFiringEffects && (host || !inSync))
            PlayFireEffects();
        Object* const shell = GetObject(m_hShellEjectObject);
        auto* const particles = shell ? dynamic_cast<FxParticleComponent*>(shell->GetParticleComponent()) : nullptr;
        if (particles && m_oShellEjectEffect.IsValid()) {
            if (EffectService* const app = GameServices::Effects())
                app->StartEffect(m_oShellEjectEffect, particles, 0);
        }
        Object* const light = GetObject(m_hMuzzleLight);
        if (m_fLightOnDuration > FloatEpsilon && light) {
            // With no dark time each round renews the light, so rapid fire keeps it lit. Otherwise
            // a round during the flash or the dark time after it leaves the timers alone, and the
            // light flickers at its own pace.
            if (m_fLightOffDuration < FloatEpsilon) {
                m_fLightOnTimer = m_fLightOnDuration;
                light->SetHidden(false);
            } else if (m_fLightOffTimer < FloatEpsilon) {
                m_fLightOnTimer = m_fLightOnDuration;
                m_fLightOffTimer = m_fLightOffDuration;
                light->SetHidden(false);
            }
        }
    }
    if (Character* const holder = GetHolder())
        holder->OnWeaponFired(*this);
    SendReleasedRound();
    // Tested after the count was lowered, so the round that empties the clip starts the reload.
    // The size test keeps a weapon without a clip from reloading.
    if (m_iRoundsLeftInClip < 1 && m_iClipSize != 0)
        StartReload();
    // Grows after the round and is held between 0 and 1: at 0.25 per shot the fourth shot in a row
    // reaches full spread. Each shot also restarts the cooldown that Tick waits for.
    m_fSpreadFraction = Clamp(m_fSpreadFraction + m_fSpreadIncreasePerShot, 0.0f, 1.0f);
    m_fSpreadCooldownTimer = m_fSpreadCooldownTime;
    m_fTimeSinceLastShot = 0.0f;
}

void Weapon::SendReleasedRound()
{
    const Object* const owner = GetOwner();
    auto* const animation = owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (!animation || !m_pSettings)
        return;
    // Looked up per round: the weapon's network may be bound after the weapon was initialised.
    const std::uint16_t state = animation->GetNodeIDByName(m_pSettings->releasedRoundParentStateName.CStr());
    const std::uint16_t message = animation->GetMessageIDByName("ReleasedRound");
    // Both ids must be found; an animation network without this state or message simply gets no
    // request.
    if (state != AnimationComponent::InvalidId && message != AnimationComponent::InvalidId)
        animation->SendRequest(state, message);
}

void Weapon::UpdateSoundPositions()
{
    const Object* const owner = GetOwner();
    if (!owner)
        return;
    const Vector3D position = owner->GetPosition();
    for (SoundEvent* sound : {&m_oFireSound, &m_oOutOfAmmoSound, &m_oReloadSound, &m_oImpactSound})
        sound->Set3DAttributes(position, Vector3D());
}

// The muzzle and beam face along the firing angle, while their positions come from the sockets.
// Tick calls this after UpdateFiringAngle, so the angle is the current frame's.
void Weapon::MoveEffectObjects()
{
    const Quaternion rotation = Quaternion::CreateFromRotationY(-m_fFiringAngle);
    if (Object* const muzzle = GetObject(m_hMuzzleEffectObject)) {
        muzzle->SetPosition(GetMuzzlePosition());
        muzzle->SetRotation(rotation);
    }
    if (Object* const shell = GetObject(m_hShellEjectObject)) {
        if (const Object* const owner = GetOwner())
            shell->SetPosition(owner->GetPosition() + owner->GetRotation().Rotate(m_vShellEjectSocket));
    }
    if (Object* const beam = GetObject(m_hBeamObject)) {
        beam->SetPosition(GetFirePosition());
        beam->SetRotation(rotation);
        // Nothing else moves the beam: the scene re-poses its model and bounds only when asked.
        beam->RequestPose();
    }
}

// Reload: the timer runs and refills the clip only while a reload is under way, so that a weapon firing
// one round per frame still empties its clip.
void Weapon::Tick(const float frameSeconds)
{
    // The holder's time scale stretches the weapon's timers too: at a scale of 0.5, a reload of 2
    // seconds takes 4 seconds of frame time.
    const Character* const holder = GetHolder();
    const float seconds = frameSeconds * (holder ? holder->GetTimeScale() : 1.0f);
    if (m_fSpreadCooldownTimer > 0.0f)
        m_fSpreadCooldownTimer -= seconds;
    // Spread does not shrink gradually: it stays as it is through the cooldown and then drops to
    // the minimum at once. A weapon without a cooldown loses it on the next tick.
    if (m_fSpreadCooldownTimer <= 0.0f)
        m_fSpreadFraction = 0.0f;
    if (m_bReloading) {
        m_fReloadTimer -= seconds;
        if (m_fReloadTimer <= 0.0f && m_fReloadDuration > FloatEpsilon)
            FinishReload();
    }
    // A waiting burst is started and the angle brought up to date before the scheduler runs, so
    // rounds released in this frame use the current aim.
    StartPendingBurst();
    UpdateFiringAngle();
    RunBurstScheduler(seconds);
    UpdateCritTimers(seconds);
    UpdateSteam(seconds);
    // Comes after the scheduler and before the sounds, and picks up the gun's position as it
    // stands at the end of this frame's firing.
    MoveEffectObjects();
    UpdateMuzzleLight(seconds);
    UpdateSoundPositions();
}

} // namespace Kestrum
