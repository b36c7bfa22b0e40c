/*
 * Plays effects from a small text bank through the Lumora runtime and checks what the shake and
 * vibration managers report for the live components. The fixture routes the factories made by the
 * managers into one global list, then builds the bank and the runtime; a test calls Play, advances
 * time with Update and reads the sums through GetShake or GetVibration. Tests that depend on
 * players add an application whose session they control, and the last one follows the motor values
 * into injected pads. The factory owner has to be set before a manager is enabled, or no factory
 * is handed over.
 */
#include "core/objects/Component.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "engine/SessionInterface.h"
#include "engine/input/GamePadDevice.h"
#include "fx/engine/FxControllerVibration.h"
#include "fx/engine/FxControllerVibrationManager.h"
#include "fx/engine/FxFactoryHandOver.h"
#include "fx/engine/FxScreenShake.h"
#include "fx/engine/FxScreenShakeManager.h"
#include "fx/engine/FxSpawnData.h"
#include "fx/engine/FxUserData.h"
#include "platform/input/InputInjection.h"
#include "tests/engine/IdleGameApp.h"
#include "tests/engine/TestEngines.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Stands in for the effects manager: owns the factories handed over and deletes them (unregistering them)
// when the test ends.
std::vector<std::unique_ptr<Lumora::ComponentFactory>> g_ownedFactories;

// The callback given to SetFxFactoryOwner. The raw pointer belongs to the list from here on, so
// nothing else may delete it.
void TakeFactory(Lumora::ComponentFactory* factory)
{
    g_ownedFactories.emplace_back(factory);
}

// Looks only at factories that reached the list, and skips those no longer registered. The name is
// wrapped in a std::string so that the text is compared and not the pointers.
std::uint32_t CountRegisteredFactories(const char* typeName)
{
    std::uint32_t count = 0;
    for (const auto& factory : g_ownedFactories)
        count += factory->IsRegistered() && std::string(factory->GetTypeName()) == typeName ? 1u : 0u;
    return count;
}

// Curves are pairs of time and value, with time running from 0 to 1 over the component's window:
// "linear { 0 8 1 0 }" falls from 8 to 0. The number after "array" is the last index, so "array 2"
// takes three curves, one per axis, and "array 1" takes two, one per motor. Vibration is in
// percent, so 60 is read back as 0.6.
const char* const TestBank = R"(
    bank Rumble
    type ScreenShake {
        property "Max Delta Position" FloatKeyFrame array 2 default [ linear { 0 0 } linear { 0 0 } linear { 0 0 } ]
        property "Max Delta Roll Pitch Yaw" FloatKeyFrame array 2 default [ linear { 0 0 } linear { 0 0 } linear { 0 0 } ]
        property "Rate" FloatKeyFrame default linear { 0 0 }
        property "Intensity" FloatKeyFrame default linear { 0 1 }
    }
    type ControllerVibration {
        property "Vibration" FloatKeyFrame array 1 default [ linear { 0 0 } linear { 0 0 } ]
        property "Affected Players" Integer default 0
    }
    fx Steady id 1 duration 4 { component ScreenShake start 0 end 4 {
        override "Max Delta Position" [ linear { 0 2 } linear { 0 4 } linear { 0 6 } ]
        override "Max Delta Roll Pitch Yaw" [ linear { 0 1 } linear { 0 0 } linear { 0 0.5 } ] } }
    fx Wave id 2 duration 4 { component ScreenShake start 0 end 4 {
        override "Max Delta Position" [ linear { 0 10 } linear { 0 0 } linear { 0 0 } ]
        override "Rate" linear { 0 0.5 }
        override "Intensity" linear { 0 2 } } }
    fx LateWave id 3 duration 4 { component ScreenShake start 1 end 4 {
        override "Max Delta Position" [ linear { 0 0 } linear { 0 0 } linear { 0 10 } ]
        override "Rate" linear { 0 0.25 } } }
    fx Fading id 4 duration 4 { component ScreenShake start 0 end 4 {
        override "Max Delta Position" [ linear { 0 8 1 0 } linear { 0 0 } linear { 0 0 } ] } }
    fx Strong id 10 duration 4 { component ControllerVibration start 0 end 4 {
        override "Vibration" [ linear { 0 60 } linear { 0 70 } ] } }
    fx Soft id 11 duration 4 { component ControllerVibration start 0 end 4 {
        override "Vibration" [ linear { 0 30 } linear { 0 20 } ] } }
    fx Mine id 12 duration 4 { component ControllerVibration start 0 end 4 {
        override "Vibration" [ linear { 0 50 } linear { 0 10 } ]
        override "Affected Players" 1 } }
    fx Odd id 13 duration 4 { component ControllerVibration start 0 end 4 {
        override "Vibration" [ linear { 0 40 } linear { 0 40 } ]
        override "Affected Players" 2 } }
    fx Negative id 14 duration 4 { component ControllerVibration start 0 end 4 {
        override "Vibration" [ linear { 0 40 } linear { 0 40 } ]
        override "Affected Players" -1 } }
)";

// A session whose local players the test chooses, behind an engine and application that do nothing else.
class SessionEngine : public Test::ScriptedClockEngine {
public:
    SessionInterface* GetSession() override { return &session; }
    SessionInterface session;
};

// Gives tests direct access to the session inside the engine. The member is a reference, so it may
// be used only while that engine lives.
class IdleApp : public Test::IdleGameApp {
public:
    explicit IdleApp(SessionEngine& engine) : IdleGameApp(engine), session(engine.session) {}

    SessionInterface& session;
};

// Both managers enabled with the factories handed to the test's owner, over a runtime with the test bank.
class FxShakeVibrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before Enable, which makes and hands over a factory only when an owner is set.
        SetFxFactoryOwner(&TakeFactory);
        shakes = std::make_unique<FxScreenShakeManager>();
        vibrations = std::make_unique<FxControllerVibrationManager>();
        ASSERT_EQ(FxScreenShakeManager::GetInstance(), shakes.get());
        ASSERT_EQ(FxControllerVibrationManager::GetInstance(), vibrations.get());
        shakes->Enable();
        vibrations->Enable();
        // Play hands out references into the list, so it never grows.
        handles.reserve(16);
        // Held in a member, so the bytes stay in place until after TearDown has destroyed the
        // runtime.
        image = FxTest::BuildImage(TestBank);
        runtime = Lumora::CreateManager();
        ASSERT_TRUE(runtime->LoadBank(image.data(), image.size()));
    }

    // Works from the users down to what they use: handles, then the runtime with its effects, then
    // the managers, and last the factories that made the components. The factory list is global,
    // so without the clear one test's factories would be counted in the next.
    void TearDown() override
    {
        for (Lumora::FxInstance& handle : handles)
            handle.Reset();
        Lumora::DestroyManager(runtime);
        vibrations->Disable();
        shakes->Disable();
        vibrations.reset();
        shakes.reset();
        g_ownedFactories.clear();
        SetFxFactoryOwner(nullptr);
    }

    // Creates the effect but does not advance it; the caller runs Update when the component has to
    // start. The returned reference points into the list, so the capacity check fails a test that
    // would make the vector reallocate and leave earlier references dangling. Clearing the list
    // keeps its capacity, so a test may clear it and play again. A null spawn plays the effect
    // without spawn data.
    Lumora::FxInstance& Play(const char* name, FxSpawnData* spawn = nullptr)
    {
        EXPECT_LT(handles.size(), handles.capacity());
        handles.push_back(runtime->CreateFx(name, ToFxUserData(spawn)));
        EXPECT_TRUE(handles.back().IsValid()) << name;
        return handles.back();
    }

    std::unique_ptr<FxScreenShakeManager> shakes;
    std::unique_ptr<FxControllerVibrationManager> vibrations;
    std::vector<std::uint8_t> image;
    // Made by Lumora::CreateManager and released by Lumora::DestroyManager, hence no smart
    // pointer.
    Lumora::Manager* runtime = nullptr;
    std::vector<Lumora::FxInstance> handles;
};

// The tolerance absorbs float rounding: the cosine of a quarter turn is not exactly 0 in floats,
// so Wave at 0.5 s gives a tiny offset. Each axis is checked even if an earlier one fails.
void ExpectVector(const Vector3D& actual, const Vector3D& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// One effect, the length of the single step it is given, and the offsets expected after that step.
// An empty rotation means that no roll, pitch or yaw is expected.
struct ShakeCase {
    const char* fx;
    float seconds;
    Vector3D position;
    Vector3D rotation;
};

// The expected offset is delta * intensity * cos(2 pi * rate * time), with time counted from the
// opening of the component's window. Wave at 1 s: 10 * 2 * cos(pi) = -20. LateWave at 3 s is 2 s
// into its window: 10 * 1 * cos(2 pi * 0.25 * 2) = -10.
TEST_F(FxShakeVibrationTest, ShakeOffsetsFollowRateIntensityAndTheComponentsOwnClock)
{
    const ShakeCase cases[] = {
        // No rate: cos 0 = 1, the largest offsets for the whole life.
        {"Steady", 0.5f, {2.0f, 4.0f, 6.0f}, {1.0f, 0.0f, 0.5f}},
        {"Steady", 3.0f, {2.0f, 4.0f, 6.0f}, {1.0f, 0.0f, 0.5f}},
        // Half an oscillation per second at intensity 2: 0 at 0.5 s, -20 at 1 s, +20 at 2 s.
        {"Wave", 0.5f, {0.0f, 0.0f, 0.0f}, {}},
        {"Wave", 1.0f, {-20.0f, 0.0f, 0.0f}, {}},
        {"Wave", 2.0f, {20.0f, 0.0f, 0.0f}, {}},
        // Its window opens at 1 s, so the cosine starts there: at 3 s a quarter turn has passed twice.
        {"LateWave", 3.0f, {0.0f, 0.0f, -10.0f}, {}},
        // The largest offset is keyed over the window: half of 8 half way through.
        {"Fading", 2.0f, {4.0f, 0.0f, 0.0f}, {}},
    };
    for (const ShakeCase& test : cases) {
        Lumora::FxInstance& handle = Play(test.fx);
        // Components start with the first step.
        runtime->Update(test.seconds);
        // Exactly one shake also shows that the previous case left nothing behind, which would add
        // to the offsets read below.
        ASSERT_EQ(shakes->GetShakeCount(), 1u) << test.fx;
        Vector3D position;
        Vector3D rotation;
        shakes->GetShake(position, rotation);
        const std::string what = std::string(test.fx) + " at " + std::to_string(test.seconds);
        ExpectVector(position, test.position, what);
        ExpectVector(rotation, test.rotation, what);
        handle.Stop(true);
        // A step of no length follows the stop, so the removal is checked without adding effect
        // time.
        runtime->Update(0.0f);
        EXPECT_EQ(shakes->GetShakeCount(), 0u) << what;
    }
}

// Takes two running shakes through the states that silence them: one effect paused, the manager
// not allowed, and the manager disabled. The first two keep the shakes in the count, while Disable
// empties it even though the effects still exist in the runtime.
TEST_F(FxShakeVibrationTest, ShakesAddUpUnlessPausedOrNotAllowed)
{
    Play("Steady");
    Lumora::FxInstance& wave = Play("Wave");
    runtime->Update(2.0f);
    ASSERT_EQ(shakes->GetShakeCount(), 2u);
    // The caller's vectors are added to, not replaced.
    Vector3D position(100.0f, 0.0f, 0.0f);
    Vector3D rotation;
    shakes->GetShake(position, rotation);
    // x is the caller's 100, plus 2 from Steady and 20 from Wave at 2 s; y and z come from Steady
    // alone.
    ExpectVector(position, {122.0f, 4.0f, 6.0f}, "two shakes");
    ExpectVector(rotation, {1.0f, 0.0f, 0.5f}, "two shakes");

    wave.Pause();
    // Starts again from zero, because GetShake would otherwise add to the sums of the first
    // reading.
    position = rotation = Vector3D::Zero;
    shakes->GetShake(position, rotation);
    EXPECT_EQ(shakes->GetShakeCount(), 2u);
    ExpectVector(position, {2.0f, 4.0f, 6.0f}, "one paused");

    shakes->ClearAllowed();
    // Values other than zero tell vectors left untouched from vectors that were set to zero.
    position = Vector3D(1.0f, 2.0f, 3.0f);
    rotation = Vector3D(4.0f, 5.0f, 6.0f);
    shakes->GetShake(position, rotation);
    ExpectVector(position, {1.0f, 2.0f, 3.0f}, "not allowed");
    ExpectVector(rotation, {4.0f, 5.0f, 6.0f}, "not allowed");
    shakes->SetAllowed();

    shakes->Disable();
    EXPECT_EQ(shakes->GetShakeCount(), 0u);
    position = Vector3D::Zero;
    shakes->GetShake(position, rotation);
    ExpectVector(position, Vector3D::Zero, "disabled");
}

// SetUp has already enabled both managers, so two factories exist before the loop, and three more
// cycles have to leave the same two, still registered. A second factory for a type would show up
// both in the size of the list and in the count by name.
TEST_F(FxShakeVibrationTest, EnablingAgainNeverAddsAFactory)
{
    for (int cycle = 0; cycle < 3; ++cycle) {
        shakes->Disable();
        vibrations->Disable();
        shakes->Enable();
        vibrations->Enable();
    }
    EXPECT_EQ(g_ownedFactories.size(), 2u);
    EXPECT_EQ(CountRegisteredFactories("ScreenShake"), 1u);
    EXPECT_EQ(CountRegisteredFactories("ControllerVibration"), 1u);
    // Components are still made after the cycles, by the one factory of each type.
    Play("Steady");
    Play("Soft");
    // No Update has run, so a component is counted from its creation and not from its start.
    EXPECT_EQ(shakes->GetShakeCount(), 1u);
    EXPECT_EQ(vibrations->GetVibrationCount(), 1u);
}

// Does without the fixture, whose SetUp would already have set an owner. The first Enable switches
// the manager on but hands nothing over, the second hands the factory over, and the third must not
// add another. The expected size of 1 needs the global list to be empty at the start.
TEST(FxShakeVibrationHandOverTest, WithoutAnOwnerNoFactoryIsMadeAndALaterEnableHandsItOver)
{
    SetFxFactoryOwner(nullptr);
    FxScreenShakeManager shakes;
    shakes.Enable();
    EXPECT_TRUE(shakes.IsEnabled());
    EXPECT_FALSE(shakes.HasHandedOverFactory());
    EXPECT_EQ(Lumora::ComponentFactory::Find("ScreenShake"), nullptr);
    SetFxFactoryOwner(&TakeFactory);
    shakes.Enable();
    shakes.Enable();
    EXPECT_TRUE(shakes.HasHandedOverFactory());
    EXPECT_EQ(g_ownedFactories.size(), 1u);
    EXPECT_NE(Lumora::ComponentFactory::Find("ScreenShake"), nullptr);
    g_ownedFactories.clear();
    SetFxFactoryOwner(nullptr);
}

// An object component that effects are played for, as the particle component is.
class EffectHost : public Component, public IFxUserData {
public:
    EffectHost() : Component(0, String("EffectHost")) {}
};

// Plays the same effect with a component as its user data, with spawn data that names nobody, and
// with no spawn data. Only the first has a source, and that is the handle of the object owning the
// component. The sources are read before any Update, so they are known from creation.
TEST_F(FxShakeVibrationTest, AShakeSpawnedForAnObjectsComponentKnowsItsSource)
{
    // The result decides whether the test destroys the table at the end, so a table that was
    // already there stays.
    const bool ownsTable = HandleTable::Create();
    {
        // Lives in an inner block so that the object is gone before its handle table is destroyed.
        Object object;
        auto* const host = new EffectHost();
        object.AddComponent(host);
        FxSpawnData forHost;
        forHost.userData = host;
        FxSpawnData forNothing;
        Lumora::FxInstance& hosted = Play("Steady", &forHost);
        Lumora::FxInstance& loose = Play("Steady", &forNothing);
        Lumora::FxInstance& bare = Play("Steady");
        const auto sourceOf = [](Lumora::FxInstance& handle) {
            // The unchecked cast holds because Steady has a single component, a ScreenShake.
            return static_cast<FxScreenShake*>(handle.GetComponentsBegin()->component)->GetSource();
        };
        EXPECT_EQ(sourceOf(hosted), object.GetHandle());
        EXPECT_FALSE(sourceOf(loose).IsValid());
        EXPECT_FALSE(sourceOf(bare).IsValid());
        // The object and the spawn data are locals of this block, so the effects end here and are
        // not left for TearDown.
        runtime->DestroyAllFx();
        runtime->Update(0.0f);
        handles.clear();
    }
    if (ownsTable)
        DestroyHandleTable();
}

// spawnPlayer goes into the spawn data shared by all effects of the case. It matters only for an
// effect whose "Affected Players" is 1.
struct MotorCase {
    const char* name;
    std::vector<const char*> fx;
    std::uint32_t spawnPlayer;
    // Motors of players 0 and 1; player 0 is the only local player.
    float player0[2];
    float player1[2];
};

// Motor strengths add up per player and stop at 1: two Strong effects would give 1.2 and 1.4. With
// "Affected Players" at 1 an effect reaches just the player it was spawned for, and only if that
// player is local; 0 and the other values tried reach both players, local or not. In "mixed",
// player 0 gets 0.5 + 0.3 and 0.1 + 0.2, while player 1 gets Soft alone.
TEST_F(FxShakeVibrationTest, MotorSumsPerPlayer)
{
    SessionEngine* const engine = new SessionEngine();
    IdleApp application(*engine);
    application.session.SetLocalPlayerUser(0, true);
    const MotorCase cases[] = {
        {"one vibration", {"Soft"}, FxSpawnData::NoPlayer, {0.3f, 0.2f}, {0.3f, 0.2f}},
        {"clamped sum", {"Strong", "Strong"}, FxSpawnData::NoPlayer, {1.0f, 1.0f}, {1.0f, 1.0f}},
        {"summed", {"Soft", "Soft"}, FxSpawnData::NoPlayer, {0.6f, 0.4f}, {0.6f, 0.4f}},
        {"own local player", {"Mine"}, 0, {0.5f, 0.1f}, {0.0f, 0.0f}},
        {"own player not local", {"Mine"}, 1, {0.0f, 0.0f}, {0.0f, 0.0f}},
        {"no player", {"Mine"}, FxSpawnData::NoPlayer, {0.0f, 0.0f}, {0.0f, 0.0f}},
        {"affected 2 means all", {"Odd"}, 1, {0.4f, 0.4f}, {0.4f, 0.4f}},
        {"affected -1 means all", {"Negative"}, 1, {0.4f, 0.4f}, {0.4f, 0.4f}},
        {"mixed", {"Mine", "Soft"}, 0, {0.8f, 0.3f}, {0.3f, 0.2f}},
    };
    for (const MotorCase& test : cases) {
        FxSpawnData spawn;
        spawn.player = test.spawnPlayer;
        for (const char* fx : test.fx)
            Play(fx, &spawn);
        runtime->Update(1.0f);
        const float* const expected[] = {test.player0, test.player1};
        for (std::uint32_t player = 0; player < 2; ++player) {
            // Starting at -1 shows that GetVibration replaces the values, unlike GetShake: adding
            // 0.3 would give -0.7.
            float first = -1.0f;
            float second = -1.0f;
            vibrations->GetVibration(player, first, second);
            EXPECT_NEAR(first, expected[player][0], 1e-4f) << test.name << ", player " << player;
            EXPECT_NEAR(second, expected[player][1], 1e-4f) << test.name << ", player " << player;
        }
        // Ends the effects while their spawn data is still in scope and leaves the next case with
        // no vibrations.
        runtime->DestroyAllFx();
        runtime->Update(0.0f);
        handles.clear();
        EXPECT_EQ(vibrations->GetVibrationCount(), 0u) << test.name;
    }
}

// Tries each way to silence a running vibration and undoes it before the next, so that each zero
// has a single cause. Player 2 is not local, but Soft affects all players, so the player still
// gets 0.3 and 0.2.
TEST_F(FxShakeVibrationTest, NothingRumblesWhilePausedSwitchedOffOrNotAllowed)
{
    SessionEngine* const engine = new SessionEngine();
    IdleApp application(*engine);
    Lumora::FxInstance& soft = Play("Soft");
    runtime->Update(0.5f);
    float first = 0.0f;
    float second = 0.0f;
    const auto expectMotors = [&](float expectedFirst, float expectedSecond, const char* what) {
        vibrations->GetVibration(2, first, second);
        EXPECT_NEAR(first, expectedFirst, 1e-4f) << what;
        EXPECT_NEAR(second, expectedSecond, 1e-4f) << what;
    };
    expectMotors(0.3f, 0.2f, "running");
    application.SetPaused();
    EXPECT_FALSE(vibrations->IsActive());
    expectMotors(0.0f, 0.0f, "game paused");
    application.ClearPaused();
    vibrations->SetPlayerEnabled(2, false);
    expectMotors(0.0f, 0.0f, "player switched off");
    vibrations->SetPlayerEnabled(2, true);
    vibrations->ClearAllowed();
    expectMotors(0.0f, 0.0f, "not allowed");
    vibrations->SetAllowed();
    soft.Pause();
    // A paused effect stays in the count, as with shakes; only its strength drops out.
    EXPECT_EQ(vibrations->GetVibrationCount(), 1u);
    expectMotors(0.0f, 0.0f, "effect paused");
    soft.Play();
    // Comes after every switch has been set back, so it also fails if one of them stayed off.
    expectMotors(0.3f, 0.2f, "resumed");
}

// Follows a vibration from the effect through the manager and the pad device to the injected
// platform layer. Strong affects all players and both pads get the same calls; they differ in that
// only player 0 is local, so pad 1 has to stay still.
TEST_F(FxShakeVibrationTest, AnInjectedPadRumblesOnlyForALocalPlayer)
{
    const bool ownsEvents = GameEventManager::Create();
    ASSERT_TRUE(InputDevice::RegisterEvents());
    PlatformInput::BeginInjection();
    XInputDevice::SetLocalPlayerQuery(&FxControllerVibrationManager::IsLocalPlayer);
    // The plus turns the lambda into a plain function pointer.
    XInputDevice::SetEnumerationQuery(+[] { return true; });
    {
        // The application and the pads live in an inner block, so they are gone before the queries
        // are removed, injection ends and the events are unregistered.
        SessionEngine* const engine = new SessionEngine();
        IdleApp application(*engine);
        application.session.SetLocalPlayerUser(0, true);
        XInputDevice pad0(0);
        XInputDevice pad1(1);
        PlatformInput::InjectPadConnected(0, true);
        PlatformInput::InjectPadConnected(1, true);
        pad0.SetVibrationAllowed(true);
        pad1.SetVibrationAllowed(true);
        Play("Strong");
        runtime->Update(0.5f);
        for (XInputDevice* pad : {&pad0, &pad1}) {
            pad->Poll(false);
            pad->Update(0.016f);
        }
        // 0.6 and 0.7 of full speed.
        EXPECT_NEAR(pad0.GetLeftMotorSpeed(), 39321, 1);
        EXPECT_NEAR(pad0.GetRightMotorSpeed(), 45874, 1);
        // Compares with the platform layer, to show that the speed was sent on and not just stored
        // in the device.
        EXPECT_EQ(PlatformInput::GetInjectedPadVibration(0).leftMotorSpeed, pad0.GetLeftMotorSpeed());
        EXPECT_EQ(pad1.GetLeftMotorSpeed(), 0);
        EXPECT_EQ(PlatformInput::GetInjectedPadVibration(1).rightMotorSpeed, 0);
    }
    XInputDevice::SetLocalPlayerQuery(nullptr);
    XInputDevice::SetEnumerationQuery(nullptr);
    PlatformInput::EndInjection();
    InputDevice::UnregisterEvents();
    if (ownsEvents)
        GameEventManager::Destroy();
}

} // namespace
} // namespace Kestrum
