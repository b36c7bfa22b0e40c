#pragma once

#include "game/app/GameEffectServices.h"

#include <cstdint>

namespace Kestrum {

// The in-game HUD. The least the game application needs: shown and hidden with a fade, and the player
// panels that the level's start shows; the movie behind it comes with its owner.
class HUD : public GameHUD {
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

    // Combo meter, level-ups and ammunition (stand-ins until the HUD's movie comes: they remember what they
    // were asked to show).
    void ShowComboLevelChange(std::uint32_t previousLevel, std::uint32_t newLevel);
    void UpdateComboMeter(float progress);
    void ShowLevelUp(std::uint32_t slot);
    void UpdateAmmo(std::uint32_t slot, std::int32_t rounds, bool unlimited);
    void FlashAmmo(std::uint32_t slot);
    // The clip label the last combo change played ("Level%d_Intro" or "Level%d_Drop"), and the counts.
    const char* GetLastComboClip() const { return m_comboClip; }
    std::uint32_t GetComboChangeCount() const { return m_comboChanges; }
    float GetComboMeterProgress() const { return m_comboProgress; }
    std::uint32_t GetLevelUpCount(std::uint32_t slot) const { return slot < PanelCount ? m_levelUps[slot] : 0u; }
    std::int32_t GetShownAmmo(std::uint32_t slot) const { return slot < PanelCount ? m_ammo[slot] : -1; }
    std::uint32_t GetAmmoFlashCount(std::uint32_t slot) const { return slot < PanelCount ? m_ammoFlashes[slot] : 0u; }

private:
    bool m_hidden = false;
    float m_fadeSeconds = 0.0f;
    bool m_panels[PanelCount] = {false, false, false, false};
    bool m_inVan = false;
    std::uint32_t m_refreshCount = 0;

    // Combo meter, level-ups and ammunition.
    char m_comboClip[24] = {};
    std::uint32_t m_comboChanges = 0;
    float m_comboProgress = 0.0f;
    std::uint32_t m_levelUps[PanelCount] = {};
    std::int32_t m_ammo[PanelCount] = {-1, -1, -1, -1};
    std::uint32_t m_ammoFlashes[PanelCount] = {};
};

} // namespace Kestrum
