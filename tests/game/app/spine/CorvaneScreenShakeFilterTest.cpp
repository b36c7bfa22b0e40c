/*
 * Checks which screen shakes the shake manager lists, depending on how far the shaking object is
 * from the players. The fixture connects a real effect runtime to the manager, and the test walks
 * a table of player layouts and shake points. For each row it adds the players, plays one effect
 * through the runtime, compares the manager's shake count with the expected answer and clears the
 * players again. Rows share one manager and one runtime, so each must leave no shake and no player
 * behind.
 */
#include "core/objects/Component.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "fx/engine/FxFactoryHandOver.h"
#include "fx/engine/FxSpawnData.h"
#include "fx/engine/FxUserData.h"
#include "game/app/spine/CorvaneFxScreenShakeManager.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace Kestrum::Test {
namespace {

// Global because the owner hook is a plain function pointer and cannot carry the fixture with it.
std::vector<std::unique_ptr<Lumora::ComponentFactory>> g_shakeFactories;

// Takes ownership: the factory is deleted when the list is cleared in TearDown.
void KeepFactory(Lumora::ComponentFactory* factory)
{
    g_shakeFactories.emplace_back(factory);
}

// The position keys are non-zero and the effect lasts 4 seconds. The test only ever updates the
// runtime by zero seconds, so the shake cannot run out by itself before it is counted.
const char* const ShakeBank = R"(
    bank Shakes
    type ScreenShake {
        property "Max Delta Position" FloatKeyFrame array 2 default [ linear { 0 0 } linear { 0 0 } linear { 0 0 } ]
        property "Max Delta Roll Pitch Yaw" FloatKeyFrame array 2 default [ linear { 0 0 } linear { 0 0 } linear { 0 0 } ]
        property "Rate" FloatKeyFrame default linear { 0 0 }
        property "Intensity" FloatKeyFrame default linear { 0 1 }
    }
    fx Steady id 1 duration 4 { component ScreenShake start 0 end 4 {
        override "Max Delta Position" [ linear { 0 2 } linear { 0 4 } linear { 0 6 } ] } }
)";

// An object component that effects are played for, as the particle component is.
class ShakeHost : public Component, public IFxUserData {
public:
    ShakeHost() : Component(0, String("ShakeHost")) {}
};

// The game's shake manager over the default level settings (a distance of 1000), with a runtime that plays a
// steady shake, and players on objects of their own.
class CorvaneScreenShakeFilterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The result records whether this fixture made the table; TearDown destroys it only in
        // that case.
        m_ownsHandles = HandleTable::Create();
        // Set before the manager is built and enabled, so that a factory handed over on the way
        // has an owner.
        SetFxFactoryOwner(&KeepFactory);
        shakes = std::make_unique<CorvaneFxScreenShakeManager>(&settings);
        ASSERT_EQ(FxScreenShakeManager::GetInstance(), shakes.get());
        shakes->Enable();
        image = FxTest::BuildImage(ShakeBank);
        runtime = Lumora::CreateManager();
        ASSERT_TRUE(runtime->LoadBank(image.data(), image.size()));
    }
    void TearDown() override
    {
        ClearPlayers();
        // The runtime goes while the manager is still enabled, and the factories are freed only
        // after both are gone.
        Lumora::DestroyManager(runtime);
        shakes->Disable();
        shakes.reset();
        g_shakeFactories.clear();
        SetFxFactoryOwner(nullptr);
        if (m_ownsHandles)
            HandleTable::Destroy();
    }
    void AddPlayer(const bool local, const std::optional<Vector3D>& position)
    {
        // The index is the number of players added so far, so ClearPlayers must empty the list for
        // the next row to start at 0 again.
        Player* const player = Player::Create(static_cast<std::uint32_t>(players.size()), local);
        ASSERT_NE(player, nullptr);
        players.push_back(player);
        if (!position)
            return;
        objects.push_back(std::make_unique<Object>(true));
        objects.back()->SetPosition(*position);
        objects.back()->SetGameComponent(player);
    }
    void ClearPlayers()
    {
        // A player on an object goes with it; the others are destroyed here.
        objects.clear();
        Player::DestroyAll();
        players.clear();
    }
    // Plays the shake for an object at the point (none: for no object) and tells whether the manager listed it.
    bool Shakes(const std::optional<Vector3D>& at)
    {
        Object source(true);
        FxSpawnData spawn;
        if (at) {
            source.SetPosition(*at);
            auto* const host = new ShakeHost();
            source.AddComponent(host);
            spawn.userData = host;
        }
        // The spawn data and the source object are locals, so the effect has to be gone before
        // this function returns.
        Lumora::FxInstance effect = runtime->CreateFx("Steady", ToFxUserData(&spawn));
        EXPECT_TRUE(effect.IsValid());
        // Read before any update: the manager must have taken or dropped the shake during
        // CreateFx.
        const bool listed = shakes->GetShakeCount() == 1;
        effect.Reset();
        runtime->DestroyAllFx();
        // A step of zero time lets the runtime finish the removal; the count must then be 0, or
        // the next row's comparison with 1 would be wrong.
        runtime->Update(0.0f);
        EXPECT_EQ(shakes->GetShakeCount(), 0u);
        return listed;
    }

    LevelSettings settings;
    std::unique_ptr<CorvaneFxScreenShakeManager> shakes;
    std::vector<std::uint8_t> image;
    Lumora::Manager* runtime = nullptr;
    std::vector<std::unique_ptr<Object>> objects;
    // Not owned: ClearPlayers destroys the players and then just forgets these pointers.
    std::vector<Player*> players;
    bool m_ownsHandles = false;
};

// Only local players with an object count, strictly closer than the level settings' distance; a shake for no
// object always shakes.
TEST_F(CorvaneScreenShakeFilterTest, ShakesFarFromEveryLocalPlayerAreDropped)
{
    // The distances in the table are chosen around this value.
    ASSERT_EQ(settings.GetScreenShakeDistance(), 1000.0f);
    struct PlayerAt {
        bool local;
        std::optional<Vector3D> position;
    };
    struct Case {
        const char* what;
        std::vector<PlayerAt> players;
        std::optional<Vector3D> shake;
        bool shakes;
    };
    const Vector3D origin;
    const std::vector<PlayerAt> one = {{true, origin}};
    const std::vector<PlayerAt> mixed = {{true, origin}, {false, Vector3D(10000, 0, 0)}, {true, Vector3D(5000, 0, 0)}};
    // The slanted row is exactly at the limit: 600² + 800² = 1000², so it is dropped. In the mixed
    // rows 5999 is 999 from the local player at 5000, while 7500 is 2500 from both that player and
    // the remote one.
    const Case cases[] = {
        {"999 units from the only local player", one, Vector3D(999, 0, 0), true},
        {"1000 units from it", one, Vector3D(1000, 0, 0), false},
        {"1000 units on a slant", one, Vector3D(600, 0, 800), false},
        {"1001 units from it", one, Vector3D(0, 0, -1001), false},
        {"no object near nobody", one, std::nullopt, true},
        {"no object and no player", {}, std::nullopt, true},
        {"an object and no player", {}, origin, false},
        {"a local player without an object", {{true, std::nullopt}}, origin, false},
        {"near the first of two local players", mixed, Vector3D(-999, 0, 0), true},
        {"near the second local player, after the remote one", mixed, Vector3D(5999, 0, 0), true},
        {"on the remote player alone", mixed, Vector3D(10000, 0, 0), false},
        {"between the second local and the remote player", mixed, Vector3D(7500, 0, 0), false},
    };
    for (const Case& test : cases) {
        // A failed ASSERT inside AddPlayer only leaves AddPlayer, so the wrapper is needed to stop
        // the test as well.
        for (const PlayerAt& player : test.players)
            ASSERT_NO_FATAL_FAILURE(AddPlayer(player.local, player.position)) << test.what;
        EXPECT_EQ(Shakes(test.shake), test.shakes) << test.what;
        ClearPlayers();
    }
}

} // namespace
} // namespace Kestrum::Test
