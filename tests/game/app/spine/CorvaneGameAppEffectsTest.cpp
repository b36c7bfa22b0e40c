/*
 * Covers two areas. The physics tests build a scene straight from level settings through a
 * PhysXManager, without an application, and compare the scene's answer for every pair of collision
 * groups with a matrix worked out here. The application tests check that the effect managers exist
 * from Initialize to Shutdown, and that HUD and effect requests reach whoever has registered for
 * them. The receivers in the last test log each call as text through the shared pointer g_calls,
 * which therefore has to point at a live vector before either of them runs.
 */
#include "core/settings/IniFile.h"
#include "engine/SessionInterface.h"
#include "engine/sound/ControllerVibrationManager.h"
#include "engine/sound/ScreenShakeManager.h"
#include "fx/engine/FxControllerVibrationManager.h"
#include "game/app/spine/CorvaneFxScreenShakeManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/settings/LevelPhysicsSettings.h"
#include "world/physics/PhysXManager.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {
namespace {

// The level's pair table as the game's design lists it: pairs that never collide (first group, second groups).
const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> NeverRows = {
    {5, {5, 16, 17}},
    {16, {6, 7, 8, 17}},
    {6, {17}},
    {11, {5, 16, 17}},
    {9, {5, 6, 7, 8, 9, 11, 12, 16, 17}},
    {10, {5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 29}},
    {29, {5, 6, 9, 10, 11, 12, 16, 17, 29}},
    {12, {5, 6, 7, 8, 11, 12, 13, 16, 17, 25, 28}},
    {7, {6, 7, 8, 11, 16}},
    {8, {6, 8, 11, 16, 27}},
    {13, {6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 25, 29}},
    {28, {5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 25, 29}},
    {25, {5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 29}},
    {14, {7, 9, 29}},
    {26, {6, 7, 8, 9, 10, 11, 12, 17, 29}},
    {18, {7, 8, 9, 10, 12, 13, 16, 17, 21, 29}},
    {20, {6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 21, 29}},
    {19, {5, 7, 8, 9, 10, 12, 13, 16, 17, 21, 29}},
};

using CollisionMatrix = std::array<std::array<bool, 32>, 32>;

// The whole 32 x 32 expectation for one level: the settings' pairs, the rows above, the rules every group
// shares, and the default (collides) for the rest.
CollisionMatrix ExpectedCollisions(const LevelPairSettings& settings)
{
    // Everything starts as colliding, so the steps below need to name exceptions only. The fill
    // has to come first, since it would wipe out whatever was set before it.
    CollisionMatrix matrix;
    for (auto& row : matrix)
        row.fill(true);
    // Writes both halves of the matrix, so a pair needs to be named from one side only: the row
    // for 14 lists 7, and that also clears 7 with 14.
    const auto set = [&matrix](std::uint32_t a, std::uint32_t b, bool collide) {
        matrix[a][b] = collide;
        matrix[b][a] = collide;
    };
    set(5, 6, settings.playersCollideWithRobots);
    set(6, 6, settings.robotsCollideWithRobots);
    set(11, 11, settings.robotsCollideWithRobots);
    set(6, 11, settings.robotsCollideWithRobots);
    set(5, 7, settings.inVan);
    set(5, 8, settings.inVan);
    // These rows can only switch pairs off. None of them names a pair that the settings decide
    // above, such as 5 with 7, so a switch that is on is not undone here.
    for (const auto& [first, seconds] : NeverRows) {
        for (const std::uint32_t second : seconds)
            set(first, second, false);
    }
    // g also runs over the special groups themselves, so 0, 15, 22, 23, 27 and 30 end up not
    // colliding with their own kind either.
    for (std::uint32_t g = 0; g < 32; ++g) {
        set(g, 0, false);
        set(g, 30, false);
        // Group 15 is left colliding with 1, 14, 21 and 26 alone.
        if (g != 1 && g != 14 && g != 21 && g != 26)
            set(g, 15, false);
        // 7 keeps colliding with both 23 and 27. 8 is skipped here as well but loses 27 through
        // its row and the call after the loop, so of the two it meets only 23.
        if (g != 7 && g != 8) {
            set(g, 23, false);
            set(g, 27, false);
        }
        // Only 9, 10 and 29 still collide with group 22.
        if (g != 9 && g != 10 && g != 29)
            set(g, 22, false);
    }
    set(8, 27, false);
    return matrix;
}

// The scene made for a level answers every group pair as the table says, in the van and out of it, with
// both settings-driven switches.
TEST(LevelPhysicsTest, TheLevelSceneCarriesTheLevelsPairTableAndTuning)
{
    IniFile file;
    // Three tuning values differ from zero and from each other, so a mix-up between them would
    // show in the scene checks further down.
    ASSERT_TRUE(file.ParseText(String("[Physics]\nGravity=0 0 -500\nSkinWidth=3\nMaxAngularVelocity=700\n"),
                               String("level"), false));
    LevelPhysicsSettings settings;
    ASSERT_TRUE(settings.Load(file));
    EXPECT_TRUE(settings.physicsLoaded);
    EXPECT_FLOAT_EQ(settings.angularDamping, 0.05f); // absent: the default stays

    PhysXManager physics;
    ASSERT_TRUE(physics.Initialize());
    const AABB bounds(Vector3D(-1000.0f, -1000.0f, -1000.0f), Vector3D(1000.0f, 1000.0f, 1000.0f));
    // The first two cases differ only in their last value, and the third turns every switch off,
    // so each switch is seen both on and off.
    const LevelPairSettings levels[] = {
        {true, true, true},
        {true, true, false},
        {false, false, false},
    };
    for (const LevelPairSettings& level : levels) {
        // All cases run through the same checks, so a failure message needs the switch values to
        // tell which case it came from.
        SCOPED_TRACE(testing::Message() << "players-robots " << level.playersCollideWithRobots << ", robots-robots "
                                        << level.robotsCollideWithRobots << ", van " << level.inVan);
        ASSERT_TRUE(CreateLevelPhysicsScene(physics, settings, bounds, level));
        PhysXScene* const scene = physics.GetScene();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetGravity().z, -500.0f);
        // The three values read back here are the skin width from the text, the default angular
        // damping and the maximum angular velocity from the text.
        EXPECT_EQ(scene->GetValueA(), 3.0f);
        EXPECT_EQ(scene->GetValueC(), 0.05f);
        EXPECT_EQ(scene->GetValueD(), 700.0f);
        const CollisionMatrix expected = ExpectedCollisions(level);
        std::uint32_t wrong = 0;
        // Asks for all 1024 ordered pairs, so a with b and b with a are both queried, and a scene
        // that stored a rule in one direction only would fail.
        for (std::uint16_t a = 0; a < 32; ++a) {
            for (std::uint16_t b = 0; b < 32; ++b) {
                if (scene->GetGroupCollisionFlag(a, b) != expected[a][b]) {
                    ++wrong;
                    // This branch runs only when the two differ, so the negated expectation is
                    // what the scene answered.
                    ADD_FAILURE() << a << " with " << b << " collides: " << !expected[a][b];
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
        // Players meet the van's groups 7 and 8 only in the van.
        EXPECT_EQ(scene->GetGroupCollisionFlag(5, 7), level.inVan);
        EXPECT_EQ(scene->GetGroupCollisionFlag(8, 5), level.inVan);
        // Each case makes its own scene, so the old one goes before the next round and no pair
        // flags carry over.
        physics.DestroyScene();
    }
    physics.Shutdown();
}

// Without the section, Load reports false and leaves physicsLoaded false, and creating a scene
// from such settings has to fail and leave the manager without one.
TEST(LevelPhysicsTest, ALevelWithoutAPhysicsSectionGetsNoScene)
{
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[Level]\nMode=0\n"), String("level"), false));
    LevelPhysicsSettings settings;
    EXPECT_FALSE(settings.Load(file));
    EXPECT_FALSE(settings.physicsLoaded);
    PhysXManager physics;
    ASSERT_TRUE(physics.Initialize());
    EXPECT_FALSE(CreateLevelPhysicsScene(physics, settings, AABB::Empty, LevelPairSettings())) << "no scene is no success";
    EXPECT_EQ(physics.GetScene(), nullptr);
    physics.Shutdown();
}

// Records what the application forwards to the HUD and to the effects manager's spawn.
std::vector<std::string>* g_calls = nullptr;

// Turns each call into one line of text, so that order and arguments can be compared together:
// hiding over half a second with the centre flag gives "hide 0.5 centre". g_calls must not be null
// when it is called.
class RecordingHUD : public GameHUD {
public:
    void SetHidden(bool hidden, float fadeSeconds, bool centreOnly) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%s %.1f%s", hidden ? "hide" : "show", fadeSeconds, centreOnly ? " centre" : "");
        g_calls->push_back(text);
    }
};

// Stands in for the real spawn and returns true without creating anything. Only the x part of the
// rotation and the z part of the position are logged, so a change in the other parts goes
// unnoticed.
bool RecordSpawn(const FxReference& reference, FxParticleComponent* component, const Quaternion& rotation,
                 const Vector3D& position, const String& bone, std::uint32_t player)
{
    char text[160];
    std::snprintf(text, sizeof(text), "spawn %s %s rot %.1f pos %.1f bone %s player %u component %s",
                  reference.bank.GetPathCStr(), reference.name.CStr(), rotation.x, position.z, bone.CStr(), player,
                  component ? "yes" : "no");
    g_calls->push_back(text);
    return true;
}

TEST(CorvaneGameAppEffectsTest, StartUpMakesTheEffectManagersAndAPrimaryLocalPlayer)
{
    const EngineContentFolder content;
    const Arguments arguments = {"game", "-van"};
    {
        // The inner block ends the application's life before the last check, which looks at what
        // remains after its destructor.
        CorvaneGameApp application(MakeEngine(content, arguments));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Initialize();
        ASSERT_NE(GetScreenShakeManager(), nullptr);
        ASSERT_NE(GetVibrationManager(), nullptr);
        // The game's getters and the static instances must lead to the same objects; otherwise a
        // request made through one would miss the manager reached through the other.
        EXPECT_EQ(ScreenShakeManager::GetInstance(), GetScreenShakeManager());
        EXPECT_EQ(ControllerVibrationManager::GetInstance(), GetVibrationManager());
        EXPECT_TRUE(GetScreenShakeManager()->IsEnabled());
        EXPECT_TRUE(GetVibrationManager()->IsEnabled());
        EXPECT_TRUE(application.GetEngine().GetSession()->IsLocalPlayerUser(0));
        EXPECT_TRUE(FxControllerVibrationManager::IsLocalPlayer(0));
        EXPECT_FALSE(FxControllerVibrationManager::IsLocalPlayer(1));
        application.Shutdown();
        EXPECT_EQ(GetScreenShakeManager(), nullptr);
        EXPECT_EQ(GetVibrationManager(), nullptr);
        EXPECT_EQ(ScreenShakeManager::GetInstance(), nullptr);
    }
    // The vibration manager's static instance is checked only here, after destruction, while the
    // screen shake manager's is already expected to be null straight after Shutdown.
    EXPECT_EQ(ControllerVibrationManager::GetInstance(), nullptr);
}

TEST(CorvaneGameAppEffectsTest, HUDAndEffectRequestsAreForwardedWhenSomeoneTakesThem)
{
    std::vector<std::string> calls;
    // The vector is a local of this test, so the pointer is cleared again at the end, before the
    // vector goes away.
    g_calls = &calls;
    const EngineContentFolder content;
    const Arguments arguments = {"game", "-van"};
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    EffectSettings settings;
    settings.effect.bank = FilePath::CreateFromPath(GameDirectory::AlternateContent, String("Fx\\Corvane.fxb"));
    settings.effect.name = HString("Impact.Heavy");
    settings.bone = String("Hand");
    settings.rotationOffset = Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
    settings.positionOffset = Vector3D(0.0f, 0.0f, 12.0f);

    // Nobody to take them: nothing happens.
    application.HideHUD(0.5f, true);
    EXPECT_FALSE(application.StartEffect(settings, nullptr, 0));
    EXPECT_TRUE(calls.empty());

    RecordingHUD hud;
    application.SetHUD(&hud);
    application.SetSpawnFxFunction(&RecordSpawn);
    application.HideHUD(0.5f, true);
    application.ShowHUD(1.5f, false);
    EXPECT_TRUE(application.StartEffect(settings, nullptr, 1));
    EffectSettings none;
    // Settings that name no effect are refused even though a spawn function is registered. The
    // expected list holds a single spawn line, so this call must not reach the function.
    EXPECT_FALSE(application.StartEffect(none, nullptr, 1));
    // File paths keep their text lower-cased and without the extension.
    const std::vector<std::string> expected = {
        "hide 0.5 centre", "show 1.5",
        "spawn fx\\corvane Impact.Heavy rot 0.5 pos 12.0 bone Hand player 1 component no"};
    EXPECT_EQ(calls, expected);
    // hud is declared after the application and is therefore destroyed before it, so it is
    // detached first and the application is not left holding a pointer to a dead object.
    application.SetHUD(nullptr);
    g_calls = nullptr;
}

} // namespace
} // namespace Kestrum::Test
