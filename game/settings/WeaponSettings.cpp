/*
 * Turns a weapon's ini section into a filled record and later requests the content that record
 * names. Loading recurses through "InheritsFrom" and fills one and the same record from the
 * farthest parent down, so each nearer file overwrites what it sets and inherits the rest. At
 * every level the shared keys are read first, because the player-weapon flag among them decides
 * whether the numbers come from the CSV table or from the section. The preload methods read only
 * the finished record and so belong after Load.
 */
#include "game/settings/WeaponSettings.h"

#include "core/content/ContentLoadManager.h"
#include "core/files/Path.h"
#include "core/loc/LocManager.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "game/settings/PlayerWeaponTables.h"

#include <cstdio>

namespace Kestrum {
namespace {

// The effect is touched only when the key is there, which lets one inherited from a parent file
// survive.
void ReadEffect(const IniSection& section, EffectSettings& effect, const char* key)
{
    String text;
    if (section.GetValue(String(key), text))
        effect.LoadFromString(text);
}

// Reads into a local first, so the field changes only when the whole value was read.
void ReadVector2D(const IniSection& section, Vector2D& field, const char* key)
{
    Vector2D value;
    if (section.GetValue(String(key), value))
        field = value;
}

void ReadContentPath(const IniSection& section, FilePath& field, const char* key)
{
    String text;
    if (section.GetValue(String(key), text))
        field = FilePath::CreateContentFilePath(text);
}

// The last section of the file whose "ObjectType" is exactly "Weapon".
const IniSection* FindLastWeaponSection(const IniFile& file)
{
    const IniSection* last = nullptr;
    for (IniFile::SectionTable::ConstIterator it = file.GetSections().Begin(); it != file.GetSections().End(); ++it) {
        // Compares order indices, so the result does not depend on the order in which the table is
        // walked.
        if (IsWeaponSection(*it->value) && (!last || it->value->GetOrderIndex() > last->GetOrderIndex()))
            last = it->value;
    }
    return last;
}

// Fields that were never set hold an invalid path and are skipped here, so callers can pass every
// field without testing it. Effects add a name to pick one entry of their bank file.
void RequestContent(ContentLoadManager& content, const char* type, const FilePath& file, HString name = HString())
{
    if (file.IsValid())
        content.Load(HString(type), ContentId(file, name));
}

void RequestEffect(ContentLoadManager& content, const EffectSettings& effect)
{
    if (effect.IsValid())
        RequestContent(content, "Fx", effect.effect.bank, effect.effect.name);
}

// The id is used only after MakeContentId reports success; a sound without one is skipped
// silently.
void RequestSound(ContentLoadManager& content, const SoundEventRef& sound)
{
    ContentId id;
    if (sound.IsValid() && MakeContentId(sound, id))
        content.Load(HString("Sound"), id);
}

} // namespace

bool IsWeaponSection(const IniSection& section)
{
    String type;
    return section.GetValue(String("ObjectType"), type) && type == "Weapon";
}

// The name placeholder lasts only until a Load, which always sets a display name. The description
// placeholder stays when no file of the chain has a "Description".
WeaponSettings::WeaponSettings()
{
    rpgItem.displayName = "Missing Name";
    rpgItem.description = "Missing Weapon Description";
}

// The chain text starts with the weapon's own name and the depth with 1, since the weapon's own
// section counts as the first file.
bool WeaponSettings::Load(const IniSection& section, const HString weaponName, const CSVTable& playerWeapons)
{
    String chain(weaponName.CStr());
    return LoadChain(section, weaponName, playerWeapons, chain, 1);
}

// If a inherits from b and b from c, the calls nest a, b, c, but the keys are applied c, b, a. A
// chain that is cut still applies the keys of every section reached; only the return value tells
// the caller.
bool WeaponSettings::LoadChain(const IniSection& section, const HString weaponName, const CSVTable& playerWeapons,
                               String& chain, const std::uint32_t depth)
{
    bool whole = true;
    String parentPath;
    if (section.GetValue(String("InheritsFrom"), parentPath)) {
        const String parentName = Path::GetPathWithoutExtension(parentPath).ToLowerASCII();
        const String link = chain + " -> " + parentName;
        // The chain holds each file's name between arrows; meeting one again is a cycle.
        const String marked = String(" -> ") + chain + " -> ";
        // The arrows on both sides make whole names match: a parent "pistol" is not found in a
        // chain holding "pistol_base".
        const bool cycle = marked.Find(String(" -> ") + parentName + " -> ") != String::NotFound;
        // Owns the section that the parent pointer refers to, so it must live until the recursive
        // call below has returned.
        IniFile parentFile;
        const FilePath parentFilePath = FilePath::CreateConfigFilePath(parentPath);
        const IniSection* parent = nullptr;
        // Cycle and depth are decided before any file is opened. Each failing branch leaves the
        // parent null, so the recursion is skipped and this section's own keys are still read.
        if (cycle) {
            std::fprintf(stderr, "Settings: weapon inheritance %s is a cycle; stopped there\n", link.CStr());
            whole = false;
        } else if (depth >= MaxInheritanceDepth) {
            // The section at depth 8 is still read, but its parent is not, so at most eight
            // sections feed one record.
            std::fprintf(stderr, "Settings: weapon inheritance %s is deeper than %u files; stopped there\n",
                         link.CStr(), MaxInheritanceDepth);
            whole = false;
        } else if (!parentFilePath.IsValid() || !parentFile.Load(parentFilePath, false, true) ||
                   !(parent = FindLastWeaponSection(parentFile))) {
            std::fprintf(stderr, "Settings: weapon inheritance %s names no weapon file; stopped there\n", link.CStr());
            whole = false;
        }
        if (parent) {
            String parentChain = link;
            // Replaces the flag, which is still true here, so a cut anywhere further up reaches
            // the first caller.
            whole = LoadChain(*parent, HString(parentName.CStr()), playerWeapons, parentChain, depth + 1);
        }
    }

    // Set after the recursion, which left the parent's name in the record, and before the reads
    // below, which use it as the fallback display name and as the row name in the player-weapon
    // table.
    name = HString(String(weaponName.CStr()).ToLowerASCII().CStr());
    SetName(String(name.CStr()));
    rpgItem.name = name;
    ReadOwnKeys(section);
    // The flag may come from a parent file. Each level tests it as it stands at that point, so a
    // parent that is itself a player weapon has already read the table row under its own name.
    if (playerWeapon)
        ReadPlayerWeaponRow(section, playerWeapons);
    else
        ReadOtherWeaponKeys(section);
    return whole;
}

// Reads the keys that both kinds of weapon share, over whatever the parents left in the fields.
// Most keys simply overwrite; the display name and the running effects behave differently.
void WeaponSettings::ReadOwnKeys(const IniSection& section)
{
    ReadValue(section, shootSoundEvent, "ShootSoundEvent");
    ReadValue(section, shootSoundKeyOffParameterName, "ShootSoundEventKeyOffParameterName");
    ReadValue(section, outOfAmmoSoundEvent, "OutOfAmmoSoundEvent");
    ReadValue(section, reloadSoundEvent, "ReloadSoundEvent");
    ReadValue(section, className, "Class");
    ReadValue(section, projectileType, "ProjectileType");
    ReadValue(section, applyKickOnFirstShot, "ApplyKickOnFirstShot");
    ReadValue(section, animSize, "AnimSize");
    ReadValue(section, projectileSpeed, "ProjectileSpeed");
    ReadEffect(section, muzzleFlashEffect, "MuzzleFlashEffect");
    String fireEvent;
    // The spelling must match exactly; any other text keeps the inherited or default event type.
    if (section.GetValue(String("FireEventType"), fireEvent)) {
        if (fireEvent == "ButtonPressed")
            fireEventType = ButtonPressed;
        else if (fireEvent == "ButtonReleased")
            fireEventType = ButtonReleased;
        else if (fireEvent == "ButtonRepeat")
            fireEventType = ButtonRepeat;
    }
    ReadValue(section, projectileSocket, "ProjectileSocket");
    ReadValue(section, muzzleFlashSocket, "MuzzleFlashSocket");
    ReadValue(section, reloadDuration, "ReloadDuration");
    ReadValue(section, clipSize, "ClipSize");
    ReadValue(section, steamEffectRoundsFiredThreshold, "SteamEffectRoundsFiredThreshold");
    ReadValue(section, steamEffectMaxShotInterval, "SteamEffectMaxShotInterval");
    ReadValue(section, steamEffectMaxPlayTime, "SteamEffectMaxPlayTime");
    ReadValue(section, steamEffectMinPlayTime, "SteamEffectMinPlayTime");
    ReadEffect(section, steamEffect, "SteamEffect");
    ReadValue(section, attachProjectileSocketToGun, "AttachProjectileSocketToGun");
    ReadValue(section, useFiringFrustum, "UseFiringFrustum");
    ReadValue(section, firingFrustumNearCap, "FiringFrustumNearCap");
    ReadValue(section, firingFrustumFarCap, "FiringFrustumFarCap");
    ReadValue(section, firingFrustumRange, "FiringFrustumRange");
    String light;
    if (section.GetValue(String("MuzzleFlashLight"), light))
        muzzleFlashLight.Load(light);
    ReadValue(section, muzzleFlashLightOnDuration, "MuzzleFlashLightOnDuration");
    ReadValue(section, muzzleFlashLightOffDuration, "MuzzleFlashLightOffDuration");
    ReadValue(section, singleMuzzleFlashPerBurst, "SingleMuzzleFlashPerBurst");
    ReadValue(section, hitscanTraceBackupDistance, "HitscanTraceBackupDistance");
    ReadValue(section, minHitscanTracerDistance, "MinHitscanTracerDistance");
    // Must be read in this method, as LoadChain branches on it right afterwards.
    ReadValue(section, playerWeapon, "PlayerWeapon");

    String text;
    String& displayName = rpgItem.displayName;
    // Not inherited: a weapon without its own "DisplayName" shows its own file name, not the
    // parent's title. The description below does carry over.
    displayName = section.GetValue(String("DisplayName"), text) ? text : String(name.CStr());
    displayName = Localize(HString(displayName.CStr()));
    ReadValue(section, rpgItem.description, "Description");
    rpgItem.description = Localize(HString(rpgItem.description.CStr()));
    SettingsTextList stats;
    // A list given here replaces the inherited one as a whole; without the key the parent's lines
    // stay.
    if (section.GetValue(String("DisplayStats"), stats)) {
        rpgItem.displayStats = stats;
        for (String& stat : rpgItem.displayStats)
            stat = Localize(HString(stat.CStr()));
    }

    ReadEffect(section, particleTrailEffect, "ParticleTrailEffect");
    ReadValue(section, shellEjectSocket, "ShellEjectSocket");
    ReadEffect(section, shellEjectEffect, "ShellEjectEffect");
    ReadValue(section, releasedRoundParentStateName, "ReleasedRoundParentStateName");
    ReadValue(section, continuousFiringEffects, "ContinuousFiringEffects");
    ReadValue(section, overrideContinuousFiringRallyPoint, "OverrideContinuousFiringRallyPoint");
    ReadValue(section, keyOffContinuousFiringEffects, "KeyOffContinuousFiringEffects");
    ReadValue(section, continuousFireDistanceRampupDuration, "ContinuousFireDistanceRampupDuration");
    SettingsTextList running;
    // Appends instead of replacing: a parent with two effects and a child with one give three.
    // Elements that do not form a valid effect are dropped.
    if (section.GetValue(String("EquippedRunningEffects"), running)) {
        for (const String& element : running) {
            EffectSettings effect;
            effect.LoadFromString(element);
            if (effect.IsValid())
                equippedRunningEffects.PushBack(effect);
        }
    }
    ReadValue(section, beamWeapon, "BeamWeapon");
    ReadValue(section, beamMeshUniformScale, "BeamMeshUniformScale");
    ReadVector2D(section, beamMeshUVScale, "BeamMeshUVScale");
    ReadVector2D(section, beamMeshUVScrollRate, "BeamMeshUVScrollRate");
    ReadContentPath(section, beamMesh, "BeamMesh");
    ReadContentPath(section, beamMeshDiffuseTexture, "BeamMeshDiffuseTexture");
    ReadContentPath(section, beamMeshEmissiveTexture, "BeamMeshEmissiveTexture");
    ReadValue(section, indirectFireWeapon, "IndirectFireWeapon");
    ReadValue(section, indirectFireGroupCount, "IndirectFireGroupCount");
    ReadValue(section, indirectFireProjectilesPerGroup, "IndirectFireProjectilesPerGroup");
    ReadVector2D(section, indirectFireRange, "IndirectFireRange");
    ReadVector2D(section, indirectFireGroupRange, "IndirectFireGroupRange");
    ReadValue(section, indirectFireVerticalOffset, "IndirectFireVerticalOffset");
    ReadVector2D(section, indirectFireGroupIdleTime, "IndirectFireGroupIdleTime");
    ReadVector2D(section, indirectFirePerProjectileIdleTime, "IndirectFirePerProjectileIdleTime");
    ReadValue(section, projectilesIgnoreWeaponSlotZ, "ProjectilesIgnoreWeaponSlotZ");
    ReadContentPath(section, rpgItem.pickupMesh, "PickupMesh");
}

// The weapon's lower-case name selects the table row for all the lookups here. Slot and pickup
// texture still come from the section, and a weapon that is not a player's reads neither.
void WeaponSettings::ReadPlayerWeaponRow(const IniSection& section, const CSVTable& playerWeapons)
{
    rpgItem.cost = GetWeaponCost(playerWeapons, name);
    rpgItem.requiredLevel = GetWeaponRequiredLevel(playerWeapons, name);
    rpgItem.dropOnly = GetWeaponDropOnly(playerWeapons, name);
    rpgItem.buyable = GetWeaponBuyable(playerWeapons, name);
    rpgItem.tier = GetWeaponTier(playerWeapons, name);
    explosiveDamage = GetWeaponDamageRange(playerWeapons, name, true, maxDistanceDamageFraction);
    projectileDamage = GetWeaponDamageRange(playerWeapons, name, false, maxDistanceDamageFraction);
    String slotText;
    if (section.GetValue(String("Slot"), slotText))
        rpgItem.slot = GetRPGItemSlotFromName(slotText);
    ReadContentPath(section, rpgItem.pickupTexture, "PickupTexture");
    ReadPlayerWeaponStats(playerWeapons);
    ReadPenetrationStats(playerWeapons);
    LoadWeaponBaseDamageCurve(playerWeapons, name);
}

void WeaponSettings::ReadPlayerWeaponStats(const CSVTable& playerWeapons)
{
    float value = static_cast<float>(ammo);
    // Rounds to the nearest whole number: 29.6 plus 0.5 is 30.1, which gives 30. Any negative cell
    // becomes exactly -1, the same value as the field's default.
    if (GetPlayerWeaponValue(playerWeapons, name, "AmmoCount", value))
        ammo = value < 0.0f ? -1 : TruncateToInt32(value + 0.5f);
    value = static_cast<float>(maxAmmo);
    if (GetPlayerWeaponValue(playerWeapons, name, "MaxAmmoCount", value))
        maxAmmo = value < 0.0f ? -1 : TruncateToInt32(value + 0.5f);
    value = static_cast<float>(burstCount);
    if (GetPlayerWeaponValue(playerWeapons, name, "BurstCount", value))
        burstCount = TruncateToInt32(value + 0.5f);
    GetPlayerWeaponValue(playerWeapons, name, "BurstDuration", burstDuration);
    GetPlayerWeaponValue(playerWeapons, name, "RefireDelay", refireDelay);
    GetPlayerWeaponValue(playerWeapons, name, "ButtonPressRefireDelay", buttonPressRefireDelay);
    // The table holds degrees and the record radians, so 90 is stored as about 1.57. The local
    // still holds the burst count here, so it may be used only when the lookup succeeds.
    if (GetPlayerWeaponValue(playerWeapons, name, "MinSpread", value))
        minSpread = DegreesToRadians(value);
    if (GetPlayerWeaponValue(playerWeapons, name, "MaxSpread", value))
        maxSpread = DegreesToRadians(value);
    GetPlayerWeaponValue(playerWeapons, name, "PctSpreadIncreasePerShot", spreadIncreasePerShot);
    GetPlayerWeaponValue(playerWeapons, name, "SpreadCooldownTime", spreadCooldownTime);
    GetPlayerWeaponValue(playerWeapons, name, "CritChance", critChance);
    GetPlayerWeaponValue(playerWeapons, name, "CritDamageMult", critDamageMultiplier);
    GetPlayerWeaponValue(playerWeapons, name, "CritDuration", critDuration);
    GetPlayerWeaponValue(playerWeapons, name, "CritCheckCooldown", critCheckCooldown);
    GetPlayerWeaponValue(playerWeapons, name, "RobotSlowdownSpeedModifier", robotSlowdownSpeedModifier);
    GetPlayerWeaponValue(playerWeapons, name, "RobotSlowdownDuration", robotSlowdownDuration);
    // Stretches a critical hit over the whole burst: with three shots, a burst duration of 0.4 and
    // a crit duration of 0.1, the latter becomes 0.4. It has to follow the reading of all three
    // values.
    if (burstCount > 1 && critDuration < burstDuration)
        critDuration = burstDuration;
}

void WeaponSettings::ReadPenetrationStats(const CSVTable& playerWeapons)
{
    // Starts from 1 instead of the current field, so a row without this column resets an inherited
    // depth to 1.
    float depth = 1.0f;
    GetPlayerWeaponValue(playerWeapons, name, "BulletPenetrationDepth", depth);
    // Truncates without rounding, unlike the ammo counts: 2.9 gives 2. A negative depth gives 1.
    bulletPenetrationDepth = depth < 0.0f ? 1 : TruncateToInt32(depth);
    GetPlayerWeaponValue(playerWeapons, name, "BulletPenetrationDmgFalloff", bulletPenetrationDamageFalloff);
    GetPlayerWeaponValue(playerWeapons, name, "BulletPenetrationMinDmgPct", bulletPenetrationMinDamageFraction);
}

// Fills some of the fields the table fills for player weapons, under the section's own key names,
// such as "Ammo" where the table has "AmmoCount".
void WeaponSettings::ReadOtherWeaponKeys(const IniSection& section)
{
    ReadValue(section, ammo, "Ammo");
    ReadValue(section, maxAmmo, "MaxAmmo");
    ReadValue(section, burstCount, "BurstCount");
    ReadValue(section, burstDuration, "BurstDuration");
    ReadValue(section, refireDelay, "RefireDelay");
    float kick = 0.0f;
    // One angle sets both limits, so the spread of such a weapon has no range to grow through.
    // Without the key both keep their values.
    if (ReadValue(section, kick, "MaxKickDegrees"))
        minSpread = maxSpread = DegreesToRadians(kick);
}

// Does nothing without a content manager. Needs a loaded record, both for the fields it requests
// and for the name that leads back to the weapon's file.
void WeaponSettings::PreloadContent() const
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!content)
        return;
    RequestContent(*content, "QuenData", muzzleFlashLight.objectFile);
    RequestEffect(*content, particleTrailEffect);
    RequestEffect(*content, shellEjectEffect);
    RequestEffect(*content, muzzleFlashEffect);
    RequestEffect(*content, steamEffect);
    for (const EffectSettings& effect : equippedRunningEffects)
        RequestEffect(*content, effect);
    RequestSound(*content, shootSoundEvent);
    RequestSound(*content, outOfAmmoSoundEvent);
    RequestSound(*content, reloadSoundEvent);
    // Beam content is requested only for beam weapons, even when the paths are set on another
    // weapon.
    if (beamWeapon) {
        RequestContent(*content, "Texture", beamMeshDiffuseTexture);
        RequestContent(*content, "Texture", beamMeshEmissiveTexture);
        RequestContent(*content, "QuenData", beamMesh);
    }
    // The record does not keep the file's model sections, so the file is opened again to find
    // their meshes. Only the weapon's own file is searched, not its parents'. If it does not load,
    // the requests made above still stand.
    IniFile objectFile;
    if (!objectFile.Load(FilePath::CreateConfigFilePath(String("Weapons\\") + name.CStr() + ".ini"), false, true))
        return;
    for (IniFile::SectionTable::ConstIterator it = objectFile.GetSections().Begin();
         it != objectFile.GetSections().End(); ++it) {
        // Here the type is compared in lower case, so "Model" and "model" both count, whereas
        // IsWeaponSection demands the exact spelling. A model section without a "Mesh" is passed
        // over.
        String type;
        String mesh;
        if (it->value->GetValue(String("ObjectType"), type) && type.ToLowerASCII() == "model" &&
            it->value->GetValue(String("Mesh"), mesh))
            RequestContent(*content, "QuenData", FilePath::CreateContentFilePath(mesh));
    }
}

// Kept apart from PreloadContent, which does not request this texture, so a caller that needs both
// must call both.
void WeaponSettings::PreloadPickupTexture() const
{
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        RequestContent(*content, "Texture", rpgItem.pickupTexture);
}

} // namespace Kestrum
