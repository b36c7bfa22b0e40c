#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Character;
class SessionInterface;
class SessionPlayerHandle;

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
    // Off-screen arrows of a player slot: kind 0 (outside the view), 1, or 2 (downed and outside the view),
    // pointing along (x, y) on screen with the alpha (0 to 1); hiding hides the slot's arrows.
    virtual void ShowArrow(std::uint32_t, std::uint32_t, float, float, float) {}
    virtual void HideArrows(std::uint32_t) {}
    // The objective panel: one grey arrow per direction; its lines, cleared after the seconds, animated or not.
    virtual void SetObjectiveArrows(const Vector<Vector2D, MemoryBudgets::Game>&) {}
    virtual void SetObjectives(const Vector<ObjectiveEntry, MemoryBudgets::Game>&, float, bool) {}
    virtual void HideObjectiveMode() {}
    // Survival banners; the lost banner plays once until the next wave.
    virtual void ShowSurvivalLost(bool) {}
    virtual void ShowSurvivalWave(std::int32_t, std::int32_t) {}
    virtual void ShowSurvivalNextWave(std::int32_t, std::int32_t, const String&, bool) {}
    virtual void ShowSurvivalWaveComplete(const String&) {}
    virtual void ShowSurvivalOutro() {}
    // Tutorial texts by localisation key (header, text); the pop-up that, once the text is ready for input,
    // answers each listen event with the answer event, until closed.
    virtual void ShowTutorialText(const String&, const String&) {}
    virtual void HideTutorialText() {}
    virtual void OpenTutorialPopup(const String&, const String&) {}
    virtual void CloseTutorialPopup() {}
    // The caravan panel from the whole seconds left and the percent travelled; the outro ends a run.
    virtual void ShowCaravanMode(std::int32_t, std::int32_t) {}
    virtual void UpdateCaravanMode(std::int32_t, std::int32_t) {}
    virtual void ShowCaravanOutro() {}
    virtual void HideCaravanMode() {}
    // The leaderboard rows changed: the next HUD update asks for the score to beat again.
    virtual void RequestBestScoreUpdate() {}
};

} // namespace Kestrum
