#include "core/files/FileManager.h"
#include "core/objects/Object.h"
#include "engine/gui/GUIManager.h"
#include "core/content/ContentLoadManager.h"
#include "fx/engine/FxEffectHost.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxSpawnData.h"
#include "game/app/spine/CorvaneFxScreenShakeManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "platform/window/Window.h"
#include "render/device/D3D9Device.h"
#include "render/device/RenderTarget.h"
#include "render/draw/Camera.h"
#include "render/draw/Renderer.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/HeldCameraSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/LightComponent.h"
#include "world/components/ModelComponent.h"
#include "world/scene/SceneManager.h"
#include "world/scene/kdTreeSceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <iterator>
#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

struct PixelCount {
    std::uint32_t count = 0;
    double sumX = 0.0;
    double sumY = 0.0;
    double GetMeanY() const { return count ? sumY / count : 0.0; }
    double GetMeanX() const { return count ? sumX / count : 0.0; }
};

// Holds the effects the test plays without a component while they play.
class EffectHost : public IFxEffectHost {
public:
    ~EffectHost() override
    {
        for (FxEffectListener* const listener : m_listeners)
            delete listener;
    }
    void AddEffectListener(FxEffectListener* listener) override
    {
        if (listener)
            m_listeners.push_back(listener);
    }
    bool RemoveEffectListener(FxEffectListener* listener) override
    {
        const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
        if (found == m_listeners.end())
            return false;
        m_listeners.erase(found);
        delete listener;
        return true;
    }

private:
    std::vector<FxEffectListener*> m_listeners;
};

FxReference SampleEffect(const char* const name)
{
    FxReference reference;
    reference.bank = FilePath::CreateAlternateContentFilePath(String("Fx\\Corvane.fxb"));
    reference.name = HString(name);
    return reference;
}

// The game on the packed sample content, headless, with its per-user data in a temporary folder: started,
// initialized and run until the level flow has built the van. The test then frames the sample content with
// a fixed camera, plays the sample bank's sparks on the barrel and its heavy impact, and places the sample
// sentry (its animation from the packaged content).
class CorvaneGameFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), {"game", "-van"}));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        for (int frame = 0; frame < 10 && !m_application->IsPlaying(); ++frame)
            m_application->Update(1.0f / 30.0f);
        ASSERT_TRUE(m_application->IsPlaying());
        ASSERT_EQ(m_application->GetLevelLoadCount(), 1u);
        FrameSampleContent();
        PlaySampleEffects();
        PlaceSentry();
    }
    void TearDown() override
    {
        if (m_application)
            m_application->Shutdown();
    }

    // The sample content at the origin, seen from the front and above.
    static inline const Vector3D SampleFramingEye{0.0f, -600.0f, 300.0f};
    static inline const Vector3D SampleFramingLook{330.0f, 0.0f, 120.0f};
    void FrameSampleContent()
    {
        Camera* const camera = m_application->GetCamera();
        ASSERT_NE(camera, nullptr);
        camera->SetPerspective(Pi / 3.0f, camera->GetAspectRatio(), 10.0f, 10000.0f);
        camera->SetPosition(SampleFramingEye);
        camera->LookAt(SampleFramingLook);
    }
    // Sparks thrown up from the barrel's lid (30 units above its origin) and a heavy landing's shake.
    void PlaySampleEffects()
    {
        ContentLoadManager* const content = ContentLoadManager::GetInstance();
        FxManager* const effects = m_application->GetFxManager();
        ASSERT_NE(content, nullptr);
        ASSERT_NE(effects, nullptr);
        const FxReference sparks = SampleEffect("Sparks.Fountain");
        const FxReference impact = SampleEffect("Impact.Heavy");
        ASSERT_TRUE(content->LoadSync(HString(FxManager::ContentType), ContentId(sparks.bank, sparks.name)));
        ASSERT_TRUE(content->LoadSync(HString(FxManager::ContentType), ContentId(impact.bank, impact.name)));
        Object* const barrel =
            m_application->GetEngine().GetSceneManager()->FindObjectByPath(String("levels\\sample\\sample.Barrel"), String());
        ASSERT_NE(barrel, nullptr);
        m_sparks = new FxParticleComponent();
        barrel->SetParticleComponent(m_sparks);
        EffectSettings settings;
        settings.effect = sparks;
        settings.positionOffset = Vector3D(0.0f, 0.0f, 30.0f);
        ASSERT_TRUE(m_application->StartEffect(settings, m_sparks, FxSpawnData::NoPlayer));
        m_barrel = barrel;
        ASSERT_TRUE(effects->SpawnFx(impact, &m_effectHost, String()));
    }
    void PlaceSentry()
    {
        SceneManager* const scene = m_application->GetEngine().GetSceneManager();
        Object* const sentry = scene->CreateObject(String("SampleSentry"));
        auto* const animation = new AnimationComponent();
        sentry->SetAnimationComponent(animation);
        sentry->SetRelevant(true);
        ASSERT_TRUE(animation->SetNetwork(
            FilePath::CreateFromPath(GameDirectory::Content, String("Animation\\Sentry.mor")), true));
        animation->SendRequest(animation->GetNodeIDByName("Behaviour"), animation->GetMessageIDByName("Wave"));
    }

    const TemporaryFolder m_userData{"game-frame"};
    const ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_userData.GetPath().string()};
    const ScopedPackageMounting m_mounting;
    EffectHost m_effectHost;
    std::unique_ptr<CorvaneGameApp> m_application;
    Object* m_barrel = nullptr;
    FxParticleComponent* m_sparks = nullptr;
};

// Where a world point lands in the back buffer's pixels.
Vector3D ToPixels(const Camera& camera, const Viewport& viewport, const Vector3D& point)
{
    const Vector4D clip = camera.GetViewProjectionMatrix().Transform(Vector4D(point.x, point.y, point.z, 1.0f));
    const float width = static_cast<float>(viewport.width);
    const float height = static_cast<float>(viewport.height);
    return Vector3D(static_cast<float>(viewport.x) + (clip.x / clip.w + 1.0f) / 2.0f * width,
                    static_cast<float>(viewport.y) + (1.0f - clip.y / clip.w) / 2.0f * height, clip.z / clip.w);
}

// The game's own frame step on the packed sample content, headless: the shipped render configuration (its
// surfaces the size of the back buffer), the sparks the barrel of the van plays and the composite, read back
// from the frame.
TEST_F(CorvaneGameFrameTest, TheFrameShowsTheSparksAndTheComposite)
{
    CorvaneGameApp& application = *m_application;
    // The frame as the game shows it, with the GUI's sample screen in the middle.
    ASSERT_NE(GUIManager::GetInstance(), nullptr);
    ASSERT_FALSE(GUIManager::GetInstance()->IsDisplayOff());

    auto* const device = static_cast<D3D9Device*>(application.GetEngine().GetRenderDevice());
    Renderer* const renderer = application.GetEngine().GetRenderer();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->GetPassCount(), 13u);
    const Viewport backBuffer = device->GetBackBufferViewport();
    // The HUD's panels and markers (a player's name over the player, the gold nut counter) are drawn over the
    // scene; faded out, the frame shows the scene and the sample screen alone.
    ASSERT_NE(application.GetGameHUD(), nullptr);
    application.GetGameHUD()->StartFade(true, 0.0f, false);

    // Two thirds of a second. Each frame starts with the engine's tick, as in the game's loop: the effects'
    // emitters step once per engine frame.
    for (int frame = 0; frame < 20; ++frame) {
        application.GetEngine().Tick();
        application.Update(1.0f / 30.0f);
        application.Render(1.0f / 30.0f);
    }
    const RenderTarget2D* const sceneColor = renderer->GetRenderTarget(HString("SceneColor"));
    ASSERT_NE(sceneColor, nullptr);
    EXPECT_EQ(sceneColor->GetWidth(), backBuffer.width);
    EXPECT_EQ(sceneColor->GetHeight(), backBuffer.height);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(device->GetGfxDevice().ReadPixels(nullptr, 0, 0, backBuffer.targetWidth, backBuffer.targetHeight, pixels));
    ASSERT_EQ(pixels.size(), std::size_t{4} * backBuffer.targetWidth * backBuffer.targetHeight);

    // The scene pass's clear colour (0.1, 0.12, 0.16) reaches the frame only through the composite.
    PixelCount scene;
    for (std::uint32_t y = 0; y < backBuffer.targetHeight; ++y) {
        for (std::uint32_t x = 0; x < backBuffer.targetWidth; ++x) {
            const std::uint8_t* const p = &pixels[4 * (std::size_t{y} * backBuffer.targetWidth + x)];
            if (p[0] == 25 && p[1] == 30 && p[2] == 40)
                ++scene.count;
        }
    }
    EXPECT_GT(scene.count, backBuffer.targetWidth * backBuffer.targetHeight / 2);
    const Camera* const camera = application.GetCamera();
    ASSERT_NE(camera, nullptr);

    // The sparks play through the barrel's particle component, which the scene poses for the particle
    // renderer: young sparks are yellow (no other content of the frame is), and they rise from the barrel's
    // lid, 30 units above its origin.
    const Object* const barrel = m_barrel;
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(m_sparks->GetEmitterCount(), 1u);
    const Vector3D lid = ToPixels(*camera, backBuffer, barrel->GetPosition() + Vector3D(0.0f, 0.0f, 30.0f));
    PixelCount sparks;
    const std::uint32_t left = static_cast<std::uint32_t>(std::max(0.0f, lid.x - 100.0f));
    const std::uint32_t right = std::min(backBuffer.targetWidth, static_cast<std::uint32_t>(lid.x + 100.0f));
    for (std::uint32_t y = 0; y < backBuffer.targetHeight; ++y) {
        for (std::uint32_t x = left; x < right; ++x) {
            const std::uint8_t* const p = &pixels[4 * (std::size_t{y} * backBuffer.targetWidth + x)];
            if (p[0] >= 200 && p[1] >= 150 && p[2] + 40 < p[1]) {
                ++sparks.count;
                sparks.sumX += x;
                sparks.sumY += y;
            }
        }
    }
    EXPECT_GT(sparks.count, 200u);
    EXPECT_LT(sparks.GetMeanY(), lid.y - 10.0);
    EXPECT_NEAR(sparks.GetMeanX(), lid.x, 40.0);
}


// The mean colour of a square of pixels around a point.
struct WindowColour {
    double rgba[4] = {};
    bool inside = false;
};

WindowColour ReadWindow(const std::vector<std::uint8_t>& pixels, const std::uint32_t width, const std::uint32_t height,
                        const Vector3D& centre, const std::int32_t radius)
{
    WindowColour window;
    const std::int32_t cx = static_cast<std::int32_t>(centre.x);
    const std::int32_t cy = static_cast<std::int32_t>(centre.y);
    if (cx - radius < 0 || cy - radius < 0 || cx + radius >= static_cast<std::int32_t>(width) ||
        cy + radius >= static_cast<std::int32_t>(height))
        return window;
    window.inside = true;
    const double count = (2.0 * radius + 1.0) * (2.0 * radius + 1.0);
    for (std::int32_t y = cy - radius; y <= cy + radius; ++y) {
        for (std::int32_t x = cx - radius; x <= cx + radius; ++x) {
            const std::uint8_t* const p = &pixels[4 * (static_cast<std::size_t>(y) * width + x)];
            for (int c = 0; c < 4; ++c)
                window.rgba[c] += p[c] / count;
        }
    }
    return window;
}

double ColourDistance(const WindowColour& window, const double r, const double g, const double b)
{
    return std::abs(window.rgba[0] - r) + std::abs(window.rgba[1] - g) + std::abs(window.rgba[2] - b);
}

// The sample map's level geometry reaches the frame: the ground tile, the barrel and the bridge are in the
// G-buffer at their projected places (the lit-model effect's grey albedo), and the deferred lights make them
// visible in the frame, their colour following the lights: the campfire's warm glow alone tints the tile
// near it and leaves the bridge, far away, dark; with every light off the models show the clear colour.
// Points lie well inside each model, so the windows hold no edge.
TEST_F(CorvaneGameFrameTest, TheSampleMapsModelsAreLitAtTheirProjectedPlaces)
{
    CorvaneGameApp& application = *m_application;
    auto* const device = static_cast<D3D9Device*>(application.GetEngine().GetRenderDevice());
    Renderer* const renderer = application.GetEngine().GetRenderer();
    SceneManager* const scene = application.GetEngine().GetSceneManager();
    const Camera* const camera = application.GetCamera();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(camera, nullptr);
    const Viewport backBuffer = device->GetBackBufferViewport();
    const auto runFrames = [&](const int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            application.GetEngine().Tick();
            application.Update(1.0f / 30.0f);
            application.Render(1.0f / 30.0f);
        }
    };
    const auto readFrame = [&](std::vector<std::uint8_t>& pixels) {
        ASSERT_TRUE(device->GetGfxDevice().ReadPixels(nullptr, 0, 0, backBuffer.targetWidth, backBuffer.targetHeight,
                                                      pixels));
    };
    // The game camera follows the player: held at the fixture's framing, as a locked volume holds it. The heavy
    // impact's shake has run out: the camera rests at its base pose.
    auto* const gameCamera = dynamic_cast<CorvaneCamera*>(application.GetCamera());
    ASSERT_NE(gameCamera, nullptr);
    HoldGameCamera(*gameCamera, SampleFramingEye, SampleFramingLook, 60.0f);
    runFrames(30);
    ASSERT_TRUE(camera->GetCameraPosition().Equals(SampleFramingEye, 0.05f));

    struct ModelPoint {
        const char* object;
        Vector3D local;
        bool inFrame; // false: the sparks cover it in the frame; only the G-buffer shows it
    };
    // The tile's back right corner, towards the campfire,
    // the barrel's lower half and the bridge's western end.
    const ModelPoint points[] = {{"levels\\sample\\sample.GroundTile", Vector3D(80.0f, 80.0f, 0.0f), true},
                                 {"levels\\sample\\sample.Barrel", Vector3D(12.0f, 0.0f, -20.0f), false},
                                 {"levels\\sample\\sampleeast.Bridge", Vector3D(-150.0f, 0.0f, 0.0f), true}};
    std::vector<Vector3D> places;
    for (const ModelPoint& point : points) {
        const Object* const object = scene->FindObjectByPath(String(point.object), String());
        ASSERT_NE(object, nullptr) << point.object;
        ASSERT_NE(object->GetModelComponent(), nullptr) << point.object;
        const Vector3D world = Object::GetWorldTransform(object).TransformPosition(point.local);
        places.push_back(ToPixels(*camera, backBuffer, world));
    }

    // The G-buffer: the models' grey albedo (0.8) where they are, nothing beside the tile.
    const auto* const albedoTarget =
        dynamic_cast<const D3D9RenderTarget2D*>(renderer->GetRenderTarget(HString("GBufferAlbedo")));
    ASSERT_NE(albedoTarget, nullptr);
    std::vector<std::uint8_t> albedo;
    ASSERT_TRUE(device->GetGfxDevice().ReadPixels(albedoTarget->GetSurfaceA(), 0, 0, albedoTarget->GetWidth(),
                                                  albedoTarget->GetHeight(), albedo));
    for (std::size_t index = 0; index < places.size(); ++index) {
        const WindowColour window = ReadWindow(albedo, albedoTarget->GetWidth(), albedoTarget->GetHeight(), places[index], 3);
        ASSERT_TRUE(window.inside) << points[index].object;
        EXPECT_LT(ColourDistance(window, 204.0, 204.0, 204.0), 6.0) << points[index].object;
        EXPECT_GT(window.rgba[3], 250.0) << points[index].object;
    }
    const Vector3D besideTile = ToPixels(*camera, backBuffer, Vector3D(250.0f, -100.0f, -10.0f));
    const WindowColour empty = ReadWindow(albedo, albedoTarget->GetWidth(), albedoTarget->GetHeight(), besideTile, 3);
    ASSERT_TRUE(empty.inside);
    EXPECT_LT(empty.rgba[3], 1.0);

    // The frame with every light: the tile and the bridge are lit, far from the clear colour.
    constexpr double ClearR = 25.0, ClearG = 30.0, ClearB = 40.0;
    std::vector<std::uint8_t> pixels;
    readFrame(pixels);
    WindowColour allLights[3];
    for (std::size_t index = 0; index < places.size(); ++index) {
        if (!points[index].inFrame)
            continue;
        allLights[index] = ReadWindow(pixels, backBuffer.targetWidth, backBuffer.targetHeight, places[index], 3);
        ASSERT_TRUE(allLights[index].inside) << points[index].object;
        EXPECT_GT(ColourDistance(allLights[index], ClearR, ClearG, ClearB), 60.0) << points[index].object;
    }

    // Only the campfire's glow (1, 0.6, 0.3 at (200, 200, 50)): the tile turns warm, the bridge goes dark.
    std::vector<LightComponent*> lights;
    LightComponent* campfire = nullptr;
    for (const char* const name :
         {"levels\\sample\\sample.Sun", "levels\\sample\\sample.CampfireGlow", "levels\\sample\\sample.Searchlight",
          "levels\\sample\\sample.Crate.Crate01.CrateLamp", "levels\\sample\\sampleeast.BridgeLamp"}) {
        const Object* const object = scene->FindObjectByPath(String(name), String());
        ASSERT_NE(object, nullptr) << name;
        auto* const light = dynamic_cast<LightComponent*>(object->GetLightComponent());
        ASSERT_NE(light, nullptr) << name;
        lights.push_back(light);
        if (std::string(name).find("CampfireGlow") != std::string::npos)
            campfire = light;
    }
    for (LightComponent* const light : lights)
        light->SetIntensity(light == campfire ? 1.0f : 0.0f);
    runFrames(2);
    readFrame(pixels);
    const WindowColour warmTile = ReadWindow(pixels, backBuffer.targetWidth, backBuffer.targetHeight, places[0], 3);
    EXPECT_GT(ColourDistance(warmTile, ClearR, ClearG, ClearB), 30.0);
    EXPECT_GT(ColourDistance(warmTile, allLights[0].rgba[0], allLights[0].rgba[1], allLights[0].rgba[2]), 30.0);
    // What the glow adds follows its colour: red most, then green, then blue.
    EXPECT_GT(warmTile.rgba[0] - ClearR, warmTile.rgba[1] - ClearG + 8.0);
    EXPECT_GT(warmTile.rgba[1] - ClearG, warmTile.rgba[2] - ClearB + 4.0);
    const WindowColour darkBridge = ReadWindow(pixels, backBuffer.targetWidth, backBuffer.targetHeight, places[2], 3);
    EXPECT_LT(ColourDistance(darkBridge, ClearR, ClearG, ClearB), 6.0);

    // No light: the models add nothing to the clear colour.
    campfire->SetIntensity(0.0f);
    runFrames(2);
    readFrame(pixels);
    const WindowColour darkTile = ReadWindow(pixels, backBuffer.targetWidth, backBuffer.targetHeight, places[0], 3);
    EXPECT_LT(ColourDistance(darkTile, ClearR, ClearG, ClearB), 6.0);
}

// The running game's scene culls: once the sample map is instanced its tree is built over the map's objects
// (more than the root), and each frame's tick query tests the frustum of the camera the frame is drawn with
// and the key light's. The sample sentry, made a level-placed character with the barrel's mesh, is moved
// about: after the next frame its view flags follow the two frusta, and its animation (which a level-placed
// character runs only in view) stops once it is out of both.
TEST_F(CorvaneGameFrameTest, TheSceneCullsAgainstTheGameCameraAndTheKeyLight)
{
    CorvaneGameApp& application = *m_application;
    auto* const scene = dynamic_cast<kdTreeSceneManager*>(application.GetEngine().GetSceneManager());
    ASSERT_NE(scene, nullptr);
    EXPECT_GT(scene->GetTree().GetNodeCount(), 1u);
    const Camera* const camera = application.GetCamera();
    ASSERT_NE(camera, nullptr);
    const auto runFrames = [&](const int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            application.GetEngine().Tick();
            application.Update(1.0f / 30.0f);
            application.Render(1.0f / 30.0f);
        }
    };
    // The heavy impact's shake has run out: the camera rests.
    runFrames(30);
    const Object* const barrel = scene->FindObjectByPath(String("levels\\sample\\sample.Barrel"), String());
    ASSERT_NE(barrel, nullptr);
    ASSERT_NE(barrel->GetModelComponent(), nullptr);
    EXPECT_TRUE(barrel->IsInView());
    EXPECT_TRUE(scene->IsKeyLightFrustumEnabled());

    Object* const sentry = scene->FindObjectByPath(String("SampleSentry"), String());
    ASSERT_NE(sentry, nullptr);
    auto* const animation = dynamic_cast<AnimationComponent*>(sentry->GetAnimationComponent());
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(animation->HasNetwork());
    animation->SetLevelPlaced(true);
    sentry->SetModelComponent(barrel->GetModelComponent()->Clone());
    std::int32_t arm = -1;
    ASSERT_TRUE(animation->FindBoneIndex(String("ArmR"), arm));
    const auto armPose = [&]() {
        const Matrix3x4& bone = animation->GetBoneTransform(arm, true);
        return std::vector<float>(std::begin(bone.m), std::end(bone.m));
    };

    AABB local;
    ASSERT_TRUE(static_cast<const ModelComponent*>(sentry->GetModelComponent())->GetMeshBounds(local));
    struct Place {
        Vector3D position;
        const char* what;
    };
    // In front of the camera; far behind it and below the ground, out of every view; behind the camera to its
    // right, out of its view but inside the key light's box around the scene.
    const Place places[] = {{Vector3D(300.0f, 0.0f, 60.0f), "in view"},
                            {Vector3D(0.0f, -40000.0f, -20000.0f), "out of every view"},
                            {Vector3D(700.0f, -750.0f, 100.0f), "beside the view"},
                            {Vector3D(250.0f, 100.0f, 60.0f), "back in view"}};
    bool sawKeyLightOnly = false;
    for (const Place& place : places) {
        sentry->SetPosition(place.position);
        MarkObjectMoved(sentry);
        // One frame refreshes the moved bounds, the next one's query tests them.
        runFrames(2);
        const AABB bounds = AABB::Transform(Object::GetWorldTransform(sentry), local);
        const bool inCamera = camera->GetFrustum().Intersects(bounds) != Frustum::Outside;
        const bool inKeyLight = scene->GetKeyLightFrustum().Intersects(bounds) != Frustum::Outside;
        EXPECT_EQ(sentry->IsInView(), inCamera) << place.what;
        EXPECT_EQ(sentry->IsInSecondaryView(), inKeyLight) << place.what;
        sawKeyLightOnly = sawKeyLightOnly || (!inCamera && inKeyLight);

        const std::vector<float> before = armPose();
        runFrames(4);
        const bool animated = armPose() != before;
        EXPECT_EQ(animated, inCamera || inKeyLight) << place.what;
    }
    // The places cover each case: in both views, in none, and in the key light's alone.
    EXPECT_TRUE(sawKeyLightOnly);
    const AABB far = AABB::Transform(Matrix4D::CreateTranslation(places[1].position), local);
    EXPECT_EQ(camera->GetFrustum().Intersects(far), Frustum::Outside);
    EXPECT_EQ(scene->GetKeyLightFrustum().Intersects(far), Frustum::Outside);
    const AABB near = AABB::Transform(Matrix4D::CreateTranslation(places[0].position), local);
    EXPECT_NE(camera->GetFrustum().Intersects(near), Frustum::Outside);
}

struct ShakeFrame {
    int frame;
    bool shaking;
};

// The sample heavy impact's screen shake (0.8 s of position offsets swinging at 18 to 6 Hz) moves the camera
// about its base pose, the game camera's own pose before the shake: each frame's pose is the base plus that
// frame's summed shake, never the last frame's pose plus it, and once the shake has run out the camera is exactly
// at its base again. A pose the game sets meanwhile (a reset) becomes the new base.
TEST_F(CorvaneGameFrameTest, TheHeavyImpactShakesTheCameraAboutItsBasePose)
{
    CorvaneGameApp& application = *m_application;
    auto* const camera = dynamic_cast<CorvaneCamera*>(application.GetCamera());
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(GetScreenShakeManager(), nullptr);

    // At 30 frames a second the shake's window ends with frame 24; the game resets the camera after frame 10.
    constexpr int MovedAfter = 10;
    const ShakeFrame table[] = {{1, true},   {2, true},   {6, true},   {9, true},   {13, true},
                                {17, true},  {24, false}, {30, false}, {45, false}};
    std::size_t next = 0;
    Vector3D basePosition;
    for (int frame = 1; frame <= 45; ++frame) {
        application.GetEngine().Tick();
        application.Update(1.0f / 30.0f);
        Vector3D shakePosition;
        Vector3D shakeAngles;
        GetScreenShakeManager()->GetShake(shakePosition, shakeAngles);
        if (frame == MovedAfter + 1) {
            EXPECT_GT(application.GetCameraBasePosition().z - basePosition.z, 40.0f) << "the reset's pose is the base";
        }
        basePosition = application.GetCameraBasePosition();
        const Vector3D baseAngles = application.GetCameraBaseAngles();
        const Vector3D offset = camera->GetCameraPosition() - basePosition;
        EXPECT_TRUE(basePosition.Equals(camera->GetUnshakenPosition(), 0.0f)) << frame;
        EXPECT_TRUE(baseAngles.Equals(camera->GetUnshakenAngles(), 0.0f)) << frame;
        EXPECT_TRUE(offset.Equals(shakePosition, 1e-3f)) << frame;
        EXPECT_TRUE(camera->GetEulerAngles().Equals(baseAngles + shakeAngles, 1e-6f)) << frame;
        if (next < std::size(table) && table[next].frame == frame) {
            if (table[next].shaking) {
                EXPECT_GT(offset.Length(), 1.0f) << frame;
            } else {
                EXPECT_TRUE(camera->GetCameraPosition().Equals(basePosition, 0.0f)) << frame;
                EXPECT_TRUE(camera->GetEulerAngles().Equals(baseAngles, 0.0f)) << frame;
            }
            ++next;
        }
        if (frame == MovedAfter)
            camera->ResetToPosition(camera->GetLastFocus() + Vector3D(0.0f, 0.0f, 50.0f));
    }
    EXPECT_EQ(next, std::size(table));
}

// A shake that an effect starts on an object moves the camera only when a local player stands closer to the
// object than the screen-shake distance of "globals.ini" (1500 units).
TEST_F(CorvaneGameFrameTest, AnObjectsShakeMovesTheCameraOnlyNearALocalPlayer)
{
    CorvaneGameApp& application = *m_application;
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    ASSERT_NE(Player::GetPlayer(0)->GetOwner(), nullptr);
    const Vector3D player = Player::GetPlayer(0)->GetPosition();
    const auto runFrames = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            application.GetEngine().Tick();
            application.Update(1.0f / 30.0f);
        }
    };
    // The set-up's shake (on no object) runs out first.
    runFrames(30);
    const auto shakeLength = [] {
        Vector3D position;
        Vector3D angles;
        GetScreenShakeManager()->GetShake(position, angles);
        return position.Length() + angles.Length();
    };
    ASSERT_EQ(shakeLength(), 0.0f);

    SceneManager* const scene = application.GetEngine().GetSceneManager();
    EffectSettings impact;
    impact.effect = SampleEffect("Impact.Heavy");
    struct Case {
        const char* what;
        Vector3D offset;
        bool shakes;
    };
    const Case cases[] = {{"far from the player", Vector3D(1600.0f, 0.0f, 0.0f), false},
                          {"near the player", Vector3D(1400.0f, 0.0f, 0.0f), true}};
    for (const Case& test : cases) {
        Object* const object = scene->CreateObject(String(test.what));
        object->SetPosition(player + test.offset);
        auto* const particles = new FxParticleComponent();
        object->SetParticleComponent(particles);
        ASSERT_TRUE(application.StartEffect(impact, particles, FxSpawnData::NoPlayer)) << test.what;
        runFrames(2);
        EXPECT_EQ(shakeLength() > 0.0f, test.shakes) << test.what;
        runFrames(30);
    }
}

// The camera takes the back buffer's aspect at start-up, and again when the window is resized and the device
// reset at the new size; its field of view and planes stay.
TEST_F(CorvaneGameFrameTest, TheCameraTakesTheBackBuffersAspectAfterAResetAtAnotherSize)
{
    CorvaneGameApp& application = *m_application;
    auto* const device = static_cast<D3D9Device*>(application.GetEngine().GetRenderDevice());
    ASSERT_NE(device, nullptr);
    const Camera* const camera = application.GetCamera();
    ASSERT_NE(camera, nullptr);
    const auto aspectOf = [](const Viewport& viewport) {
        return static_cast<float>(viewport.width) / static_cast<float>(viewport.height);
    };
    const Viewport before = device->GetBackBufferViewport();
    ASSERT_GT(before.height, 0u);
    EXPECT_FLOAT_EQ(camera->GetAspectRatio(), aspectOf(before));
    // The game camera takes back its own field of view and planes from the fixture's framing.
    application.Update(1.0f / 30.0f);
    const float fieldOfView = camera->GetFieldOfView();
    const float nearPlane = camera->GetNearPlane();
    const float farPlane = camera->GetFarPlane();

    Windowing::Window* const window = device->GetWindow();
    ASSERT_NE(window, nullptr);
    // Square, then twice as wide as high: at least one of them changes the aspect.
    const std::int32_t sizes[][2] = {{480, 480}, {640, 320}};
    for (const auto& size : sizes) {
        window->SetClientSize(size[0], size[1]);
        device->UpdateWindowRect();
        ASSERT_TRUE(device->IsResetNeeded());
        application.Update(1.0f / 30.0f);
        ASSERT_FALSE(device->IsResetNeeded()) << size[0] << "x" << size[1];
        const Viewport after = device->GetBackBufferViewport();
        EXPECT_EQ(after.targetWidth, static_cast<std::uint32_t>(size[0]));
        EXPECT_EQ(after.targetHeight, static_cast<std::uint32_t>(size[1]));
        EXPECT_FLOAT_EQ(camera->GetAspectRatio(), aspectOf(after)) << size[0] << "x" << size[1];
        EXPECT_FLOAT_EQ(camera->GetFieldOfView(), fieldOfView);
        EXPECT_FLOAT_EQ(camera->GetNearPlane(), nearPlane);
        EXPECT_FLOAT_EQ(camera->GetFarPlane(), farPlane);
    }
}

} // namespace
} // namespace Kestrum::Test
