#pragma once

#include "core/text/String.h"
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

    // Weapons and ammunition.
    void SetWeapon(std::int32_t playerIndex, const String& className);
    void UpdateAmmo(std::int32_t playerIndex, std::int32_t ammo);
    std::int32_t GetShownAmmo(std::int32_t playerIndex) const;
    const String& GetShownWeapon(std::int32_t playerIndex) const;

private:
    bool m_hidden = false;
    float m_fadeSeconds = 0.0f;
    bool m_panels[PanelCount] = {false, false, false, false};
    bool m_inVan = false;
    std::uint32_t m_refreshCount = 0;

    // Weapons and ammunition.
    String m_weaponNames[PanelCount];
    std::int32_t m_ammo[PanelCount] = {0, 0, 0, 0};
};

} // namespace Kestrum
