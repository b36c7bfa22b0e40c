#pragma once

#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// How characters size and colour their floating damage numbers (colours packed 0xAARRGGBB).
struct DamageNumberSettings {
    float critScaleMultiplierAdjustment = 2.0f;
    float maxCritScaleMultiplier = 5.0f;
    std::uint32_t nonCritColor = 0xC8FFFFFFu;
    std::uint32_t critColor = 0xC8FFFFFFu;
};

// What the players and the combo meter ask of the HUD: their panels, weapons and ammunition, hits, level-ups
// and the combo meter. A slot outside 0 to 3 is refused.
class PlayerHUD {
public:
    virtual ~PlayerHUD() = default;
    // A damaged robot's health bar over its object, once per robot; the boss bar and its fill.
    virtual void AddRobotHealthBar(ObjectHandle robot, const Vector3D& offset, const Vector2D& scale) = 0;
    virtual void SetBossBarVisible(bool visible) = 0;
    virtual void SetBossHealth(float fraction) = 0;
    virtual void UpdatePlayerPanel(std::uint32_t slot, const String& colourName) = 0;
    virtual void RefreshPlayerPanel(std::uint32_t slot, bool downed) = 0;
    virtual void HidePlayerHealthInfo(std::uint32_t slot) = 0;
    virtual void SetHealthItemBottle(std::uint32_t slot, std::int32_t count) = 0;
    virtual void SetWeapon(std::uint32_t slot, const String& weaponClassName) = 0;
    // A negative count is a weapon with unlimited rounds.
    virtual void UpdateAmmo(std::uint32_t slot, std::int32_t count) = 0;
    virtual void FlashAmmo(std::uint32_t slot) = 0;
    virtual void ShowHitDamage(std::uint32_t slot, bool local) = 0;
    virtual void ShowLevelUp(std::uint32_t slot) = 0;
    virtual void UpdateComboMeter(float progress) = 0;
    virtual void ShowComboLevelChange(std::int32_t previousLevel, std::int32_t newLevel) = 0;
    // Damage numbers: one floating number at the position; showZero draws an amount of 0.
    virtual const DamageNumberSettings& GetDamageNumberSettings() const = 0;
    virtual void AddDamageNumber(const Vector3D& position, std::int32_t amount, std::uint32_t color, float scale,
                                 bool showZero) = 0;
};

} // namespace Kestrum
