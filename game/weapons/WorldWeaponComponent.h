#pragma once

#include "core/math/Quaternion.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/characters/CampfireGameComponent.h"

#include <cstdint>

namespace Kestrum {

class Component;
class IniSection;
class Object;
class Weapon;

// A gun placed in a level and fired by named events instead of a character: the level data's
// "CFM_WeaponComponent". It makes its weapon object at post-load, fires it when its start event is raised,
// stops it on its end event and aims it each tick along the X axis of the weapon object.
class WorldWeaponComponent : public CampfireGameComponent {
public:
    static constexpr std::int32_t PenetrationDepth = 10;
    // The holder-less weapon mask less these bits when the rounds are not to hit players or robots.
    static constexpr std::uint32_t PlayersBit = 0x400000u;
    static constexpr std::uint32_t RobotsBits = 0x800000u | 0x08000000u;

    WorldWeaponComponent();
    // Its callbacks leave the two events; the weapon object stays.
    ~WorldWeaponComponent() override;

    HString GetTypeName() const override;
    // "Weapon" (lower-cased), "FireStartEvent", "FireEndEvent", "Damage", "HitPlayers", "HitRobots".
    void LoadSettings(const IniSection& section) override;
    // Listens to the two events under their names qualified for the owner, scales the damage by the world
    // damage scale of the mission's difficulty level and makes the weapon object.
    void OnPostLoad() override;
    void Tick(float seconds) override;

    void OnFireStartEvent();
    void OnFireEndEvent();

    HString GetWeaponName() const { return m_sWeaponName; }
    const String& GetFireStartEvent() const { return m_sFireStartEvent; }
    const String& GetFireEndEvent() const { return m_sFireEndEvent; }
    ObjectHandle GetWeaponObject() const { return m_hWeaponObject; }
    std::uint32_t GetCollisionMask() const { return m_uCollisionMask; }
    float GetDamage() const { return m_fDamage; }
    // The weapon object's weapon; null without one.
    Weapon* GetWeapon() const;

    // The aim along the X axis of a rotation, measured in the play plane from +X towards +Z in [0, 2 pi); 0
    // when the axis cannot be normalised.
    static float GetAimAngle(const Quaternion& rotation);

    // The level component factory's creator: the component becomes the object's game component.
    static Component* CreateForLevelObject(Object& object);
    // Makes the factory create it for "CFM_WeaponComponent".

private:
    void CreateWeaponObject();

    HString m_sWeaponName;
    String m_sFireStartEvent;
    String m_sFireEndEvent;
    ObjectHandle m_hWeaponObject;
    std::uint32_t m_uCollisionMask = 0;
    float m_fDamage = 0.0f;
};

} // namespace Kestrum
