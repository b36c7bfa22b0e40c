/*
 * Places a weapon in the level and lets named events start and stop its fire. LoadSettings reads
 * the names, the damage and the target filter. OnPostLoad then subscribes to the events, scales
 * the damage and builds the weapon object; the scaling has to come before the building, because
 * the weapon is handed the finished damage. From then on the weapon is reached through a handle,
 * so the tick and the event handlers leave it alone when none was made or its object is gone.
 */
#include "game/weapons/WorldWeaponComponent.h"

#include "core/math/MathFunctions.h"
#include "core/math/Vector3D.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/services/GameServices.h"
#include "game/characters/ObjectTemplate.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponHit.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/EventNames.h"
#include "world/components/LevelComponentFactory.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {
namespace {

constexpr float AxisNormalizeTolerance = 1.4210855e-14f;

} // namespace

WorldWeaponComponent::WorldWeaponComponent() { SetName(String("WorldWeaponComponent")); }

WorldWeaponComponent::~WorldWeaponComponent()
{
    // Before its post-load it listens to nothing, and holds no use of the names.
    if (!IsPostLoaded())
        return;
    // These are the qualified names that OnPostLoad stored back into the members, the same ones it
    // subscribed with.
    StopListeningToEvent(m_sFireStartEvent, this, &WorldWeaponComponent::OnFireStartEvent);
    StopListeningToEvent(m_sFireEndEvent, this, &WorldWeaponComponent::OnFireEndEvent);
}

HString WorldWeaponComponent::GetTypeName() const { return HString("WorldWeaponComponent"); }

void WorldWeaponComponent::LoadSettings(const IniSection& section)
{
    CampfireGameComponent::LoadSettings(section);
    String weapon;
    if (section.GetValue(String("Weapon"), weapon))
        m_sWeaponName = HString(weapon.ToLowerASCII().CStr());
    section.GetValue(String("FireStartEvent"), m_sFireStartEvent);
    section.GetValue(String("FireEndEvent"), m_sFireEndEvent);
    section.GetValue(String("Damage"), m_fDamage);
    bool hitPlayers = true;
    bool hitRobots = true;
    section.GetValue(String("HitPlayers"), hitPlayers);
    section.GetValue(String("HitRobots"), hitRobots);
    // Starts from the mask for no shooter and takes bits away. Both filters begin as true, so only
    // an explicit false narrows the targets.
    m_uCollisionMask = GetWeaponCollisionMask(nullptr);
    if (!hitPlayers)
        m_uCollisionMask &= ~PlayersBit;
    if (!hitRobots)
        m_uCollisionMask &= ~RobotsBits;
}

void WorldWeaponComponent::OnPostLoad()
{
    CampfireGameComponent::OnPostLoad();
    if (!m_sFireStartEvent.IsEmpty()) {
        m_sFireStartEvent = QualifyEventName(m_sFireStartEvent, GetOwner());
        ListenToEvent(m_sFireStartEvent, this, &WorldWeaponComponent::OnFireStartEvent);
    }
    if (!m_sFireEndEvent.IsEmpty()) {
        m_sFireEndEvent = QualifyEventName(m_sFireEndEvent, GetOwner());
        ListenToEvent(m_sFireEndEvent, this, &WorldWeaponComponent::OnFireEndEvent);
    }
    // The world's damage grows with the difficulty rating of the mission (or level) being played.
    const LevelService* const level = GameServices::Level();
    // Multiplies in place, so it must run once per component: damage 20 at a scale of 1.5 becomes
    // 30, and a second run would make it 45. Without a level service the rating is 0.
    if (const LevelSettings* const settings = GetWeaponWorld().settings)
        m_fDamage *= settings->GetWorldDamageScaleTable().GetScaleForRating(level ? level->GetDifficultyRating() : 0);
    CreateWeaponObject();
}

void WorldWeaponComponent::CreateWeaponObject()
{
    Object* const owner = GetOwner();
    auto* const scene = owner ? dynamic_cast<SceneManager*>(owner->GetOwner()) : nullptr;
    const LevelSettings* const levelSettings = GetWeaponWorld().settings;
    const WeaponSettings* const settings =
        levelSettings && !m_sWeaponName.IsEmpty() ? levelSettings->GetWeaponSettings(m_sWeaponName) : nullptr;
    if (!scene || !settings) {
        if (!m_sWeaponName.IsEmpty())
            std::fprintf(stderr, "WorldWeapon: \"%s\" of \"%s\" names no weapon; it will not fire\n",
                         m_sWeaponName.CStr(), owner ? owner->GetName().CStr() : "");
        return;
    }
    const FilePath templateFile = FilePath::CreateConfigFilePath(String("Weapons\\") + m_sWeaponName.CStr() + ".ini");
    Object* const object = CreateObjectFromTemplate(*scene, templateFile, false, HString());
    if (!object)
        return;
    object->SetName(String(m_sWeaponName.CStr()));
    // The template's "Weapon" section made the weapon; a template without one gets a plain weapon.
    auto* weapon = dynamic_cast<Weapon*>(object->GetGameComponent());
    // A weapon is added only where the template left the game component empty; a component of
    // another kind stays and leads to the message below.
    if (!weapon && !object->GetGameComponent()) {
        weapon = new (MemoryBudgets::Game) Weapon();
        object->SetGameComponent(weapon);
    }
    if (!weapon) {
        std::fprintf(stderr, "WorldWeapon: the template of \"%s\" makes no weapon\n", m_sWeaponName.CStr());
        return;
    }
    // Initialize comes first so that this component's mask, damage and penetration depth have the
    // last word. With minimum and maximum equal, distance falloff changes nothing: any blend of 30
    // and 30 is 30.
    weapon->Initialize(*settings);
    weapon->SetDefaultCollisionMask(m_uCollisionMask);
    weapon->SetDamageRange(m_fDamage, m_fDamage);
    weapon->SetPenetrationDepth(PenetrationDepth);
    // Stored only now, so each earlier return leaves GetWeapon answering null.
    m_hWeaponObject = object->GetHandle();
    auto* const attachment = static_cast<AttachmentComponent*>(object->GetAttachmentComponent());
    if (!attachment || !attachment->AttachTo(owner->GetHandle(), String("Equipped"))) {
        // Until templates carry their components, the weapon takes its place from this object.
        object->SetPosition(owner->GetPosition());
        object->SetRotation(owner->GetRotation());
    }
    std::fprintf(stderr, "WorldWeapon: \"%s\" placed at (%.1f, %.1f, %.1f), damage %.1f, mask 0x%08x\n",
                 m_sWeaponName.CStr(), owner->GetPosition().x, owner->GetPosition().y, owner->GetPosition().z,
                 static_cast<double>(m_fDamage), static_cast<unsigned>(m_uCollisionMask));
}

Weapon* WorldWeaponComponent::GetWeapon() const
{
    const Object* const object = m_hWeaponObject.GetPtr();
    return object ? dynamic_cast<Weapon*>(object->GetGameComponent()) : nullptr;
}

// Gives an angle from 0 to a full turn, measured as in FireRound. The arccosine covers only half a
// turn, so the sign of the cross product's y picks the side: an axis of (0, 0, 1) gives pi/2,
// while (0, 0, -1) gives 2 pi - pi/2, which is 3 pi/2.
float WorldWeaponComponent::GetAimAngle(const Quaternion& rotation)
{
    Vector3D axis = rotation.Rotate(Vector3D::UnitX);
    if (!axis.Normalize(AxisNormalizeTolerance))
        return 0.0f;
    // Rounding can push the dot product slightly past 1, where the arccosine is undefined; hence
    // the clamp.
    float angle = Acos(Clamp(Vector3D::Dot(Vector3D::UnitX, axis), -1.0f, 1.0f));
    if (Vector3D::Cross(Vector3D::UnitX, axis).y > 0.0f)
        angle = Weapon::TwoPi - angle;
    return angle;
}

void WorldWeaponComponent::Tick(const float seconds)
{
    CampfireGameComponent::Tick(seconds);
    const Object* const object = m_hWeaponObject.GetPtr();
    // The object needs no test of its own, since GetWeapon resolves the same handle. Renewing the
    // aim on each tick lets it follow the weapon object as that turns.
    if (Weapon* const weapon = GetWeapon())
        weapon->SetAimAngle(GetAimAngle(object->GetRotation()));
}

void WorldWeaponComponent::OnFireStartEvent()
{
    if (Weapon* const weapon = GetWeapon()) {
        std::fprintf(stderr, "WorldWeapon: \"%s\" starts firing on \"%s\"\n", m_sWeaponName.CStr(),
                     m_sFireStartEvent.CStr());
        weapon->Fire(Weapon::ModePressed);
    }
}

// Subscribed only when FireEndEvent is set; without that name, nothing in this component resets
// the firing.
void WorldWeaponComponent::OnFireEndEvent()
{
    if (Weapon* const weapon = GetWeapon()) {
        std::fprintf(stderr, "WorldWeapon: \"%s\" stops firing on \"%s\"\n", m_sWeaponName.CStr(),
                     m_sFireEndEvent.CStr());
        weapon->ResetFiring();
    }
}

Component* WorldWeaponComponent::CreateForLevelObject(Object& object)
{
    return CreateGameLevelComponent<WorldWeaponComponent>(object);
}

} // namespace Kestrum
