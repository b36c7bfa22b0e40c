#pragma once

#include "online/AchievementManager.h"

namespace Kestrum {

class IniSection;

// A "Standard" achievement of the game, known to the platform by its "PCAchievementId". What earns it comes with
// the game's progression; until then it is never earned.
class CorvaneStandardAchievement : public BaseAchievement {
public:
    using BaseAchievement::BaseAchievement;
    bool IsEarned(std::uint32_t) override { return false; }
};

// A "Custom" achievement: earned by a condition of its own, which comes with the game's progression as well.
class CorvaneCustomAchievement : public BaseAchievement {
public:
    using BaseAchievement::BaseAchievement;
    bool IsEarned(std::uint32_t) override { return false; }
};

// The game's achievements, one per section of its settings file: "AchievementType" names the kind ("Standard"
// or "Custom") and "PCAchievementId" the platform's name for it.
class CorvaneAchievementSet : public BaseAchievementSet {
public:
    static constexpr const char* SettingsFileName = "achievements.ini";

    CorvaneAchievementSet() = default;
    // Loads the file at once.
    explicit CorvaneAchievementSet(const String& path) { Load(path); }

    // Null for an unknown type or a section without "PCAchievementId".
    BaseAchievement* CreateAchievement(const IniSection& section) override;
};

} // namespace Kestrum
