#pragma once

#include <cstdint>

namespace Kestrum {
namespace MemoryBudgets {

// The area an allocation is made for; carried by every allocation for diagnostics.
enum Type : std::int32_t {
    Animation = 0,
    Audio = 1,
    Content = 2,
    Curves = 3,
    Debug = 4,
    Fx = 5,
    Game = 6,
    HString = 7,
    Ini = 8,
    Input = 9,
    Io = 10,
    MotionInput = 11,
    Network = 12,
    None = 13,
    OperatorNew = 14,
    OperatorNewArray = 15,
    Particles = 16,
    Physics = 17,
    PhysicsInternal = 18,
    Reflection = 19,
    Rendering = 20,
    SpatialSorting = 21,
    Strings = 22,
    TBD = 23,
    TBDContainer = 24,
    UI = 25,
};

// The display name of a budget; "Unknown" for any value outside the table.
const char* ToString(Type budget);

} // namespace MemoryBudgets
} // namespace Kestrum
