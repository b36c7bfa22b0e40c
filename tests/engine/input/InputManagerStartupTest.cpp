/*
 * Starts and shuts down a whole engine over a temporary content folder and checks which managers
 * exist at each point. The files written first decide what the managers hold: a button binding,
 * the supported languages and one French string. The first engine completes its start-up; the
 * second is stopped part-way, and Shutdown must still remove what was made.
 */
#include "core/events/GameEventManager.h"
#include "core/loc/LocManager.h"
#include "engine/input/InputManager.h"

#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/TestEngines.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

using Test::EngineContentFolder;
using Test::RecordingEngine;
using Test::ScopedEnvironmentVariable;
using Test::WriteTextFile;

// The engine makes the input manager and the localisation manager at their steps of start-up and
// deletes them at shutdown.
TEST(InputManagerStartup, TheEngineMakesAndDeletesTheInputAndLocalisationManagers)
{
    EngineContentFolder folder;
    // French is chosen through this locale together with its entry in SupportedLanguages below.
    // The object is declared before both engines and so outlives them.
    const ScopedEnvironmentVariable locale("LC_ALL", "fr_FR.UTF-8");
    WriteTextFile(folder.GetPath() / "Data" / "Config" / "input.ini", "[InputButtonBindings]\nEscape=UI.ExitGame\n");
    WriteTextFile(folder.GetPath() / "Data" / "Content" / "loc.ini",
                  "[Localization]\nSupportedLanguages=English, French\n");
    WriteTextFile(folder.GetPath() / "Data" / "Content" / "Loc" / "French" / "locale.inix",
                  "[Strings]\ncritical_error=Erreur critique\n");

    {
        RecordingEngine engine(folder.GetBaseFolder());
        ASSERT_TRUE(engine.Initialize());
        ASSERT_NE(InputManager::GetInstance(), nullptr);
        EXPECT_TRUE(InputManager::GetInstance()->IsInitialized());
        ButtonBindingList buttons;
        EXPECT_TRUE(InputManager::GetInstance()->GetBindingButtons("UI.ExitGame", buttons));
        ASSERT_NE(LocManager::GetInstance(), nullptr);
        EXPECT_STREQ(LocManager::GetInstance()->GetLanguage().CStr(), "French");
        EXPECT_STREQ(Localize("critical_error").CStr(), "Erreur critique");

        engine.Shutdown();
        EXPECT_EQ(InputManager::GetInstance(), nullptr);
        EXPECT_EQ(LocManager::GetInstance(), nullptr);
        EXPECT_EQ(GameEventManager::GetInstance(), nullptr);
    }

    // A start-up that stops before the localisation step leaves no manager behind after shutdown.
    RecordingEngine engine(folder.GetBaseFolder());
    // The input manager's step comes before this one, so it exists after the failure while the
    // localisation manager does not. Shutdown has to run although Initialize returned false.
    engine.FailAt(EngineSubsystem::LocManager);
    EXPECT_FALSE(engine.Initialize());
    EXPECT_NE(InputManager::GetInstance(), nullptr);
    EXPECT_EQ(LocManager::GetInstance(), nullptr);
    engine.Shutdown();
    EXPECT_EQ(InputManager::GetInstance(), nullptr);
}

} // namespace
} // namespace Kestrum
