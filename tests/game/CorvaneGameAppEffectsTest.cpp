/*
 * Checks how the game application sets up its level physics scene and its effect managers, and how
 * it passes HUD and effect requests on. The physics tests go from ini text through
 * LevelPhysicsSettings to CreateLevelPhysicsScene and read the values back from the scene. The
 * application tests run a CorvaneGameApp on an engine with a content folder of its own and look at
 * what start-up made and what Shutdown took away. For the forwarding test RecordingHUD and
 * RecordSpawn turn each call into a line of text in the list behind g_calls, which has to be set
 * before either is called.
 */
#include "core/settings/IniFile.h"
#include "engine/SessionInterface.h"
#include "engine/sound/ControllerVibrationManager.h"
#include "engine/sound/ScreenShakeManager.h"
#include "fx/engine/FxControllerVibrationManager.h"
#include "game/app/CorvaneFxScreenShakeManager.h"
#include "game/app/CorvaneGameApp.h"
#include "game/app/LevelPhysicsSettings.h"
#include "world/physics/PhysXManager.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

struct GroupPairCase {
    std::uint16_t a;
    std::uint16_t b;
    bool collide;
};

TEST(LevelPhysicsTest, TheLevelSceneCarriesTheGamesNonCollidingPairsAndTuning)
{
    // The list names pairs that must not collide; a pair it leaves out, such as (3, 4) below,
    // collides. The sum comes to 64 + 28 + 60 + 29 + 1 = 182, so a group added to or dropped from
    // an exception changes it.
    const PhysXGroupCollisionList pairs = MakeNonCollidingGroupPairs();
    // 32 groups × (0, 30, 23 and 27 but for two groups, 15 but for four, 22 but for three), then (8, 27).
    EXPECT_EQ(pairs.GetSize(), 32u * 2 + 28 + 30 * 2 + 29 + 1);
    for (const PhysXGroupCollision& pair : pairs)
        EXPECT_FALSE(pair.collide);
    // The single pair is added at the end: in the scene 8 and 27 stay apart, whereas 7 and 27
    // collide.
    EXPECT_EQ(pairs.Back().groupA, 8u);
    EXPECT_EQ(pairs.Back().groupB, 27u);

    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[Physics]\nGravity=0 0 -500\nSkinWidth=3\nMaxAngularVelocity=700\n"),
                               String("level"), false));
    LevelPhysicsSettings settings;
    ASSERT_TRUE(settings.Load(file));
    EXPECT_TRUE(settings.physicsLoaded);
    EXPECT_FLOAT_EQ(settings.angularDamping, 0.05f); // absent: the default stays

    PhysXManager physics;
    ASSERT_TRUE(physics.Initialize());
    const AABB bounds(Vector3D(-1000.0f, -1000.0f, -1000.0f), Vector3D(1000.0f, 1000.0f, 1000.0f));
    ASSERT_TRUE(CreateLevelPhysicsScene(physics, settings, bounds));
    PhysXScene* const scene = physics.GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetGravity().z, -500.0f);
    // Value A takes SkinWidth, value C the angular damping and value D MaxAngularVelocity. The
    // damping is the default, as the text has no such key.
    EXPECT_EQ(scene->GetValueA(), 3.0f);
    EXPECT_EQ(scene->GetValueC(), 0.05f);
    EXPECT_EQ(scene->GetValueD(), 700.0f);
    // The pair (5, 0) is asked both ways round, since a flag has to hold whichever group comes
    // first. The colliding partners of 15, 22 and 23 are the exceptions among the groups.
    const GroupPairCase cases[] = {
        {5, 0, false}, {0, 5, false}, {31, 30, false}, {0, 0, false},
        {2, 15, false}, {1, 15, true}, {14, 15, true}, {21, 15, true}, {26, 15, true},
        {3, 23, false}, {7, 23, true}, {8, 23, true}, {7, 27, true}, {8, 27, false},
        {4, 22, false}, {9, 22, true}, {10, 22, true}, {29, 22, true},
        {3, 4, true}, {5, 6, true},
    };
    for (const GroupPairCase& test : cases)
        EXPECT_EQ(scene->GetGroupCollisionFlag(test.a, test.b), test.collide) << test.a << " with " << test.b;
    physics.Shutdown();
}

TEST(LevelPhysicsTest, ALevelWithoutAPhysicsSectionGetsNoScene)
{
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[Level]\nMode=0\n"), String("level"), false));
    LevelPhysicsSettings settings;
    // Load returns false when the section is missing, and physicsLoaded stays false with it.
    EXPECT_FALSE(settings.Load(file));
    EXPECT_FALSE(settings.physicsLoaded);
    PhysXManager physics;
    ASSERT_TRUE(physics.Initialize());
    // Having nothing to build counts as success, so a caller has to look at GetScene to learn
    // whether there is a scene.
    EXPECT_TRUE(CreateLevelPhysicsScene(physics, settings, AABB::Empty));
    EXPECT_EQ(physics.GetScene(), nullptr);
    physics.Shutdown();
}

// Records what the application forwards to the HUD and to the effects manager's spawn.
std::vector<std::string>* g_calls = nullptr;

class RecordingHUD : public GameHUD {
public:
    void SetHidden(bool hidden, float fadeSeconds, bool centreOnly) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%s %.1f%s", hidden ? "hide" : "show", fadeSeconds, centreOnly ? " centre" : "");
        g_calls->push_back(text);
    }
};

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
    const Arguments arguments = {"game"};
    {
        CorvaneGameApp application(MakeEngine(content, arguments));
        ASSERT_TRUE(application.IsEngineStarted());
        application.Initialize();
        ASSERT_NE(GetScreenShakeManager(), nullptr);
        ASSERT_NE(GetVibrationManager(), nullptr);
        // The free functions and the classes' own instances have to lead to the same objects, or
        // requests through one would miss the other.
        EXPECT_EQ(ScreenShakeManager::GetInstance(), GetScreenShakeManager());
        EXPECT_EQ(ControllerVibrationManager::GetInstance(), GetVibrationManager());
        EXPECT_TRUE(GetScreenShakeManager()->IsEnabled());
        EXPECT_TRUE(GetVibrationManager()->IsEnabled());
        EXPECT_TRUE(application.GetEngine().GetSession()->IsLocalPlayerUser(0));
        EXPECT_TRUE(FxControllerVibrationManager::IsLocalPlayer(0));
        EXPECT_FALSE(FxControllerVibrationManager::IsLocalPlayer(1));
        // Without "globals.ini" the defaults make the scene.
        ASSERT_NE(application.GetEngine().GetPhysicsManager()->GetScene(), nullptr);
        EXPECT_EQ(application.GetEngine().GetPhysicsManager()->GetScene()->GetValueD(), 1000.0f);
        // The game's non-colliding pairs are applied with the default settings too.
        EXPECT_FALSE(application.GetEngine().GetPhysicsManager()->GetScene()->GetGroupCollisionFlag(3, 30));
        application.Shutdown();
        EXPECT_EQ(GetScreenShakeManager(), nullptr);
        EXPECT_EQ(GetVibrationManager(), nullptr);
        EXPECT_EQ(ScreenShakeManager::GetInstance(), nullptr);
    }
    EXPECT_EQ(ControllerVibrationManager::GetInstance(), nullptr);
}

TEST(CorvaneGameAppEffectsTest, StartUpBuildsThePhysicsSceneFromTheGlobalSettings)
{
    const EngineContentFolder content;
    // Written before the application exists, because start-up reads it. The damping of 0.25 and
    // the limit of 600 differ from the defaults 0.05 and 1000, so values that were not read would
    // show.
    WriteTextFile(content.GetPath() / "Data" / "Config" / "globals.ini",
                  "[Physics]\nGravity=0 0 -500\nSkinWidth=4\nAngularDamping=0.25\nMaxAngularVelocity=600\n");
    const Arguments arguments = {"game"};
    CorvaneGameApp application(MakeEngine(content, arguments));
    ASSERT_TRUE(application.IsEngineStarted());
    application.Initialize();
    const PhysXScene* const scene = application.GetEngine().GetPhysicsManager()->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetGravity().z, -500.0f);
    EXPECT_EQ(scene->GetValueA(), 4.0f);
    EXPECT_EQ(scene->GetValueC(), 0.25f);
    EXPECT_EQ(scene->GetValueD(), 600.0f);
    EXPECT_TRUE(scene->GetGroupCollisionFlag(7, 27));
    EXPECT_FALSE(scene->GetGroupCollisionFlag(8, 27));
    application.Shutdown();
}

TEST(CorvaneGameAppEffectsTest, HUDAndEffectRequestsAreForwardedWhenSomeoneTakesThem)
{
    std::vector<std::string> calls;
    // The list is local to this test, so the pointer is valid only until the test ends and is
    // cleared at the end.
    g_calls = &calls;
    const EngineContentFolder content;
    const Arguments arguments = {"game"};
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
    // Settings without an effect are turned down before the spawn function is reached: the
    // expected list holds one spawn line, not two.
    EXPECT_FALSE(application.StartEffect(none, nullptr, 1));
    // File paths keep their text lower-cased and without the extension.
    const std::vector<std::string> expected = {
        "hide 0.5 centre", "show 1.5",
        "spawn fx\\corvane Impact.Heavy rot 0.5 pos 12.0 bone Hand player 1 component no"};
    EXPECT_EQ(calls, expected);
    // The HUD was declared after the application and is destroyed before it, so it is detached
    // first; otherwise the application would keep a pointer to a dead object.
    application.SetHUD(nullptr);
    g_calls = nullptr;
}

} // namespace
} // namespace Kestrum::Test
