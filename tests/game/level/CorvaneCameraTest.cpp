#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

// The view of the players the camera follows: the mean of the local players, the dead only when asked, and the
// HUD the off-screen arrows go to.
class CameraTestView final : public ViewService {
public:
    PlayerHUD* GetGameHUD() const override { return hud; }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(const bool includeDead) const override
    {
        Vector3D sum;
        std::uint32_t count = 0;
        for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
            if ((*player)->IsLocalPlayer() && (includeDead || !(*player)->IsDead())) {
                sum += (*player)->GetPosition();
                ++count;
            }
        }
        return count > 0 ? sum / static_cast<float>(count) : Vector3D();
    }
    PlayerHUD* hud = nullptr;
};

// A straight curve between two points, named.
std::unique_ptr<NurbsCurve> MakeLine(const char* name, const Vector3D& from, const Vector3D& to)
{
    auto curve = std::make_unique<NurbsCurve>();
    curve->SetName(String(name));
    const float points[] = {from.x, from.y, from.z, 1.0f, to.x, to.y, to.z, 1.0f};
    curve->SetControlPoints(points, 2);
    const float knots[] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (std::int32_t index = 0; index < 4; ++index)
        curve->SetKnot(index, knots[index]);
    curve->Build(Matrix4D::Identity, true);
    return curve;
}

// Settings that keep the volume search out of the way (the tests choose volumes themselves), with planes that
// reach the players 4000 units away.
CameraSettings QuietSettings()
{
    CameraSettings settings;
    settings.doNotAutoTransition = true;
    settings.nearPlane = 10.0f;
    settings.farPlane = 20000.0f;
    return settings;
}

class CorvaneCameraTest : public testing::Test {
protected:
    void SetUp() override
    {
        services.view = &view;
        GameServices::Set(&services);
        CameraSettings::SetPostDeathTransitionDelay(-1.0f);
    }
    void TearDown() override
    {
        players.clear();
        GameServices::Set(nullptr);
        CameraSettings::SetPostDeathTransitionDelay(-1.0f);
    }

    Player& AddPlayer(const Vector3D& position, const bool local = true)
    {
        players.push_back(std::make_unique<PlayerOnObject>(static_cast<std::uint32_t>(players.size()), local, nullptr));
        players.back()->object->SetPosition(position);
        return *players.back()->player;
    }
    // The camera on the settings, reset at the players' mean.
    void Start(const CameraSettings& settings)
    {
        camera.ApplyProjectionSettings(&settings, 4.0f, 3.0f);
        camera.ResetToPosition(view.GetAveragePlayerPosition(false));
    }
    void Run(const int frames, const float dt = 1.0f / 30.0f)
    {
        for (int frame = 0; frame < frames; ++frame)
            camera.Update(dt);
    }

    CameraTestView view;
    GameServices services;
    std::vector<std::unique_ptr<PlayerOnObject>> players;
    CorvaneCamera camera;
};

// A player's death keeps the fallen player in the focus for "PostDeathTransitionDelay" seconds, counted from the
// update that saw it; the default -1 drops the player at once.
TEST_F(CorvaneCameraTest, AFallenPlayerStaysInTheFocusForThePostDeathDelay)
{
    struct Case {
        float delay;
        int framesIncluded;
    };
    // At half-second frames the timer reads 0, 0.5, ... when checked: 2 s covers five updates.
    const Case cases[] = {{-1.0f, 0}, {0.0f, 1}, {2.0f, 5}};
    for (const Case& test : cases) {
        players.clear();
        AddPlayer(Vector3D(0.0f, 0.0f, 0.0f));
        Player& falls = AddPlayer(Vector3D(1000.0f, 0.0f, 0.0f));
        CameraSettings::SetPostDeathTransitionDelay(test.delay);
        Start(QuietSettings());
        Run(1);
        falls.SetDead(true);
        for (int frame = 0; frame < 8; ++frame) {
            camera.Update(0.5f);
            const bool included = frame < test.framesIncluded;
            EXPECT_EQ(camera.IncludesDeadPlayers(), included) << test.delay << " frame " << frame;
            EXPECT_FLOAT_EQ(camera.GetLastFocus().x, included ? 500.0f : 0.0f) << test.delay << " frame " << frame;
        }
    }
}

// A focus that jumps more than 1750 units snaps the camera onto it; a shorter jump is tracked with the spring, and
// a locked camera tracks any jump.
TEST_F(CorvaneCameraTest, OnlyAJumpBeyond1750UnitsSnapsAnUnlockedCamera)
{
    struct Case {
        float jump;
        bool locked;
        bool snaps;
    };
    const Case cases[] = {{1749.0f, false, false}, {1751.0f, false, true}, {1751.0f, true, false}};
    for (const Case& test : cases) {
        players.clear();
        AddPlayer(Vector3D(0.0f, 0.0f, 0.0f));
        CameraSettings settings = QuietSettings();
        settings.locked = test.locked;
        Start(settings);
        Run(2);
        players[0]->object->SetPosition(Vector3D(test.jump, 0.0f, 0.0f));
        camera.Update(1.0f / 30.0f);
        const float expectedX = test.snaps ? test.jump : test.jump * Min(1.0f, settings.springConstant * 0.1f / 30.0f);
        EXPECT_NEAR(camera.GetLastTarget().x, expectedX, 0.01f) << test.jump << (test.locked ? " locked" : "");
        EXPECT_FLOAT_EQ(camera.GetLastFocus().x, test.jump) << test.jump;
    }
}

// Blends: a zero time ends in the next update with the target's values; a longer one moves the numbers part of
// the way per update and sets the flags at once; a transition to the current volume (in any case) changes
// nothing, and unknown or disabled volumes are refused.
TEST_F(CorvaneCameraTest, TransitionsBlendToTheVolumesSettings)
{
    AddPlayer(Vector3D(0.0f, 0.0f, 0.0f));
    CameraSettings base = QuietSettings();
    Start(base);
    CameraSettings wide = QuietSettings();
    wide.fieldOfView = 35.0f;
    wide.useVolumeCenterX = true;
    camera.AddBoxVolume(String("WideBox"), AABB(Vector3D(-500, -4000, -500), Vector3D(500, -3000, 500)), wide);
    CameraSettings near = QuietSettings();
    near.fieldOfView = 5.0f;
    camera.AddBoxVolume(String("NearBox"), AABB(Vector3D(-500, -2000, -500), Vector3D(500, -1000, 500)), near);

    struct Step {
        const char* name;
        float seconds;
        float dt;
        bool blendingAfter;
        float fieldOfViewAfter;
        const char* currentAfter;
    };
    const Step steps[] = {
        {"WideBox", 0.0f, 1.0f / 30.0f, false, 35.0f, "WideBox"},
        {"wIDEbOX", 5.0f, 1.0f / 30.0f, false, 35.0f, "WideBox"},
        {"NoSuchBox", 1.0f, 0.5f, false, 35.0f, "WideBox"},
        {"NearBox", 1.0f, 0.5f, true, 20.0f, "NearBox"},
        {"", 0.0f, 0.5f, false, 5.0f, "NearBox"},
    };
    for (const Step& step : steps) {
        if (*step.name)
            camera.TransitionTo(String(step.name), step.seconds);
        camera.Update(step.dt);
        EXPECT_EQ(camera.IsBlending(), step.blendingAfter) << step.name;
        EXPECT_FLOAT_EQ(camera.GetCurrentSettings().fieldOfView, step.fieldOfViewAfter) << step.name;
        EXPECT_STREQ(camera.GetCurrentVolumeName().CStr(), step.currentAfter) << step.name;
    }
    EXPECT_FALSE(camera.GetCurrentSettings().useVolumeCenterX) << "the flags came with the near box at once";

    camera.DisableTransition(String("WideBox"));
    camera.TransitionTo(String("WideBox"), 0.0f);
    EXPECT_STREQ(camera.GetCurrentVolumeName().CStr(), "NearBox") << "a disabled volume refuses transitions";
    EXPECT_FALSE(camera.GetCurrentSettings().disabled);
    camera.DisableTransition(String("nearbox"));
    EXPECT_TRUE(camera.GetCurrentSettings().disabled) << "the current volume's disabling reaches the settings";
}

// The zoom follows the players only as fast as its speeds let it: with every speed 0 (the defaults) the distance
// stays at its reset value, however far apart the players are.
TEST_F(CorvaneCameraTest, TheZoomMovesOnlyWithItsSpeeds)
{
    struct Case {
        float speed;
        bool grows;
    };
    const Case cases[] = {{0.0f, false}, {2000.0f, true}};
    for (const Case& test : cases) {
        players.clear();
        AddPlayer(Vector3D(-1500.0f, 0.0f, 0.0f));
        AddPlayer(Vector3D(1500.0f, 0.0f, 400.0f));
        CameraSettings settings = QuietSettings();
        settings.maxZoomDistance = 6000.0f;
        settings.maxHorizontalZoomOutSpeed = settings.maxVerticalZoomOutSpeed = test.speed;
        settings.maxHorizontalZoomInSpeed = settings.maxVerticalZoomInSpeed = test.speed;
        settings.horizontalZoomSpringConstant = settings.verticalZoomSpringConstant = 10.0f;
        Start(settings);
        const float reset = camera.GetZoomDistance();
        EXPECT_FLOAT_EQ(reset, 4000.0f) << "the offset's depth";
        Run(60);
        if (test.grows) {
            EXPECT_GT(camera.GetZoomDistance(), reset + 100.0f);
            EXPECT_LE(camera.GetZoomDistance(), reset + settings.maxZoomDistance);
        } else {
            EXPECT_EQ(camera.GetZoomDistance(), reset);
        }
    }
}

// One or two players running ahead get room in front of them; three or four keep the camera centred with the
// smoothed velocity held at 0.
TEST_F(CorvaneCameraTest, FramingLeadsOneOrTwoRunnersAndStaysCentredForMore)
{
    for (std::uint32_t count = 1; count <= 4; ++count) {
        players.clear();
        for (std::uint32_t index = 0; index < count; ++index)
            AddPlayer(Vector3D(100.0f * static_cast<float>(index), 0.0f, 0.0f)).SetVelocity(Vector3D(1000, 0, 0));
        CameraSettings settings = QuietSettings();
        settings.framingRatio = 0.8f;
        Start(settings);
        Run(60);
        if (count <= 2) {
            EXPECT_EQ(camera.GetFramingState(), 1) << count;
            EXPECT_GT(camera.GetSmoothedForwardVelocity(), 400.0f) << count;
            EXPECT_GT(camera.GetFramingOffset().x, 1.0f) << count << " players";
        } else {
            EXPECT_EQ(camera.GetFramingState(), 0) << count;
            EXPECT_EQ(camera.GetSmoothedForwardVelocity(), 0.0f) << count;
            EXPECT_TRUE(camera.GetFramingOffset().Equals(Vector3D::Zero, 0.0f)) << count << " players";
        }
    }
}

// The zoom share: its widest is the depth between target and focus plus "MaxZoomDistance"; at the widest the
// camera counts as fully zoomed out, and a zero widest never does (no 0/0).
TEST_F(CorvaneCameraTest, MaxZoomIsAShareOfTheWidestAndNeverDividesByZero)
{
    AddPlayer(Vector3D(0.0f, 0.0f, 0.0f));
    struct Case {
        float offsetY;
        float ratio;
        bool atMax;
    };
    const Case cases[] = {{-4000.0f, 1.0f, true}, {-4000.0f, 0.99f, false}, {-4000.0f, 0.5f, false},
                          {0.0f, 1.0f, false}, {0.0f, 0.0f, false}};
    for (const Case& test : cases) {
        CameraSettings settings = QuietSettings();
        settings.offset = Vector3D(0.0f, test.offsetY, 0.0f);
        Start(settings);
        camera.SetZoomRatio(test.ratio);
        EXPECT_EQ(camera.IsAtMaxZoom(), test.atMax) << test.offsetY << " " << test.ratio;
        EXPECT_EQ(camera.IsFullyZoomedOut(), test.atMax);
    }
}

// A player wholly outside the view counts its off-screen time and shows an arrow (kind 2 when dead); back inside,
// the time and flag clear and the arrow hides. The HUD hears of the arrow only when it changes.
TEST_F(CorvaneCameraTest, PlayersOutsideTheViewGetAnArrowAndCountTheirTime)
{
    HUD hud;
    view.hud = &hud;
    Player& local = AddPlayer(Vector3D(0.0f, 0.0f, 0.0f));
    Player& remote = AddPlayer(Vector3D(0.0f, 0.0f, 0.0f), false);
    local.SetBaseCollisionSize(Vector3D(25.0f, 25.0f, 90.0f));
    remote.SetBaseCollisionSize(Vector3D(25.0f, 25.0f, 90.0f));
    Start(QuietSettings());
    Run(2);
    EXPECT_FALSE(remote.IsOffScreen());
    EXPECT_TRUE(hud.GetRecordedCalls().IsEmpty());

    const std::uint32_t slot = static_cast<std::uint32_t>(remote.GetPlayerID());
    players[1]->object->SetPosition(Vector3D(8000.0f, 0.0f, 0.0f));
    Run(3, 0.25f);
    EXPECT_TRUE(remote.IsOffScreen());
    EXPECT_FLOAT_EQ(remote.GetOffScreenTime(), 0.75f);
    EXPECT_TRUE(hud.IsArrowShown(slot, 0));
    EXPECT_EQ(hud.GetRecordedCalls().GetSize(), 1u) << "one arrow while nothing moves";

    remote.SetDead(true);
    Run(1, 0.25f);
    EXPECT_TRUE(hud.IsArrowShown(slot, 2));
    EXPECT_FALSE(hud.IsArrowShown(slot, 0));

    players[1]->object->SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
    Run(1, 0.25f);
    EXPECT_FALSE(remote.IsOffScreen());
    EXPECT_EQ(remote.GetOffScreenTime(), 0.0f);
    EXPECT_FALSE(hud.IsArrowShown(slot, 2));
    view.hud = nullptr;
}

// Two cameras on a host and a client joined in this process, each with one spline volume and two boxes.
class CorvaneCameraNetworkTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (CorvaneCamera* camera : {&hostCamera, &clientCamera}) {
            camera->ApplyProjectionSettings(&settings, 4.0f, 3.0f);
            camera->AddSplineVolume(curve.get());
            camera->AddBoxVolume(String("FirstBox"), AABB(Vector3D(-500, -4000, -500), Vector3D(500, 0, 500)), settings);
            camera->AddBoxVolume(String("SecondBox"), AABB(Vector3D(500, -4000, -500), Vector3D(1500, 0, 500)), settings);
        }
        ASSERT_TRUE(ConnectOnLoopback(host, client));
        hostCamera.AttachNetwork(&host);
        clientCamera.AttachNetwork(&client);
    }
    void TearDown() override
    {
        hostCamera.AttachNetwork(nullptr);
        clientCamera.AttachNetwork(nullptr);
        client.Disconnect();
        host.Disconnect();
    }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(host, client, done); }

    CameraSettings settings = QuietSettings();
    std::unique_ptr<NurbsCurve> curve = MakeLine("CameraRail", Vector3D(-3000, -3000, 0), Vector3D(3000, -3000, 0));
    NetworkManager host;
    NetworkManager client;
    CorvaneCamera hostCamera;
    CorvaneCamera clientCamera;
};

// The host's transition reaches the client by index, splines first (index 1 is the first box); disabling on the
// client goes through the host and comes back to every client.
TEST_F(CorvaneCameraNetworkTest, TransitionsAndDisablingReachThePeers)
{
    hostCamera.RequestTransition(String("FirstBox"), 0.0f);
    ASSERT_TRUE(UpdateUntil([&] { return clientCamera.GetCurrentVolumeName() == String("FirstBox"); }));
    EXPECT_TRUE(clientCamera.IsBlending());
    EXPECT_TRUE(hostCamera.GetCurrentVolumeName().IsEmpty()) << "the request only tells the peers";

    clientCamera.RequestTransition(String("SecondBox"), 0.0f);
    clientCamera.DisableTransition(String("SecondBox"));
    ASSERT_TRUE(UpdateUntil([&] { return clientCamera.GetBoxVolumeSettings()[1].disabled; }));
    EXPECT_TRUE(hostCamera.GetBoxVolumeSettings()[1].disabled);
    EXPECT_STREQ(hostCamera.GetCurrentVolumeName().CStr(), "") << "a client's request sends nothing";
    EXPECT_EQ(hostCamera.GetRefusedCallCount() + clientCamera.GetRefusedCallCount(), 0u);
}

// Forged calls: the client's handlers take only what the host sends with a known index and a finite time >= 0;
// the host takes a disabling from a connected client once a second, for a known index. Each refusal is counted.
TEST_F(CorvaneCameraNetworkTest, ForgedCallsAreRefusedAndCounted)
{
    const auto transition = GetRPCName(RPCNames::CorvaneCamera_ClientTransition);
    const auto clientDisable = GetRPCName(RPCNames::CorvaneCamera_ClientDisableTransition);
    const auto serverDisable = GetRPCName(RPCNames::CorvaneCamera_ServerDisableTransition);
    const Net::NetworkGuid all = Net::UnassignedNetworkGuid;

    struct HostCall {
        const char* what;
        std::uint32_t index;
        float seconds;
        bool counted;
    };
    // Non-finite times never reach the handler (the call's reader drops them); they are sent all the same.
    const HostCall forged[] = {{"index past the volumes", 3, 0.0f, true},
                               {"not a number", 1, std::numeric_limits<float>::quiet_NaN(), false},
                               {"endless", 1, std::numeric_limits<float>::infinity(), false},
                               {"negative", 1, -1.0f, true}};
    // A hostile host sends from an object of its own under the camera's id.
    hostCamera.AttachNetwork(nullptr);
    Net::NetworkIDObject forger;
    forger.SetNetworkIDManager(host.GetNetworkIDManager());
    ASSERT_TRUE(forger.SetNetworkID(CorvaneCamera::NetworkId));
    std::uint32_t expected = 0;
    for (const HostCall& call : forged) {
        ASSERT_TRUE(host.CallRPC(transition, &forger, call.index, call.seconds, all)) << call.what;
        expected += call.counted ? 1 : 0;
    }
    ASSERT_TRUE(host.CallRPC(clientDisable, &forger, std::uint32_t(3), all));
    ++expected;
    ASSERT_TRUE(UpdateUntil([&] { return clientCamera.GetRefusedCallCount() >= expected; })) << expected;
    EXPECT_EQ(clientCamera.GetRefusedCallCount(), expected);
    EXPECT_TRUE(clientCamera.GetCurrentVolumeName().IsEmpty());

    // The index equal to the spline count is the first box.
    ASSERT_TRUE(host.CallRPC(transition, &forger, std::uint32_t(1), 0.25f, all));
    ASSERT_TRUE(UpdateUntil([&] { return clientCamera.GetCurrentVolumeName() == String("FirstBox"); }));
    forger.SetNetworkIDManager(nullptr);
    hostCamera.AttachNetwork(&host);

    // A client asks the host; the host's answer to the client finds no camera there and is dropped.
    clientCamera.AttachNetwork(nullptr);
    Net::NetworkIDObject clientSender;
    clientSender.SetNetworkIDManager(client.GetNetworkIDManager());
    ASSERT_TRUE(clientSender.SetNetworkID(CorvaneCamera::NetworkId));
    const Net::NetworkGuid hostGuid = client.GetConnections()[0];
    ASSERT_TRUE(client.CallRPC(serverDisable, &clientSender, std::uint32_t(9), hostGuid));
    ASSERT_TRUE(client.CallRPC(serverDisable, &clientSender, std::uint32_t(2), hostGuid));
    ASSERT_TRUE(client.CallRPC(serverDisable, &clientSender, std::uint32_t(0), hostGuid));
    ASSERT_TRUE(UpdateUntil([&] { return hostCamera.GetRefusedCallCount() >= 2; }));
    EXPECT_TRUE(hostCamera.GetBoxVolumeSettings()[1].disabled);
    EXPECT_FALSE(hostCamera.GetSplineVolumes()[0].settings.disabled) << "a second request within the second";
    EXPECT_EQ(hostCamera.GetRefusedCallCount(), 2u);

    hostCamera.Update(1.0f);
    ASSERT_TRUE(client.CallRPC(serverDisable, &clientSender, std::uint32_t(0), hostGuid));
    ASSERT_TRUE(UpdateUntil([&] { return hostCamera.GetSplineVolumes()[0].settings.disabled; }));
    EXPECT_EQ(hostCamera.GetRefusedCallCount(), 2u);
    clientSender.SetNetworkIDManager(nullptr);
}

} // namespace
} // namespace Kestrum::Test
