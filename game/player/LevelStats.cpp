/*
 * Packs a player's level statistics into a fixed byte layout, unpacks them, and decides the feats
 * of the level end. Encode and Decode are mirror images: a field's offset must be the same in
 * both, and a new field needs a line in each. Decode reads into a local copy and hands it over
 * after its checks. The feat flags are only ever raised here, so computing them again does not
 * lose one.
 */
#include "game/player/LevelStats.h"

#include <bit>
#include <cmath>

namespace Kestrum {

namespace {

// Shifting makes the order little-endian whatever the machine's own is: 0x01020304 is stored as 04
// 03 02 01.
void StoreUInt32(std::uint8_t* const bytes, const std::uint32_t offset, const std::uint32_t value)
{
    for (std::uint32_t index = 0; index < 4; ++index)
        bytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

std::uint32_t LoadUInt32(const std::uint8_t* const bytes, const std::uint32_t offset)
{
    std::uint32_t value = 0;
    for (std::uint32_t index = 0; index < 4; ++index)
        value |= static_cast<std::uint32_t>(bytes[offset + index]) << (8 * index);
    return value;
}

void StoreFloat(std::uint8_t* const bytes, const std::uint32_t offset, const float value)
{
    StoreUInt32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}

float LoadFloat(const std::uint8_t* const bytes, const std::uint32_t offset)
{
    return std::bit_cast<float>(LoadUInt32(bytes, offset));
}

} // namespace

void PlayerLevelStats::Encode(LevelStats& out) const
{
    std::uint8_t* const bytes = out.bytes;
    // Bytes 21 to 23, 37 to 39, 62 and 65 to 67 have no field, so without this they would carry
    // over whatever out held before.
    for (std::uint8_t& byte : out.bytes)
        byte = 0;
    StoreUInt32(bytes, 0, m_uExperience);
    StoreUInt32(bytes, 4, m_uNutsCollected);
    StoreUInt32(bytes, 8, m_uBonusNuts);
    StoreUInt32(bytes, 12, m_uLevelEndNuts);
    StoreUInt32(bytes, 16, m_uRobotsKilled);
    bytes[20] = m_bKilledRobot ? 1 : 0;
    StoreUInt32(bytes, 24, m_uDeaths);
    StoreUInt32(bytes, 28, m_uHealthPacksUsed);
    StoreUInt32(bytes, 32, m_uRevives);
    bytes[36] = m_bRevivedSomeone ? 1 : 0;
    StoreFloat(bytes, 40, m_fDamageTaken);
    StoreFloat(bytes, 44, m_fDamageDealt);
    StoreFloat(bytes, 48, m_fLargestHit);
    StoreUInt32(bytes, 52, m_uMeleeDeflects);
    bytes[56] = m_bLeveledUp ? 1 : 0;
    bytes[57] = m_bPinkTankOutfit ? 1 : 0;
    bytes[58] = m_bFatherhoodOutfit ? 1 : 0;
    bytes[59] = m_bFlawlessHardLevel ? 1 : 0;
    bytes[60] = m_bPunchedBulletsFeat ? 1 : 0;
    bytes[61] = m_bEnvironmentalistMap ? 1 : 0;
    bytes[63] = m_bWonFourPlayerGame ? 1 : 0;
    bytes[64] = m_bLevelEndDone ? 1 : 0;
}

bool PlayerLevelStats::Decode(const LevelStats& in, PlayerLevelStats& out)
{
    const std::uint8_t* const bytes = in.bytes;
    PlayerLevelStats read;
    read.m_uExperience = LoadUInt32(bytes, 0);
    read.m_uNutsCollected = LoadUInt32(bytes, 4);
    read.m_uBonusNuts = LoadUInt32(bytes, 8);
    read.m_uLevelEndNuts = LoadUInt32(bytes, 12);
    read.m_uRobotsKilled = LoadUInt32(bytes, 16);
    read.m_bKilledRobot = bytes[20] != 0;
    read.m_uDeaths = LoadUInt32(bytes, 24);
    read.m_uHealthPacksUsed = LoadUInt32(bytes, 28);
    read.m_uRevives = LoadUInt32(bytes, 32);
    read.m_bRevivedSomeone = bytes[36] != 0;
    read.m_fDamageTaken = LoadFloat(bytes, 40);
    read.m_fDamageDealt = LoadFloat(bytes, 44);
    read.m_fLargestHit = LoadFloat(bytes, 48);
    read.m_uMeleeDeflects = LoadUInt32(bytes, 52);
    read.m_bLeveledUp = bytes[56] != 0;
    read.m_bPinkTankOutfit = bytes[57] != 0;
    read.m_bFatherhoodOutfit = bytes[58] != 0;
    read.m_bFlawlessHardLevel = bytes[59] != 0;
    read.m_bPunchedBulletsFeat = bytes[60] != 0;
    read.m_bEnvironmentalistMap = bytes[61] != 0;
    read.m_bWonFourPlayerGame = bytes[63] != 0;
    read.m_bLevelEndDone = bytes[64] != 0;
    // NaN compares false with everything, so the sign test alone would let it through; isfinite
    // catches it along with the infinities.
    for (const float value : {read.m_fDamageTaken, read.m_fDamageDealt, read.m_fLargestHit}) {
        if (!std::isfinite(value) || value < 0.0f)
            return false;
    }
    out = read;
    return true;
}

void ComputeLevelEndFeats(PlayerLevelStats& stats, const LevelEndFeatFacts& facts)
{
    // Empty slots are skipped so that an empty name in a settings list does not match a slot with
    // nothing in it.
    const auto worn = [&facts](const HString name) {
        for (const HString item : facts.outfit) {
            if (!item.IsEmpty() && item == name)
                return true;
        }
        return false;
    };
    // This outfit needs every listed name worn. The result starts as true, so an empty list would
    // grant the feat without the check here.
    if (facts.pinkTankOutfit && !facts.pinkTankOutfit->IsEmpty()) {
        bool all = true;
        for (const HString name : *facts.pinkTankOutfit)
            all = all && worn(name);
        stats.m_bPinkTankOutfit = stats.m_bPinkTankOutfit || all;
    }
    // Here one listed item is enough, and an empty list grants nothing.
    if (facts.fatherhoodOutfit) {
        for (const HString name : *facts.fatherhoodOutfit)
            stats.m_bFatherhoodOutfit = stats.m_bFatherhoodOutfit || worn(name);
    }
    if (facts.environmentalistMaps && facts.playedWithOthers && !facts.levelName.IsEmpty()) {
        for (const HString map : *facts.environmentalistMaps) {
            if (facts.levelName.CompareASCIICaseInsensitive(map.CStr()) == 0)
                stats.m_bEnvironmentalistMap = true;
        }
    }
    // The counts are read as they stand now, so deaths and health packs must be final before the
    // call. With difficulty 1, one health pack used is enough to miss the feat.
    if (facts.difficulty >= 1 && stats.m_uDeaths == 0 && stats.m_uHealthPacksUsed == 0)
        stats.m_bFlawlessHardLevel = true;
    stats.m_bLevelEndDone = true;
}

} // namespace Kestrum
