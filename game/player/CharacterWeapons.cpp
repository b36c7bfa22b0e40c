/*
 * Creates, hands out, swaps, fires and lets go of a character's weapons. CreateWeapon builds the
 * object from its template, fits the online component, adds the weapon to the list and, on a
 * networked server, sends its ids to the clients. ClientReceiveWeapon builds the client's copy
 * with the same CreateWeapon and then gives it the host's ids. The list holds object handles, so a
 * lookup can come back null, and m_uCurrentWeapon is an index into it that must be kept in range
 * after a removal.
 */
#include "game/characters/Character.h"

#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/services/GameServices.h"
#include "game/characters/CharacterUpdateQueue.h"
#include "game/characters/ObjectTemplate.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {
namespace {

// The template's first "Model" section with a "Mesh" shows that mesh on the weapon's object.
void AttachTemplateModel(SceneManager& scene, Object& object, const FilePath& templateFile)
{
    IniFile file;
    if (!file.Load(templateFile, false, true))
        return;
    for (IniFile::SectionTable::ConstIterator it = file.GetSections().Begin(); it != file.GetSections().End(); ++it) {
        String type;
        String mesh;
        // The type is compared in lower case, so the spelling of "Model" does not matter. A model
        // section without a mesh is passed over and the search goes on.
        if (it->value->GetValue(String("ObjectType"), type) && type.ToLowerASCII() == "model" &&
            it->value->GetValue(String("Mesh"), mesh)) {
            scene.AttachModel(object, FilePath::CreateContentFilePath(mesh), Matrix4D::Identity, 0, false);
            return;
        }
    }
}

} // namespace

Weapon* Character::GetWeaponComponent(const std::uint32_t index) const
{
    // Null when the handle no longer resolves or when the object's game component is not a weapon.
    const Object* const object = GetWeapon(index).GetPtr();
    return object ? dynamic_cast<Weapon*>(object->GetGameComponent()) : nullptr;
}

Object* Character::CreateWeapon(const HString name, const bool locallyControlled, const std::int32_t storedAmmo)
{
    Object* const owner = GetOwner();
    // The character's object must be owned directly by a scene, because the weapon's object is
    // made in that same scene.
    auto* const scene = owner ? dynamic_cast<SceneManager*>(owner->GetOwner()) : nullptr;
    const WeaponWorld& world = GetWeaponWorld();
    const WeaponSettings* const settings = world.settings ? world.settings->GetWeaponSettings(name) : nullptr;
    if (!scene || !settings) {
        std::fprintf(stderr, "Weapon: \"%s\" cannot be made (%s)\n", name.CStr(), scene ? "no settings" : "no scene");
        return nullptr;
    }
    const FilePath templateFile = FilePath::CreateConfigFilePath(String("Weapons\\") + name.CStr() + ".ini");
    Object* const object = CreateObjectFromTemplate(*scene, templateFile, false, HString());
    if (!object)
        return nullptr;
    object->SetName(String(name.CStr()));
    // The template's "Weapon" section made the weapon; a template without one gets a plain weapon.
    auto* weapon = dynamic_cast<Weapon*>(object->GetGameComponent());
    // A plain weapon is put in only when the template made no game component; a component of
    // another kind stays and is rejected below.
    if (!weapon && !object->GetGameComponent()) {
        weapon = new (MemoryBudgets::Game) Weapon();
        object->SetGameComponent(weapon);
    }
    // The online component is installed further down, so a template that brings its own is
    // refused. The object is destroyed to leave no unfinished weapon in the scene.
    if (!weapon || object->GetOnlineComponent()) {
        std::fprintf(stderr, "Weapon: the template of \"%s\" makes %s\n", name.CStr(),
                     weapon ? "its own online component" : "no weapon");
        Object* doomed = object;
        scene->DestroyObject(doomed);
        return nullptr;
    }
    AttachTemplateModel(*scene, *object, templateFile);
    auto* const online = new (MemoryBudgets::Game) OnlineComponent();
    object->SetOnlineComponent(online);
    // The weapon joined before its online component: its remote calls' sub-object is made now.
    online->SetNetworkObject(Weapon::NetworkObjectIndex, weapon);
    if (Net::NetworkIDObject* const network = online->GetNetworkObject(Weapon::NetworkObjectIndex))
        network->SetParent(weapon);
    weapon->Initialize(*settings);
    weapon->SetLocallyControlled(locallyControlled);
    // Set after Initialize so that the stored count has the last word; NoStoredAmmo keeps whatever
    // Initialize left.
    if (storedAmmo != NoStoredAmmo)
        weapon->SetAmmo(storedAmmo);
    weapon->SetHolder(owner->GetHandle());
    object->SetPosition(owner->GetPosition());
    // The host gives the weapon its replicated set and network ids; a client's copy takes the host's.
    online->AssignNetworkIDs(false);
    // A refused handle still returns the object, but it is neither equipped nor announced to the
    // clients.
    if (!AddWeapon(object->GetHandle()))
        return object;
    // Has to follow AddWeapon, since it compares the weapon with the current one in the list.
    OnWeaponAdded(weapon);
    NetworkManager* const network = NetworkManager::GetInstance();
    auto* const ownOnline = dynamic_cast<OnlineComponent*>(owner->GetOnlineComponent());
    const Net::NetworkIDObject* const target = ownOnline ? ownOnline->GetNetworkObject(Weapon::NetworkObjectIndex) : nullptr;
    const Net::NetworkIDObject* const weaponId = weapon->GetNetworkObject();
    // Both ids are read only after AssignNetworkIDs has run; before that there would be nothing
    // valid to send.
    if (network && network->IsServer() && network->GetNetworkMode() != NetworkMode::Offline && target && weaponId) {
        const std::uint16_t setId = online->GetReplicationId();
        const std::uint64_t id = weaponId->GetNetworkID();
        network->CallRPC(GetRPCName(RPCNames::Character_ClientReceiveWeapon), target, name.CStr(), setId, id,
                         Net::UnassignedNetworkGuid);
        std::fprintf(stderr, "Weapon: \"%s\" sent to the clients: set %u, network id %llu\n", name.CStr(),
                     static_cast<unsigned>(setId), static_cast<unsigned long long>(id));
    }
    return object;
}

bool Character::HasWeaponWithSetId(const std::uint16_t setId) const
{
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        const Object* const object = GetWeapon(index).GetPtr();
        const auto* const online =
            object ? dynamic_cast<const OnlineComponent*>(object->GetOnlineComponent()) : nullptr;
        // Weapons without an online component have no set id and are passed over.
        if (online && online->GetReplicationId() == setId)
            return true;
    }
    return false;
}

// The host's weapon arrives once (a resend repeats the call): the copy takes the host's set id, so the
// weapon's replicated ammunition reaches it, and the host's network id, so its calls do.
void Character::ClientReceiveWeapon(const char* const name, const std::uint16_t setId, const std::uint64_t networkId)
{
    if (IsHost() || !name || !*name || HasWeaponWithSetId(setId))
        return;
    // The name is lower-cased before the lookup, and an empty result means that no weapon is made.
    const HString weapon = HString::Find(String(name).ToLowerASCII().CStr());
    Object* const object = weapon.IsEmpty() ? nullptr : CreateWeapon(weapon, IsLocalPlayer(), NoStoredAmmo);
    auto* const online = object ? dynamic_cast<OnlineComponent*>(object->GetOnlineComponent()) : nullptr;
    if (!online)
        return;
    // These replace the ids from the local CreateWeapon. From here on HasWeaponWithSetId finds the
    // weapon under the host's set id, which is how a repeated call is recognised.
    online->SetNetworkObjectID(Weapon::NetworkObjectIndex, networkId);
    online->SetReplicationId(setId);
    const Net::NetworkIDObject* const id = online->GetNetworkObject(Weapon::NetworkObjectIndex);
    std::fprintf(stderr, "Weapon: \"%s\" received for a %s player: set %u, network id %llu\n", name,
                 IsLocalPlayer() ? "local" : "remote", static_cast<unsigned>(online->GetReplicationId()),
                 static_cast<unsigned long long>(id ? id->GetNetworkID() : 0));
}

void Character::RemoveWeapon(Weapon* const weapon)
{
    if (!weapon)
        return;
    const Object* const object = weapon->GetOwner();
    for (std::uint32_t index = 0; index < m_aWeapons.GetSize(); ++index) {
        if (object && m_aWeapons[index] == object->GetHandle()) {
            EraseWeapon(index);
            // Erasing shifts the later entries, so the loop must not go on with its old index;
            // AddWeapon takes no handle twice, so one match is enough.
            break;
        }
    }
    // The holder is cleared even if the weapon was not in the list. The object itself is not
    // destroyed here.
    weapon->SetHolder(ObjectHandle());
}

void Character::EraseWeapon(const std::uint32_t index)
{
    if (index >= m_aWeapons.GetSize())
        return;
    m_aWeapons.Erase(m_aWeapons.begin() + index);
    // With three weapons and index 2 current, an erase leaves two entries, so the index falls back
    // to 0. An emptied list also ends at 0.
    if (m_uCurrentWeapon >= m_aWeapons.GetSize())
        m_uCurrentWeapon = 0;
}

void Character::SwapWeapons(const std::uint32_t first, const std::uint32_t second)
{
    if (first >= m_aWeapons.GetSize() || second >= m_aWeapons.GetSize())
        return;
    // Only the handles trade places. The current index keeps its number, so a swap that involves
    // the current slot changes which weapon counts as held.
    const ObjectHandle held = m_aWeapons[first];
    m_aWeapons[first] = m_aWeapons[second];
    m_aWeapons[second] = held;
}

void Character::FireWeapon(const std::int32_t mode)
{
    // A handle that no longer gives a weapon ends quietly here; the refusal below is for an empty
    // list or a CanFireWeapon that says no.
    if (GetWeaponCount() > 0 && CanFireWeapon()) {
        if (Weapon* const weapon = GetCurrentWeaponComponent())
            weapon->Fire(mode);
        return;
    }
    if (ReportsRefusedFire())
        OnFireRefused(mode);
}

void Character::CarryCurrentWeapon()
{
    if (Weapon* const weapon = GetCurrentWeaponComponent())
        weapon->FollowHolder();
}

void Character::GiveDefaultWeapons()
{
    // Clients make no default weapons themselves; theirs arrive through ClientReceiveWeapon when
    // the host's CreateWeapon announces them.
    if (!IsHost())
        return;
    const Vector<HString, MemoryBudgets::Game>& names = GetDefaultWeaponNames();
    const Vector<std::int32_t, MemoryBudgets::Game>& ammo = GetDefaultWeaponIds();
    // Names and ammunition are paired by position and the second list may be shorter: with three
    // names and two counts, the third weapon gets NoStoredAmmo.
    for (std::uint32_t index = 0; index < names.GetSize(); ++index)
        CreateWeapon(names[index], IsLocalPlayer(), index < ammo.GetSize() ? ammo[index] : NoStoredAmmo);
}

bool Character::HasWeaponNamed(const String& name) const
{
    // A weapon's object carries the name it was made under.
    const String wanted = name.ToLowerASCII();
    // Both names are compared in lower case; handles that no longer resolve are skipped.
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        const Object* const object = GetWeapon(index).GetPtr();
        if (object && object->GetName().ToLowerASCII() == wanted)
            return true;
    }
    return false;
}

// Weapons are let go of first: they stay in the scene, which ends them with the level.
void Character::BeginShutdown()
{
    // The holders are cleared while the list still names the weapons; emptying it first would
    // leave them holding this character's handle.
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        if (Weapon* const weapon = GetWeaponComponent(index))
            weapon->SetHolder(ObjectHandle());
    }
    m_aWeapons.Clear();
    m_uCurrentWeapon = 0;
    GameComponent::BeginShutdown();
}

Character::~Character()
{
    // The queues are keyed by this pointer, so the character must leave them before its memory
    // goes.
    GetUpdateStateQueue().Remove(this);
    GetUpdatePostStateQueue().Remove(this);
    for (const ObjectHandle& handle : m_aStuckProjectiles) {
        const Object* const object = handle.GetPtr();
        if (auto* const projectile = object ? dynamic_cast<Projectile*>(object->GetGameComponent()) : nullptr)
            projectile->Unstick();
    }
    // After BeginShutdown the list is empty and this does nothing; it serves a character destroyed
    // without that call.
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        if (Weapon* const weapon = GetWeaponComponent(index))
            weapon->SetHolder(ObjectHandle());
    }
}

void Character::AddAmmo(Weapon* const weapon, const std::int32_t amount)
{
    // A weapon whose maximum is 0 or less takes no ammunition, and a negative amount cannot be
    // used to take some away.
    if (!weapon || weapon->GetMaxAmmo() <= 0 || amount <= 0)
        return;
    // A negative count starts from 0, so -1 plus 30 gives 30, while 90 plus 30 with a maximum of
    // 100 gives 100. The 64-bit sum cannot overflow before it is limited.
    const std::int64_t total = static_cast<std::int64_t>(weapon->GetAmmo() < 0 ? 0 : weapon->GetAmmo()) + amount;
    weapon->SetAmmo(static_cast<std::int32_t>(total > weapon->GetMaxAmmo() ? weapon->GetMaxAmmo() : total));
}

void Character::OnWeaponAdded(Weapon* const weapon)
{
    if (!weapon)
        return;
    const Object* const owner = GetOwner();
    weapon->SetHolder(owner ? owner->GetHandle() : ObjectHandle());
    // Weapons are appended, so with the current index at 0 the first one added is equipped and
    // later ones are holstered.
    weapon->SetEquipped(weapon == GetCurrentWeaponComponent() ? Weapon::Equipped : Weapon::Holstered);
}

float Character::GetDamageMultiplier(std::int32_t) const { return 1.0f; }

void Character::OnWeaponFired(Weapon&) {}

void Character::OnOutOfAmmo(Weapon& weapon)
{
    std::fprintf(stderr, "Weapon: \"%s\" is out of ammunition\n", weapon.GetName().CStr());
}

void Character::OnAmmoChanged(Weapon&) {}

// The defaults change nothing: no added depth, and factors of 1 for an overriding class to
// replace.
void Character::GetBulletPenetration(std::uint32_t& bonusDepth, float& falloffFactor, float& minimumFactor) const
{
    bonusDepth = 0;
    falloffFactor = 1.0f;
    minimumFactor = 1.0f;
}

void Character::GetSlowdownFactors(float& modifierFactor, float& durationFactor) const
{
    modifierFactor = 1.0f;
    durationFactor = 1.0f;
}

std::int32_t Character::GetProjectileCollisionGroup(bool, bool) const { return 0; }

} // namespace Kestrum
