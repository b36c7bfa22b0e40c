/*
 * Builds a whole application on a temporary content folder and checks that the static service
 * accessors reach that application's own objects. The one test runs in order: no registry,
 * construction and initialisation, comparison of each getter with the application's, state changes
 * made through the application and read back through the services, then teardown. The registry is
 * process-wide state, so an application still alive from elsewhere would fail the first check.
 */
#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/level/SpawnManager.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

// The registry is the application's from its construction to its end, and each service answers with the
// application's own state; once the application is gone nothing is left to reach.
TEST(GameServicesTest, TheApplicationsServicesLiveAndDieWithIt)
{
    // Declared outside the inner block so that the folder outlives the application built on it.
    const EngineContentFolder content;
    WriteEmptyLevelsFile(content);
    const Arguments arguments = {"game", "-van"};
    EXPECT_EQ(GameServices::Get(), nullptr);
    {
        // The block's end destroys the application, which lets the checks after it see the
        // registry without one.
        CorvaneGameApp application(MakeEngine(content, arguments));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Initialize();
        GameServices* const services = GameServices::Get();
        ASSERT_NE(services, nullptr);
        // The services have unrelated types; casting each to const void* lets one list hold them
        // all.
        for (const void* const service : {static_cast<const void*>(services->effects), static_cast<const void*>(services->view),
                                          static_cast<const void*>(services->level), static_cast<const void*>(services->state),
                                          static_cast<const void*>(services->areaEffects),
                                          static_cast<const void*>(services->combo),
                                          static_cast<const void*>(services->musicCues)})
            EXPECT_NE(service, nullptr);

        // The cast to the base makes both sides the same pointer type, so this compares identity.
        EXPECT_EQ(GameServices::View()->GetGameHUD(), static_cast<PlayerHUD*>(application.GetGameHUD()));
        EXPECT_EQ(GameServices::View()->GetCamera(), application.GetCamera());
        // Addresses are compared because equal settings in a separate copy would not be enough.
        EXPECT_EQ(&GameServices::Level()->GetLevelSettings(), &application.GetLevelSettings());
        EXPECT_EQ(GameServices::Level()->GetAdventureList(), application.GetAdventureList());
        EXPECT_EQ(GameServices::Level()->GetSpawnManager(), application.GetSpawnManager());
        EXPECT_EQ(GameServices::Level()->GetMissingTargetList(), static_cast<MissingTargets*>(application.GetSpawnManager()));
        EXPECT_EQ(&GameServices::Level()->GetCurrentMissionKey(), &application.GetCurrentMissionKey());
        EXPECT_EQ(GameServices::Effects()->GetFxManager(), application.GetFxManager());
        EXPECT_EQ(GameServices::Combo()->GetComboSettings(), application.GetComboSettings());
        EXPECT_EQ(&GameServices::State()->GetEngine(), &application.GetEngine());

        application.Update(0.02f);
        EXPECT_EQ(GameServices::State()->GetUpdateCount(), application.GetUpdateCount());
        // Set on the application and read through the service, which shows that both share one
        // flag.
        application.SetCombatPaused(true);
        EXPECT_TRUE(GameServices::State()->IsCombatPaused());
        EXPECT_EQ(GameServices::State()->IsPaused(), application.IsPaused());
        EXPECT_EQ(GameServices::IsAuthority(), CorvaneGameApp::IsAuthority());
        application.Shutdown();
    }
    EXPECT_EQ(GameServices::Get(), nullptr);
    // With no registry the accessors themselves must return null instead of reaching through it.
    EXPECT_EQ(GameServices::Effects(), nullptr);
    EXPECT_EQ(GameServices::View(), nullptr);
}

} // namespace
} // namespace Kestrum::Test
