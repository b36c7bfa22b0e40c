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

    // Quick match.
    void SetMapStartTimer(std::int32_t seconds) { m_mapStartTimer = seconds; }
    std::int32_t GetMapStartTimer() const { return m_mapStartTimer; }
    void SetAdventureName(const String& name) { m_adventureName = name; }
    const String& GetAdventureName() const { return m_adventureName; }
    void SetNextMapName(const String& name) { m_nextMapName = name; }
    const String& GetNextMapName() const { return m_nextMapName; }

private:
    bool m_hidden = false;
    float m_fadeSeconds = 0.0f;
    bool m_panels[PanelCount] = {false, false, false, false};
    bool m_inVan = false;
    std::uint32_t m_refreshCount = 0;

    // Quick match.
    std::int32_t m_mapStartTimer = 0;
    String m_adventureName;
    String m_nextMapName;
};

} // namespace Kestrum
