#pragma once

#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

class InputManager;
class Player;

// What a player wants this frame, from its user's named input actions: the movement axes, the aim
// direction and one flag per action. Everything the player does afterwards reads this, never the devices.
class PlayerInput {
public:
    explicit PlayerInput(Player* player = nullptr) : m_pPlayer(player) {}

    // A frame without input: the held flags move to their previous-frame copies, then the axes, the aim and
    // every current flag are zero. The cursor position and the aim blend stay.
    void Clear();

    Player* m_pPlayer;
    float m_fMoveX = 0.0f;
    float m_fMoveY = 0.0f;
    float m_fAimX = 0.0f;
    float m_fAimY = 0.0f;
    // Screen pixels (x, y, 0) of the mouse when it last aimed.
    Vector3D m_vCursorPosition;
    // 0: the aim points from the pivot; 1: from the barrel.
    float m_fAimBlend = 0.0f;
    bool m_bUse = false;
    bool m_bTacticalStance = false;
    bool m_bTacticalStancePrev = false;
    bool m_bHangTime = false;
    bool m_bHangTimePrev = false;
    bool m_bDash = false;
    bool m_bJump = false;
    bool m_bMelee = false;
    bool m_bInteract = false;
    bool m_bInteractPrev = false;
    bool m_bFire = false;
    bool m_bFirePrev = false;
    bool m_bNextWeapon = false;
    bool m_bPrevWeapon = false;
};

// The mouse-aim tuning of the player settings.
struct PlayerMouseAimTuning {
    float damping = 0.0f;
    // World units from the pivot, measured on screen, within which the aim points from the pivot alone.
    float ignoreBarrelDistance = 0.0f;
    // World units past that over which the aim turns to point from the barrel.
    float fullBarrelDistance = 0.0f;
};

// Everything of a frame's mouse aim in screen pixels (y grows downwards): the cursor, the projected fire
// position of the held weapon, the projected aim pivot (offset already applied) and the pixels per world unit.
struct PlayerMouseAimFrame {
    Vector2D cursor;
    Vector2D barrel;
    Vector2D pivot;
    float pixelsPerUnit = 1.0f;
};

// The device filter of the input manager for a session user's local slot: the slot's pad, and for slot 0
// also the keyboard and mouse (whose ids are 0). A slot outside 0-3 gets the filter of slot 0.
std::uint32_t GetUserDeviceFilter(std::uint32_t localSlot);

// Fills the record from the named actions of the filter's devices, everything but the mouse aim.
void PollPlayerInput(PlayerInput& input, const InputManager& manager, std::uint32_t deviceFilter);
// Turns the aim towards the cursor: from the pivot close to the player, from the barrel (smoothed with the
// last aim) far from it, blended in between.
void ApplyPlayerMouseAim(PlayerInput& input, const PlayerMouseAimTuning& tuning, const PlayerMouseAimFrame& frame);

} // namespace Kestrum
