/*
 * Checks that a text of timed input lines is parsed, put in time order and replayed. Parse or Load
 * either fills the script or leaves it empty. Begin then starts the replay, each Advance moves the
 * clock by the given time and returns how many changes it let through, and End stops the
 * injection. Keys, buttons and axes are read back through PlatformInput, whereas teleports and
 * screen flows wait in the script until a Take call fetches them.
 */
#include "game/app/spine/InputScript.h"

#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

TEST(InputScriptTest, ParsesChangesAndRefusesMalformedLines)
{
    struct Case {
        const char* text;
        bool accepted;
        std::uint32_t changes;
    };
    // Comments, blank lines and the mission, players and peers lines are accepted but count as no
    // change, while a teleport counts as one. Times must be real numbers from 0 up. Player counts
    // of 0 and 5 and peer counts of 0 and 4 are out of range. After a refusal the count is 0 even
    // when an earlier line was good, as in the case that ends in broken.
    const Case cases[] = {
        {"", true, 0},
        {"# only a comment\n\n   \n", true, 0},
        {"0.5 key D 1\n1 key Space 0\r\n", true, 2},
        {"0 mouse 1 1\n0 button A 1\n0 axis LeftX -0.5\n0 axis RightTrigger 1\n", true, 4},
        {"mission Adventure2 0\n0 key D 1\n", true, 1},
        {"0.5 key NoSuchKey 1\n", false, 0},
        {"0.5 mouse 8 1\n", false, 0},
        {"0.5 button Z 1\n", false, 0},
        {"0.5 axis Sideways 1\n", false, 0},
        {"-1 key D 1\n", false, 0},
        {"nan key D 1\n", false, 0},
        {"0.5 key D\n", false, 0},
        {"0.5 key D 1 extra\n", false, 0},
        {"0.5 jump D 1\n", false, 0},
        {"0 key D 1\nbroken\n", false, 0},
        {"2 teleport 3400 0 20\n", true, 1},
        {"2 teleport 3400 0\n", false, 0},
        {"2 teleport 3400 0 nan\n", false, 0},
        {"-2 teleport 3400 0 20\n", false, 0},
        {"2 teleport 3400 0 20 1\n", false, 0},
        {"players 2\n0 key D 1\n", true, 1},
        {"players 0\n", false, 0},
        {"players 5\n", false, 0},
        {"players -1\n", false, 0},
        {"players two\n", false, 0},
        {"players 2 3\n", false, 0},
        {"peers 1\n0 key Enter 1\n", true, 1},
        {"peers 0\n", false, 0},
        {"peers 4\n", false, 0},
        {"peers one\n", false, 0},
    };
    for (const Case& test : cases) {
        InputScript script;
        String error;
        EXPECT_EQ(script.Parse(String(test.text), error), test.accepted) << test.text;
        EXPECT_EQ(script.GetChangeCount(), test.changes) << test.text;
        // The error text has to be empty exactly when the script is accepted.
        EXPECT_EQ(error.IsEmpty(), test.accepted) << test.text << " " << error.CStr();
    }
    InputScript script;
    String error;
    // The line is a comment and would pass if it were shorter, so its length alone gets it
    // refused.
    EXPECT_FALSE(script.Parse(String(std::string(300, '#').c_str()), error)) << "a line is at most 255 characters";
    ASSERT_TRUE(script.Parse(String("players 3\n"), error));
    EXPECT_EQ(script.GetPlayersAwaited(), 3u);
    EXPECT_EQ(script.GetPeersAwaited(), 0u);
    ASSERT_TRUE(script.Parse(String("peers 2\n"), error));
    EXPECT_EQ(script.GetPeersAwaited(), 2u);
    // The same object is parsed again, so a count left over from players 3 would show up here.
    ASSERT_TRUE(script.Parse(String("0 key D 1\n"), error));
    EXPECT_EQ(script.GetPlayersAwaited(), 0u) << "a script parsed after one that waited waits for nobody";
}

// A refused script keeps nothing: not its own mission line, nor the changes and mission of the script parsed
// before on the same object.
TEST(InputScriptTest, ARefusedScriptKeepsNoMission)
{
    const std::string longLine = "# " + std::string(300, 'x') + "\n";
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"a bad line after the mission", "mission Adventure1 2\n0 key D 1\nbroken\n"},
        {"an overlong line after the mission", "mission Adventure1 2\n" + longLine},
        {"a bad line before the mission", "broken\nmission Adventure1 2\n"},
    };
    for (const auto& test : refused) {
        InputScript script;
        String error;
        // A good script goes first, so that the refused one has a mission and a change to clear;
        // on a fresh object the checks below would pass even if nothing were cleared.
        ASSERT_TRUE(script.Parse(String("mission Adventure2 3\n0 key D 1\n"), error));
        ASSERT_STREQ(script.GetMissionAdventure().CStr(), "Adventure2");
        EXPECT_FALSE(script.Parse(String(test.text.c_str()), error)) << test.name;
        EXPECT_TRUE(script.GetMissionAdventure().IsEmpty()) << test.name << ": " << script.GetMissionAdventure().CStr();
        EXPECT_EQ(script.GetMissionIndex(), 0) << test.name;
        EXPECT_EQ(script.GetChangeCount(), 0u) << test.name;
    }
    InputScript script;
    String error;
    ASSERT_TRUE(script.Parse(String("mission Adventure2 3\n0 key D 1\n"), error));
    // Load has to clear the old script too, although it fails before there is any text to parse.
    EXPECT_FALSE(script.Load(String("/nonexistent/folder/NoSuch.input"), error));
    EXPECT_TRUE(script.GetMissionAdventure().IsEmpty()) << "a file that cannot be opened";
    EXPECT_EQ(script.GetMissionIndex(), 0);
    EXPECT_EQ(script.GetChangeCount(), 0u);
}

TEST(InputScriptTest, ReplaysItsChangesInTimeOrderThroughTheInjection)
{
    InputScript script;
    String error;
    // The lines are out of order; sorted, their times are 0.2, 0.5, 0.5 and 1.0.
    ASSERT_TRUE(script.Parse(String("mission Adventure2 3\n1.0 key D 0\n0.2 key D 1\n0.5 axis LeftX 1\n0.5 button A 1\n"),
                             error))
        << error.CStr();
    EXPECT_STREQ(script.GetMissionAdventure().CStr(), "Adventure2");
    EXPECT_EQ(script.GetMissionIndex(), 3);
    ASSERT_EQ(script.GetChangeCount(), 4u);
    EXPECT_EQ(script.GetChange(0).time, 0.2f);
    EXPECT_EQ(script.GetChange(3).time, 1.0f);

    script.Begin();
    PlatformInput::KeyboardState keys;
    PlatformInput::PadState pad;
    // The clock adds up its steps: 0.1 reaches nothing, 0.2 the key press, 0.5 both changes due
    // then, and 1.5 the release at 1.0.
    EXPECT_EQ(script.Advance(0.1f), 0u);
    EXPECT_EQ(script.Advance(0.1f), 1u);
    ASSERT_TRUE(PlatformInput::ReadKeyboardState(keys));
    EXPECT_NE(keys.keys[PlatformInput::KeyD], 0);
    EXPECT_EQ(script.Advance(0.3f), 2u);
    ASSERT_EQ(PlatformInput::XInputGetState(0, pad), PlatformInput::PadResultSuccess);
    // An axis value of 1 becomes 32767, the largest a signed 16-bit stick value can hold.
    EXPECT_EQ(pad.thumbLX, 32767);
    EXPECT_EQ(pad.buttons, PlatformInput::PadA);
    EXPECT_FALSE(script.IsFinished());
    EXPECT_EQ(script.Advance(1.0f), 1u);
    ASSERT_TRUE(PlatformInput::ReadKeyboardState(keys));
    EXPECT_EQ(keys.keys[PlatformInput::KeyD], 0);
    EXPECT_TRUE(script.IsFinished());
    script.End();
    EXPECT_FALSE(PlatformInput::IsInjectionActive());
}

// A frame long enough to bring a press and its release due together still lets the game read the press: the
// release, and what follows it, come on the next frame.
TEST(InputScriptTest, APressAndItsReleaseDueInOneFrameAreSeenOneFrameApart)
{
    InputScript script;
    String error;
    ASSERT_TRUE(
        script.Parse(String("0.1 key E 1\n0.2 key E 0\n0.25 key D 1\n0.3 button A 1\n0.35 button A 0\n"), error))
        << error.CStr();
    script.Begin();
    PlatformInput::KeyboardState keys;
    PlatformInput::PadState pad;
    // All five changes are due by 1.0, but E's release at 0.2 ends the frame after one.
    EXPECT_EQ(script.Advance(1.0f), 1u);
    ASSERT_TRUE(PlatformInput::ReadKeyboardState(keys));
    EXPECT_NE(keys.keys[PlatformInput::KeyE], 0);
    EXPECT_EQ(keys.keys[PlatformInput::KeyD], 0) << "a later change waits behind the release";
    // A step of 0 moves no time and only lets waiting changes through: E up, D down and A down
    // make 3, and A's release is then held back for the next call in the same way.
    EXPECT_EQ(script.Advance(0.0f), 3u);
    ASSERT_TRUE(PlatformInput::ReadKeyboardState(keys));
    EXPECT_EQ(keys.keys[PlatformInput::KeyE], 0);
    EXPECT_NE(keys.keys[PlatformInput::KeyD], 0);
    ASSERT_EQ(PlatformInput::XInputGetState(0, pad), PlatformInput::PadResultSuccess);
    EXPECT_EQ(pad.buttons, PlatformInput::PadA);
    EXPECT_EQ(script.Advance(0.0f), 1u);
    ASSERT_EQ(PlatformInput::XInputGetState(0, pad), PlatformInput::PadResultSuccess);
    EXPECT_EQ(pad.buttons, 0);
    EXPECT_TRUE(script.IsFinished());
    script.End();
}

// A teleport comes due with the script's clock and is taken once, with its position.
TEST(InputScriptTest, HandsOverATeleportOnceWhenItIsDue)
{
    InputScript script;
    String error;
    // The teleport is written first but sorts behind the key at 0.2. At 0.3 only the key is due;
    // at 0.6 the teleport is the one change that Advance counts, though its position comes out
    // only through TakeTeleport.
    ASSERT_TRUE(script.Parse(String("0.5 teleport 3400 -10 20\n0.2 key D 1\n"), error)) << error.CStr();
    script.Begin();
    float position[3] = {};
    EXPECT_EQ(script.Advance(0.3f), 1u);
    EXPECT_FALSE(script.TakeTeleport(position)) << "not due yet";
    EXPECT_EQ(script.Advance(0.3f), 1u);
    ASSERT_TRUE(script.TakeTeleport(position));
    EXPECT_EQ(position[0], 3400.0f);
    EXPECT_EQ(position[1], -10.0f);
    EXPECT_EQ(position[2], 20.0f);
    EXPECT_FALSE(script.TakeTeleport(position)) << "taken once";
    script.End();
}

// A screen flow comes due with the clock and is handed over once; a show line without a flow is refused.
TEST(InputScriptTest, HandsOverAScreenFlowOnceWhenItIsDue)
{
    InputScript script;
    String error;
    ASSERT_TRUE(script.Parse(String("1.0 show ShowMetaMapScreen\n"), error)) << error.CStr();
    script.Begin();
    String flow;
    script.Advance(0.5f);
    EXPECT_FALSE(script.TakeShowFlow(flow)) << "not due yet";
    // The clock is now at 0.5 + 0.6 = 1.1, past the 1.0 of the show line.
    script.Advance(0.6f);
    ASSERT_TRUE(script.TakeShowFlow(flow));
    EXPECT_EQ(flow, String("ShowMetaMapScreen"));
    EXPECT_FALSE(script.TakeShowFlow(flow)) << "taken once";
    script.End();
    InputScript bare;
    EXPECT_FALSE(bare.Parse(String("1.0 show\n"), error));
}

} // namespace
} // namespace Kestrum::Test
