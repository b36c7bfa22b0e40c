#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class GameInfo;
class IniSection;
class SaveGameSettings;
class SoundEvent;
struct Vector3D;

// The user's options (the two volumes and three tutorial switches) with the game-wide tuning the application
// needs beside the other settings: the sound-event distance limit and the matchmaking rating weights. The
// defaults come from the program, then the "GlobalSettings" section, then the user's settings save, which
// also receives the user's changes. One per process (Create, GetInstance, Destroy).
class GameSettings {
public:
    static constexpr std::int32_t Normal = 0;
    static constexpr std::int32_t Hard = 1;
    static constexpr std::int32_t Insane = 2;

    GameSettings() = default;
    virtual ~GameSettings() = default;

    static GameSettings* Create();
    static void Destroy();
    static GameSettings* GetInstance();

    float musicVolume = 1.0f;
    float soundVolume = 1.0f;
    bool showStoreTutorial = true;
    bool showMetaMapTutorial = true;
    bool launchIntoTutorial = true;
    float maxSoundEventDistance = 3.4028235e38f;
    std::uint32_t levelRatingWeight = 100;
    std::uint32_t itemRatingWeight = 1;
    std::uint32_t maxPlayerLevelBaseItemLevel = 1;
    std::uint32_t ratingSearchIncrementLevels = 5;

    // The ten keys of the "GlobalSettings" section (an absent or malformed one leaves its field), the volumes
    // held to 0 ... 1; then ApplyVolumes.
    void Load(const IniSection& globalSettings);
    // "music" to the music volume, "menu" and "sound" to the sound volume; the result of the last call, false
    // without a sound manager.
    bool ApplyVolumes() const;
    // "MusicVolume", "SoundVolume", "ShowStoreTutorial", "ShowMetaMapTutorial", "LaunchIntoTutorial" in that
    // order, stopping with false at the first missing or unreadable one; the volumes are applied when all
    // five read. A volume that is not finite is unreadable; the others are held to 0 ... 1.
    bool LoadUserOptions(const SaveGameSettings& save);
    // The same five keys into the save, stopping with false at the first that cannot be written.
    bool SaveUserOptions(SaveGameSettings& save) const;

    // Whether a sound at the position is near enough the listener to play: within "MaxSoundEventDistance".
    // True without the settings or a sound system.
    static bool IsWithinSoundEventDistance(const Vector3D& position);

    // Matchmaking: a player's rating is its level times "LevelRatingWeight" plus its highest item level times
    // "ItemRatingWeight", held to the Int32 range.
    std::int32_t ComputeMatchmakingRating(std::int32_t playerLevel, std::int32_t itemLevel) const;
    // The largest rating a player reaches with the highest level and item level (five items' worth above the
    // base level) and the rating step a search widens by, ("LevelRatingWeight" + "ItemRatingWeight") x
    // "RatingSearchIncrementLevels"; both held to the Int32 range.
    std::int32_t GetMaxMatchmakingRating(std::int32_t maxPlayerLevel, std::int32_t highestItemLevel) const;
    std::int32_t GetRatingSearchStep() const;

    bool GetShowStoreTutorial() const { return showStoreTutorial; }
    bool GetShowMetaMapTutorial() const { return showMetaMapTutorial; }

    // The game information's difficulty: 0, 1 or 2; any other stored value, negatives too, reads 0. Normal
    // without the game information.
    static std::int32_t GetCurrentDifficulty();
    static std::int32_t GetCurrentDifficulty(const GameInfo& gameInfo);
    // Hands the difficulty to the game information, which sends it to the clients in a network game.
    static void SetCurrentDifficulty(std::int32_t difficulty);
};

// Starts the sound event at the position as SoundEvent::Start does, unless the position lies farther from the
// listener than the settings' maximum sound-event distance: then it does not play (false).
bool StartSoundEventInRange(SoundEvent& event, const Vector3D& position, const Vector3D& velocity, bool stopOnRelease);

// A difficulty held to 0 ... 2: any value outside reads 0 (normal).
constexpr std::int32_t ClampDifficulty(const std::int32_t difficulty)
{
    return difficulty >= GameSettings::Normal && difficulty <= GameSettings::Insane ? difficulty : GameSettings::Normal;
}

// "normal", "hard" or "insane" in any letter case with white space around: 0, 1 or 2. False, leaving the
// value, for any other text.
bool ParseDifficultyName(const String& text, std::int32_t& difficulty);
// "Hard" for 1, "Insane" for 2, "Normal" for every other value.
HString GetDifficultyName(std::int32_t difficulty);

} // namespace Kestrum
