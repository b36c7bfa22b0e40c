/*
 * Turns bindings and the mouse cursor into the PlayerInput a player acts on. PollPlayerInput saves
 * last step's flags, then reads movement and buttons; it leaves the aim alone, which
 * ApplyPlayerMouseAim blends from its own previous value. Because held actions and aim build on
 * the last result, the same PlayerInput has to be passed in every time.
 */
#include "game/player/PlayerInput.h"

#include "engine/input/InputDevice.h"
#include "engine/input/InputManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kestrum {

namespace {

constexpr bool Tolerant = true;
constexpr bool Exact = false;

// A digital action counts only while its analogue axis is at rest.
void AddKeysToRestingAxis(float& axis, const InputManager& manager, const char* positive, const char* negative,
                          const std::uint32_t filter)
{
    // Keys give -1, 0 or 1, and opposite keys held together cancel to 0.
    if (std::fabs(axis) >= FLT_EPSILON)
        return;
    axis = 0.0f;
    if (manager.IsBindingDown(String(positive), Tolerant, filter))
        axis += 1.0f;
    if (manager.IsBindingDown(String(negative), Tolerant, filter))
        axis -= 1.0f;
}

// On only with a fresh exact press; stays on while held.
bool PollHeldFromFreshPress(const bool wasOn, const InputManager& manager, const char* name,
                            const std::uint32_t filter)
{
    // A button already down when the flag was cleared does not count until it is let go and
    // pressed again.
    const String binding(name);
    const bool on = wasOn || manager.WasBindingPressed(binding, Exact, filter);
    return on && manager.IsBindingDown(binding, Exact, filter);
}

Vector2D NormalisedOrUnchanged(const Vector2D& vector)
{
    const float squared = vector.x * vector.x + vector.y * vector.y;
    // The bound is FLT_EPSILON squared, compared with the squared length; it keeps a near-zero
    // vector from being divided by its tiny length.
    if (squared < 1.4210855e-14f)
        return vector;
    const float length = std::sqrt(squared);
    return Vector2D(vector.x / length, vector.y / length);
}

} // namespace

// The previous flags are taken before the current ones drop, so a button that was on shows as just
// released. Cursor position and aim blend are kept.
void PlayerInput::Clear()
{
    m_bTacticalStancePrev = m_bTacticalStance;
    m_bHangTimePrev = m_bHangTime;
    m_bInteractPrev = m_bInteract;
    m_bFirePrev = m_bFire;
    m_fMoveX = m_fMoveY = m_fAimX = m_fAimY = 0.0f;
    m_bUse = m_bTacticalStance = m_bHangTime = m_bDash = m_bJump = m_bMelee = false;
    m_bInteract = m_bFire = m_bNextWeapon = m_bPrevWeapon = false;
}

std::uint32_t GetUserDeviceFilter(const std::uint32_t localSlot)
{
    // Slots from AnyDeviceId upwards become filter 0, so a slot number can never be mistaken for
    // that special value.
    return localSlot < AnyDeviceId ? localSlot : 0u;
}

void PollPlayerInput(PlayerInput& input, const InputManager& manager, const std::uint32_t filter)
{
    // Must come before the reads below, which overwrite the current flags.
    input.m_bFirePrev = input.m_bFire;
    input.m_bInteractPrev = input.m_bInteract;
    input.m_bTacticalStancePrev = input.m_bTacticalStance;
    input.m_bHangTimePrev = input.m_bHangTime;

    input.m_fMoveX = manager.GetBindingAxisValue(String("MovementX"), filter);
    input.m_fMoveY = manager.GetBindingAxisValue(String("MovementY"), filter);
    AddKeysToRestingAxis(input.m_fMoveX, manager, "Player.MoveRight", "Player.MoveLeft", filter);
    AddKeysToRestingAxis(input.m_fMoveY, manager, "Player.MoveUp", "Player.MoveDown", filter);

    input.m_bUse = manager.WasBindingPressed(String("Player.Use"), Tolerant, filter);
    input.m_bTacticalStance = PollHeldFromFreshPress(input.m_bTacticalStance, manager, "Player.TacticalStance", filter);
    input.m_bHangTime = PollHeldFromFreshPress(input.m_bHangTime, manager, "Player.HangTime", filter);
    input.m_bDash = manager.WasBindingPressed(String("Player.Dash"), Tolerant, filter);
    input.m_bJump = manager.WasBindingPressed(String("Player.Jump"), Tolerant, filter);
    input.m_bMelee = manager.WasBindingPressed(String("Player.Melee"), Tolerant, filter);
    const String interact("Player.Interact");
    // The press is asked for as well as the held state, so a tap already released by the time of
    // this poll still counts.
    input.m_bInteract = manager.WasBindingPressed(interact, Tolerant, filter) ||
                        manager.IsBindingDown(interact, Tolerant, filter);

    // Firing starts with a fresh press of either binding and lasts while either is held.
    const String fire("Player.Fire");
    const String fireAtMouse("Player.FireAtMouse");
    bool firing = input.m_bFire || manager.WasBindingPressed(fire, Tolerant, filter) ||
                  manager.WasBindingPressed(fireAtMouse, Tolerant, filter);
    // Changing from one binding to the other keeps firing as long as one is down; a tap released
    // before the poll fires nothing.
    firing = firing &&
             (manager.IsBindingDown(fire, Tolerant, filter) || manager.IsBindingDown(fireAtMouse, Tolerant, filter));
    input.m_bFire = firing;

    // Weapons cycle when the button is let go.
    input.m_bNextWeapon = manager.WasBindingReleased(String("Player.NextWeapon"), filter);
    input.m_bPrevWeapon = manager.WasBindingReleased(String("Player.PrevWeapon"), filter);
}

// Aims from the barrel when the cursor is far from the pivot and from the pivot when it is near,
// where the direction from the barrel would swing wildly.
void ApplyPlayerMouseAim(PlayerInput& input, const PlayerMouseAimTuning& tuning, const PlayerMouseAimFrame& frame)
{
    const float ppu = frame.pixelsPerUnit;
    const Vector2D fromBarrel =
        NormalisedOrUnchanged(Vector2D(frame.cursor.x - frame.barrel.x, frame.cursor.y - frame.barrel.y));
    const Vector2D rawFromPivot(frame.cursor.x - frame.pivot.x, frame.cursor.y - frame.pivot.y);
    const float distance = std::sqrt(rawFromPivot.x * rawFromPivot.x + rawFromPivot.y * rawFromPivot.y);
    const Vector2D fromPivot = NormalisedOrUnchanged(rawFromPivot);

    const float span = tuning.fullBarrelDistance * ppu;
    // With ignore distance 1, full distance 4 and 100 pixels per unit, a cursor 300 pixels away
    // gives (300 - 100) / 400 = 0.5, and a weight of 0.25 once squared. A span of zero makes it a
    // plain step at the ignore distance.
    float t = span > 0.0f ? (distance - tuning.ignoreBarrelDistance * ppu) / span
                          : (distance >= tuning.ignoreBarrelDistance * ppu ? 1.0f : 0.0f);
    t = std::clamp(t, 0.0f, 1.0f);
    const float weight = t * t;

    const float d = tuning.damping;
    // Damping is the share of the new direction: at 0.2, an old aim of 0 moves to 0.2 towards 1. Y
    // is subtracted because aim Y runs opposite to cursor Y.
    const float smoothedX = (1.0f - d) * input.m_fAimX + d * fromBarrel.x;
    const float smoothedY = (1.0f - d) * input.m_fAimY - d * fromBarrel.y;
    // The blend is stored as the aim and so feeds the next smoothing. At weight 0 the pivot's
    // direction is taken at once, undamped.
    input.m_fAimX = weight * smoothedX + (1.0f - weight) * fromPivot.x;
    input.m_fAimY = weight * smoothedY - (1.0f - weight) * fromPivot.y;
    input.m_vCursorPosition = Vector3D(frame.cursor.x, frame.cursor.y, 0.0f);
    input.m_fAimBlend = weight;
}

} // namespace Kestrum
