#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "game/services/GameEffectServices.h"
#include "game/services/PlayerHUD.h"

#include <cstdint>

namespace Kestrum {

// The in-game HUD. The least the game application needs: shown and hidden with a fade, and the player
// panels that the level's start shows; the movie behind it comes with its owner.
class HUD : public GameHUD, public PlayerHUD {
public:
    static constexpr std::uint32_t PanelCount = 4;

    void SetHidden(bool hidden, float fadeSeconds, bool centreOnly) override;
    bool IsHidden() const { return m_hidden; }
    float GetFadeSeconds() const { return m_fadeSeconds; }

    void ShowPlayerPanel(std::uint32_t slot, bool shown);
    bool IsPlayerPanelShown(std::uint32_t slot) const { return slot < PanelCount && m_panels[slot]; }
    void SetInVan(bool inVan) { m_inVan = inVan; }
    bool IsInVan() const { return m_inVan; }
    void Tick(float) {}
    // A level has loaded: the HUD shows its state afresh.
    void Refresh() { ++m_refreshCount; }
    std::uint32_t GetRefreshCount() const { return m_refreshCount; }

    // The player panels and the combo meter, as the player and the combo meter ask for them. Until the movie
    // is there each call is recorded as one line of text: the call's name and its arguments; a slot outside
    // 0 to 3 is refused and not recorded.
    void UpdatePlayerPanel(std::uint32_t slot, const String& colourName) override;
    // Robot health bars, one per robot handle (a second call for a queued robot changes nothing), and the
    // boss bar, its fill held in [0, 1].
    void AddRobotHealthBar(ObjectHandle robot, const Vector3D& offset, const Vector2D& scale) override;
    std::uint32_t GetRobotHealthBarCount() const { return m_robotHealthBars.GetSize(); }
    void SetBossBarVisible(bool visible) override;
    void SetBossHealth(float fraction) override;
    bool IsBossBarVisible() const { return m_bossBarVisible; }
    float GetBossHealth() const { return m_bossHealth; }
    void RefreshPlayerPanel(std::uint32_t slot, bool downed) override;
    void HidePlayerHealthInfo(std::uint32_t slot) override;
    void SetHealthItemBottle(std::uint32_t slot, std::int32_t count) override;
    void SetWeapon(std::uint32_t slot, const String& weaponClassName) override;
    // A negative count is a weapon with unlimited rounds: "Infinity".
    void UpdateAmmo(std::uint32_t slot, std::int32_t count) override;
    void FlashAmmo(std::uint32_t slot) override;
    void ShowHitDamage(std::uint32_t slot, bool local) override;
    void ShowLevelUp(std::uint32_t slot) override;
    // The meter's fill, held in [0, 1].
    void UpdateComboMeter(float progress) override;
    // Rising plays "Level%d_Intro" of the new level, falling "Level%d_Drop" of the old one.
    void ShowComboLevelChange(std::int32_t previousLevel, std::int32_t newLevel) override;
    const DamageNumberSettings& GetDamageNumberSettings() const override { return m_damageNumberSettings; }
    void SetDamageNumberSettings(const DamageNumberSettings& settings) { m_damageNumberSettings = settings; }
    // Recorded as "AddDamageNumber <amount> <colour> <scale> at (x, z)"; an amount of 0 without showZero is
    // not shown.
    void AddDamageNumber(const Vector3D& position, std::int32_t amount, std::uint32_t color, float scale,
                         bool showZero) override;
    std::uint32_t GetDamageNumberCount() const { return m_damageNumbers; }
    const Vector<String, MemoryBudgets::Game>& GetRecordedCalls() const { return m_recordedCalls; }
    void ClearRecordedCalls() { m_recordedCalls.Clear(); }
    // Quick match.
    void SetMapStartTimer(std::int32_t seconds) { m_mapStartTimer = seconds; }
    std::int32_t GetMapStartTimer() const { return m_mapStartTimer; }
    void SetAdventureName(const String& name) { m_adventureName = name; }
    const String& GetAdventureName() const { return m_adventureName; }
    void SetNextMapName(const String& name) { m_nextMapName = name; }
    const String& GetNextMapName() const { return m_nextMapName; }
    std::int32_t GetShownAmmo(std::int32_t playerIndex) const;
    const String& GetShownWeapon(std::int32_t playerIndex) const;
    // What the combo meter, level-ups and ammunition flashes were last asked to show.
    const char* GetLastComboClip() const { return m_comboClip; }
    std::uint32_t GetComboChangeCount() const { return m_comboChanges; }
    float GetComboMeterProgress() const { return m_comboProgress; }
    std::uint32_t GetLevelUpCount(std::uint32_t slot) const { return slot < PanelCount ? m_levelUps[slot] : 0u; }
    std::uint32_t GetAmmoFlashCount(std::uint32_t slot) const { return slot < PanelCount ? m_ammoFlashes[slot] : 0u; }

private:
    void RecordCall(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool m_hidden = false;
    float m_fadeSeconds = 0.0f;
    bool m_panels[PanelCount] = {false, false, false, false};
    bool m_inVan = false;
    std::uint32_t m_refreshCount = 0;
    Vector<String, MemoryBudgets::Game> m_recordedCalls;

    // Robot health bars and the boss bar.
    Vector<ObjectHandle, MemoryBudgets::Game> m_robotHealthBars;
    bool m_bossBarVisible = false;
    float m_bossHealth = 0.0f;

    // Quick match.
    std::int32_t m_mapStartTimer = 0;
    String m_adventureName;
    String m_nextMapName;

    // Weapons and ammunition.
    String m_weaponNames[PanelCount];
    std::int32_t m_ammo[PanelCount] = {0, 0, 0, 0};

    // Combo meter, level-ups and ammunition flashes.
    char m_comboClip[24] = {};
    std::uint32_t m_comboChanges = 0;
    float m_comboProgress = 0.0f;
    std::uint32_t m_levelUps[PanelCount] = {};
    std::uint32_t m_ammoFlashes[PanelCount] = {};

    // Damage numbers.
    DamageNumberSettings m_damageNumberSettings;
    std::uint32_t m_damageNumbers = 0;
};

} // namespace Kestrum
