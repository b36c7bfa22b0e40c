#pragma once

#include "core/text/HString.h"
#include "online/AchievementManager.h"

#include <cstdint>

namespace Kestrum {

class GameSaveFile;
class IniSection;
class PlayerProfile;

// What the game's achievements read about a local user (0-3): its player in the game, the player's statistics
// and the user's save slot. The application gives its own; tests give theirs.
class CorvaneAchievementFacts {
public:
    virtual ~CorvaneAchievementFacts() = default;
    // The game application exists: nothing is earned before.
    virtual bool IsGameRunning() const = 0;
    // The platform's id of the user; 0 for none.
    virtual std::uint64_t GetPlatformUserId(std::uint32_t user) const = 0;
    // The profile of the user's player in the game; null while the user has no player.
    virtual PlayerProfile* FindPlayerProfile(std::uint32_t user) = 0;
    // The statistic of the user's player in the current level; false without a player or for a name that is no
    // level statistic.
    virtual bool GetLevelStatistic(std::uint32_t user, HString name, double& value) const = 0;
    // The player's level results are in its profile already (the level was completed).
    virtual bool AreLevelStatisticsCounted(std::uint32_t user) const = 0;
    virtual bool IsSuccessfulInviter(std::uint64_t platformUserId) const = 0;
    // The user's save slot; null when it has none.
    virtual GameSaveFile* FindSaveSlot(std::uint32_t user) = 0;
};

// A "Standard" achievement: one named statistic of the player compared with a number.
class CorvaneStandardAchievement : public BaseAchievement {
public:
    enum class Scope : std::int32_t { Career = 1, Level = 2, CareerAndLevel = 3 };
    enum class Comparison : std::int32_t { GreaterThan, GreaterThanOrEqual, IsTrue, LessThan, LessThanOrEqual };

    CorvaneStandardAchievement(HString id, const String& platformAchievementId, CorvaneAchievementFacts* facts,
                               HString statistic, Scope scope, Comparison comparison, double value);

    bool IsEarned(std::uint32_t user) override;

    HString GetStatistic() const { return m_statistic; }
    Scope GetScope() const { return m_scope; }
    Comparison GetComparison() const { return m_comparison; }
    double GetValue() const { return m_value; }

    static bool Compare(Comparison comparison, double statistic, double value);

private:
    // The statistic as the scope reads it; false when it cannot be read.
    bool ReadStatistic(std::uint32_t user, double& statistic) const;

    CorvaneAchievementFacts* m_facts;
    HString m_statistic;
    Scope m_scope;
    Comparison m_comparison;
    double m_value;
};

// A "Custom" achievement: "invitefriend" is earned by a user who invited a friend into a game of theirs. The
// earning is kept in the player's profile, or in the user's save slot while the user has no player.
class CorvaneCustomAchievement : public BaseAchievement {
public:
    enum class SubType : std::int32_t { Other = 0, InviteFriend = 1 };

    static constexpr const char* InviteFlagKey = "makemanyfriends_complete";

    CorvaneCustomAchievement(HString id, const String& platformAchievementId, CorvaneAchievementFacts* facts,
                             SubType subType);

    bool IsEarned(std::uint32_t user) override;

    SubType GetSubType() const { return m_subType; }

private:
    CorvaneAchievementFacts* m_facts;
    SubType m_subType;
};

// The game's achievements, one per section of its settings file. Every section must describe a valid
// achievement: one that does not leaves the whole set empty, and its name is logged.
class CorvaneAchievementSet : public BaseAchievementSet {
public:
    static constexpr const char* SettingsFileName = "achievements.ini";

    explicit CorvaneAchievementSet(CorvaneAchievementFacts* facts = nullptr)
        : m_facts(facts)
    {
    }
    // Loads the file at once.
    CorvaneAchievementSet(const String& path, CorvaneAchievementFacts* facts)
        : m_facts(facts)
    {
        Load(path);
    }

    // Null, with a message naming the section, for a section that is not a valid achievement.
    BaseAchievement* CreateAchievement(const IniSection& section) override;

private:
    BaseAchievement* CreateStandard(const IniSection& section, HString id, const String& platformId) const;

    CorvaneAchievementFacts* m_facts;
};

} // namespace Kestrum
