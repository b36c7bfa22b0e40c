#pragma once

#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

// A player in the level: its slot (0 to 3) and whether this machine controls it. The least the level flow
// needs; the character, its movement and weapons come with their owner.
class Player {
public:
    static constexpr std::uint32_t MaxPlayers = 4;

    // A new player in the slot, or null when the slot is taken or out of range.
    static Player* Create(std::uint32_t slot, bool local);
    static void DestroyAll();
    static std::uint32_t GetPlayerCount();
    static Player* GetPlayer(std::uint32_t index);
    static Player* FindBySlot(std::uint32_t slot);

    std::uint32_t GetPlayerIndex() const { return m_slot; }
    bool IsLocalPlayer() const { return m_local; }
    // The level began for this player.
    void BeginLevel() { ++m_levelsBegun; }
    std::uint32_t GetLevelsBegun() const { return m_levelsBegun; }

private:
    Player(std::uint32_t slot, bool local) : m_slot(slot), m_local(local) {}

    std::uint32_t m_slot;
    bool m_local;
    std::uint32_t m_levelsBegun = 0;
};

} // namespace Kestrum
