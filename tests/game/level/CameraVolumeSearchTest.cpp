/*
 * Sets up a camera with box volumes and spline volumes and checks which one is current after a
 * search or a rebuild. The fixture supplies services, a spawn point and a players' position, so
 * that no level has to be loaded. Most fixture tests follow one path: add volumes, rebuild the
 * volume tree, make one volume current by name, then let the camera choose again and compare the
 * name. The camera refers to curves that the fixture owns, so a camera must go before the curves
 * it was given. The last two tests do without the fixture and check how level names and objects
 * turn into volumes.
 */
#include "core/files/FilePath.h"
#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/NamedIniRegistry.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/SpawnManager.h"
#include "game/services/GameServices.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/ModelComponent.h"
#include "world/level/LevelDataFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The level of these tests: its spawn manager holds player 0's spawn point.
class CameraVolumeLevel final : public QuietLevel {
public:
    SpawnManager* GetSpawnManager() const override { return spawns; }
    // May be null: the rebuild then finds no spawn point and leaves the curves in the order they
    // were added.
    SpawnManager* spawns = nullptr;
};

// The local players stand where the test puts them.
class CameraVolumeView final : public ViewService {
public:
    PlayerHUD* GetGameHUD() const override { return nullptr; }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override { return players; }
    Vector3D players = Vector3D::Zero;
};

// Filled by position in the case tables, so the order of the fields matters: {"P", 500, 600, true,
// 400.0f} is a prioritized box from x 500 to 600 with a priority distance of 400. Fields left out
// keep the defaults given here.
struct BoxVolumeCase {
    const char* name;
    float minX;
    float maxX;
    bool prioritize = false;
    float priorityMinimumDistance = 10000.0f;
    bool disabled = false;
    bool doNotAutoTransition = false;
};

// A camera with its volumes outside any level: curves made here, box volumes added directly, player 0's spawn
// point and the players' position given by the test.
class CameraVolumeSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The result tells whether this call made the table. It is kept so that TearDown destroys
        // only what this fixture created; the registry below is treated the same way.
        m_ownTable = HandleTable::Create();
        m_ownRegistry = NamedIniRegistry::Create();
        spawnObject = std::make_unique<Object>();
        spawnObject->SetName(String("levels\\cameratest.Spawn_Player"));
        spawns.AddPlayerSpawnObject(*spawnObject);
        level.spawns = &spawns;
        services.level = &level;
        services.view = &view;
        GameServices::Set(&services);
        // Made last, when the services are already in place, and destroyed first in TearDown.
        camera = std::make_unique<CorvaneCamera>();
    }
    void TearDown() override
    {
        // The camera goes while the services, the curves and the registry still exist, because its
        // spline volumes point to curves it does not own. Curves and spawn object follow, and the
        // handle table goes last.
        camera.reset();
        GameServices::Set(nullptr);
        // The keys are removed even when the registry belongs to someone else, so texts of one
        // test do not stay behind in a registry that outlives it. This has to come before the
        // registry may be destroyed below.
        for (const NamedIniKey& key : m_registered)
            NamedIniRegistry::GetInstance()->Unregister(key);
        curves.clear();
        spawnObject.reset();
        if (m_ownRegistry)
            NamedIniRegistry::Destroy();
        if (m_ownTable)
            HandleTable::Destroy();
    }

    // The camera's defaults with that hysteresis, in effect after a reset.
    void UseDefaults(const float hysteresis)
    {
        CameraSettings defaults;
        defaults.autoTransitionHysteresis = hysteresis;
        camera->ApplyProjectionSettings(&defaults, 16.0f, 9.0f);
        camera->ResetToPosition(Vector3D::Zero);
    }

    // A straight level curve, with a registered settings text when one is given.
    const NurbsCurve* MakeLine(const char* name, const Vector3D& from, const Vector3D& to, const char* settings = nullptr)
    {
        auto curve = std::make_unique<NurbsCurve>();
        curve->SetName(String(name));
        // Order 2 means degree 1, so two control points give a straight segment.
        curve->SetOrder(2);
        // Four floats for each control point: the position and a weight of 1, which leaves the
        // curve without any rational distortion.
        const float points[] = {from.x, from.y, from.z, 1.0f, to.x, to.y, to.z, 1.0f};
        curve->SetControlPoints(points, 2);
        // The knot count is control points plus order, 2 + 2 = 4. Repeating the end knots makes
        // the curve start exactly at from and end exactly at to.
        const float knots[] = {0.0f, 0.0f, 1.0f, 1.0f};
        for (std::int32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(curve->SetKnot(i, knots[i]));
        EXPECT_TRUE(curve->Build(Matrix4D::Identity, true));
        if (settings) {
            const NamedIniKey key = MakeSettingsKey(FilePath::CreateContentFilePath(String("levels\\cameratest.level")),
                                                    String(name));
            EXPECT_EQ(NamedIniRegistry::GetInstance()->Register(key, String(settings)), NamedIniRegistry::Registered);
            m_registered.push_back(key);
            // Only curves with a settings text get a key; the others show what a volume looks like
            // without registered settings.
            curve->SetSettingsKey(key);
        }
        // The vector owns the curve while callers and the camera keep the raw pointer. Growth of
        // the vector moves the unique_ptrs and not the curves, so pointers returned earlier stay
        // valid until curves is cleared.
        curves.push_back(std::move(curve));
        return curves.back().get();
    }
    const NurbsCurve* AddLine(const char* name, const Vector3D& from, const Vector3D& to, const char* settings = nullptr)
    {
        const NurbsCurve* const curve = MakeLine(name, from, to, settings);
        camera->AddSplineVolume(curve);
        return curve;
    }
    // A box across the player plane (y and z from -100 to 100) between two x.
    void AddBox(const BoxVolumeCase& box, const float minZ = -100.0f, const float maxZ = 100.0f)
    {
        // Starts from the record's own defaults, not from those given to the camera in
        // UseDefaults, so a box differs from them only in the fields of its case.
        CameraSettings settings;
        settings.prioritize = box.prioritize;
        settings.priorityMinimumDistance = box.priorityMinimumDistance;
        settings.doNotAutoTransition = box.doNotAutoTransition;
        if (box.disabled)
            settings.disabled = true;
        camera->AddBoxVolume(String(box.name), AABB({box.minX, -100.0f, minZ}, {box.maxX, 100.0f, maxZ}), settings);
    }
    // Empty while no volume is current, which is what the cases expecting "" compare with.
    std::string CurrentVolume() const { return camera->GetCurrentVolumeName().CStr(); }
    std::vector<std::string> SplineOrder() const
    {
        // Follows the order in which the camera stores its spline volumes, which a rebuild may
        // change.
        std::vector<std::string> names;
        for (const CorvaneCamera::SplineVolume& volume : camera->GetSplineVolumes())
            names.emplace_back(volume.curve->GetName().CStr());
        return names;
    }

    std::unique_ptr<Object> spawnObject;
    SpawnManager spawns;
    CameraVolumeLevel level;
    CameraVolumeView view;
    GameServices services;
    std::unique_ptr<CorvaneCamera> camera;
    std::vector<std::unique_ptr<NurbsCurve>> curves;

private:
    bool m_ownTable = false;
    bool m_ownRegistry = false;
    std::vector<NamedIniKey> m_registered;
};

// Box candidates around a focus at the origin: priority, distance, hysteresis and the flags that keep a volume
// out of the search.
TEST_F(CameraVolumeSearchTest, TheCandidateRulesPickTheVolumeThatTakesOver)
{
    // An empty current means that no volume is current before the search. currentDistance is the
    // plain distance to beat, with FLT_MAX for no limit.
    struct Case {
        const char* name;
        std::vector<BoxVolumeCase> boxes;
        const char* current;
        float currentDistance;
        float hysteresis;
        const char* expected;
    };
    // Distances run from the origin to the nearest face. In the tie, A starts at 100 and B ends at
    // -100, so both are 100 away. P at 500 qualifies with a priority distance of 1000 but not with
    // 400. With hysteresis 0.5 and 250 to beat, the boxes at 200 and 124 lie on either side of
    // 125. In the last case the limit is FLT_MAX, so distance cannot be the reason why C stays.
    const Case cases[] = {
        {"a tie keeps the first reported", {{"A", 100, 200}, {"B", -200, -100}}, "", FLT_MAX, 1.0f, "A"},
        {"... whichever comes first", {{"B", -200, -100}, {"A", 100, 200}}, "", FLT_MAX, 1.0f, "B"},
        {"the nearer wins", {{"A", 300, 400}, {"B", -200, -100}}, "", FLT_MAX, 1.0f, "B"},
        {"a prioritized box within its distance beats a nearer one",
         {{"A", 100, 200}, {"P", 500, 600, true, 1000.0f}}, "", FLT_MAX, 1.0f, "P"},
        {"a prioritized box beyond its distance is never recorded", {{"P", 500, 600, true, 400.0f}}, "", FLT_MAX, 1.0f, ""},
        {"... and leaves the plain one farther away", {{"A", 800, 900}, {"P", 500, 600, true, 400.0f}}, "", FLT_MAX, 1.0f, "A"},
        {"a plain box is recorded at any distance", {{"A", 500, 600, false, 10.0f}}, "", FLT_MAX, 1.0f, "A"},
        {"a disabled box is passed over", {{"D", 100, 200, false, 10000.0f, true}, {"A", 300, 400}}, "", FLT_MAX, 1.0f, "A"},
        {"a box refusing auto transitions is passed over",
         {{"N", 100, 200, false, 10000.0f, false, true}, {"A", 300, 400}}, "", FLT_MAX, 1.0f, "A"},
        {"hysteresis 1: as close as the target is not enough", {{"C", -500, -400}, {"A", 250, 300}}, "C", 250.0f, 1.0f, "C"},
        {"hysteresis 1: strictly closer takes over", {{"C", -500, -400}, {"A", 249, 300}}, "C", 250.0f, 1.0f, "A"},
        {"hysteresis 0.5: needs less than half", {{"C", -500, -400}, {"A", 200, 300}}, "C", 250.0f, 0.5f, "C"},
        {"hysteresis 0.5: under half takes over", {{"C", -500, -400}, {"A", 124, 300}}, "C", 250.0f, 0.5f, "A"},
        {"a current volume refusing auto transitions holds",
         {{"C", -500, -400, false, 10000.0f, false, true}, {"A", 100, 200}}, "C", FLT_MAX, 1.0f, "C"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new camera for each case, so no volume or current name is carried over from the one
        // before.
        camera = std::make_unique<CorvaneCamera>();
        UseDefaults(test.hysteresis);
        for (const BoxVolumeCase& box : test.boxes)
            AddBox(box);
        camera->RebuildVolumeTree();
        // TransitionTo is skipped for an empty name, which leaves the camera without a current
        // volume. Otherwise the assertion makes sure that the case really starts from the named
        // volume, as an unchanged name is the expected result of several cases.
        if (*test.current) {
            camera->TransitionTo(String(test.current), 0.0f);
            ASSERT_EQ(CurrentVolume(), test.current);
        }
        // The search takes a squared distance. FLT_MAX is passed as it is, because squaring it
        // would overflow to infinity.
        const float distanceSquared = test.currentDistance == FLT_MAX ? FLT_MAX : test.currentDistance * test.currentDistance;
        // The search box reaches 1500 along x while the farthest candidate starts at 800. Every
        // box of the table is therefore within reach, and the candidate rules alone decide.
        camera->CheckAutoTransition(AABB::CreateFromCenterAndHalfExtents(Vector3D::Zero, {1500.0f, 7500.0f, 1500.0f}),
                                    Vector3D::Zero, distanceSquared);
        EXPECT_EQ(CurrentVolume(), test.expected);
    }
}

// A box on the curve may take over only while the camera is within the tolerance (50) of either end of the
// curve, and only where the curve runs through it; a prioritized current curve holds against any box.
TEST_F(CameraVolumeSearchTest, ABoxTakesOverFromACurveOnlyNearItsEnds)
{
    // players is the x of the players, who stand on the curve. boxMinZ moves the box, 200 high, up
    // and off the curve.
    struct Case {
        const char* name;
        float players;
        float boxMinZ;
        const char* curveSettings;
        const char* expected;
    };
    // The curve runs from x 0 to 1000 and the box covers x 400 to 600. Players at 20 and 980 are
    // 20 from an end, within the tolerance of 50; at 100 and 900 they are 100 away. At 500 they
    // stand inside the box, and the curve still holds. With boxMinZ 200 the box spans z 200 to
    // 400, so the curve at z 0 misses it.
    const Case cases[] = {
        {"near the start", 20.0f, -100.0f, nullptr, "Box"},
        {"near the end", 980.0f, -100.0f, nullptr, "Box"},
        {"past the start's tolerance", 100.0f, -100.0f, nullptr, "L.CameraPath"},
        {"in the middle", 500.0f, -100.0f, nullptr, "L.CameraPath"},
        {"before the end's tolerance", 900.0f, -100.0f, nullptr, "L.CameraPath"},
        {"near the start, but the curve passes beside the box", 20.0f, 200.0f, nullptr, "L.CameraPath"},
        {"near the start of a prioritized curve", 20.0f, -100.0f, "[Camera]\nPrioritize=1\n", "L.CameraPath"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Replacing the camera first destroys the old one while its curves still exist; only then
        // are the curves cleared.
        camera = std::make_unique<CorvaneCamera>();
        UseDefaults(1.0f);
        curves.clear();
        AddLine("L.CameraPath", {0.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 0.0f}, test.curveSettings);
        AddBox({"Box", 400.0f, 600.0f}, test.boxMinZ, test.boxMinZ + 200.0f);
        camera->RebuildVolumeTree();
        // Must be set before the transition, since the distance along the curve on entry is taken
        // from the players' position.
        view.players = Vector3D(test.players, 0.0f, 0.0f);
        // Given in lower case on purpose: the lookup ignores case, while the current name keeps
        // the curve's own spelling.
        camera->TransitionTo(String("l.camerapath"), 0.0f);
        ASSERT_EQ(CurrentVolume(), "L.CameraPath");
        // The curve starts at x 0 and is straight along x, so the distance along it equals the
        // players' x.
        EXPECT_NEAR(camera->GetSplineDistance(), test.players, 0.01f);
        camera->SelectVolumeAt(view.players);
        EXPECT_EQ(CurrentVolume(), test.expected);
    }
}

// From a box, a curve takes over when its point nearest the box's centre lies inside the box.
TEST_F(CameraVolumeSearchTest, ACurveTakesOverFromABoxItRunsThrough)
{
    struct Case {
        float curveZ;
        const char* expected;
    };
    // The box spans x 0 to 1000 and z -100 to 100, with its centre at (500, 0, 0). The curve
    // starts at x 400, so its nearest point to the centre is (500, 0, curveZ). That point is
    // inside for z 0 and 90 and outside for z 500.
    const Case cases[] = {{0.0f, "X.CameraRail"}, {90.0f, "X.CameraRail"}, {500.0f, "Box"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.curveZ);
        camera = std::make_unique<CorvaneCamera>();
        UseDefaults(1.0f);
        curves.clear();
        AddLine("X.CameraRail", {400.0f, 0.0f, test.curveZ}, {2000.0f, 0.0f, test.curveZ});
        AddBox({"Box", 0.0f, 1000.0f});
        camera->RebuildVolumeTree();
        camera->TransitionTo(String("BOX"), 0.0f);
        ASSERT_EQ(CurrentVolume(), "Box");
        camera->SelectVolumeAt(Vector3D(600.0f, 0.0f, 0.0f));
        EXPECT_EQ(CurrentVolume(), test.expected);
    }
}

// The curves are ordered from player 0's spawn point: the one with the nearer end first, then on from the
// chosen curve's first point; the current curve stays current wherever it lands, and the tree's spline ids follow
// the new order.
TEST_F(CameraVolumeSearchTest, RebuildingOrdersTheCurvesByANearestNeighbourChain)
{
    spawnObject->SetPosition(Vector3D(0.0f, 0.0f, 0.0f));
    // From the spawn point at 0, FromSpawn is at distance 0 and comes first. From its first point,
    // again 0, BehindStart ends 100 away and AfterEnd starts 1000 away, so BehindStart is next.
    // From -500 AfterEnd is 1500 away and Far 2600. Had the chain gone on from FromSpawn's last
    // point, 900, AfterEnd would be only 100 away and come second.
    AddLine("Far", {2100.0f, 0.0f, 0.0f}, {3000.0f, 0.0f, 0.0f});
    AddLine("AfterEnd", {1000.0f, 0.0f, 0.0f}, {2000.0f, 0.0f, 0.0f});
    AddLine("FromSpawn", {0.0f, 0.0f, 0.0f}, {900.0f, 0.0f, 0.0f});
    AddLine("BehindStart", {-500.0f, 0.0f, 0.0f}, {-100.0f, 0.0f, 0.0f});
    AddBox({"Box", 5000.0f, 6000.0f});
    view.players = Vector3D(1500.0f, 0.0f, 0.0f);
    // Made current before the rebuild, while AfterEnd is at index 1. The sort moves it to index 2,
    // so the camera has to follow the volume to its new slot.
    camera->TransitionTo(String("AfterEnd"), 0.0f);

    camera->RebuildVolumeTree();
    EXPECT_EQ(SplineOrder(), (std::vector<std::string>{"FromSpawn", "BehindStart", "AfterEnd", "Far"}));
    ASSERT_NE(camera->GetCurrentSpline(), nullptr);
    EXPECT_EQ(camera->GetCurrentSpline()->curve->GetName(), String("AfterEnd"));
    EXPECT_EQ(camera->GetCurrentSpline(), &camera->GetSplineVolumes()[2]);

    std::vector<std::uint32_t> ids;
    // This query box touches AfterEnd alone, so the one id reported must carry its index after the
    // sort. The callback captures nothing and gets the result vector through the first of the
    // three context pointers; a mask of ~0u asks for all mask bits.
    camera->GetVolumeTree().Query(
        nullptr, AABB({1400.0f, -10.0f, -10.0f}, {1500.0f, 10.0f, 10.0f}),
        [](const CameraVolumeTree::Item& item, std::uint32_t, void* const found, void*, void*) {
            static_cast<std::vector<std::uint32_t>*>(found)->push_back(item.id);
        },
        ~0u, &ids, nullptr, nullptr);
    EXPECT_EQ(ids, std::vector<std::uint32_t>{CorvaneCamera::MakeVolumeId(CorvaneCamera::SplineKind, 2)});
    ids.clear();
    // Boxes share the tree with the curves. The kind within the id keeps box 0 apart from spline
    // 0.
    camera->GetVolumeTree().Query(
        nullptr, AABB({5500.0f, 0.0f, 0.0f}, {5501.0f, 1.0f, 1.0f}),
        [](const CameraVolumeTree::Item& item, std::uint32_t, void* const found, void*, void*) {
            static_cast<std::vector<std::uint32_t>*>(found)->push_back(item.id);
        },
        ~0u, &ids, nullptr, nullptr);
    EXPECT_EQ(ids, std::vector<std::uint32_t>{CorvaneCamera::MakeVolumeId(CorvaneCamera::BoxKind, 0)});

    // Equal distances keep the earlier entry; without a spawn point nothing changes.
    camera = std::make_unique<CorvaneCamera>();
    // Right starts at 100 and Left ends at -100, so both are 100 from the spawn point and the
    // order of adding decides.
    AddLine("Right", {100.0f, 0.0f, 0.0f}, {500.0f, 0.0f, 0.0f});
    AddLine("Left", {-500.0f, 0.0f, 0.0f}, {-100.0f, 0.0f, 0.0f});
    camera->RebuildVolumeTree();
    EXPECT_EQ(SplineOrder(), (std::vector<std::string>{"Right", "Left"}));
    camera = std::make_unique<CorvaneCamera>();
    AddLine("Left", {-500.0f, 0.0f, 0.0f}, {-100.0f, 0.0f, 0.0f});
    AddLine("Right", {100.0f, 0.0f, 0.0f}, {500.0f, 0.0f, 0.0f});
    // With a spawn point at the origin this curve would come first, only 10 away. That it stays
    // last shows that no sorting took place.
    AddLine("Near", {10.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f});
    level.spawns = nullptr;
    camera->RebuildVolumeTree();
    EXPECT_EQ(SplineOrder(), (std::vector<std::string>{"Left", "Right", "Near"}));
    // Without a spawn point the tree is not filled either: three curves are held, yet the root has
    // no items.
    EXPECT_EQ(camera->GetVolumeTree().GetNodes()[0].items.GetSize(), 0u);
}

// A curve's volume takes the "Camera" section of the curve's registered settings over the camera's defaults;
// without registered settings it has the record's own defaults.
TEST_F(CameraVolumeSearchTest, CurveVolumesTakeTheirCameraSectionOverTheDefaults)
{
    CameraSettings defaults;
    defaults.fieldOfView = 33.0f;
    defaults.maxSpeed = 123.0f;
    camera->ApplyProjectionSettings(&defaults, 16.0f, 9.0f);
    // Three sources meet here. MaxSpeed 7 from the text replaces the camera's 123, the field of
    // view of 33 comes through from the camera because the text does not name it, and B, without a
    // text, gets neither 33 nor 123.
    AddLine("A.CameraPath", {0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, "[Camera]\nPrioritize=1\nMaxSpeed=7\n");
    AddLine("B.CameraPath", {0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f});
    // A null curve is ignored, so the count below stays at two.
    camera->AddSplineVolume(nullptr);
    const auto& volumes = camera->GetSplineVolumes();
    ASSERT_EQ(volumes.GetSize(), 2u);
    EXPECT_TRUE(volumes[0].settings.prioritize);
    EXPECT_EQ(volumes[0].settings.maxSpeed, 7.0f);
    EXPECT_EQ(volumes[0].settings.fieldOfView, 33.0f);
    EXPECT_FALSE(volumes[1].settings.prioritize);
    EXPECT_EQ(volumes[1].settings.fieldOfView, CameraSettings().fieldOfView);
    EXPECT_EQ(volumes[1].settings.maxSpeed, CameraSettings().maxSpeed);
}

// The current volumes are held by address: adding volumes keeps them; clearing drops them.
TEST_F(CameraVolumeSearchTest, TheCurrentVolumeSurvivesAddingAndNamesCompareWithoutCase)
{
    AddBox({"cameravolume_Ledge", 0.0f, 100.0f});
    AddLine("L.CameraPath", {0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f});
    // The whole name has to match, apart from case: a longer name fails. The name of a curve is
    // not found among the boxes.
    EXPECT_TRUE(camera->HasBoxVolume(String("CAMERAVOLUME_ledge")));
    EXPECT_FALSE(camera->HasBoxVolume(String("cameravolume_Ledge2")));
    EXPECT_FALSE(camera->HasBoxVolume(String("L.CameraPath")));

    camera->TransitionTo(String("cameravolume_ledge"), 0.0f);
    for (int i = 0; i < 40; ++i)
        AddBox({"More", 1000.0f + 10.0f * float(i), 1005.0f + 10.0f * float(i)});
    // Compares with the address of the first element as it is now, so it holds only if the current
    // pointer follows the element should the storage move.
    ASSERT_EQ(camera->GetCurrentBox(), &camera->GetBoxVolumes()[0]);
    // Reads through the pointer: 100 belongs to the ledge, as the added boxes start at 1000.
    EXPECT_EQ(camera->GetCurrentBox()->max.x, 100.0f);

    camera->TransitionTo(String("L.CameraPath"), 0.0f);
    for (int i = 0; i < 40; ++i)
        AddLine("M.CameraPath", {10.0f * float(i), 0.0f, 0.0f}, {10.0f * float(i) + 5.0f, 0.0f, 0.0f});
    ASSERT_EQ(camera->GetCurrentSpline(), &camera->GetSplineVolumes()[0]);

    camera->RebuildVolumeTree();
    // With 41 boxes and 41 curves the tree has to split. Without this check, the single node
    // expected after clearing would prove nothing.
    EXPECT_GT(camera->GetVolumeTree().GetNodes().GetSize(), 1u);
    camera->ClearSplineVolumes();
    EXPECT_EQ(camera->GetCurrentSpline(), nullptr);
    EXPECT_TRUE(camera->GetSplineVolumes().IsEmpty());
    // Clearing the curves alone brings the tree back to its root, though the 41 boxes are still
    // held. The tree needs another rebuild before it can report them.
    EXPECT_EQ(camera->GetVolumeTree().GetNodes().GetSize(), 1u);
    camera->ClearBoxVolumes();
    EXPECT_EQ(camera->GetCurrentBox(), nullptr);
    // Names and settings are separate lists beside the boxes, and clearing the boxes must empty
    // them too.
    EXPECT_TRUE(camera->GetBoxVolumeNames().IsEmpty());
    EXPECT_TRUE(camera->GetBoxVolumeSettings().IsEmpty());
}

// The cases pin down one rule: the part after the last dot, or the whole name if it has no dot,
// must begin with "Camera". Thus "a.b.Camera" passes and "x.Camera.Path" fails on "Path". Unlike
// the lookup of volumes by name, this test minds case, and a trailing dot leaves nothing to match.
TEST(CameraVolumeLoadingTest, LevelCurvesNamedCameraBecomeSplineVolumes)
{
    struct Case {
        const char* name;
        bool camera;
    };
    const Case cases[] = {
        {"levels\\gameplaytest.CameraPath", true}, {"levels\\gameplaytest.MainCamera", false},
        {"CameraRail", true},                      {"a.b.Camera", true},
        {"x.Camera.Path", false},                  {"x.camerapath", false},
        {"Camera.", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(IsCameraCurveName(String(test.name)), test.camera) << test.name;
}

// A "cameravolume" object whose mesh has no registered settings gives no volume and stays visible.
TEST(CameraVolumeLoadingTest, AVolumeObjectWithoutMeshSettingsGivesNoVolume)
{
    const bool ownTable = HandleTable::Create();
    {
        // The inner block ends the lives of the object and the camera before the handle table is
        // destroyed.
        Object object;
        object.SetName(String("levels\\gameplaytest.cameravolume_Ledge"));
        auto* const model = new (MemoryBudgets::Game) ModelComponent(String("cameravolume_Ledge"));
        object.AddComponent(model);
        // Set explicitly, so that the last expectation shows that the reading left the mesh
        // visible.
        model->SetVisible(true);
        Object* objects[] = {&object};
        CorvaneCamera camera;
        SpawnManager spawnManager;
        ReadSpawnPointsOf(objects, 1, nullptr, &camera, spawnManager);
        EXPECT_TRUE(camera.GetBoxVolumes().IsEmpty());
        EXPECT_TRUE(model->IsVisible());
    }
    if (ownTable)
        HandleTable::Destroy();
}

} // namespace
} // namespace Kestrum::Test
