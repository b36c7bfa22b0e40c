/*
 * Fills a loot pickup with an item, a weapon or a nut cache and gives it to its owner on contact.
 * SetItem and SetNutCache choose the content, sound and icon, and both end in FinishContent, which
 * attaches a model if needed, textures it and starts the physics from the stored launch velocity
 * and spawn position. OnPickup later reads the same content fields to decide the reward. Tick runs
 * the contact test on the authority, while other machines only apply the position sent by the
 * server.
 */
#include "game/level/RPGPickup.h"

#include "core/math/AABB.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "engine/Engine.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/SettingsBase.h"
#include "game/settings/WeaponSettings.h"
#include "render/draw/TextureManager.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

const HString DiffuseTextureName("kestrum_DiffuseTexture");
const HString TransparentTextureName("kestrum_TransparentTexture");
const HString EmissionTextureName("kestrum_EmissionTexture");

// Built on the first call and kept, so later calls reuse the same name instead of making it from
// text again.
HString InvalidRPGPickupName()
{
    static const HString name(RPGPickup::InvalidItemName);
    return name;
}

// An invalid path or a missing texture manager gives an empty handle, which the callers take as a
// sign to leave the material alone.
TextureHandle LoadRPGPickupTexture(const FilePath& file)
{
    TextureManager* const textures = file.IsValid() ? TextureManager::GetCurrent() : nullptr;
    return textures ? textures->GetTexture(file) : TextureHandle();
}

// The path changes only when the key can be read, so a section without it keeps the earlier value.
void ReadRPGPickupPath(const IniSection& section, const String& key, FilePath& path)
{
    String text;
    if (section.GetValue(key, text))
        path = MakeSettingsFilePath(SettingsFolder::Content, text);
}

SceneManager* GetRPGPickupScene()
{
    GameStateService* const state = GameServices::State();
    return state ? state->GetEngine().GetSceneManager() : nullptr;
}

// The player's movement box; empty without a movement component.
AABB GetMovementBox(const Player& player)
{
    const Object* const owner = player.GetOwner();
    const auto* const movement = owner ? static_cast<const MovementComponent*>(owner->GetMovementComponent()) : nullptr;
    if (!movement)
        return AABB::Empty;
    const Vector3D& centre = movement->GetPosition();
    const Vector3D& extents = movement->GetExtents();
    // The extents act as half sizes: a centre of 10 and an extent of 2 on one axis give a box from
    // 8 to 12.
    return AABB(centre - extents, centre + extents);
}

} // namespace

RPGPickup::RPGPickup()
    : m_itemName(InvalidRPGPickupName())
    , m_weaponName(InvalidRPGPickupName())
{
}

RPGPickup::~RPGPickup() = default;

// Compares with the placeholder that the constructor stores in both names, so a name that SetItem
// has not filled in gives false.
bool RPGPickup::IsValidPickupName(const HString name)
{
    return name != InvalidRPGPickupName();
}

void RPGPickup::LoadSettings(const IniSection& section)
{
    Pickup::LoadSettings(section);
    GetValue(section, String("NutCacheSoundEvent"), m_nutCacheSound);
    GetValue(section, String("RPGItemSoundEvent"), m_itemSound);
    GetValue(section, String("WeaponSoundEvent"), m_weaponSound);
    section.GetValue(String("UseMaterialOverride"), m_bUseMaterialOverride);
    ReadRPGPickupPath(section, String("DefaultMesh"), m_mesh);
    String item;
    // SetItem already uses the sounds, the override flag and the default mesh, so those have to be
    // read above.
    if (section.GetValue(String("Item"), item))
        SetItem(item.ToLowerASCII());
    ReadRPGPickupPath(section, String("NutCacheMaterialName"), m_nutCacheTexture);
    section.GetValue(String("IconMaterialID"), m_iconMaterialId);
    section.GetValue(String("BorderMaterialID"), m_borderMaterialId);
    for (std::int32_t index = 0; index < BorderCount; ++index) {
        // Cleared first, so that a border key absent from this section leaves no path behind from
        // an earlier load.
        m_borderDiffuse[index] = FilePath();
        m_borderEmissive[index] = FilePath();
        String key;
        key.Printf("BorderDiffuseTexture%d", index);
        ReadRPGPickupPath(section, key, m_borderDiffuse[index]);
        key.Printf("BorderEmissiveTexture%d", index);
        ReadRPGPickupPath(section, key, m_borderEmissive[index]);
    }
    section.GetValue(String("PickupDelaySecs"), m_fPickupDelay);
}

GameComponent* RPGPickup::CloneGameComponent() const
{
    auto* const copy = new (MemoryBudgets::Game) RPGPickup();
    // The members of this class are copied one by one after this call; a new member needs its own
    // line here, or clones keep its default.
    CopyTo(*copy);
    copy->m_launchVelocity = m_launchVelocity;
    copy->m_spawnPosition = m_spawnPosition;
    copy->m_mesh = m_mesh;
    copy->m_iconMaterialId = m_iconMaterialId;
    copy->m_borderMaterialId = m_borderMaterialId;
    copy->m_itemName = m_itemName;
    copy->m_weaponName = m_weaponName;
    copy->m_bUseMaterialOverride = m_bUseMaterialOverride;
    copy->m_nutValue = m_nutValue;
    copy->m_nutCacheTexture = m_nutCacheTexture;
    for (std::int32_t index = 0; index < BorderCount; ++index) {
        copy->m_borderDiffuse[index] = m_borderDiffuse[index];
        copy->m_borderEmissive[index] = m_borderEmissive[index];
    }
    copy->m_nutCacheSound = m_nutCacheSound;
    copy->m_itemSound = m_itemSound;
    copy->m_weaponSound = m_weaponSound;
    copy->m_fPickupDelay = m_fPickupDelay;
    return copy;
}

void RPGPickup::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    online->RegisterOrientation(owner->GetRotation());
    online->RegisterPosition(owner->GetPosition(), true);
}

void RPGPickup::InitializePhysics(const Vector3D& velocity, const Vector3D& position)
{
    // Kept so that FinishContent can start the physics with the same values when content is set
    // later. It passes these very members back by reference, so each may be assigned to itself
    // here.
    m_launchVelocity = velocity;
    m_spawnPosition = position;
    Pickup::InitializePhysics(velocity, position);
    Object* const owner = GetOwner();
    // The actor is looked up after the base call, so one put in place there would also get the
    // pickup group.
    if (auto* const actor = owner ? static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent()) : nullptr)
        actor->SetCollisionGroup(PhysicsGroup);
}

void RPGPickup::OnPickup(Player& player)
{
    if (IsShuttingDown())
        return;
    // Nuts win over an item and an item over a weapon, so one pickup gives at most one of these
    // rewards. With none of them set, the base collection still runs.
    if (m_nutValue != 0) {
        player.SetBonusNuts(player.GetBonusNuts() + static_cast<std::uint32_t>(m_nutValue));
        std::fprintf(stderr, "Loot: player %d nut cache %u\n", player.GetPlayerID(),
                     static_cast<unsigned>(m_nutValue));
    } else if (IsValidPickupName(m_itemName)) {
        player.PickupRPGItem(String(m_itemName.CStr()));
        std::fprintf(stderr, "Loot: player %d unlocked item \"%s\"\n", player.GetPlayerID(), m_itemName.CStr());
    } else if (IsValidPickupName(m_weaponName)) {
        player.PickupWeapon(String(m_weaponName.CStr()));
        std::fprintf(stderr, "Loot: player %d unlocked weapon \"%s\"\n", player.GetPlayerID(), m_weaponName.CStr());
    }
    Pickup::OnPickup(player);
}

// Tries the RPG items first and the level's weapon settings second. A name found in neither leaves
// both stored names as they were, but still selects the weapon sound and runs FinishContent with
// the current mesh.
void RPGPickup::SetItem(const String& name)
{
    const HString wanted = HString::Find(name.CStr());
    // The result is a reference even for a miss, so the valid slot, not a null test, tells whether
    // an item was found.
    const RPGItem& item = RPGItemManager::Get().FindItem(wanted);
    TextureHandle icon;
    if (!wanted.IsEmpty() && item.HasValidSlot()) {
        m_itemName = item.GetName();
        SetSound(m_itemSound);
        if (item.GetPickupMesh().IsValid())
            m_mesh = item.GetPickupMesh();
        // With overrides off the icon stays empty, and FinishContent then sets no icon texture.
        if (m_bUseMaterialOverride)
            icon = LoadRPGPickupTexture(item.pickupTexture);
        // The slot can only switch the interaction on: a pickup that already requires it keeps
        // requiring it for other slots too.
        SetRequiresInteraction(IsMeleeSlot(item.GetSlot()) || RequiresInteraction());
    } else {
        SetSound(m_weaponSound);
        const LevelService* const level = GameServices::Level();
        const WeaponSettings* const weapon =
            level && !wanted.IsEmpty() ? level->GetLevelSettings().GetWeaponSettings(wanted) : nullptr;
        if (weapon) {
            m_weaponName = wanted;
            if (m_bUseMaterialOverride)
                icon = LoadRPGPickupTexture(weapon->GetRPGItem().pickupTexture);
            if (weapon->GetPickupMesh().IsValid())
                m_mesh = weapon->GetPickupMesh();
        }
    }
    FinishContent(icon);
}

void RPGPickup::SetNutCache(const std::int32_t nutValue)
{
    // A value other than zero makes OnPickup pay out nuts, even if an item or weapon name was set
    // before.
    m_nutValue = nutValue;
    // Unlike the item and weapon icons, this one does not depend on the material override flag.
    const TextureHandle icon = LoadRPGPickupTexture(m_nutCacheTexture);
    SetSound(m_nutCacheSound);
    FinishContent(icon);
}

void RPGPickup::FinishContent(const TextureHandle icon)
{
    Object* const owner = GetOwner();
    // A model already on the owner is kept, so a repeated call can change the textures but not the
    // mesh shown.
    if (owner && !owner->GetModelComponent() && m_mesh.IsValid()) {
        if (SceneManager* const scene = GetRPGPickupScene())
            scene->AttachModel(*owner, m_mesh, Matrix4D::CreateTranslation(owner->GetPosition()),
                               GetCollisionGroup(RequiresInteraction()), true);
    }
    // Fetched after the attach step, so that a model added just now can be textured in the same
    // call.
    ModelComponent* const model = GetModel();
    if (model && !icon.IsEmpty()) {
        model->SetMaterialTexture(DiffuseTextureName, icon, m_iconMaterialId);
        model->SetMaterialTexture(TransparentTextureName, icon, m_iconMaterialId);
    }
    // Runs after the icon, so if both ids name the same material, the border's diffuse texture is
    // set last.
    ApplyOwnerBorder();
    InitializePhysics(m_launchVelocity, m_spawnPosition);
}

void RPGPickup::ApplyOwnerBorder()
{
    const std::int32_t index = GetOwnerPlayerIndex();
    ModelComponent* const model = GetModel();
    // An index of -1 (no owner) or 4 stops here, before it could read outside the four-entry
    // border arrays.
    if (!m_bUseMaterialOverride || index < 0 || index >= BorderCount || !model)
        return;
    const TextureHandle diffuse = LoadRPGPickupTexture(m_borderDiffuse[index]);
    const TextureHandle emissive = LoadRPGPickupTexture(m_borderEmissive[index]);
    if (!diffuse.IsEmpty())
        model->SetMaterialTexture(DiffuseTextureName, diffuse, m_borderMaterialId);
    if (!emissive.IsEmpty())
        model->SetMaterialTexture(EmissionTextureName, emissive, m_borderMaterialId);
}

std::int32_t RPGPickup::GetOwnerPlayerIndex() const
{
    // The session slot where there is one: every machine numbers its own players local-first, so only the slot
    // gives the owner the same border everywhere.
    if (GetOwnerPlayer().IsValid())
        return GetOwnerPlayer().GetPlayerSlot();
    // Without a valid session handle, the player's own ID serves as the index.
    const Player* const player = FindOwnerPlayer();
    return player ? player->GetPlayerID() : -1;
}

void RPGPickup::Tick(const float seconds)
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    // Machines without authority return from this branch, so the delay and the overlap test below
    // run on the authority alone.
    if (!IsAuthority()) {
        if (auto* const online = static_cast<OnlineComponent*>(owner->GetOnlineComponent()))
            online->ApplyServerPosition(seconds, 0);
        return;
    }
    // With 0.5 s left, a step of 0.3 s leaves 0.2 s and waits; the next brings it to -0.1 s and
    // goes on to the overlap test in the same tick.
    if (m_fPickupDelay > 0.0f) {
        m_fPickupDelay -= seconds;
        if (m_fPickupDelay > 0.0f)
            return;
    }
    // One that needs the interact button is not collected by walking over it either.
    Player* const player = RequiresInteraction() ? nullptr : FindOwnerPlayer();
    if (!player || player->IsDead())
        return;
    const AABB playerBox = GetMovementBox(*player);
    const auto* const actor = static_cast<const PhysXActorComponent*>(owner->GetPhysXActorComponent());
    // The physics actor's bounds are preferred; the object's own bounds serve only when it has no
    // actor.
    const AABB ownBox = actor ? actor->GetWorldBounds() : owner->GetBounds();
    if (playerBox.IsValid() && ownBox.IsValid() && playerBox.Intersects(ownBox))
        OnPickup(*player);
}

ModelComponent* RPGPickup::GetModel() const
{
    const Object* const owner = GetOwner();
    // Also null when the owner's model component is of another type; the callers then skip their
    // texture steps.
    return owner ? dynamic_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr;
}

} // namespace Kestrum
