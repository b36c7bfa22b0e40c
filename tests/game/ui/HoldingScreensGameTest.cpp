#include "tests/game/GameTestSupport.h"

#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "game/hud/HUDMovie.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIHoldingScreens.h"
#include "platform/sound/EventSystem.h"

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

double g_teaserTestNow = 0.0;
double ReadTeaserTestClock()
{
    return g_teaserTestNow;
}

bool IsPausedCategory(const char* const name)
{
    const SoundManager* const sound = SoundManager::GetInstance();
    return sound && sound->IsCategoryPaused(HString(name));
}

// The playing instance of the sample's event, as the mix sees it; false when it does not play.
bool FindPlaying(const char* const eventName, Audio::PlayingEventRecord& found)
{
    const SoundManager* const sound = SoundManager::GetInstance();
    if (!sound || !sound->GetEventSystem())
        return false;
    std::vector<Audio::PlayingEventRecord> records;
    sound->GetEventSystem()->GetPlayingEvents(records);
    for (const Audio::PlayingEventRecord& record : records) {
        if (record.event == eventName) {
            found = record;
            return true;
        }
    }
    return false;
}

class MoreToComeGameTest : public SampleGameTest {
protected:
    MoreToComeGameTest() : SampleGameTest("more-to-come-game", nullptr, {"-show=ShowMoreToCome"}) { UseSmallWindow(); }
};

// The developer's show flow in the van: the teaser plays the normal cut with the end-game music while the van's
// categories are paused (the van's hum, started meanwhile, stays silent), and its end brings the credits and the
// van's sounds back.
TEST_F(MoreToComeGameTest, TheTeaserPlaysItsMusicOverThePausedVanAndLeadsToTheCredits)
{
    ASSERT_TRUE(RunFramesUntil(300, [] { return IsScreenOpen(MoreToComeScreenName); }));
    EXPECT_TRUE(IsPausedCategory("sound/rvsound"));
    EXPECT_TRUE(IsPausedCategory("music/rvmusic"));
    EXPECT_FALSE(IsPausedCategory("music"));
    Audio::PlayingEventRecord music;
    ASSERT_TRUE(FindPlaying("Music/EndGameNormal", music));
    EXPECT_FALSE(music.paused);

    SoundEvent hum;
    SoundEventRef reference;
    ASSERT_TRUE(FromString(String("(SoundProject=Audio\\\\Corvane.fev, SoundName=World/VanHum)"), reference));
    ASSERT_TRUE(SoundManager::GetInstance()->PrepareSoundEvent(reference, hum));
    ASSERT_TRUE(hum.Start(Vector3D(), Vector3D(), true));
    Audio::PlayingEventRecord van;
    ASSERT_TRUE(FindPlaying("World/VanHum", van));
    EXPECT_TRUE(van.paused);

    const GUIScreen* const teaser = GUIManager::GetInstance()->FindGUIScreen(String(MoreToComeScreenName));
    ASSERT_NE(teaser, nullptr);
    EXPECT_GE(HUDMovie::GetNumber(teaser->GetFlash().GetVariable(String("_root.movie_sized")), "_currentframe"), 2.0)
        << "the normal cut plays";

    ASSERT_TRUE(RunFramesUntil(300, [] { return IsScreenOpen("Credits"); }));
    RunFrames(2);
    EXPECT_FALSE(IsScreenOpen(MoreToComeScreenName));
    EXPECT_FALSE(IsPausedCategory("sound/rvsound"));
    EXPECT_FALSE(IsPausedCategory("music/rvmusic"));
    EXPECT_FALSE(FindPlaying("Music/EndGameNormal", music));
    ASSERT_TRUE(FindPlaying("World/VanHum", van));
    EXPECT_FALSE(van.paused);

    // A difficulty without a cut still plays the music over the paused van until the teaser is skipped.
    ShowMoreToCome(3);
    RunFrames(2);
    const GUIScreen* const uncut = GUIManager::GetInstance()->FindGUIScreen(String(MoreToComeScreenName));
    ASSERT_NE(uncut, nullptr);
    EXPECT_EQ(HUDMovie::GetNumber(uncut->GetFlash().GetVariable(String("_root.movie_sized")), "_currentframe"), 1.0);
    EXPECT_TRUE(FindPlaying("Music/EndGameNormal", music));
    ASSERT_TRUE(FindPlaying("World/VanHum", van));
    EXPECT_TRUE(van.paused);
    OnMoreToComeAnimSkipped(nullptr);
    RunFrames(2);
    EXPECT_FALSE(IsScreenOpen(MoreToComeScreenName));
    EXPECT_FALSE(IsPausedCategory("sound/rvsound"));
    hum.Stop(true);
}

class BlockingLoadGameTest : public SampleGameTest {
protected:
    BlockingLoadGameTest() : SampleGameTest("blocking-load-game") { UseSmallWindow(); }

    void TearDown() override
    {
        GetBlockingLoadAnimation().SetClock(m_gameClock);
        SampleGameTest::TearDown();
    }

    static bool IsHUDIconVisible()
    {
        const GUIScreen* const hud = GUIManager::GetInstance()->FindGUIScreen(String("HUD"));
        return hud && GetBool(hud->GetFlash().GetVariable(String("_root.loading._visible")));
    }

    BlockingLoadAnimation::Clock m_gameClock = GetBlockingLoadAnimation().GetClock();
};

// In the van the application's blocking animation is the HUD's loading icon; it stays 3 s of the game's clock after
// the hold is released, whatever the frames, and then the game's own update hides it.
TEST_F(BlockingLoadGameTest, TheApplicationsAnimationIsTheHUDIconForTheMinimum)
{
    g_teaserTestNow = 10000.0;
    GetBlockingLoadAnimation().SetClock(&ReadTeaserTestClock);
    m_application->ShowBlockingLoadAnimation();
    m_application->HideBlockingLoadAnimation();
    RunFrames(5);
    EXPECT_TRUE(GetBlockingLoadAnimation().IsShown());
    EXPECT_FALSE(GetBlockingLoadAnimation().IsFullScreen());
    EXPECT_TRUE(IsHUDIconVisible());
    g_teaserTestNow = 12999.0;
    RunFrames(5);
    EXPECT_TRUE(IsHUDIconVisible());
    g_teaserTestNow = 13000.0;
    ASSERT_TRUE(RunFramesUntil(30, [] { return !IsHUDIconVisible(); }));
    EXPECT_FALSE(GetBlockingLoadAnimation().IsShown());
    EXPECT_EQ(GetBlockingLoadAnimation().GetHoldCount(), 0);
}

} // namespace
} // namespace Kestrum::Test
