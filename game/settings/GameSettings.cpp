/*
 * Keeps the one GameSettings object and moves its values between the ini section, the user's save,
 * the sound manager and the game information. Load is meant to run before LoadUserOptions, since
 * both write the same volume and tutorial fields and the later call wins. Both end by pushing the
 * volumes to the sound manager when they succeed. The rest computes matchmaking ratings, decides
 * whether a sound is close enough to start, and converts difficulties between numbers and names.
 * The static queries fall back to a default when the objects they depend on do not exist.
 */
#include "game/settings/GameSettings.h"

#include "core/memory/MemoryManager.h"
#include "core/settings/IniSection.h"
#include "core/text/StringUtils.h"
#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "platform/sound/EventSystem.h"
#include "game/settings/SaveGameSettings.h"
#include "online/GameInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Owned here: null before Create and after Destroy, so callers of GetInstance must allow for null.
GameSettings* g_gameSettings = nullptr;

// A volume of the save: a finite value held to 0 ... 1; false for one that is not finite.
bool ReadVolume(const SaveGameSettings& save, const char* key, float& volume)
{
    float value = 0.0f;
    // The finite test has to come before the clamp, because a NaN fails both of the clamp's
    // comparisons and would pass through unchanged.
    if (!save.GetFloat(String(key), value) || !std::isfinite(value)) {
        std::fprintf(stderr, "GameSettings: the settings save's \"%s\" does not read; the rest keep their values\n", key);
        return false;
    }
    volume = std::clamp(value, 0.0f, 1.0f);
    return true;
}

bool ReadFlag(const SaveGameSettings& save, const char* key, bool& flag)
{
    if (save.GetBool(String(key), flag))
        return true;
    std::fprintf(stderr, "GameSettings: the settings save's \"%s\" does not read; the rest keep their values\n", key);
    return false;
}

// Null when no application exists; otherwise whatever the engine holds, which callers test as
// well.
GameInfo* FindGameInfo()
{
    GameApp* const application = GameApp::GetInstance();
    return application ? application->GetEngine().GetGameInfo() : nullptr;
}

} // namespace

GameSettings* GameSettings::Create()
{
    // A repeated call returns the existing object with its current values and does not reset them.
    if (!g_gameSettings)
        g_gameSettings = new (MemoryBudgets::Game) GameSettings();
    return g_gameSettings;
}

void GameSettings::Destroy()
{
    delete g_gameSettings;
    // Cleared so that GetInstance does not return a deleted object and a later Create builds a new
    // one.
    g_gameSettings = nullptr;
}

GameSettings* GameSettings::GetInstance()
{
    return g_gameSettings;
}

void GameSettings::Load(const IniSection& globalSettings)
{
    globalSettings.GetValue(String("MusicVolume"), musicVolume);
    globalSettings.GetValue(String("SoundVolume"), soundVolume);
    globalSettings.GetValue(String("ShowStoreTutorial"), showStoreTutorial);
    globalSettings.GetValue(String("ShowMetaMapTutorial"), showMetaMapTutorial);
    globalSettings.GetValue(String("LaunchIntoTutorial"), launchIntoTutorial);
    globalSettings.GetValue(String("MaxSoundEventDistance"), maxSoundEventDistance);
    globalSettings.GetValue(String("LevelRatingWeight"), levelRatingWeight);
    globalSettings.GetValue(String("ItemRatingWeight"), itemRatingWeight);
    globalSettings.GetValue(String("MaxPlayerLevelBaseItemLevel"), maxPlayerLevelBaseItemLevel);
    globalSettings.GetValue(String("RatingSearchIncrementLevels"), ratingSearchIncrementLevels);
    // A non-finite volume from the section becomes full volume, whereas LoadUserOptions stops at
    // one. A finite 1.4 becomes 1 and -0.2 becomes 0.
    musicVolume = std::isfinite(musicVolume) ? std::clamp(musicVolume, 0.0f, 1.0f) : 1.0f;
    soundVolume = std::isfinite(soundVolume) ? std::clamp(soundVolume, 0.0f, 1.0f) : 1.0f;
    ApplyVolumes();
}

// Changes no field, so it can be called again at will. Code that writes the public volume fields
// directly must call it for the change to be heard.
bool GameSettings::ApplyVolumes() const
{
    SoundManager* const sound = SoundManager::GetInstance();
    if (!sound)
        return false;
    sound->SetCategoryVolume(HString("music"), musicVolume);
    sound->SetCategoryVolume(HString("menu"), soundVolume);
    const bool applied = sound->SetCategoryVolume(HString("sound"), soundVolume);
    std::fprintf(stderr, "GameSettings: volumes applied: music %g, menu %g, sound %g\n", static_cast<double>(musicVolume),
                 static_cast<double>(soundVolume), static_cast<double>(soundVolume));
    return applied;
}

bool GameSettings::LoadUserOptions(const SaveGameSettings& save)
{
    // The chain stops at the first failure, but fields read before it keep their new values. If
    // "ShowStoreTutorial" fails, both volume fields already hold the saved numbers while the sound
    // manager still has the earlier ones.
    if (!ReadVolume(save, "MusicVolume", musicVolume) || !ReadVolume(save, "SoundVolume", soundVolume) ||
        !ReadFlag(save, "ShowStoreTutorial", showStoreTutorial) || !ReadFlag(save, "ShowMetaMapTutorial", showMetaMapTutorial) ||
        !ReadFlag(save, "LaunchIntoTutorial", launchIntoTutorial))
        return false;
    ApplyVolumes();
    return true;
}

bool GameSettings::SaveUserOptions(SaveGameSettings& save) const
{
    // Keys written before a failure stay in the save object. The values are only set here; this
    // method does not start the save itself.
    return save.SetFloat(String("MusicVolume"), musicVolume) && save.SetFloat(String("SoundVolume"), soundVolume) &&
           save.SetBool(String("ShowStoreTutorial"), showStoreTutorial) &&
           save.SetBool(String("ShowMetaMapTutorial"), showMetaMapTutorial) &&
           save.SetBool(String("LaunchIntoTutorial"), launchIntoTutorial);
}

namespace {

std::int32_t ToRating(const double value)
{
    // Clamped before the cast, since converting a double outside the integer's range is undefined.
    // The fraction is cut off, not rounded.
    return static_cast<std::int32_t>(std::clamp(value, 0.0, 2147483647.0));
}

} // namespace

std::int32_t GameSettings::ComputeMatchmakingRating(const std::int32_t playerLevel, const std::int32_t itemLevel) const
{
    // Computed in double so that large weights cannot wrap in 32 bits, and negative levels count
    // as 0. With the default weights, level 30 and item level 250 give 30 * 100 + 250 * 1 = 3250.
    return ToRating(static_cast<double>(std::max(playerLevel, 0)) * levelRatingWeight +
                    static_cast<double>(std::max(itemLevel, 0)) * itemRatingWeight);
}

std::int32_t GameSettings::GetMaxMatchmakingRating(const std::int32_t maxPlayerLevel,
                                                   const std::int32_t highestItemLevel) const
{
    // The subtraction is done in double because the base level is unsigned and a smaller item
    // level would wrap. With base 1, a highest item level of 41 gives (41 - 1) * 5 = 200; one
    // below the base gives 0.
    const double items = std::max(0.0, (static_cast<double>(highestItemLevel) - maxPlayerLevelBaseItemLevel) * 5.0);
    return ToRating(static_cast<double>(std::max(maxPlayerLevel, 0)) * levelRatingWeight + items * itemRatingWeight);
}

std::int32_t GameSettings::GetRatingSearchStep() const
{
    // The defaults give (100 + 1) * 5 = 505.
    return ToRating((static_cast<double>(levelRatingWeight) + itemRatingWeight) * ratingSearchIncrementLevels);
}

bool GameSettings::IsWithinSoundEventDistance(const Vector3D& position)
{
    const GameSettings* const settings = GetInstance();
    const SoundManager* const sound = SoundManager::GetInstance();
    const Audio::EventSystem* const system = sound ? sound->GetEventSystem() : nullptr;
    if (!settings || !system)
        return true;
    const double limit = settings->maxSoundEventDistance;
    // Written as a negated "less than" so that a NaN limit also counts as no limit.
    if (!(limit < static_cast<double>(SoundManager::NoLimit)))
        return true;
    const Audio::ListenerState listener = system->GetListener();
    const double dx = static_cast<double>(position.x) - listener.position.x;
    const double dy = static_cast<double>(position.y) - listener.position.y;
    const double dz = static_cast<double>(position.z) - listener.position.z;
    // Comparing squares avoids a square root, and double keeps large float coordinates from
    // overflowing when squared. With a limit of 1000, an offset of (600, 800, 0) gives 1000000 on
    // both sides and is still in range.
    return dx * dx + dy * dy + dz * dz <= limit * limit;
}

bool StartSoundEventInRange(SoundEvent& event, const Vector3D& position, const Vector3D& velocity,
                            const bool stopOnRelease)
{
    // Tested once, before the event is started; a sound that moves away afterwards is not checked
    // again here.
    if (!GameSettings::IsWithinSoundEventDistance(position))
        return false;
    return event.Start(position, velocity, stopOnRelease);
}

std::int32_t GameSettings::GetCurrentDifficulty()
{
    const GameInfo* const gameInfo = FindGameInfo();
    return gameInfo ? GetCurrentDifficulty(*gameInfo) : Normal;
}

std::int32_t GameSettings::GetCurrentDifficulty(const GameInfo& gameInfo)
{
    // Clamping on reading means callers can use the result as an index from 0 to 2 whatever number
    // is stored.
    return ClampDifficulty(gameInfo.GetDifficulty());
}

void GameSettings::SetCurrentDifficulty(const std::int32_t difficulty)
{
    // The number is passed on as given, without the clamp, and the call does nothing when there is
    // no game information.
    if (GameInfo* const gameInfo = FindGameInfo())
        gameInfo->SetDifficulty(difficulty);
}

bool ParseDifficultyName(const String& text, std::int32_t& difficulty)
{
    const String name = TrimWhiteSpace(text).ToLowerASCII();
    // The order must match the constants Normal, Hard and Insane, because the index found is the
    // difficulty: " Hard " is trimmed and lowered to "hard" and gives 1.
    const char* const names[] = {"normal", "hard", "insane"};
    for (std::int32_t index = 0; index < 3; ++index) {
        if (name == names[index]) {
            difficulty = index;
            return true;
        }
    }
    return false;
}

HString GetDifficultyName(const std::int32_t difficulty)
{
    // Built on the first call and kept, so later calls do not intern the names again. The clamp
    // keeps the index inside the three entries.
    static const HString names[] = {HString("Normal"), HString("Hard"), HString("Insane")};
    return names[ClampDifficulty(difficulty)];
}

} // namespace Kestrum
