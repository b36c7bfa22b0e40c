/*
 * Checks how keys, pads and the mouse become a PlayerInput record. The polling tests inject device
 * state, run a frame of the input manager and then call PollPlayerInput; their cases are lists of
 * frames, because a fresh press, a held key and a release differ only by what came before. The
 * remaining tests need no devices: they call Clear and ApplyPlayerMouseAim on a record filled by
 * hand.
 */
#include "game/player/PlayerInput.h"

#include "tests/engine/input/InputManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// With a dead zone of 0 the stick value is plain proportion: -8192 of 32768 reads as -0.25. F and
// G are bound to different actions that both end in the one fire flag, which the carry-over case
// relies on.
const char* const PlayerBindings = "[InputSettings]\n"
                                   "LeftStickDeadZone=0\n"
                                   "[InputButtonBindings]\n"
                                   "A=Player.MoveLeft\n"
                                   "D=Player.MoveRight\n"
                                   "W=Player.MoveUp\n"
                                   "S=Player.MoveDown\n"
                                   "Q=Player.TacticalStance\n"
                                   "H=Player.HangTime\n"
                                   "F=Player.Fire\n"
                                   "G=Player.FireAtMouse\n"
                                   "Tab=Player.NextWeapon\n"
                                   "E=Player.Interact\n"
                                   "[InputAxisBindings]\n"
                                   "XboxLeftThumbstickX=MovementX\n"
                                   "XboxLeftThumbstickY=MovementY\n";

// One frame of a case: the keys held (and the left stick's x), whether the player polls in it, and what
// the record then says.
struct InputStep {
    std::vector<std::uint8_t> keys;
    std::int16_t stickX = 0;
    // When false, the input manager still sees the frame but the record is not polled. That is how
    // a key comes to be already held at the player's first poll.
    bool poll = true;
    float moveX = 0.0f;
    float moveY = 0.0f;
    bool stance = false;
    bool fire = false;
    bool nextWeapon = false;
};

struct InputCase {
    const char* what;
    std::vector<InputStep> steps;
};

// The expectations stay at their defaults, and RunCase checks all of them in each polled frame. A
// step about one button therefore also asserts that the others stay off and the axes at 0.
InputStep Keys(std::vector<std::uint8_t> keys)
{
    InputStep step;
    step.keys = std::move(keys);
    return step;
}

InputStep Move(std::vector<std::uint8_t> keys, float x, float y, std::int16_t stick = 0)
{
    InputStep step = Keys(std::move(keys));
    step.moveX = x;
    step.moveY = y;
    step.stickX = stick;
    return step;
}

InputStep Stance(std::vector<std::uint8_t> keys, bool stance, bool poll = true)
{
    InputStep step = Keys(std::move(keys));
    step.stance = stance;
    step.poll = poll;
    return step;
}

InputStep Fire(std::vector<std::uint8_t> keys, bool fire, bool poll = true)
{
    InputStep step = Keys(std::move(keys));
    step.fire = fire;
    step.poll = poll;
    return step;
}

InputStep Next(std::vector<std::uint8_t> keys, bool next)
{
    InputStep step = Keys(std::move(keys));
    step.nextWeapon = next;
    return step;
}

class PlayerInputPollTest : public InputManagerFixture {
protected:
    void RunCase(const InputCase& test)
    {
        // One record lives through all steps of a case, so what one poll leaves in it is there for
        // the next, as in the game.
        PlayerInput input;
        // An idle frame with no keys and a centred stick separates the cases; otherwise a key left
        // down by the last one would count as held, not as freshly pressed.
        ReleaseAllKeys();
        ConnectPad(0, PlatformInput::PadState());
        Frame();
        for (std::size_t index = 0; index < test.steps.size(); ++index) {
            const InputStep& step = test.steps[index];
            // Each step lists its full set of keys. The release and the new presses both come
            // before the one Frame call, so a key named in two steps running stays held and gives
            // no second press.
            ReleaseAllKeys();
            for (const std::uint8_t key : step.keys)
                PlatformInput::InjectKey(key, true);
            PlatformInput::PadState pad;
            pad.thumbLX = step.stickX;
            ConnectPad(0, pad);
            Frame();
            if (!step.poll)
                continue;
            PollPlayerInput(input, Input(), GetUserDeviceFilter(0));
            const std::string where = std::string(test.what) + ", frame " + std::to_string(index);
            // A stick value is scaled from a 16-bit integer and gets a tolerance, while keys must
            // give exactly -1, 0 or 1.
            if (step.stickX != 0)
                EXPECT_NEAR(input.m_fMoveX, step.moveX, 0.01f) << where;
            else
                EXPECT_EQ(input.m_fMoveX, step.moveX) << where;
            EXPECT_EQ(input.m_fMoveY, step.moveY) << where;
            EXPECT_EQ(input.m_bTacticalStance, step.stance) << where;
            EXPECT_EQ(input.m_bFire, step.fire) << where;
            EXPECT_EQ(input.m_bNextWeapon, step.nextWeapon) << where;
        }
    }
};

TEST_F(PlayerInputPollTest, FramesOfKeysAndStickGiveTheRecord)
{
    StartInput(PlayerBindings);
    // In the stance case Q goes down in an unpolled frame, so the next poll finds it held and
    // gives false; only after a release does a press give true, which then lasts until Q goes up.
    // Tab works the other way round: two frames down give nothing, the frame of the release gives
    // true, and the one after it false again.
    const InputCase cases[] = {
        {"keys move along both axes", {Move({PlatformInput::KeyA}, -1.0f, 0.0f), Move({PlatformInput::KeyD, PlatformInput::KeyW}, 1.0f, 1.0f), Move({PlatformInput::KeyS}, 0.0f, -1.0f)}},
        {"left and right together give 0", {Move({PlatformInput::KeyA, PlatformInput::KeyD}, 0.0f, 0.0f), Move({PlatformInput::KeyA, PlatformInput::KeyD, PlatformInput::KeyW, PlatformInput::KeyS}, 0.0f, 0.0f)}},
        // A quarter stick to the left while the right key is held: only the stick counts, on that axis alone.
        {"the stick hides the keys of its axis", {Move({PlatformInput::KeyD, PlatformInput::KeyW}, -0.25f, 1.0f, -8192)}},
        {"the stance needs a fresh press and lasts while held",
         {Stance({PlatformInput::KeyQ}, false, false), Stance({PlatformInput::KeyQ}, false), Stance({}, false), Stance({PlatformInput::KeyQ}, true), Stance({PlatformInput::KeyQ}, true),
          Stance({}, false)}},
        {"a shift key held with the stance prevents it", {Stance({PlatformInput::KeyLeftShift, PlatformInput::KeyQ}, false), Stance({PlatformInput::KeyLeftShift, PlatformInput::KeyQ}, false)}},
        {"fire carries over from one binding to the other",
         {Fire({PlatformInput::KeyF}, true), Fire({PlatformInput::KeyF, PlatformInput::KeyG}, true), Fire({PlatformInput::KeyG}, true), Fire({}, false), Fire({PlatformInput::KeyG}, true)}},
        {"fire held from before does not start", {Fire({PlatformInput::KeyF}, false, false), Fire({PlatformInput::KeyF}, false), Fire({PlatformInput::KeyF, PlatformInput::KeyLeftShift}, false)}},
        {"the weapon cycles when its button goes up", {Next({PlatformInput::KeyTab}, false), Next({PlatformInput::KeyTab}, false), Next({}, true), Next({}, false)}},
    };
    for (const InputCase& test : cases)
        RunCase(test);
}

TEST_F(PlayerInputPollTest, TheSecondPlayersPadDoesNotMoveTheFirstAndKeysBelongToTheFirst)
{
    StartInput(PlayerBindings);
    PlatformInput::PadState pad;
    // Half of the range: 16384 of 32768 gives the 0.5 expected for the second player, while the A
    // key gives the first player -1.
    pad.thumbLX = 16384;
    ConnectPad(1, pad);
    PlatformInput::InjectKey(PlatformInput::KeyA, true);
    Frame();
    PlayerInput first;
    PlayerInput second;
    PollPlayerInput(first, Input(), GetUserDeviceFilter(0));
    PollPlayerInput(second, Input(), GetUserDeviceFilter(1));
    EXPECT_EQ(first.m_fMoveX, -1.0f);
    EXPECT_NEAR(second.m_fMoveX, 0.5f, 0.01f);
    // A user index with no player behind it gets an empty filter, not another user's devices.
    EXPECT_EQ(GetUserDeviceFilter(7), 0u);
}

TEST(PlayerInputTest, ClearKeepsTheHeldFlagsAsLastFramesAndTheCursor)
{
    PlayerInput input;
    input.m_fMoveX = 1.0f;
    input.m_fAimY = 0.5f;
    input.m_bTacticalStance = input.m_bFire = input.m_bInteract = input.m_bJump = true;
    input.m_vCursorPosition = Vector3D(10.0f, 20.0f, 0.0f);
    input.m_fAimBlend = 0.5f;
    input.Clear();
    EXPECT_TRUE(input.m_bTacticalStancePrev && input.m_bFirePrev && input.m_bInteractPrev);
    // Hang time was not pressed, so this shows that the previous-frame flags are copied from the
    // current ones and not simply switched on.
    EXPECT_FALSE(input.m_bHangTimePrev);
    EXPECT_FALSE(input.m_bTacticalStance || input.m_bFire || input.m_bInteract || input.m_bJump);
    EXPECT_EQ(input.m_fMoveX, 0.0f);
    EXPECT_EQ(input.m_fAimY, 0.0f);
    // The cursor and the aim blend are outside the reset, unlike the move and aim axes.
    EXPECT_EQ(input.m_vCursorPosition.y, 20.0f);
    EXPECT_EQ(input.m_fAimBlend, 0.5f);
}

// Pixels per unit 2, the aim follows the pivot within 10 units (20 pixels) and the barrel from 30 units on.
TEST(PlayerInputTest, MouseAimBlendsFromThePivotToTheSmoothedBarrelDirection)
{
    PlayerMouseAimTuning tuning;
    tuning.damping = 0.5f;
    tuning.ignoreBarrelDistance = 10.0f;
    // This is a span added to the near distance, not a distance from the pivot: 10 + 20 = 30
    // units, or 60 pixels at 2 pixels per unit.
    tuning.fullBarrelDistance = 20.0f;
    const Vector2D pivot(100.0f, 100.0f);
    const Vector2D barrel(130.0f, 100.0f);

    struct Case {
        const char* what;
        Vector2D cursor;
        float blend;
        float aimX;
        float aimY;
    };
    // Last aim (1, 0). Barrel direction smoothed: (0.5 + 0.5 Ax, -0.5 Ay).
    const Case cases[] = {
        {"on the pivot", pivot, 0.0f, 0.0f, 0.0f},
        {"at the near distance above the pivot", Vector2D(100.0f, 80.0f), 0.0f, 0.0f, 1.0f},
        // 40 pixels to the left of the pivot: t = 0.5, w = 0.25; the barrel is 70 pixels to the right of it.
        {"half way", Vector2D(60.0f, 100.0f), 0.25f, 0.25f * (0.5f - 0.5f) + 0.75f * -1.0f, 0.0f},
        // 60 pixels below the pivot: full barrel weight.
        {"at the far distance", Vector2D(130.0f, 160.0f), 1.0f, 0.5f, -0.5f},
    };
    // Half way, 40 pixels are 20 units, so t = (20 - 10) / 20 = 0.5 and the weight is its square,
    // 0.25; the smoothed barrel x is 0 and the pivot's is -1, giving -0.75. The last cursor is
    // about 67 pixels or 33.5 units away, past 30, so the weight stops at 1. Screen y grows
    // downwards and aim y upwards, hence +1 for the cursor above the pivot. The blend is not
    // normalized again.
    for (const Case& test : cases) {
        PlayerInput input;
        // The smoothing reads the last aim from the record itself, so each case needs a new record
        // with this starting value.
        input.m_fAimX = 1.0f;
        PlayerMouseAimFrame frame;
        frame.cursor = test.cursor;
        frame.barrel = barrel;
        frame.pivot = pivot;
        frame.pixelsPerUnit = 2.0f;
        ApplyPlayerMouseAim(input, tuning, frame);
        EXPECT_FLOAT_EQ(input.m_fAimBlend, test.blend) << test.what;
        EXPECT_NEAR(input.m_fAimX, test.aimX, 1e-5f) << test.what;
        EXPECT_NEAR(input.m_fAimY, test.aimY, 1e-5f) << test.what;
        EXPECT_EQ(input.m_vCursorPosition.x, test.cursor.x) << test.what;
        EXPECT_EQ(input.m_vCursorPosition.y, test.cursor.y) << test.what;
    }
}

// Settings without a blend span would divide by zero: the aim stays a number, all pivot inside the near
// distance and all barrel from it on.
TEST(PlayerInputTest, MouseAimWithoutABlendSpanStaysFinite)
{
    PlayerMouseAimTuning tuning;
    tuning.ignoreBarrelDistance = 10.0f;
    for (const float distance : {10.0f, 15.0f, 5.0f}) {
        PlayerInput input;
        PlayerMouseAimFrame frame;
        frame.cursor = Vector2D(distance, 0.0f);
        // The barrel lies off the cursor's axis, so neither direction has zero length at the three
        // distances.
        frame.barrel = Vector2D(0.0f, 10.0f);
        ApplyPlayerMouseAim(input, tuning, frame);
        EXPECT_TRUE(std::isfinite(input.m_fAimX) && std::isfinite(input.m_fAimY)) << distance;
        // At exactly 10 the weight is 1 here, whereas with a span the near distance still gives 0:
        // without one, the step to the barrel happens on the boundary itself.
        EXPECT_EQ(input.m_fAimBlend, distance >= 10.0f ? 1.0f : 0.0f) << distance;
    }
}

} // namespace
} // namespace Kestrum::Test
