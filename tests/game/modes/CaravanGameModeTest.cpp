/*
 * Runs the caravan mode offline, through registration, progress, time and the two ways a run ends,
 * and checks what the HUD is told. A test registers the cart with a time limit, sets the progress,
 * and calls Update to count time and decide the run, then UpdateHUD to pass the result to the
 * panel. The recording HUD turns panel calls into short texts, so a whole sequence is compared at
 * once. The global tables and services are set up before the cart and the mode, and outlive both.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/hud/HUD.h"
#include "game/level/CaravanComponent.h"
#include "game/modes/CaravanGameMode.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The caravan panel's calls with the seconds and the percent they were given.
class CaravanTestHUD final : public QuietPlayerHUD {
public:
    // Recorded as "Start", so the first showing can be told apart from later updates with the same
    // numbers.
    void ShowCaravanMode(const std::int32_t seconds, const std::int32_t percent) override
    {
        Record("Start", seconds, percent);
    }
    void UpdateCaravanMode(const std::int32_t seconds, const std::int32_t percent) override
    {
        Record("Update", seconds, percent);
    }
    void ShowCaravanOutro() override { calls.push_back("Outro"); }
    void HideCaravanMode() override { calls.push_back("Hide"); }

    // Builds entries such as "Start 60 42", seconds before percent, the form the expected lists
    // use.
    void Record(const char* call, const std::int32_t seconds, const std::int32_t percent)
    {
        calls.push_back(std::string(call) + " " + std::to_string(seconds) + " " + std::to_string(percent));
    }
    std::vector<std::string> calls;
};

// A caravan mode offline with a HUD, and a cart object of its own that has not registered yet.
class CaravanGameModeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        // The services hold pointers to fixture members, so TearDown clears them before the
        // fixture goes away.
        view.hud = &hud;
        services.view = &view;
        services.level = &level;
        GameServices::Set(&services);
        cart = std::make_unique<Object>();
        cart->SetName(String("Cart"));
        // Handed to the cart and not deleted here; the raw pointer is kept only to look at the
        // component and is good as long as that cart is.
        caravan = new (MemoryBudgets::Game) CaravanComponent();
        cart->SetGameComponent(caravan);
        mode = std::make_unique<CaravanGameMode>();
    }
    void TearDown() override
    {
        // The mode goes first, while the cart and the tables are still there; the tables go last.
        mode.reset();
        cart.reset();
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    void Register(const float limit)
    {
        mode->SetCaravan(cart.get());
        mode->SetTimeLimit(limit);
    }

    CaravanTestHUD hud;
    HUDOnlyView view;
    QuietLevel level;
    GameServices services;
    std::unique_ptr<Object> cart;
    CaravanComponent* caravan = nullptr;
    std::unique_ptr<CaravanGameMode> mode;
};

TEST_F(CaravanGameModeTest, ThePanelShowsTheWholeSecondsLeftAndThePercentTravelled)
{
    Register(90.0f);
    mode->SetProgress(0.426f);
    mode->Update(30.2f);
    EXPECT_FLOAT_EQ(mode->GetElapsedTime(), 30.2f);
    EXPECT_FLOAT_EQ(mode->GetReplicatedProgress(), 42.6f);
    mode->UpdateHUD(hud);
    mode->UpdateHUD(hud);
    // 90 - 30.2 leaves 59.8 s, shown as 60, while 42.6 percent is cut to 42. The first call opens
    // the panel and the second only updates it.
    ASSERT_EQ(hud.calls, (std::vector<std::string>{"Start 60 42", "Update 60 42"}));
    EXPECT_EQ(std::string(HUD::FormatCaravanTime(60).CStr()), "RemainingTime: 1:00");
    EXPECT_EQ(std::string(HUD::FormatCaravanTime(75).CStr()), "RemainingTime: 1:15");
}

// Arrival is tested before the time: a cart that arrives in the frame the time runs out has arrived.
TEST_F(CaravanGameModeTest, ArrivalInTheLastFrameWinsAndAnythingShortFailsTheRun)
{
    const struct {
        float progress;
        bool arrives;
    } cases[] = {{0.999f, false}, {1.0f, true}};
    for (const auto& test : cases) {
        // Each case starts from a new cart and mode. The component pointer has to be renewed too,
        // since the old one went with the replaced cart.
        cart = std::make_unique<Object>();
        caravan = new (MemoryBudgets::Game) CaravanComponent();
        cart->SetGameComponent(caravan);
        mode = std::make_unique<CaravanGameMode>();
        hud.calls.clear();
        Register(90.0f);
        // Leaves 0.01 s, which the panel still shows as 1 because seconds are rounded up. The 0.02
        // s frame below then goes past the limit, to 90.01, with the progress already set.
        mode->Update(89.99f);
        ASSERT_TRUE(mode->IsCaravanRunning()) << test.progress;
        mode->UpdateHUD(hud);
        mode->SetProgress(test.progress);
        mode->Update(0.02f);
        EXPECT_FALSE(caravan->IsActive()) << test.progress;
        mode->UpdateHUD(hud);
        if (test.arrives) {
            EXPECT_FALSE(mode->IsCaravanRunning());
            EXPECT_EQ(mode->GetCaravanObject(), cart->GetHandle());
            // The time is held at the limit, not 90.01.
            EXPECT_FLOAT_EQ(mode->GetElapsedTime(), 90.0f);
            // A single UpdateHUD call sends both the final numbers and the outro; a failed run
            // hides the panel without either.
            EXPECT_EQ(hud.calls, (std::vector<std::string>{"Start 1 0", "Update 0 100", "Outro"}));
        } else {
            // Failed: the caravan is forgotten and the run reopens at the start.
            EXPECT_TRUE(mode->IsCaravanRunning());
            EXPECT_FALSE(mode->GetCaravanObject().IsValid());
            EXPECT_FLOAT_EQ(mode->GetProgress(), 0.0f);
            EXPECT_FLOAT_EQ(mode->GetElapsedTime(), 0.0f);
            EXPECT_EQ(hud.calls, (std::vector<std::string>{"Start 1 0", "Hide"}));
        }
    }
}

TEST_F(CaravanGameModeTest, WithoutARegisteredCaravanNoTimePassesAndThePanelStaysHidden)
{
    mode->SetTimeLimit(90.0f);
    // Adds up to 180 s, twice the limit, so a mode that counted time here would have failed the
    // run.
    for (int frame = 0; frame < 3; ++frame) {
        mode->Update(60.0f);
        mode->UpdateHUD(hud);
    }
    EXPECT_FLOAT_EQ(mode->GetElapsedTime(), 0.0f);
    EXPECT_TRUE(mode->IsCaravanRunning());
    // One entry for three frames: hiding is sent once, not repeated.
    EXPECT_EQ(hud.calls, (std::vector<std::string>{"Hide"}));
    // An object without a caravan component registers nothing.
    Object plain;
    mode->SetCaravan(&plain);
    EXPECT_FALSE(mode->GetCaravanObject().IsValid());
}

// The cart follows the mode's progress when it registers, and the host's progress is kept within 0..1.
TEST_F(CaravanGameModeTest, ProgressIsKeptInRangeAndPushedToTheCartOnRegistration)
{
    mode->SetProgress(1.7f);
    EXPECT_FLOAT_EQ(mode->GetProgress(), 1.0f);
    // Not a number can't be clamped, so it is ignored and the earlier 1.0 stays.
    mode->SetProgress(NAN);
    EXPECT_FLOAT_EQ(mode->GetProgress(), 1.0f);
    // Set before registration on purpose: the cart can only get 0.3 from the registration itself.
    mode->SetProgress(0.3f);
    Register(90.0f);
    EXPECT_FLOAT_EQ(caravan->GetProgress(), 0.3f);
    // Unlike a failed run, a reset sends the cart back to 0 but keeps it registered.
    mode->ResetCaravan();
    EXPECT_FLOAT_EQ(caravan->GetProgress(), 0.0f);
    EXPECT_EQ(mode->GetCaravanObject(), cart->GetHandle());
}

} // namespace
} // namespace Kestrum::Test
