#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// One line of the objective panel: its text and whether the objective is met.
struct ObjectiveEntry {
    String text;
    bool met = false;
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
    // Dead turns the panel gray; its indicator keeps the player's colour.
    virtual void SetPlayerDead(std::uint32_t slot, bool dead) = 0;
    // Force hides the marker even when it is not shown.
    virtual void HideReviveMarker(std::uint32_t slot, bool force) = 0;
    // The player used a health item.
    virtual void PlayHealthItemUse(std::uint32_t slot) = 0;
    virtual void SetWeapon(std::uint32_t slot, const String& weaponClassName) = 0;
    // A negative count is a weapon with unlimited rounds.
    virtual void UpdateAmmo(std::uint32_t slot, std::int32_t count) = 0;
    virtual void FlashAmmo(std::uint32_t slot) = 0;
    virtual void ShowHitDamage(std::uint32_t slot, bool local) = 0;
    virtual void ShowLevelUp(std::uint32_t slot) = 0;
    virtual void UpdateComboMeter(float progress) = 0;
    virtual void ShowComboLevelChange(std::int32_t previousLevel, std::int32_t newLevel) = 0;

    // What the game modes, the camera and level scripting ask of the HUD. A HUD that does not show them
    // ignores them.
    // Off-screen arrows: kind 0 or 2; hiding a player's arrows hides those shown.
    virtual void HideArrow(std::uint32_t) {}
    virtual void SetArrowColor(std::uint32_t, std::uint32_t, float, float, bool) {}
    // The objective panel: one arrow per direction, its lines, shown for seconds, opened with its intro.
    virtual void SetObjectiveArrow(const Vector<Vector2D, MemoryBudgets::Game>&) {}
    virtual void SetObjectives(const Vector<ObjectiveEntry, MemoryBudgets::Game>&, float, bool) {}
    virtual void HideObjectivePanel() {}
    // Survival banners; the lost banner plays once per level.
    virtual void ShowSurvivalLost(bool) {}
    virtual void ShowSurvivalWave(std::int32_t, std::int32_t) {}
    virtual void ShowSurvivalNextWave(std::int32_t, std::int32_t, const String&, bool) {}
    virtual void ShowSurvivalWaveComplete(const String&) {}
    virtual void ShowSurvivalOutro() {}
    // Tutorial texts by localisation key, and the event the HUD fires when the listened-for event comes.
    virtual void ShowTutorialText(const String&, const String&) {}
    virtual void HideTutorialText() {}
    virtual void SetTutorialReplyEvents(const String&, const String&) {}
    virtual void ClearTutorialReplyEvents() {}
    // The caravan panel, from the remaining seconds and the percent travelled.
    virtual void StartCaravanPanel(float, float) {}
    virtual void UpdateCaravanPanel(float, float) {}
    virtual void EndCaravanPanel(float, float) {}
    virtual void HideCaravanPanel() {}
    // The leaderboard rows changed: the next HUD update asks for the score to beat again.
    virtual void RequestBestScoreUpdate() {}
};

} // namespace Kestrum
