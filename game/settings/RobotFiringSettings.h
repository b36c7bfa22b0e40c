#pragma once

#include "core/containers/Vector.h"
#include "game/settings/SettingsBase.h"

namespace Kestrum {

// A robot's firing pattern: points of an angle (radians) and a time (seconds), and three flags.
class RobotFiringSettings : public SettingsBase {
public:
    struct Point {
        float angle = 0.0f;
        float time = 0.0f;
    };

    // A time this small or smaller becomes MinimumTime.
    static constexpr float NegligibleTime = 1.0f / 8388608.0f;
    static constexpr float MinimumTime = 0.01f;

    Vector<Point, MemoryBudgets::Game> points;
    bool aimAtPlayer = false;
    bool fixedWeaponRotation = false;
    bool continuousFire = false;

    // The text as an inline table: "AimAtPlayer", "FixedWeaponRotation", "ContinuousFire" and "Pattern", a
    // list of (Angle=degrees, Time=seconds) tables appended to the points already there. False, with
    // nothing changed, when the text is not an inline table.
    bool Load(const String& text);
};

} // namespace Kestrum
