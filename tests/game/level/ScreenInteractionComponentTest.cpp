/*
 * Checks when a terminal in a level asks for its screen as a player interacts with it. Make builds
 * the terminal from INI keys and gives it a fake screen stack, while a fake level reached through
 * GameServices answers for the quick match. A test sets those two, puts a player on the scene and
 * passes the handle of the player's object to OnPlayerInteract, then reads the result and the
 * request count.
 */
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/ScreenInteractionComponent.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/LevelComponentFactory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Kestrum::Test {
namespace {

class TerminalLevel final : public QuietLevel {
public:
    bool IsQuickMatchActive() const override { return quickMatch; }
    bool quickMatch = false;
};

// The top screen and the open screens are set separately, so a case can have the HUD on top while
// the inventory counts as open.
class TerminalScreens final : public ScreenInteractionComponent::ScreenStack {
public:
    String GetTopScreenName() const override { return String(top.c_str()); }
    // The set compares letter case exactly, so the name inserted must be spelled as the terminal
    // asks for it.
    bool HasScreen(const String& name) const override { return open.count(name.CStr()) != 0; }

    std::string top;
    std::set<std::string> open;
};

// Terminals on objects of a scene of their own, offline, with the menus' stack and the quick match as each case
// sets them.
class ScreenInteractionTest : public testing::Test, protected ScenePlayers {
protected:
    // The services point at members of this fixture, so TearDown has to clear the global pointer
    // before the fixture goes.
    void SetUp() override
    {
        ASSERT_TRUE(OpenScene());
        m_services.level = &level;
        GameServices::Set(&m_services);
    }
    void TearDown() override
    {
        // The players and objects go first, while the services are still registered.
        CloseScene();
        GameServices::Set(nullptr);
    }
    // The scene owns the terminal's object, so the reference is good until the scene's objects are
    // destroyed.
    ScreenInteractionComponent& Make(const std::string& keys)
    {
        IniFile file;
        // An ASSERT needs a function returning void; this one returns a reference, so a failed
        // parse is recorded and the code goes on.
        EXPECT_TRUE(file.ParseText(String(("[Terminal]\n" + keys).c_str()), String("test"), false));
        Object& object = *scene.CreateObject(String("Terminal"));
        auto* const terminal = static_cast<ScreenInteractionComponent*>(
            CreateGameLevelComponent<ScreenInteractionComponent>(object));
        terminal->LoadSettings(*file.GetSection(String("Terminal")));
        terminal->SetScreenStack(&screens);
        object.OnPostLoad();
        return *terminal;
    }

    TerminalLevel level;
    TerminalScreens screens;

private:
    GameServices m_services;
};

// Whether the screen is asked for: only over the HUD (or no screen at all); the level select also not during a
// quick match, and not for a local player whose inventory is open (a remote player's inventory is on another
// machine). A "Screen" that names neither screen does nothing.
TEST_F(ScreenInteractionTest, TheScreenOpensOnlyOverTheHudAndTheLevelSelectsConditions)
{
    struct Case {
        const char* name;
        const char* keys;
        const char* top;
        bool quickMatch;
        bool inventoryOpen;
        bool local;
        bool requested;
    };
    // The pairs differ in what matters: a quick match stops the level select but not the
    // inventory, and an open inventory stops a local player but not a remote one.
    const Case cases[] = {
        {"inventory, no screen", "Screen = Inventory\n", "", false, false, true, true},
        {"inventory over the HUD", "Screen = Inventory\n", "HUD", false, false, true, true},
        {"inventory over the hud", "Screen = Inventory\n", "hud", false, false, false, true},
        {"inventory while paused", "Screen = Inventory\n", "PauseMenu", false, false, true, false},
        {"inventory in a quick match", "Screen = Inventory\n", "HUD", true, false, true, true},
        {"level select", "Screen = LevelSelect\n", "HUD", false, false, true, true},
        {"level select in another letter case", "Screen = levelSELECT\n", "HUD", false, false, true, true},
        {"level select in a quick match", "Screen = LevelSelect\n", "HUD", true, false, true, false},
        {"level select while paused", "Screen = LevelSelect\n", "PauseMenu", false, false, true, false},
        {"level select, own inventory open", "Screen = LevelSelect\n", "HUD", false, true, true, false},
        {"level select, a remote player", "Screen = LevelSelect\n", "HUD", false, true, false, true},
        {"a screen nobody knows", "Screen = Levels\n", "HUD", false, false, true, false},
        {"no screen key", "", "HUD", false, false, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        screens.top = test.top;
        // The stack and the level are shared by the cases, so what the last one set must be
        // replaced.
        screens.open.clear();
        if (test.inventoryOpen)
            screens.open.insert("Inventory");
        level.quickMatch = test.quickMatch;
        Player& player = AddScenePlayer(scene, playerSettings, Vector3D(), test.local);
        ScreenInteractionComponent& terminal = Make(test.keys);
        EXPECT_EQ(terminal.OnPlayerInteract(player.GetOwner()->GetHandle()), test.requested);
        // Each case makes a new terminal, so its count starts at 0 and one granted request makes
        // it 1.
        EXPECT_EQ(terminal.GetRequestCount(), test.requested ? 1u : 0u);
        // AddScenePlayer takes the player count as the slot, so clearing the players gives each
        // case slot 0 again. The player and terminal references are dead after this.
        Player::DestroyAll();
        scene.DestroyAllObjects();
        scene.Flush(true);
    }
}

// Only the host decides; a handle that is not a player asks for nothing.
TEST_F(ScreenInteractionTest, OnlyTheHostAsksAndOnlyForAPlayer)
{
    // These settings would open the screen for a player offline, so the refusals below come from
    // the handle or from not being the host.
    screens.top = "HUD";
    ScreenInteractionComponent& terminal = Make("Screen = Inventory\n");
    // A live object that is no player, then a handle to nothing.
    EXPECT_FALSE(terminal.OnPlayerInteract(terminal.GetOwner()->GetHandle()));
    EXPECT_FALSE(terminal.OnPlayerInteract(ObjectHandle()));

    // Once connected this side is a client, and a local player over the HUD is refused too.
    LoopbackClient peers;
    ASSERT_TRUE(peers.Connect());
    Player& player = AddScenePlayer(scene, playerSettings, Vector3D(), true);
    EXPECT_FALSE(terminal.OnPlayerInteract(player.GetOwner()->GetHandle()));
    EXPECT_EQ(terminal.GetRequestCount(), 0u);
    Player::DestroyAll();
    scene.DestroyAllObjects();
    scene.Flush(true);
    peers.Disconnect();
}

} // namespace
} // namespace Kestrum::Test
