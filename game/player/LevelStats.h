#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "online/RPCArguments.h"

#include <cstdint>

namespace Kestrum {

// A player's statistics of the current level. Kept by the player, handed to the spawn manager while its
// object is gone, and sent whole from the host to the clients as the 68 little-endian bytes of LevelStats.
struct PlayerLevelStats {
    static constexpr std::uint32_t Size = sizeof(LevelStats::bytes);

    std::uint32_t m_uExperience = 0;
    std::uint32_t m_uNutsCollected = 0;
    std::uint32_t m_uBonusNuts = 0;
    std::uint32_t m_uLevelEndNuts = 0;
    std::uint32_t m_uRobotsKilled = 0;
    bool m_bKilledRobot = false;
    std::uint32_t m_uDeaths = 0;
    std::uint32_t m_uHealthPacksUsed = 0;
    std::uint32_t m_uRevives = 0;
    bool m_bRevivedSomeone = false;
    float m_fDamageTaken = 0.0f;
    float m_fDamageDealt = 0.0f;
    float m_fLargestHit = 0.0f;
    std::uint32_t m_uMeleeDeflects = 0;
    bool m_bLeveledUp = false;
    bool m_bPinkTankOutfit = false;
    bool m_bFatherhoodOutfit = false;
    bool m_bFlawlessHardLevel = false;
    bool m_bPunchedBulletsFeat = false;
    bool m_bEnvironmentalistMap = false;
    bool m_bWonFourPlayerGame = false;
    bool m_bLevelEndDone = false;

    // Field by field at their offsets; the unused byte and the padding are 0.
    void Encode(LevelStats& out) const;
    // Field by field; a bool is any byte other than 0. False, leaving out as it was, when a float is not a
    // finite number of at least 0.
    static bool Decode(const LevelStats& in, PlayerLevelStats& out);

    bool operator==(const PlayerLevelStats&) const = default;
};

// What the level-end feats are decided from: the names of the items worn in the outfit slots (4, 3 and 2; empty
// for an empty slot), the settings' lists, the level, whether the level was played with others (more than one
// player, or as a client) and the difficulty index.
struct LevelEndFeatFacts {
    using NameList = Vector<HString, MemoryBudgets::Game>;
    HString outfit[3];
    const NameList* pinkTankOutfit = nullptr;
    const NameList* fatherhoodOutfit = nullptr;
    const NameList* environmentalistMaps = nullptr;
    String levelName;
    bool playedWithOthers = false;
    std::int32_t difficulty = 0;
};

// Sets the outfit, map and flawless-hard-level feats (a feat already earned stays) and marks the level end done.
// Level names match without regard to case.
void ComputeLevelEndFeats(PlayerLevelStats& stats, const LevelEndFeatFacts& facts);

} // namespace Kestrum
