#pragma once

#include <cstdint>

namespace Kestrum {

// The one-shot actions of a player's update, as its move record carries them to the host.
namespace PlayerMoveFlags {
enum : std::uint32_t {
    DropThrough = 0x1,
    Jump = 0x2,
    DoubleJump = 0x4,
    // Off a wall on the left, launching towards +x.
    WallJumpLeft = 0x8,
    // Off a wall on the right, launching towards -x.
    WallJumpRight = 0x10,
    Slide = 0x20,
    BodySlam = 0x40,
    CutAtCameraEdge = 0x80,
    Melee = 0x100,
    InteractPressed = 0x200,
    InteractHeld = 0x400,
};
} // namespace PlayerMoveFlags

} // namespace Kestrum
