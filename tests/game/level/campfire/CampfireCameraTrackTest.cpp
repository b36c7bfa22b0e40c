#include "core/math/MathFunctions.h"
#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxUserData.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Manager.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/campfire/CampfireCameraTrack.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "tests/fx/runtime/FxTestSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The track's properties as the effects tool writes them; each test adds effects of eight seconds that override
// some of them.
const char* const CameraTrackType = R"bank(
    type CameraController {
        property "Movement Controls.Movement Control Type" Integer default 0
        property "Movement Controls.Offset" FloatKeyFrame array 2 default [ linear { 0 0 1 0 } linear { 0 0 1 0 } linear { 0 0 1 0 } ]
        property "Movement Controls.Spline.Curve Name" String default ""
        property "Movement Controls.Spline.Speed" FloatKeyFrame default linear { 0 0 1 0 }
        property "Movement Controls.Spline.Curve Start Position" Integer default 0
        property "Movement Controls.Spline.Loop" Integer default 0
        property "Movement Controls.Follow Object.Object To Follow" Integer default 0
        property "Movement Controls.Follow Object.Object To Follow Name (Outside of CFM)" String default ""
        property "View Controls.Look At Object.Look At Specified Object" Integer default 0
        property "View Controls.Look At Object.Object To Look At" Integer default 0
        property "View Controls.Look At Object.Object To Look At Name (Outside of CFM)" String default ""
        property "General Settings.FOV" FloatKeyFrame default linear { 0 30 1 30 }
        property "General Settings.Angle" FloatKeyFrame array 1 default [ linear { 0 0 1 0 } linear { 0 0 1 0 } ]
        property "General Settings.Allow Players to be Off Screen" Integer default 0
        property "General Settings.Reset To Player Position At End" Integer default 0 }
)bank";

// An effect "name" with one camera track over its eight seconds and the overrides (lines of the bank text).
struct CameraTrackEffect {
    std::string name;
    std::string overrides;
};

std::string CameraTrackBank(const std::vector<CameraTrackEffect>& effects)
{
    std::string text = "bank CampfireCamera\n";
    text += CameraTrackType;
    std::uint32_t id = 1;
    for (const CameraTrackEffect& effect : effects) {
        text += "fx " + effect.name + " id " + std::to_string(id++) + " duration 8 { component CameraController "
                "start 0 end 8 { " + effect.overrides + " } }\n";
    }
    return text;
}

std::string CameraOverride(const char* property, const std::string& value)
{
    return std::string("override \"") + property + "\" " + value + "\n";
}

std::string CameraConstantKey(const float value)
{
    const std::string v = std::to_string(value);
    return "linear { 0 " + v + " 1 " + v + " }";
}

// An actor standing on an object; the camera track only asks it for its object.
class CameraTrackActor : public ICampfireActor {
public:
    explicit CameraTrackActor(Object& object) : m_object(object) {}
    bool BeginCampfireControl() override { return true; }
    void EndCampfireControl() override {}
    bool BeginMovementControl() override { return true; }
    Vector3D GetCampfireTargetPosition() const override { return Vector3D(); }
    void SetCampfireTargetPosition(const Vector3D&) override {}
    void EndMovementControl() override {}
    bool BeginAnimationControl() override { return true; }
    AnimationComponent* GetAnimationComponent() const override { return nullptr; }
    void EndAnimationControl() override {}
    void DestroyCampfireActor() override {}
    Object* GetObject() const override { return &m_object; }
    ICampfireActorHolder* GetCampfireMoment() const override { return nullptr; }
    void SetCampfireMoment(ICampfireActorHolder*) override {}
    bool GetActorStateBool(std::int32_t) const override { return false; }
    void SetActorStateBool(std::int32_t, bool) override {}
    float GetActorStateFloat(std::int32_t) const override { return 0.0f; }
    void SetActorStateFloat(std::int32_t, float) override {}
    void OnCampfireActorEvent(std::int32_t) override {}

private:
    Object& m_object;
};

// The application's view as the track and the camera see it: the camera, and the mean of the local players.
class CameraTrackView final : public ViewService {
public:
    PlayerHUD* GetGameHUD() const override { return nullptr; }
    Camera* GetCamera() const override { return camera; }
    GameCamera* GetGameCamera() const override { return camera; }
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
    CorvaneCamera* camera = nullptr;
};

void ExpectNearVector(const Vector3D& actual, const Vector3D& expected, const float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A moment on "Camp.Moment" at (100, 20, 5) with an actor in slot "Actor9" standing at (50, 60, 70), an object
// "Camp.Target" at (-30, 10, 0), a rail curve from (0, 0, 0) to (10, 0, 0), one local player at (4, 0, 2), and the
// game camera reset on the player.
class CampfireCameraTrackTest : public testing::Test, protected ScenePlayers {
protected:
    static constexpr float TrackEpsilon = 1.1920929e-7f;
    const Vector3D rootPosition = Vector3D(100.0f, 20.0f, 5.0f);
    const Vector3D ninePosition = Vector3D(50.0f, 60.0f, 70.0f);
    const Vector3D targetPosition = Vector3D(-30.0f, 10.0f, 0.0f);
    const Vector3D playerPosition = Vector3D(4.0f, 0.0f, 2.0f);

    void SetUp() override
    {
        ASSERT_TRUE(OpenScene());
        view.camera = &camera;
        services.view = &view;
        GameServices::Set(&services);
        CameraSettings::SetPostDeathTransitionDelay(-1.0f);
        m_manager = Lumora::CreateManager();

        root = scene.CreateObject(String("Camp.Moment"));
        root->SetPosition(rootPosition);
        moment = new CampfireMoment();
        root->AddComponent(moment);
        Object* const nine = scene.CreateObject(String("Camp.Nine"));
        nine->SetPosition(ninePosition);
        m_nine = std::make_unique<CameraTrackActor>(*nine);
        moment->SetActor(9, m_nine.get());
        scene.CreateObject(String("Camp.Target"))->SetPosition(targetPosition);

        auto* const rail = new NurbsCurve();
        rail->SetName(String("Rail"));
        const float points[] = {0.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f, 0.0f, 1.0f};
        rail->SetControlPoints(points, 2);
        const float knots[] = {0.0f, 0.0f, 1.0f, 1.0f};
        for (std::int32_t index = 0; index < 4; ++index)
            rail->SetKnot(index, knots[index]);
        ASSERT_TRUE(rail->Build(Matrix4D::Identity, true));
        scene.AddCurve(rail);

        player = &AddScenePlayer(scene, playerSettings, playerPosition, true);
        CameraSettings settings;
        settings.doNotAutoTransition = true;
        settings.nearPlane = 10.0f;
        settings.farPlane = 20000.0f;
        settings.fieldOfView = 60.0f;
        camera.ApplyProjectionSettings(&settings, 4.0f, 3.0f);
        camera.ResetToPosition(playerPosition);
    }
    void TearDown() override
    {
        Lumora::DestroyManager(m_manager);
        moment->SetActor(9, nullptr);
        CloseScene();
        GameServices::Set(nullptr);
    }

    void Load(const std::vector<CameraTrackEffect>& effects)
    {
        m_image = FxTest::BuildImage(CameraTrackBank(effects));
        ASSERT_TRUE(m_manager->LoadBank(m_image.data(), m_image.size()));
    }
    Lumora::FxInstance Play(const std::string& name, void* userData)
    {
        return m_manager->CreateFx(name.c_str(), userData);
    }
    Lumora::FxInstance Play(const std::string& name) { return Play(name, ToFxUserData(moment)); }
    static Campfire_FxCameraController* TrackOf(const Lumora::FxInstance& fx)
    {
        return fx.GetComponentCount() ? dynamic_cast<Campfire_FxCameraController*>(fx.GetComponentsBegin()->component)
                                      : nullptr;
    }
    // The effects and the camera for that long, in half-second frames.
    void Run(const float seconds)
    {
        for (float elapsed = 0.0f; elapsed < seconds - 1e-4f; elapsed += 0.5f) {
            m_manager->Update(0.5f);
            camera.Update(0.5f);
        }
    }

    FxFactory<Campfire_FxCameraController> m_factory;
    CameraTrackView view;
    GameServices services;
    CorvaneCamera camera;
    Lumora::Manager* m_manager = nullptr;
    std::vector<std::uint8_t> m_image;
    std::unique_ptr<CameraTrackActor> m_nine;
    Object* root = nullptr;
    CampfireMoment* moment = nullptr;
    Player* player = nullptr;
};

// The control type decides who places the camera: 0, and 5 read as 0, leave the position to the camera's own
// framing; 1 (here with a curve name that finds nothing), 2 and -1 put it at the base position plus the offset. The
// track's field of view reaches the camera whatever the type; a field of view of 0 keeps the camera's own.
TEST_F(CampfireCameraTrackTest, ControlTypesDecideWhoPlacesTheCamera)
{
    const std::string offset = CameraOverride("Movement Controls.Offset", "[ " + CameraConstantKey(1.0f) + " " +
                                                                             CameraConstantKey(2.0f) + " " +
                                                                             CameraConstantKey(3.0f) + " ]");
    const auto control = [](const int type) {
        return CameraOverride("Movement Controls.Movement Control Type", std::to_string(type));
    };
    const struct {
        const char* fx;
        std::string overrides;
        std::int32_t controlType;
        bool drives;
        float fieldOfViewDegrees;
    } cases[] = {
        {"Hold", offset + control(0), 0, false, 30.0f},
        {"Five", offset + control(5), 0, false, 30.0f},
        {"MissingRail", offset + control(1) + CameraOverride("Movement Controls.Spline.Curve Name", "\"Nowhere\""),
         1, true, 30.0f},
        {"FollowRoot", offset + control(2) + CameraOverride("Movement Controls.Follow Object.Object To Follow", "12"),
         2, true, 30.0f},
        {"MinusOne", offset + control(-1), -1, true, 30.0f},
        {"NoFieldOfView", offset + control(-1) + CameraOverride("General Settings.FOV", CameraConstantKey(0.0f)), -1,
         true, 60.0f},
    };
    std::vector<CameraTrackEffect> effects;
    for (const auto& row : cases)
        effects.push_back({row.fx, row.overrides});
    Load(effects);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fx);
        camera.ResetToPosition(playerPosition);
        Lumora::FxInstance fx = Play(row.fx);
        Campfire_FxCameraController* const track = TrackOf(fx);
        ASSERT_NE(track, nullptr);
        Run(1.0f);
        ASSERT_EQ(camera.GetCampfireController(), track);
        EXPECT_EQ(track->GetControlType(), row.controlType);
        EXPECT_EQ(track->DrivesPosition(), row.drives);
        ExpectNearVector(track->GetBasePosition(), rootPosition);
        ExpectNearVector(track->GetOffset(), Vector3D(1.0f, 2.0f, 3.0f));
        EXPECT_NEAR(camera.GetFieldOfView(), DegreesToRadians(row.fieldOfViewDegrees), 1e-5f);
        const Vector3D eye = camera.GetCameraPosition();
        if (row.drives) {
            ExpectNearVector(eye, rootPosition + Vector3D(1.0f, 2.0f, 3.0f));
            // The players running far away do not snap a camera the track places.
            player->GetOwner()->SetPosition(playerPosition + Vector3D(5000.0f, 0.0f, 0.0f));
            Run(0.5f);
            EXPECT_EQ(camera.GetCampfireController(), track);
            ExpectNearVector(camera.GetCameraPosition(), rootPosition + Vector3D(1.0f, 2.0f, 3.0f));
            player->GetOwner()->SetPosition(playerPosition);
        } else {
            EXPECT_NEAR(eye.x, playerPosition.x, 1.0f) << "the camera frames the player itself";
        }
        fx.Stop(true);
        EXPECT_FALSE(track->IsRunning());
        EXPECT_EQ(camera.GetCampfireController(), nullptr);
        fx.Destroy();
    }
}

// Along the rail of length 10: a loop at 2 units a second is back at its beginning after 5 seconds; without a
// loop it stops just short of the end; "Curve Start Position" 1 starts at the end and a negative speed runs back;
// a loop run backwards wraps round to the end and keeps going.
TEST_F(CampfireCameraTrackTest, SplinePositionsOverTime)
{
    const auto rail = [](const int loop, const int start, const float speed) {
        return CameraOverride("Movement Controls.Movement Control Type", "1") +
               CameraOverride("Movement Controls.Spline.Curve Name", "\"Rail\"") +
               CameraOverride("Movement Controls.Spline.Loop", std::to_string(loop)) +
               CameraOverride("Movement Controls.Spline.Curve Start Position", std::to_string(start)) +
               CameraOverride("Movement Controls.Spline.Speed", CameraConstantKey(speed));
    };
    const struct {
        const char* fx;
        std::string overrides;
        float seconds;
        float distance;
    } cases[] = {
        {"Loop", rail(1, 0, 2.0f), 5.0f, 0.0f},
        {"Clamped", rail(0, 0, 2.0f), 6.0f, 10.0f - TrackEpsilon},
        {"FromTheEnd", rail(0, 1, -2.0f), 2.0f, 6.0f},
        {"LoopBackwards", rail(1, 0, -2.0f), 1.5f, 7.0f},
    };
    std::vector<CameraTrackEffect> effects;
    for (const auto& row : cases)
        effects.push_back({row.fx, row.overrides});
    Load(effects);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fx);
        Lumora::FxInstance fx = Play(row.fx);
        Campfire_FxCameraController* const track = TrackOf(fx);
        ASSERT_NE(track, nullptr);
        Run(row.seconds);
        ASSERT_NE(track->GetSpline(), nullptr);
        EXPECT_NEAR(track->GetSplineDistance(), row.distance, 1e-4f);
        ExpectNearVector(track->GetBasePosition(), Vector3D(row.distance, 0.0f, 0.0f));
        ExpectNearVector(camera.GetCameraPosition(), Vector3D(row.distance, 0.0f, 0.0f));
        fx.Stop(true);
        fx.Destroy();
    }
}

// What the follow and look-at references find: 12 the moment's root, 11 the actor in "Actor9", 1 a named object
// beside the moment; 23, an empty name and an empty actor slot find nothing, so the players' mean stands in.
TEST_F(CampfireCameraTrackTest, ObjectReferencesFollowAndLookAt)
{
    const auto follow = [](const int reference, const char* name) {
        return CameraOverride("Movement Controls.Movement Control Type", "2") +
               CameraOverride("Movement Controls.Follow Object.Object To Follow", std::to_string(reference)) +
               CameraOverride("Movement Controls.Follow Object.Object To Follow Name (Outside of CFM)",
                              std::string("\"") + name + "\"");
    };
    const auto lookAt = [](const int reference, const char* name) {
        return CameraOverride("View Controls.Look At Object.Look At Specified Object", "1") +
               CameraOverride("View Controls.Look At Object.Object To Look At", std::to_string(reference)) +
               CameraOverride("View Controls.Look At Object.Object To Look At Name (Outside of CFM)",
                              std::string("\"") + name + "\"");
    };
    const struct {
        const char* fx;
        std::string overrides;
        Vector3D followed;
        bool found;
    } cases[] = {
        {"Root", follow(12, "") + lookAt(12, ""), rootPosition, true},
        {"Nine", follow(11, "") + lookAt(11, ""), ninePosition, true},
        {"Named", follow(1, "Target") + lookAt(1, "Target"), targetPosition, true},
        {"Beyond", follow(23, "Target") + lookAt(23, "Target"), playerPosition, false},
        {"NoName", follow(1, "") + lookAt(1, ""), playerPosition, false},
        {"EmptySlot", follow(2, "") + lookAt(2, ""), playerPosition, false},
    };
    std::vector<CameraTrackEffect> effects;
    for (const auto& row : cases)
        effects.push_back({row.fx, row.overrides});
    effects.push_back({"NoLookAt", follow(12, "")});
    Load(effects);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fx);
        Lumora::FxInstance fx = Play(row.fx);
        Campfire_FxCameraController* const track = TrackOf(fx);
        ASSERT_NE(track, nullptr);
        Run(0.5f);
        EXPECT_EQ(track->GetFollowObject().IsValid(), row.found);
        EXPECT_EQ(track->GetLookAtObject().IsValid(), row.found);
        ExpectNearVector(track->GetBasePosition(), row.followed);
        Vector3D point;
        ASSERT_TRUE(track->GetLookAtPoint(point));
        ExpectNearVector(point, row.followed);
        fx.Stop(true);
        fx.Destroy();
    }
    Lumora::FxInstance fx = Play("NoLookAt");
    Campfire_FxCameraController* const track = TrackOf(fx);
    ASSERT_NE(track, nullptr);
    Run(0.5f);
    Vector3D point;
    EXPECT_FALSE(track->GetLookAtPoint(point));
    fx.Stop(true);
}

// The camera looks where the track's look-at point is, from where the track puts it.
TEST_F(CampfireCameraTrackTest, TheCameraLooksAtTheLookAtPoint)
{
    Load({{"LookAtNine", CameraOverride("Movement Controls.Movement Control Type", "-1") +
                             CameraOverride("View Controls.Look At Object.Look At Specified Object", "1") +
                             CameraOverride("View Controls.Look At Object.Object To Look At", "11")}});
    Lumora::FxInstance fx = Play("LookAtNine");
    ASSERT_NE(TrackOf(fx), nullptr);
    Run(0.5f);
    Vector3D towards = ninePosition - rootPosition;
    towards.Normalize();
    ExpectNearVector(camera.GetForwardVector(), towards);
    fx.Stop(true);
}

// Stopping releases the camera and snaps it to the players only with "Reset To Player Position At End"; a track that
// goes while the camera still holds it (the runtime stops running tracks before it destroys them, so here one the
// camera was handed again after its stop) releases it without the snap; a later track takes the camera over, and
// the earlier one stopping leaves the later one in place.
TEST_F(CampfireCameraTrackTest, ReleasingTheCameraSnapsOnlyWhenAsked)
{
    const std::string drive = CameraOverride("Movement Controls.Movement Control Type", "-1");
    Load({{"Plain", drive},
          {"Snap", drive + CameraOverride("General Settings.Reset To Player Position At End", "1")}});
    const Vector3D moved = playerPosition + Vector3D(300.0f, 0.0f, 0.0f);
    const struct {
        const char* fx;
        bool destroyHeld;
        bool snaps;
    } cases[] = {{"Plain", false, false}, {"Snap", false, true}, {"Snap", true, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.fx) + (row.destroyHeld ? " destroyed while held" : " stopped"));
        player->GetOwner()->SetPosition(playerPosition);
        camera.ResetToPosition(playerPosition);
        Lumora::FxInstance fx = Play(row.fx);
        Campfire_FxCameraController* const track = TrackOf(fx);
        ASSERT_NE(track, nullptr);
        Run(0.5f);
        ASSERT_EQ(camera.GetCampfireController(), track);
        if (row.destroyHeld) {
            fx.Stop(true);
            camera.ResetToPosition(playerPosition);
            camera.SetCampfireController(track);
            player->GetOwner()->SetPosition(moved);
            fx.Destroy();
        } else {
            player->GetOwner()->SetPosition(moved);
            fx.Stop(true);
        }
        EXPECT_EQ(camera.GetCampfireController(), nullptr);
        ExpectNearVector(camera.GetLastFocus(), row.snaps ? moved : playerPosition);
        fx.Destroy();
    }

    player->GetOwner()->SetPosition(playerPosition);
    camera.ResetToPosition(playerPosition);
    Lumora::FxInstance first = Play("Plain");
    Run(0.5f);
    Lumora::FxInstance second = Play("Snap");
    Run(0.5f);
    ASSERT_NE(TrackOf(second), nullptr);
    EXPECT_EQ(camera.GetCampfireController(), TrackOf(second));
    first.Stop(true);
    EXPECT_EQ(camera.GetCampfireController(), TrackOf(second));
    second.Stop(true);
    EXPECT_EQ(camera.GetCampfireController(), nullptr);
}

// Key values that are not numbers (from half way on) leave the last good value: the camera keeps its place, angle
// and field of view, and the point on the rail keeps its speed.
TEST_F(CampfireCameraTrackTest, KeysThatAreNotNumbersKeepTheLastGoodValue)
{
    const auto goesBad = [](const float good, const char* bad) {
        const std::string v = std::to_string(good);
        return "linear { 0 " + v + " 0.5 " + v + " 0.6 " + bad + " 1 " + bad + " }";
    };
    Load({{"Spoiled", CameraOverride("Movement Controls.Movement Control Type", "-1") +
                          CameraOverride("Movement Controls.Offset", "[ " + goesBad(1.0f, "nan") + " " +
                                                                         CameraConstantKey(0.0f) + " " +
                                                                         CameraConstantKey(0.0f) + " ]") +
                          CameraOverride("General Settings.FOV", goesBad(40.0f, "inf")) +
                          CameraOverride("General Settings.Angle",
                                         "[ " + goesBad(10.0f, "nan") + " " + CameraConstantKey(0.0f) + " ]")},
          {"SpoiledRail", CameraOverride("Movement Controls.Movement Control Type", "1") +
                              CameraOverride("Movement Controls.Spline.Curve Name", "\"Rail\"") +
                              CameraOverride("Movement Controls.Spline.Speed", goesBad(2.0f, "nan"))}});
    Lumora::FxInstance fx = Play("Spoiled");
    Campfire_FxCameraController* const track = TrackOf(fx);
    ASSERT_NE(track, nullptr);
    for (const float seconds : {2.0f, 4.0f}) {
        SCOPED_TRACE(seconds);
        Run(seconds);
        ExpectNearVector(track->GetOffset(), Vector3D(1.0f, 0.0f, 0.0f));
        EXPECT_NEAR(track->GetHorizontalAngle(), 10.0f, 1e-5f);
        EXPECT_NEAR(camera.GetFieldOfView(), DegreesToRadians(40.0f), 1e-5f);
        ExpectNearVector(camera.GetCameraPosition(), rootPosition + Vector3D(1.0f, 0.0f, 0.0f));
    }
    fx.Stop(true);

    Lumora::FxInstance rail = Play("SpoiledRail");
    Campfire_FxCameraController* const railTrack = TrackOf(rail);
    ASSERT_NE(railTrack, nullptr);
    Run(4.5f);
    EXPECT_NEAR(railTrack->GetSplineDistance(), 9.0f, 1e-4f);
    ExpectNearVector(camera.GetCameraPosition(), Vector3D(9.0f, 0.0f, 0.0f));
    rail.Stop(true);
}

// A player behind a camera the track placed is off screen; "Allow Players to be Off Screen" keeps its off-screen time
// at 0 (no arrow counts), without it the time counts.
TEST_F(CampfireCameraTrackTest, AllowingPlayersOffScreenStopsTheirTimeCounting)
{
    const std::string drive = CameraOverride("Movement Controls.Movement Control Type", "-1");
    Load({{"Counting", drive},
          {"Allowed", drive + CameraOverride("General Settings.Allow Players to be Off Screen", "1")}});
    const struct {
        const char* fx;
        bool counts;
    } cases[] = {{"Counting", true}, {"Allowed", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fx);
        camera.ResetToPosition(playerPosition);
        player->SetOffScreenTime(0.0f);
        Lumora::FxInstance fx = Play(row.fx);
        ASSERT_NE(TrackOf(fx), nullptr);
        Run(1.0f);
        EXPECT_TRUE(player->IsOffScreen());
        EXPECT_EQ(player->GetOffScreenTime() > 0.0f, row.counts);
        fx.Stop(true);
        fx.Destroy();
    }
}

// Outside a moment the track still takes the camera, from where it was made (the origin), and finds no objects.
TEST_F(CampfireCameraTrackTest, WithoutAMomentTheBaseStaysAtTheOrigin)
{
    Load({{"Alone", CameraOverride("Movement Controls.Movement Control Type", "2") +
                        CameraOverride("Movement Controls.Follow Object.Object To Follow", "12")}});
    Lumora::FxInstance fx = Play("Alone", nullptr);
    Campfire_FxCameraController* const track = TrackOf(fx);
    ASSERT_NE(track, nullptr);
    Run(0.5f);
    EXPECT_EQ(camera.GetCampfireController(), track);
    EXPECT_FALSE(track->GetFollowObject().IsValid());
    ExpectNearVector(track->GetBasePosition(), Vector3D());
    fx.Stop(true);
}

// Preview edits: the values the camera reads each frame apply at once; what the track resolved at its start needs
// the instance rebuilt.
TEST_F(CampfireCameraTrackTest, PreviewEditsOfLiveValuesApplyInPlace)
{
    Load({{"Edited", ""}});
    Lumora::FxInstance fx = Play("Edited");
    Campfire_FxCameraController* const track = TrackOf(fx);
    ASSERT_NE(track, nullptr);
    const struct {
        const char* property;
        bool inPlace;
    } cases[] = {
        {"General Settings.FOV", true},
        {"General Settings.Angle", true},
        {"Movement Controls.Offset", true},
        {"Movement Controls.Spline.Speed", true},
        {"Movement Controls.Movement Control Type", false},
        {"Movement Controls.Spline.Curve Name", false},
        {"Movement Controls.Spline.Curve Start Position", false},
        {"Movement Controls.Follow Object.Object To Follow", false},
        {"Movement Controls.Follow Object.Object To Follow Name (Outside of CFM)", false},
        {"View Controls.Look At Object.Look At Specified Object", false},
        {"View Controls.Look At Object.Object To Look At", false},
        {"View Controls.Look At Object.Object To Look At Name (Outside of CFM)", false},
    };
    for (const auto& row : cases)
        EXPECT_EQ(track->OnPropertyChanged(row.property), row.inPlace) << row.property;
}

} // namespace
} // namespace Kestrum::Test
