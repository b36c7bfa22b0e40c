#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;

// One weapon type: a section of a file in "Weapons" whose "ObjectType" is "Weapon", registered under the
// file's lower-case name. Weapons of players and of robots share the record; a weapon that players carry
// ("PlayerWeapon") takes its numbers from the player-weapon table, any other from its own section. Its shop and
// inventory side is an item of its own, which an item section of the weapon's name replaces.
class WeaponSettings : public SettingsBase, public RPGItemInterface {
public:
    enum FireEvent : std::int32_t { ButtonPressed = 0, ButtonReleased = 1, ButtonRepeat = 2 };
    // Files a chain of "InheritsFrom" may pass through, the weapon's own section first.
    static constexpr std::uint32_t MaxInheritanceDepth = 8;

    HString name;
    float refireDelay = 0.0f;
    float buttonPressRefireDelay = 0.0f;
    String className;
    String projectileType;
    std::int32_t maxAmmo = -1;
    std::int32_t ammo = -1;
    std::int32_t burstCount = 1;
    float burstDuration = 1.1754944e-38f;
    float minSpread = 0.0f;
    float maxSpread = 0.0f;
    float spreadIncreasePerShot = 0.0f;
    float spreadCooldownTime = 0.0f;
    bool applyKickOnFirstShot = false;
    float projectileSpeed = 1000.0f;
    std::int32_t fireEventType = ButtonRepeat;
    float reloadDuration = 0.0f;
    std::int32_t clipSize = 0;
    float animSize = 0.0f;
    std::int32_t steamEffectRoundsFiredThreshold = 0;
    float steamEffectMaxShotInterval = 0.0f;
    float steamEffectMaxPlayTime = 0.1f + 1.1920929e-7f;
    float steamEffectMinPlayTime = 0.1f;
    EffectSettings steamEffect;
    EffectSettings muzzleFlashEffect;
    bool useFiringFrustum = false;
    float firingFrustumNearCap = 0.0f;
    float firingFrustumFarCap = 0.0f;
    float firingFrustumRange = 0.0f;
    Vector3D projectileSocket;
    Vector3D muzzleFlashSocket;
    bool attachProjectileSocketToGun = true;
    float muzzleFlashLightOnDuration = -1.0f;
    float muzzleFlashLightOffDuration = -1.0f;
    SoundEventRef shootSoundEvent;
    HString shootSoundKeyOffParameterName;
    SoundEventRef outOfAmmoSoundEvent;
    SoundEventRef reloadSoundEvent;
    bool singleMuzzleFlashPerBurst = false;
    AttachedObjectSettings muzzleFlashLight;
    float hitscanTraceBackupDistance = 0.0f;
    float minHitscanTracerDistance = 0.0f;
    bool playerWeapon = false;
    Vector2D projectileDamage;
    Vector2D explosiveDamage;
    std::int32_t bulletPenetrationDepth = 1;
    float bulletPenetrationDamageFalloff = 0.0f;
    float bulletPenetrationMinDamageFraction = 0.0f;
    float critChance = 0.0f;
    float critDamageMultiplier = 1.0f;
    float critDuration = 0.0f;
    float critCheckCooldown = 0.0f;
    float maxDistanceDamageFraction = 1.0f;
    EffectSettings particleTrailEffect;
    Vector3D shellEjectSocket;
    EffectSettings shellEjectEffect;
    EffectSettingsList equippedRunningEffects;
    float robotSlowdownSpeedModifier = 0.0f;
    float robotSlowdownDuration = 0.0f;
    bool continuousFiringEffects = false;
    bool overrideContinuousFiringRallyPoint = false;
    bool keyOffContinuousFiringEffects = false;
    float continuousFireDistanceRampupDuration = 0.0f;
    String releasedRoundParentStateName;
    bool beamWeapon = false;
    float beamMeshUniformScale = 1.0f;
    Vector2D beamMeshUVScale{1.0f, 1.0f};
    Vector2D beamMeshUVScrollRate;
    FilePath beamMesh;
    FilePath beamMeshDiffuseTexture;
    FilePath beamMeshEmissiveTexture;
    bool indirectFireWeapon = false;
    std::int32_t indirectFireGroupCount = 0;
    std::int32_t indirectFireProjectilesPerGroup = 0;
    Vector2D indirectFireRange;
    Vector2D indirectFireGroupRange;
    float indirectFireVerticalOffset = 0.0f;
    Vector2D indirectFireGroupIdleTime;
    Vector2D indirectFirePerProjectileIdleTime;
    bool projectilesIgnoreWeaponSlotZ = false;
    // Slot, cost, tier, required level, shop flags, display texts, pickup texture and mesh.
    RPGItem rpgItem;

    WeaponSettings();

    // Fills the record from a weapon section: its "InheritsFrom" parent file first (recursively), then its
    // own keys; a player weapon then takes its numbers from the table. A chain that meets a file again,
    // names a file that does not load or has no weapon section, or passes MaxInheritanceDepth files stops
    // there, with a message naming the chain. True unless the chain was cut.
    bool Load(const IniSection& section, HString weaponName, const CSVTable& playerWeapons);

    // The table's "AmmoCount" to "RobotSlowdownDuration" columns, each over the field's current value.
    void ReadPlayerWeaponStats(const CSVTable& playerWeapons);
    // The three "BulletPenetration" columns.
    void ReadPenetrationStats(const CSVTable& playerWeapons);

    // Asks the content load manager for everything the weapon shows and plays.
    void PreloadContent() const;
    void PreloadPickupTexture() const;

    HString GetName() const override { return rpgItem.GetName(); }
    std::int32_t GetSlot() const override { return rpgItem.GetSlot(); }
    std::int32_t GetRequiredLevel() const override { return rpgItem.GetRequiredLevel(); }
    std::int32_t GetCost() const override { return rpgItem.GetCost(); }
    bool HasValidSlot() const override { return rpgItem.HasValidSlot(); }
    const String& GetDisplayName() const override { return rpgItem.GetDisplayName(); }
    const String& GetDescription() const override { return rpgItem.GetDescription(); }
    const TextList& GetDisplayStats() const override { return rpgItem.GetDisplayStats(); }
    bool IsDropOnly() const override { return rpgItem.IsDropOnly(); }
    bool IsBuyable() const override { return rpgItem.IsBuyable(); }
    const FilePath& GetPickupMesh() const override { return rpgItem.GetPickupMesh(); }
    std::int32_t GetTier() const override { return rpgItem.GetTier(); }
    const RPGItem& GetRPGItem() const { return rpgItem; }

private:
    bool LoadChain(const IniSection& section, HString weaponName, const CSVTable& playerWeapons, String& chain,
                   std::uint32_t depth);
    void ReadOwnKeys(const IniSection& section);
    void ReadPlayerWeaponRow(const IniSection& section, const CSVTable& playerWeapons);
    void ReadOtherWeaponKeys(const IniSection& section);
};

// The "ObjectType" test of weapon sections: the value equals "Weapon", letter for letter.
bool IsWeaponSection(const IniSection& section);

} // namespace Kestrum
