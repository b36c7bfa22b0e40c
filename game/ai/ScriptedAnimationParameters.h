#pragma once

#include "core/containers/HashTable.h"
#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

class Robot;

// The bool control parameters a room's script may show on one robot, by name: at most one of them is on.
class ScriptedAnimationParameters {
public:
    // Looks the name up among the robot's control parameters; a name its network lacks is left out.
    void Add(const Robot& robot, HString name);
    // Turns that parameter on and every other listed one off (all off for a name not listed).
    void Select(Robot& robot, HString name) const;
    // Turns every listed parameter off; the list stays.
    void TurnAllOff(Robot& robot) const;
    void Forget() { m_parameters.Clear(); }
    std::uint32_t GetSize() const { return m_parameters.GetSize(); }
    bool Contains(HString name) const { return m_parameters.Contains(name); }

private:
    HashTable<HString, std::uint16_t, MemoryBudgets::Game> m_parameters;
};

} // namespace Kestrum
