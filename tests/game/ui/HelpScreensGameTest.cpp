#include "tests/game/GameTestSupport.h"

#include "core/jobs/SimpleFileReadJob.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputManager.h"
#include "game/ui/GUIScreen_Credits.h"
#include "game/ui/GUIScreen_OptionsHowToPlay.h"
#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"

#include <string>

namespace Kestrum::Test {
namespace {

// The game in the van with the options menu opened by "-show=ShowOptionsMenu", driven with the keyboard through
// the input layer: the sample's credits file and movies, the slides with their localised texts.
class HelpScreensGameTest : public SampleGameTest {
protected:
    HelpScreensGameTest()
        : SampleGameTest("help-screens-game", nullptr, {"-van", "-show=ShowOptionsMenu"})
    {
        UseSmallWindow();
    }

    void Press(const std::uint8_t key)
    {
        PlatformInput::InjectKey(key, true);
        RunFrames(2);
        PlatformInput::InjectKey(key, false);
        RunFrames(2);
    }
    static std::string TopName() { return GUIManager::GetInstance()->GetTopScreenName().CStr(); }
    static GUIScreen_Credits* Credits() { return FindCreditsScreen(*GUIManager::GetInstance()); }
    static GUIScreen_OptionsHowToPlay* HowToPlay() { return FindOptionsHowToPlayScreen(*GUIManager::GetInstance()); }
    static std::string Text(const GUIScreen& screen, const char* path)
    {
        std::string text;
        screen.GetFlash().GetVariable(String(path)).GetText(&text);
        return text;
    }
};

// Credits: the sample's credits file arrives in the movie and scrolls; Backspace closes them.
TEST_F(HelpScreensGameTest, TheOptionsMenuOpensTheCredits)
{
    ASSERT_TRUE(RunFramesUntil(600, [] { return TopName() == "OptionsMenu"; }));
    PlatformInput::ScopedInputInjection injection;
    RunFrames(2);
    Press(PlatformInput::KeyDown); // controls -> settings
    Press(PlatformInput::KeyDown); // -> credits
    Press(PlatformInput::KeyReturn);
    ASSERT_TRUE(RunFramesUntil(300, [] { return Credits() && Credits()->IsScrollingStarted(); }));
    EXPECT_TRUE(Credits()->GetReadJob()->WasOpened());
    EXPECT_NE(Text(*Credits(), "_root.creditsText").find("Thank you for playing!"), std::string::npos);
    Press(PlatformInput::KeyBack);
    ASSERT_TRUE(RunFramesUntil(60, [] { return !Credits() && TopName() == "OptionsMenu"; }));
}

// The slides: the Enter that opened them turns none; Enter pages on and Backspace back, with the slides' localised
// texts, until a step back from the first slide returns to the options menu.
TEST_F(HelpScreensGameTest, TheOptionsMenuOpensTheSlides)
{
    ASSERT_TRUE(RunFramesUntil(600, [] { return TopName() == "OptionsMenu"; }));
    PlatformInput::ScopedInputInjection injection;
    RunFrames(2);
    for (int step = 0; step < 3; ++step)
        Press(PlatformInput::KeyDown); // controls -> how to play
    Press(PlatformInput::KeyReturn);
    ASSERT_TRUE(RunFramesUntil(60, [] { return HowToPlay() != nullptr && TopName() == "OptionsHowToPlay"; }));
    RunFrames(4);
    ASSERT_EQ(HowToPlay()->GetCurrentSlide(), 0) << "the Enter that opened the slides turns none";
    for (int step = 0; step < 3; ++step)
        Press(PlatformInput::KeyReturn);
    ASSERT_EQ(HowToPlay()->GetCurrentSlide(), 3);
    EXPECT_EQ(GetInt(HowToPlay()->GetFlash().GetVariable(String("_root.shownSlide"))), 3);
    EXPECT_NE(Text(*HowToPlay(), "_root.slideText").find("Space or A jumps"), std::string::npos)
        << Text(*HowToPlay(), "_root.slideText");
    Press(PlatformInput::KeyBack);
    EXPECT_EQ(HowToPlay()->GetCurrentSlide(), 2);
    for (int step = 0; step < 3; ++step)
        Press(PlatformInput::KeyBack);
    ASSERT_TRUE(RunFramesUntil(60, [] { return !HowToPlay() && TopName() == "OptionsMenu"; }));
}

} // namespace
} // namespace Kestrum::Test
