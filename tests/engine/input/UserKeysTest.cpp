#include "engine/input/InputManager.h"

#include "tests/engine/input/InputManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using Test::InputManagerFixture;
namespace Keys = PlatformInput;

constexpr const char* Settings = "[InputButtonBindings]\n"
                                 "Space=Player.Jump\n"
                                 "XboxA=Player.Jump, UI.Select\n"
                                 "MouseWheelUp=Player.NextWeapon\n"
                                 "Tab=Player.NextWeapon\n"
                                 "XboxRightBumper=Player.NextWeapon\n"
                                 "A=Player.MoveLeft\n"
                                 "Left=Player.MoveLeft, UI.Left\n"
                                 "LeftControl=Player.Fire\n"
                                 "E=Player.Use, Player.Interact\n";

// The input manager over "input.ini" and the player's "gflconfig.ini" in the per-user folder.
class UserKeysTest : public InputManagerFixture {
protected:
    void WriteUserConfig(const std::string& text) const
    {
        Kestrum::Test::WriteTextFile(m_folder.GetPath() / "user-data" / "GFL" / "gflconfig.ini", text);
    }
    static std::vector<ButtonBinding> Buttons(const char* name)
    {
        ButtonBindingList list;
        std::vector<ButtonBinding> result;
        if (Input().GetBindingButtons(String(name), list))
            result.assign(list.begin(), list.end());
        std::sort(result.begin(), result.end(),
                  [](const ButtonBinding& a, const ButtonBinding& b) { return a.code < b.code; });
        return result;
    }
    static std::vector<std::string> NamesOf(std::int32_t code)
    {
        Vector<String, MemoryBudgets::Input> names;
        Input().FindButtonBindingNames(code, names);
        std::vector<std::string> result;
        for (const String& name : names)
            result.push_back(name.CStr());
        std::sort(result.begin(), result.end());
        return result;
    }
};

// A new key takes the place of every keyboard key and mouse button of the action, whichever kind it is; the pad's
// buttons stay, a modifier key is bound as "input.ini" binds it alone, and a pad button or no key is refused.
TEST_F(UserKeysTest, ANewKeyReplacesTheKeyboardAndMouseButtonsAndKeepsThePads)
{
    StartInput(Settings);
    const struct {
        const char* action;
        std::int32_t code;
        bool replaced;
        std::vector<ButtonBinding> buttons;
    } cases[] = {
        {"Player.Jump", KeyA + ('J' - 'A'), true, {{KeyA + ('J' - 'A'), 0}, {XboxA, 0}}},
        {"Player.NextWeapon", MouseRightButton, true, {{MouseRightButton, 0}, {XboxRightBumper, 0}}},
        {"Player.MoveLeft", LeftShift, true, {{LeftShift, ModifierShift}}},
        {"Player.Fire", MouseWheelDown, true, {{MouseWheelDown, 0}}},
        {"Player.Melee", KeyF1 + 4, true, {{KeyF1 + 4, 0}}},
        {"Player.Use", XboxB, false, {{KeyA + ('E' - 'A'), 0}}},
        {"Player.Use", GamepadButton1, false, {{KeyA + ('E' - 'A'), 0}}},
        {"Player.Use", ButtonUnknown, false, {{KeyA + ('E' - 'A'), 0}}},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Input().ReplaceKeyboardBinding(String(entry.action), entry.code), entry.replaced) << entry.action;
        EXPECT_EQ(Buttons(entry.action), entry.buttons) << entry.action << " " << entry.code;
    }
    // Sharing actions keep their own keys: UI.Left still has Left, Player.Interact still has E.
    EXPECT_EQ(NamesOf(KeyLeft), std::vector<std::string>{"UI.Left"});
    EXPECT_EQ(NamesOf(KeyA + ('E' - 'A')), (std::vector<std::string>{"Player.Interact", "Player.Use"}));
    EXPECT_EQ(NamesOf(XboxA), (std::vector<std::string>{"Player.Jump", "UI.Select"}));

    // The replacement is what answers: J jumps, Space no longer does.
    HoldKeysAlone({Keys::KeyJ});
    EXPECT_TRUE(Input().WasBindingPressed(String("Player.Jump")));
    HoldKeysAlone({Keys::KeySpace});
    EXPECT_FALSE(Input().IsBindingDown(String("Player.Jump"), true));
}

// Loading the settings puts the player's stored keys in force; a value that names no keyboard key or mouse button,
// a pad button, and keys of other actions than the player's change nothing; the window keys are no actions.
TEST_F(UserKeysTest, StoredPlayerKeysAreInForceOnceTheSettingsLoad)
{
    WriteUserConfig("WindowWidth=320\r\n"
                    "Player.Jump=J\r\n"
                    "Player.NextWeapon=Middle Mouse Button\r\n"
                    "Player.MoveLeft=Left Shift\r\n"
                    "Player.Use=Nonsense\r\n"
                    "Player.Interact=XboxY\r\n"
                    "UI.Select=K\r\n"
                    "[Other]\r\n"
                    "Player.Fire=F\r\n");
    testing::internal::CaptureStderr();
    StartInput(Settings);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Buttons("Player.Jump"), (std::vector<ButtonBinding>{{KeyA + ('J' - 'A'), 0}, {XboxA, 0}}));
    EXPECT_EQ(Buttons("Player.NextWeapon"), (std::vector<ButtonBinding>{{MouseMiddleButton, 0}, {XboxRightBumper, 0}}));
    EXPECT_EQ(Buttons("Player.MoveLeft"), (std::vector<ButtonBinding>{{LeftShift, ModifierShift}}));
    EXPECT_EQ(Buttons("Player.Use"), (std::vector<ButtonBinding>{{KeyA + ('E' - 'A'), 0}}));
    EXPECT_EQ(Buttons("Player.Interact"), (std::vector<ButtonBinding>{{KeyA + ('E' - 'A'), 0}}));
    EXPECT_EQ(Buttons("UI.Select"), (std::vector<ButtonBinding>{{XboxA, 0}}));
    EXPECT_EQ(Buttons("Player.Fire"), (std::vector<ButtonBinding>{{LeftControl, ModifierControl}}));
    EXPECT_NE(log.find("\"Nonsense\" for Player.Use"), std::string::npos) << log;
    EXPECT_NE(log.find("\"XboxY\" for Player.Interact"), std::string::npos) << log;

    // Loading again starts from "input.ini" and the file as it is now.
    WriteUserConfig("Player.Jump=K\r\n");
    Input().LoadSettings();
    EXPECT_EQ(Buttons("Player.Jump"), (std::vector<ButtonBinding>{{KeyA + ('K' - 'A'), 0}, {XboxA, 0}}));
    EXPECT_EQ(Buttons("Player.MoveLeft"), (std::vector<ButtonBinding>{{KeyA, 0}, {KeyLeft, 0}}));
}

// The file stores a key by its display name and reads it back by name: every keyboard key and mouse button comes back
// as itself, and nothing else reads as one.
TEST(UserKeyNames, EveryKeyboardKeyAndMouseButtonSurvivesItsDisplayName)
{
    for (std::int32_t code = 0; code < ButtonCodeCount; ++code) {
        const bool keyOrMouse = IsKeyboardKey(code) || IsMouseButton(code);
        EXPECT_EQ(keyOrMouse, code <= MouseWheelDown) << code;
        if (keyOrMouse) {
            EXPECT_EQ(GetKeyCodeFromName(GetKeyName(code)), code) << GetKeyName(code).CStr();
        }
    }
}

} // namespace
} // namespace Kestrum
