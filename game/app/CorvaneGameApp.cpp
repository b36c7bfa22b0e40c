/*
 * Runs the game application from start-up to shutdown around a sample level, a sample character,
 * sounds and effects. Initialize builds the systems in order of need, Update advances a frame
 * between the start and end of a physics step, Render draws it, and Shutdown reports on the
 * samples before taking everything down. Effects pass from StartEffect through the m_spawnFx
 * function to the effects manager, which also owns the particle system that the particle renderer
 * and the sample fountain use. The camera is shared by the scene, shake, sound and drawing code.
 */
#include "game/app/CorvaneGameApp.h"

#include "core/text/FromString.h"
#include "core/content/ContentLoadManager.h"
#include "core/settings/NamedIniRegistry.h"
#include "engine/Engine.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "core/memory/MemoryManager.h"
#include "engine/input/GamePadDevice.h"
#include "engine/input/InputManager.h"
#include "engine/SessionInterface.h"
#include "core/settings/IniFile.h"
#include "fx/engine/FxControllerVibrationManager.h"
#include "game/app/CorvaneFxScreenShakeManager.h"
#include "engine/sound/SoundCamera.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "fx/engine/FxEffectHost.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxSpawnData.h"
#include "fx/runtime/Preview.h"
#include "game/app/GameDataRegistry.h"
#include "game/settings/LevelSettings.h"
#include "platform/net/NetworkIDMember.h"
#include "platform/sound/EventSystem.h"
#include "world/components/RPCName.h"
#include "world/animation/AnimationComponent.h"
#include "world/animation/AnimationRuntime.h"
#include "core/objects/Object.h"
#include "world/scene/kdTreeSceneManager.h"
#include "render/debug/DebugRenderer.h"
#include "render/particles/ParticleRenderer.h"
#include "render/particles/ParticleSystem.h"
#include "render/particles/ParticleTables.h"
#include "render/device/Texture.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/RenderTags.h"
#include "render/particles/PrecipitationRenderer.h"
#include "world/level/LevelInstance.h"
#include "world/level/LevelDataReader.h"
#include "render/device/BaseGraphicsObject.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "world/physics/PhysXManager.h"
#include "render/draw/Camera.h"
#include "render/draw/RenderPass.h"
#include "render/draw/Renderer.h"
#include "render/draw/RenderSurface.h"

#include <cstdio>
#include <vector>

namespace Kestrum {

namespace {

const char* const SoundProjectPath = "Audio\\Corvane.fev";
const char* const TravelSoundName = "World/Travel";
const char* const DroneSoundName = "Robots/Drone";
const char* const RendererConfigPath = "Renderer\\Renderer.ini";

// Both managers exist from StartEffectManagers to EndEffectManagers and are null outside that
// span, so users of the two getters below have to expect null.
CorvaneFxScreenShakeManager* g_screenShakeManager = nullptr;
FxControllerVibrationManager* g_vibrationManager = nullptr;

const char* const SampleEffectBankPath = "Fx\\Corvane.fxb";
// Played once at start-up: sparks thrown up from the sample barrel and a heavy landing's shake and rumble.
const char* const SampleSparksName = "Sparks.Fountain";
const char* const SampleImpactName = "Impact.Heavy";
// The sparks rise from the barrel's lid: its mesh reaches 30 units above the object's origin.
constexpr Vector3D SampleSparksOffset{0.0f, 0.0f, 30.0f};
// The sample map the game loads at start-up until it has a level flow: two levels stitched end to start.
const char* const SampleMapPaths[] = {"Levels\\Sample\\Sample.quen", "Levels\\Sample\\SampleEast.quen"};
constexpr float SampleMapMarginScale = 1.0f;
// A dynamic actor of the first level, dropped onto the ground tile.
const char* const SampleBarrelName = "levels\\sample\\sample.Barrel";

// The root of the passes that draw the scene: the application's camera.
IPoseable* CreateSceneCameraRoot(const IniSection&, bool& owned)
{
    // The camera belongs to the application, so the caller is told that it does not own the root
    // it gets.
    owned = false;
    GameApp* const app = GameApp::GetInstance();
    return app ? app->GetCamera() : nullptr;
}

// The order of the paths is kept, since the levels are stitched one after the other.
// LoadLevelSettings uses one such list for both the world bounds and the loading, so that the two
// agree.
SceneManager::LevelFileList GetSampleMap()
{
    SceneManager::LevelFileList map;
    for (const char* const path : SampleMapPaths)
        map.PushBack(FilePath::CreateContentFilePath(String(path)));
    return map;
}

} // namespace

CorvaneFxScreenShakeManager* GetScreenShakeManager()
{
    return g_screenShakeManager;
}

FxControllerVibrationManager* GetVibrationManager()
{
    return g_vibrationManager;
}

CorvaneGameApp::CorvaneGameApp(Engine& engine)
    : GameApp(engine)
    , m_levelSettings(std::make_unique<LevelSettings>())
{
    // The destructor undoes these four steps in the opposite order; a step added here needs its
    // counterpart at the matching place there.
    if (NamedIniRegistry* const registry = GetEngine().GetNamedIniRegistry())
        GameDataRegistry::InstallHooks(*registry);
    RegisterIniFileContentType();
    GameDataRegistry::Create();
    // The engine gets the address of a member, which is why the destructor clears the slot before
    // the member goes.
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, &m_hazardDamageQueue);
}

// Told by the device, with its graphics objects, once it has been reset (at a new size after a window resize
// or a switch to or from full screen).
class CameraAspectOnReset : public BaseGraphicsObject {
public:
    explicit CameraAspectOnReset(CorvaneGameApp& application) : m_application(application) {}
    void OnResetDevice() override { m_application.UpdateCameraAspect(); }

private:
    // Not owned. The application owns this object and drops it first in both Shutdown and the
    // destructor, so that a device reset cannot call into an application that is being taken down.
    CorvaneGameApp& m_application;
};

CorvaneGameApp::~CorvaneGameApp()
{
    // Shutdown has normally run the effect and sample steps already. Each of them returns or does
    // nothing when its object is gone, so the second pass is harmless and an application destroyed
    // without Shutdown still lets go of them.
    m_cameraAspectOnReset.reset();
    EndEffectManagers();
    EndSampleEffects();
    // The fountain holds a reference to the effects manager's particle system and gives its
    // handles back to it on destruction, so it must go before EndEffects destroys the manager.
    m_sampleParticles.reset();
    EndEffects();
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, nullptr);
    GameDataRegistry::Destroy();
    UnregisterIniFileContentType();
    if (NamedIniRegistry* const registry = GetEngine().GetNamedIniRegistry())
        GameDataRegistry::RemoveHooks(*registry);
}

namespace {

GUIScreenBase* CreateSampleScreen()
{
    return new (MemoryBudgets::UI) GUIScreen();
}

// The sample screen movie over the frame until the menus come with their own screens.
void ShowSampleScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui)
        return;
    gui->RegisterScreen(String("Sample"), &CreateSampleScreen);
    // The cast relies on the factory registered just above, which makes a GUIScreen for this name.
    // A screen without a movie counts as not loaded.
    const GUIScreen* const screen = static_cast<const GUIScreen*>(gui->PushScreen(String("Sample")));
    if (screen && screen->GetMovie())
        std::fprintf(stderr, "Corvane: screen \"Sample\" shown\n");
    else
        std::fprintf(stderr, "Corvane: screen \"Sample\" did not load\n");
}

} // namespace

// Order matters here. StartEffects makes the effects manager, without which the preview, the
// fountain and the sample effects return early. The sparks also need the barrel that
// LoadLevelSettings brings in. Only the RPC names and the level's physics scene can end the
// start-up; the other steps report a failure or skip themselves, and the game goes on.
void CorvaneGameApp::Initialize()
{
    ReadFrameLimit();
    if (!InitializeRPCNames()) {
        Quit();
        return;
    }
    // LoadLevelSettings and HandCameraToScene look for this tree type with a cast, and would skip
    // their tree steps under another kind of scene manager.
    GetEngine().SetSceneManager(new (MemoryBudgets::Game) kdTreeSceneManager(&GetEngine()));
    AddPrimaryLocalUser();
    StartTitleSound();
    // Nothing is presented before a scene has been drawn.
    if (RenderDevice* const device = GetEngine().GetRenderDevice()) {
        CreateStandardVertexFormats(*device);
        device->ClearPendingPresent();
    }
    ShowSampleScreen();
    StartRenderer();
    StartEffects();
    StartEffectPreview();
    StartEffectManagers();
    StartSampleCharacter();
    // The sample level, with its settings, before the first frame.
    LoadGameSettings();
    // Has to follow LoadGameSettings, whose physics settings are used to create the physics scene.
    if (!LoadLevelSettings()) {
        Quit();
        return;
    }
    StartSampleParticles();
    StartSampleEffects();
}

void CorvaneGameApp::LoadGameSettings()
{
    const LevelSettings::LoadCounts counts = m_levelSettings->LoadAll();
    std::fprintf(stderr,
                 "Corvane: %u settings records loaded (1 camera, 1 player, %u projectiles, %u robot types with %u "
                 "robot-kind records, %u ammo pickup types), %u player levels\n",
                 counts.GetRecordCount(), counts.projectiles, counts.robotTypes, counts.robotKindRecords,
                 counts.ammoPickupTypes, counts.playerLevels);
    if (m_levelSettings->IsPhysicsLoaded())
        return;
    // The game keeps a physics scene of the default settings until its levels bring their own.
    std::fprintf(stderr, "Corvane: \"globals.ini\" has no physics settings; the defaults apply\n");
    // Marks the default values as loaded, so that LoadLevelSettings passes on settings that count
    // as present.
    m_levelSettings->GetPhysicsSettings().physicsLoaded = true;
}

const LevelPhysicsSettings& CorvaneGameApp::GetLevelPhysicsSettings() const
{
    return m_levelSettings->GetPhysicsSettings();
}

// Returns false only when there is a physics manager and its scene cannot be made. A map that
// fails to load still returns true and is merely reported by ReportSampleMap.
bool CorvaneGameApp::LoadLevelSettings()
{
    // The world bounds come from the map's levels, the physics scene is made to hold them, then the levels
    // are instanced and their actors put to sleep until something disturbs them.
    SceneManager* const scene = GetEngine().GetSceneManager();
    const SceneManager::LevelFileList map = GetSampleMap();
    if (scene)
        scene->ComputeWorldBounds(map, SampleMapMarginScale);
    // Without a scene manager the default bounds are used, so the physics scene can still be
    // created.
    const AABB bounds = scene ? scene->GetWorldBounds() : SceneManager::DefaultWorldBounds;
    PhysXManager* const physics = GetEngine().GetPhysicsManager();
    if (physics && !CreateLevelPhysicsScene(*physics, m_levelSettings->GetPhysicsSettings(), bounds))
        return false;
    if (scene) {
        // Every peer builds the level's objects in the same order, so while it is built they take static ids.
        SetStaticNetworkIDsEnabled(true);
        scene->LoadLevels(map);
        // Switched off right after the load: objects made later need not appear in the same order
        // on every peer, so they must not draw from the static ids.
        SetStaticNetworkIDsEnabled(false);
        // The instanced objects entered the tree's root one by one: the tree is built again over all of them.
        if (auto* const tree = dynamic_cast<kdTreeSceneManager*>(scene)) {
            HandCameraToScene();
            tree->RebuildTree();
        }
        ReportSampleMap();
    }
    if (physics && physics->GetScene())
        physics->GetScene()->SleepAllActors();
    return true;
}

void CorvaneGameApp::StartEffectManagers()
{
    // A manager that already exists is kept, so a second call neither leaks one nor loses its
    // state.
    if (!g_screenShakeManager) {
        g_screenShakeManager = new (MemoryBudgets::Input) CorvaneFxScreenShakeManager();
        g_screenShakeManager->Enable();
    }
    if (!g_vibrationManager) {
        g_vibrationManager = new (MemoryBudgets::Input) FxControllerVibrationManager();
        g_vibrationManager->Enable();
    }
    XInputDevice::SetLocalPlayerQuery(&FxControllerVibrationManager::IsLocalPlayer);
}

void CorvaneGameApp::EndEffectManagers()
{
    // The input devices stop asking about local players before the vibration manager that answers
    // them is taken down.
    XInputDevice::SetLocalPlayerQuery(nullptr);
    if (g_vibrationManager) {
        g_vibrationManager->Disable();
        delete g_vibrationManager;
        g_vibrationManager = nullptr;
    }
    if (g_screenShakeManager) {
        g_screenShakeManager->Disable();
        delete g_screenShakeManager;
        g_screenShakeManager = nullptr;
    }
}

void CorvaneGameApp::AddPrimaryLocalUser()
{
    if (SessionInterface* const session = GetEngine().GetSession())
        session->SetLocalPlayerUser(0, true);
}

void CorvaneGameApp::HideHUD(const float fadeSeconds, const bool centreOnly)
{
    // Without a HUD the request is dropped, not remembered, so a HUD made later does not start
    // hidden because of it.
    if (m_hud)
        m_hud->SetHidden(true, fadeSeconds, centreOnly);
}

void CorvaneGameApp::ShowHUD(const float fadeSeconds, const bool centreOnly)
{
    if (m_hud)
        m_hud->SetHidden(false, fadeSeconds, centreOnly);
}

bool CorvaneGameApp::StartEffect(const EffectSettings& settings, FxParticleComponent* const component,
                                 const std::uint32_t player)
{
    // m_spawnFx is null before StartEffects and again after EndEffects, so an effect asked for
    // outside that span returns false instead of calling through a null pointer.
    if (!settings.effect.IsValid() || !m_spawnFx)
        return false;
    return m_spawnFx(settings.effect, component, settings.rotationOffset, settings.positionOffset, settings.bone,
                     player);
}

void CorvaneGameApp::ReportSampleMap() const
{
    // Not checked for null: LoadLevelSettings calls this only when there is a scene manager, and
    // any new caller has to ensure the same.
    const SceneManager* const scene = GetEngine().GetSceneManager();
    const LevelInstance* const root = scene->GetRootInstance();
    if (!root) {
        std::fprintf(stderr, "Corvane: the sample map did not load\n");
        return;
    }
    LevelInstance::ObjectHandleList objects;
    root->CollectObjects(objects, true);
    std::uint32_t models = 0;
    std::uint32_t actors = 0;
    // A handle whose object is gone adds to neither count, though it still counts in the number of
    // objects printed.
    for (const ObjectHandle handle : objects) {
        const Object* const object = handle.GetPtr();
        models += object && object->GetModelComponent() ? 1 : 0;
        actors += object && object->GetPhysXActorComponent() ? 1 : 0;
    }
    const AABB& bounds = scene->GetWorldBounds();
    std::fprintf(stderr,
                 "Corvane: sample map: %u levels, %u objects (%u models, %u physics actors), %u curves; world "
                 "bounds (%.0f, %.0f, %.0f) to (%.0f, %.0f, %.0f)\n",
                 root->GetChildCount(), objects.GetSize(), models, actors, scene->GetCurveCount(), bounds.min.x,
                 bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z);
    // The root's children are the levels of the map. One without level data is still listed, with
    // zeros for its contents.
    for (std::uint32_t i = 0; i < root->GetChildCount(); ++i) {
        const LevelInstance& level = *root->GetChild(i);
        const LevelDataReader* const data = level.GetLevelData();
        const Vector3D shift = level.GetTransform().GetTranslation();
        std::fprintf(stderr, "Corvane: level %s at (%.0f, %.0f, %.0f): %u meshes, %u lights, %u curves\n",
                     level.GetName().CStr(), shift.x, shift.y, shift.z, data ? data->GetMeshCount() : 0u,
                     data ? data->GetLights().GetSize() : 0u, data ? data->GetCurveCount() : 0u);
    }
}

namespace {

// Counts the animation events its object's components hear.
class SampleEventCounter : public Component {
public:
    SampleEventCounter() : Component(ComponentTypes::Unknown, String("SampleEventCounter")) {}
    void OnAnimationEvent(AnimationEvent event) override
    {
        // A linear search keeps the names in the order they were first heard, which is the order
        // EndSampleCharacter prints them in. Hearing A, B, A leaves A with 2 and B with 1.
        for (Count& count : counts) {
            if (count.name == event.name) {
                ++count.times;
                return;
            }
        }
        counts.push_back({event.name, 1});
    }

    struct Count {
        HString name;
        std::uint32_t times = 0;
    };
    std::vector<Count> counts;
};

} // namespace

// What the light passes drew in the last frame.
void CorvaneGameApp::ReportSampleLights()
{
    const Renderer* const renderer = GetEngine().GetRenderer();
    if (!renderer)
        return;
    RenderTagMask lights;
    for (const char* const tag : {"PointLight", "SpotLight", "DirectionalLight"})
        lights.Add(HString(tag));
    String drawn;
    for (std::uint32_t index = 0; index < renderer->GetPassCount(); ++index) {
        const RenderPass* const pass = renderer->GetPass(index);
        // The passes that draw lights, not the one that poses them.
        if (!pass->IsValid() || pass->IsPrePose() || !pass->GetEffect() || !pass->GetTagMask().Intersects(lights))
            continue;
        // Each entry brings its own separator unless it is the first, so two passes read like
        // "PassA 2, PassB 1" and no comma has to be trimmed at the end.
        String entry;
        entry.Printf("%s%s %d", drawn.IsEmpty() ? "" : ", ", pass->GetName().CStr(), pass->GetStats().counters[3]);
        drawn += entry;
    }
    if (!drawn.IsEmpty())
        std::fprintf(stderr, "Corvane: lights drawn in the last frame: %s\n", drawn.CStr());
}

// The sample bundle is packaged with the content (its folder's kind), so it is named there rather than in
// the alternate content folder that level settings use.
void CorvaneGameApp::StartSampleCharacter()
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    // Without the animation runtime no character is made, and EndSampleCharacter then stops at its
    // null check.
    if (!scene || !AnimationRuntime::GetInstance())
        return;
    m_sampleCharacter = scene->CreateObject(String("SampleSentry"));
    auto* const animation = new (MemoryBudgets::Animation) AnimationComponent();
    m_sampleCharacter->SetAnimationComponent(animation);
    // EndSampleCharacter fetches this counter as attachment 0 and casts it without a check, so no
    // other component may be added ahead of it.
    m_sampleCharacter->AddComponent(new (MemoryBudgets::Game) SampleEventCounter());
    m_sampleCharacter->SetRelevant(true);
    // On failure the object stays in the scene without a network. EndSampleCharacter then skips
    // its report but still destroys the object.
    if (!animation->SetNetwork(FilePath::CreateFromPath(GameDirectory::Content, String("Animation\\Sentry.mor")), true)) {
        std::fprintf(stderr, "Corvane: the sample character's animation did not load\n");
        return;
    }
    animation->SendRequest(animation->GetNodeIDByName("Behaviour"), animation->GetMessageIDByName("Wave"));
}

void CorvaneGameApp::EndSampleCharacter()
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    if (!scene || !m_sampleCharacter)
        return;
    auto* const animation = static_cast<AnimationComponent*>(m_sampleCharacter->GetAnimationComponent());
    const auto* const counter = static_cast<const SampleEventCounter*>(m_sampleCharacter->GetAttachment(0));
    // The report has to come before the object is destroyed, because the counter and the bone
    // positions go with it. A character whose network did not load has nothing to tell.
    if (animation && animation->HasNetwork() && counter) {
        std::int32_t arm = -1;
        animation->FindBoneIndex(String("ArmR"), arm);
        const Vector3D hand = animation->GetBoneWorldPosition(arm);
        String events;
        for (const SampleEventCounter::Count& count : counter->counts) {
            String entry;
            entry.Printf("%s%s x%u", events.IsEmpty() ? "" : ", ", count.name.CStr(), count.times);
            events += entry;
        }
        std::fprintf(stderr, "Corvane: the sample sentry animated: events %s; right arm at (%.1f, %.1f, %.1f)\n",
                     events.IsEmpty() ? "none" : events.CStr(), hand.x, hand.y, hand.z);
    }
    scene->DestroyObject(m_sampleCharacter);
    scene->Flush(false);
}

// The scene camera, until the game's own camera exists, and the render configuration.
void CorvaneGameApp::StartRenderer()
{
    auto* const camera = new (MemoryBudgets::Game) Camera(true);
    // The camera's default near plane (1,000) lies beyond the sample content, 670 units away: it would clip
    // all of it.
    camera->SetPerspective(Pi / 3.0f, 4.0f / 3.0f, 10.0f, 10000.0f);
    camera->SetPosition(Vector3D(0.0f, -600.0f, 300.0f));
    // The sample screen covers the middle of the frame: the sample content at the origin is framed left of it.
    camera->LookAt(Vector3D(330.0f, 0.0f, 120.0f));
    SetCamera(camera);
    // Replaces the 4:3 aspect set above with that of the back buffer. Later size changes arrive
    // through the reset listener made next.
    UpdateCameraAspect();
    if (!m_cameraAspectOnReset)
        m_cameraAspectOnReset = std::make_unique<CameraAspectOnReset>(*this);
    // Registered before Configure runs, so that a pass in the configuration that names this root
    // type finds its function.
    Renderer::RegisterPassRootType(HString("SceneCamera"), &CreateSceneCameraRoot);
    Renderer* const renderer = GetEngine().GetRenderer();
    if (!renderer)
        return;
    // The "renderer_config" argument picks another section of the same file; an argument given
    // without a value keeps the default section.
    String section("DefaultConfig");
    String argument;
    if (GetEngine().GetCommandLineArgument(String("renderer_config"), argument) && !argument.IsEmpty())
        section = argument;
    renderer->Configure(String(RendererConfigPath), section);
    if (renderer->GetPassCount() == 0)
        std::fprintf(stderr, "Corvane: the render configuration \"%s\" did not load\n", section.CStr());
    // An invalid pass is reported and left in place, so code that walks the passes has to test
    // IsValid itself, as ReportSampleLights does.
    for (std::uint32_t index = 0; index < renderer->GetPassCount(); ++index) {
        if (!renderer->GetPass(index)->IsValid())
            std::fprintf(stderr, "Corvane: render pass %u of \"%s\" is invalid and draws nothing\n", index, section.CStr());
    }
}

// The title music, a menu click, the travel sound held until keyed off and a robot's drone that fades
// when stopped, from the sample sound project; nothing plays without a sound manager or the project.
void CorvaneGameApp::StartTitleSound()
{
    SoundManager* const sound = GetEngine().GetSoundManager();
    ContentLoadManager* const content = GetEngine().GetContentLoadManager();
    if (!sound || !content)
        return;
    const FilePath project = FilePath::CreateAlternateContentFilePath(String(SoundProjectPath));
    const ContentId click(project, HString("UI/Click"));
    const ContentId travel(project, HString(TravelSoundName));
    const ContentId drone(project, HString(DroneSoundName));
    // The checks stop at the first failure, and then nothing plays at all, not even the sounds
    // that did load.
    if (!content->LoadSync(HString("Music"), ContentId(project)) || !content->LoadSync(HString("Sound"), click) ||
        !content->LoadSync(HString("Sound"), travel) || !content->LoadSync(HString("Sound"), drone)) {
        std::fprintf(stderr, "Corvane: the sound project %s did not load\n", SoundProjectPath);
        return;
    }
    if (sound->PlayMusicCue(HString("Title")) && sound->SetMusicParameter(HString("Intensity"), 1.0f))
        std::fprintf(stderr, "Corvane: music cue \"Title\" playing; intensity 1 picks its high segment next\n");
    // The click is started and forgotten, so a local event is enough. The travel sound and the
    // drone go into members because ReleaseTitleSound has to reach them later.
    SoundEvent clickSound;
    if (sound->PrepareSoundEvent(click, clickSound))
        clickSound.Start(Vector3D::Zero, Vector3D::Zero, false);
    if (sound->PrepareSoundEvent(travel, m_travelSound) && m_travelSound.Start(Vector3D::Zero, Vector3D::Zero, true))
        std::fprintf(stderr, "Corvane: sound \"%s\" held\n", TravelSoundName);
    if (sound->PrepareSoundEvent(drone, m_droneSound) && m_droneSound.Start(Vector3D::Zero, Vector3D::Zero, true))
        std::fprintf(stderr, "Corvane: sound \"%s\" looping\n", DroneSoundName);
}

// Lets the held travel sound play out and fades the drone out.
void CorvaneGameApp::ReleaseTitleSound()
{
    // Update calls this halfway through a limited run and Shutdown calls it again; the flag lets
    // only the first call act, so the sounds are not keyed off or stopped twice.
    if (m_soundsReleased)
        return;
    m_soundsReleased = true;
    if (m_travelSound.KeyOffParameter(HString("duration")))
        std::fprintf(stderr, "Corvane: sound \"%s\" keyed off\n", TravelSoundName);
    if (m_droneSound.IsActive()) {
        m_droneSound.Stop(false);
        std::fprintf(stderr, "Corvane: sound \"%s\" fading out\n", DroneSoundName);
    }
}

void CorvaneGameApp::ReadFrameLimit()
{
    m_frameLimit = NoFrameLimit;
    String frames;
    // Without the argument, or with text that is no number, the game runs without a limit.
    if (GetEngine().GetCommandLineArgument(String("frames"), frames) && !FromString(frames, m_frameLimit))
        m_frameLimit = NoFrameLimit;
}

// Which segment of the title cue plays now, as the sound system's inspection reports it.
void CorvaneGameApp::ReportTitleMusic()
{
    SoundManager* const sound = GetEngine().GetSoundManager();
    Audio::EventSystem* const system = sound ? sound->GetEventSystem() : nullptr;
    if (!system)
        return;
    std::vector<Audio::PlayingMusicRecord> music;
    system->GetPlayingMusic(music);
    for (const Audio::PlayingMusicRecord& record : music) {
        // Segments are counted from zero by the sound system and from one in the message, so
        // segment 0 is printed as 1.
        std::fprintf(stderr, "Corvane: music cue \"%s\" in segment %u (%s)\n", record.cue.c_str(), record.segment + 1,
                     record.wave.c_str());
    }
}

void CorvaneGameApp::UpdateCameraAspect()
{
    Camera* const camera = GetCamera();
    // An aspect ratio means nothing to a camera that is not in perspective, so such a camera is
    // left as it is.
    if (!camera || !camera->IsPerspective())
        return;
    const RenderDevice* const device = GetEngine().GetRenderDevice();
    const Viewport* const viewport = device ? &device->GetBackBufferViewport() : nullptr;
    // A height of zero would divide by zero, so it falls back to 4:3, as does having no device.
    // The casts keep the fraction: 1920 by 1080 gives about 1.78, where whole numbers would give
    // 1.
    const float aspect = viewport && viewport->height > 0
                             ? static_cast<float>(viewport->width) / static_cast<float>(viewport->height)
                             : 4.0f / 3.0f;
    camera->SetPerspective(camera->GetFieldOfView(), aspect, camera->GetNearPlane(), camera->GetFarPlane());
}

// The reports come first because they read objects that the later steps destroy. After that, users
// go before what they use: the sample effects and the fountain before the effects manager, the
// scene's objects before the physics scene, and the base class last.
void CorvaneGameApp::Shutdown()
{
    m_cameraAspectOnReset.reset();
    if (m_sceneTickCount > 0)
        std::fprintf(stderr, "Corvane: scene ticked in %u frames\n", m_sceneTickCount);
    ReportSampleLights();
    EndSampleCharacter();
    // The sample level ends: its running effects with it.
    EndSampleEffects();
    // Ends the preview and the effects that still run while their scene objects exist; the manager
    // itself lasts until EndEffects, after the fountain has given its handles back.
    if (m_fxManager) {
        m_fxManager->StopPreview();
        m_fxManager->DestroyAllFx();
    }
    m_sampleParticles.reset();
    EndEffectManagers();
    EndEffects();
    ReportTitleMusic();
    ReleaseTitleSound();
    // What still plays ends with the sound manager.
    m_travelSound.ReleaseInstance();
    // Cleared ahead of the scene, so no queued hazard damage outlives the level's objects.
    m_hazardDamageQueue.Clear();
    // The level's actors go with their objects, before their physics scene.
    if (SceneManager* const scene = GetEngine().GetSceneManager()) {
        // Read before ClearScene, which takes the barrel away with the level.
        if (const Object* const barrel = scene->FindObjectByPath(String(SampleBarrelName), String())) {
            const Vector3D position = barrel->GetPosition();
            std::fprintf(stderr, "Corvane: the sample barrel rests at (%.1f, %.1f, %.1f)\n", position.x, position.y,
                         position.z);
        }
        scene->ClearScene();
    }
    if (PhysXManager* const physics = GetEngine().GetPhysicsManager())
        physics->DestroyScene();
    GameApp::Shutdown();
}

void CorvaneGameApp::Update(float frameSeconds)
{
    PhysXManager* const physics = GetEngine().GetPhysicsManager();
    // Opens the physics step that EndSimulation closes further down. Input, the scene tick, the
    // shake, the particles and the GUI all run in between, so a return added there would leave the
    // step open.
    if (physics)
        physics->BeginSimulation(frameSeconds);
    if (InputManager* const input = InputManager::GetInstance())
        input->Tick(frameSeconds, false);
    TickScene(frameSeconds);
    // Follows the scene tick, in which the effects manager is updated. The frustum handed over at
    // the start of that tick therefore still belongs to the camera as the previous frame shook it.
    ShakeCamera();
    UpdateSampleParticles(frameSeconds);
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->Advance(frameSeconds);
    if (physics)
        physics->EndSimulation(false);
    ++m_updateCount;
    // With a limit of 600 the sounds are released at update 300, which leaves 300 updates to hear
    // them end before the game quits at 600.
    if (m_frameLimit != NoFrameLimit && m_updateCount == m_frameLimit / 2)
        ReleaseTitleSound();
    // m_travelSoundHeld still holds the previous update's answer here, so the message appears
    // once, in the update where the sound turns from active to inactive.
    if (m_soundsReleased && m_travelSoundHeld && !m_travelSound.IsActive())
        std::fprintf(stderr, "Corvane: sound \"%s\" played out\n", TravelSoundName);
    m_travelSoundHeld = m_travelSound.IsActive();
    if (m_frameLimit != NoFrameLimit && m_updateCount >= m_frameLimit)
        Quit();
}

// The sample emitter's scene part: found by the particle passes (tag "Particles"), it adds its emitter to
// the particle renderer that poses it.
class SampleEmitterComponent : public Component, public IPoseable {
public:
    SampleEmitterComponent(ParticleEmitterState& state, ParticleEmitterInstance& instance)
        : Component(ComponentTypes::Particle, String("SampleEmitter")), m_state(state), m_instance(instance)
    {
    }
    RenderTagMask GetRenderTags() const override { return RenderTagMask::FromName(HString("Particles")); }
    void Pose(float, RenderPass& pass, RenderTagMask, Camera*) override
    {
        if (ParticleRenderer* const particles = ParticleRenderer::OfPass(pass))
            particles->AddVisibleEmitter(m_state, m_instance);
    }
    // Nothing to draw here: Pose gave the emitter to the particle renderer, which draws it.
    void Render(RenderPass&, RenderTagMask, Camera*) override {}

private:
    // Both references point at what SampleParticles acquired from the particle system. They stay
    // valid because its destructor destroys the object carrying this component before it releases
    // either one.
    ParticleEmitterState& m_state;
    ParticleEmitterInstance& m_instance;
};

// The sample fountain's state, instance and material, and the scene object that
// carries it.
class SampleParticles {
public:
    explicit SampleParticles(ParticleSystem& particleSystem) : system(particleSystem) {}
    ~SampleParticles()
    {
        // The object goes first, and the flush carries its destruction out at once, so the
        // component no longer refers to the instance and state released next. The instance is
        // released before the state it was acquired from.
        if (scene && object) {
            scene->DestroyObject(object);
            scene->Flush(false);
        }
        system.ReleaseEmitterInstance(instanceHandle);
        system.ReleaseEmitterState(stateHandle);
        // The material uses the white texture, so this reference is dropped before the texture is
        // deleted.
        material = SharedPtr<Material>();
        delete white;
    }

    ParticleSystem& system;
    SharedPtr<Material> material;
    D3D9Texture2d* white = nullptr;
    std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
    std::uint16_t instanceHandle = ParticleSystem::InvalidHandle;
    ParticleEmitterState* state = nullptr;
    ParticleEmitterInstance* instance = nullptr;
    SceneManager* scene = nullptr;
    Object* object = nullptr;
};

// An orange fountain at the origin, drawn with the unlit particle effect over a white texture.
void CorvaneGameApp::StartSampleParticles()
{
    RenderDevice* const device = GetEngine().GetRenderDevice();
    Renderer* const renderer = GetEngine().GetRenderer();
    EffectManager* const effects = EffectManager::GetCurrent();
    auto* const particles = renderer ? dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer()) : nullptr;
    if (!device || !particles || !effects || !m_fxManager)
        return;
    const SharedPtr<Effect> effect =
        effects->GetEffect(EffectKey(FilePath::CreateContentFilePath(String("Effects\\Particles\\UnlitParticle.fx"))));
    if (!effect.Get()) {
        std::fprintf(stderr, "Corvane: the particle effect did not load\n");
        return;
    }
    m_sampleParticles = std::make_unique<SampleParticles>(m_fxManager->GetParticleSystem());
    SampleParticles& sample = *m_sampleParticles;
    // A single white texel adds no pattern of its own, which leaves the look of the particles to
    // the tables below.
    sample.white = device->CreateTexture(String("SampleParticleWhite"), 1, 1, 1, PixelFormats::A8R8G8B8);
    TextureLockInfo info;
    if (sample.white && sample.white->Lock(0, 0, info)) {
        info.SetPixel(0, 0, Vector4D(1.0f, 1.0f, 1.0f, 1.0f));
        sample.white->Unlock(0);
    }
    sample.material = SharedPtr<Material>(
        new (MemoryBudgets::Rendering) Material(String("SampleParticle"), HString("Transparent"), effect.Get()));
    sample.material->SetTexture(HString("kestrum_DiffuseTexture"), TextureHandle(sample.white));
    ParticleRenderGroupKey key;
    // The key holds a bare pointer; sample.material keeps the material alive, and the destructor
    // releases the state made from this key before dropping it.
    key.material = sample.material.Get();
    key.srcBlend = 4;  // source alpha
    key.destBlend = 5; // inverse source alpha
    sample.state = sample.system.AcquireEmitterState(key, sample.stateHandle);
    if (!sample.state) {
        // Resetting runs the SampleParticles destructor, which cleans up the material and the
        // texture made so far. The sample and state references are dead afterwards, so the
        // function has to return at once.
        m_sampleParticles.reset();
        return;
    }
    ParticleEmitterState& state = *sample.state;
    // An emit rate of 24 and lifetimes of up to 2.5 keep at most 24 * 2.5 = 60 particles alive at
    // once, which fits into 64. Raising either table means raising this too.
    state.maximumParticleCount = 64;
    state.emitDirection = Vector3D(0.0f, 0.0f, 1.0f);
    FillTable(state.emitRate, 24.0f);
    FillTable(state.lifetime, Vector2D(2.0f, 2.5f));
    FillTable(state.initialVelocity, Vector2D(80.0f, 120.0f));
    FillTable(state.emitAngleRange, Vector2D(0.0f, 0.5f));
    FillTable(state.size, Vector2D(24.0f, 24.0f));
    FillTable(state.color, 0xFFFF8020u);
    ParticleSystem::SetUpdateFunction(state);
    sample.instance = sample.system.AcquireEmitterInstance(sample.stateHandle, sample.instanceHandle);
    if (!sample.instance) {
        m_sampleParticles.reset();
        return;
    }
    sample.instance->Start(state, Matrix4D::Identity);
    sample.scene = GetEngine().GetSceneManager();
    // Without a scene manager the emitter is still updated each frame, but no component exists to
    // pass it to the renderer, so it is not drawn.
    if (sample.scene) {
        sample.object = sample.scene->CreateObject(String("SampleEmitter"));
        sample.object->SetUnpartitioned(true);
        // Scene queries find an object's drawable parts in its typed slots only.
        sample.object->SetParticleComponent(new (MemoryBudgets::Game) SampleEmitterComponent(state, *sample.instance));
        sample.object->SetRelevant(true);
    }
}

void CorvaneGameApp::UpdateSampleParticles(const float frameSeconds)
{
    const Camera* const camera = GetCamera();
    if (m_sampleParticles && m_sampleParticles->instance && camera) {
        // The emitter runs as at the middle of its tables, for ever.
        ParticleSystem::RunUpdate(*m_sampleParticles->state, *camera, frameSeconds, 0.5f, *m_sampleParticles->instance);
    }
    if (DebugRenderer* const debug = GetEngine().GetDebugRenderer()) {
        debug->AddAxes(Vector3D::Zero, Quaternion::Identity, 100.0f, 0.0f);
        debug->AddWireBox(Vector4D(0.2f, 1.0f, 0.2f, 1.0f), Vector3D(-50.0f, -50.0f, 0.0f), Vector3D(50.0f, 50.0f, 100.0f),
                          0.0f);
    }
}

void CorvaneGameApp::TickScene(const float frameSeconds)
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    if (!scene)
        return;
    // The tree gets the current frustum before anything is updated or ticked, so this frame's
    // scene work goes by this frame's camera.
    HandCameraToScene();
    scene->Update(false);
    scene->BeginTick(frameSeconds);
    // The limits rise from call to call, so each call goes on where the last one stopped. The
    // effects manager runs between 200 and 300: it sees what ticked up to 200, and what ticks
    // later sees the updated effects. The last limit takes in the rest.
    scene->TickUpTo(100);
    scene->TickUpTo(200);
    if (m_fxManager)
        m_fxManager->Update(frameSeconds);
    scene->TickUpTo(300);
    scene->TickUpTo(65535);
    scene->EndTick();
    ++m_sceneTickCount;
}

void CorvaneGameApp::HandCameraToScene()
{
    auto* const tree = dynamic_cast<kdTreeSceneManager*>(GetEngine().GetSceneManager());
    const Camera* const camera = GetCamera();
    // With another scene manager or no camera, the tree step is skipped and any frustum set
    // earlier stays in force.
    if (tree && camera)
        tree->SetCameraFrustum(camera->GetFrustum());
}

void CorvaneGameApp::StartEffects()
{
    m_fxManager = std::make_unique<FxManager>(GetEngine().GetRenderDevice());
    m_fxManager->Initialize();
    // From here on StartEffect and StartEffectAtPosition can spawn; EndEffects takes the function
    // away again.
    SetSpawnFxFunction(&SpawnThroughFxManager);
    Renderer* const renderer = GetEngine().GetRenderer();
    // The renderer only borrows the particle system, which lives in the effects manager, so
    // EndEffects has to withdraw it before the manager goes.
    if (auto* const particles = renderer ? dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer()) : nullptr)
        particles->SetParticleSystem(&m_fxManager->GetParticleSystem());
}

void CorvaneGameApp::StartEffectPreview()
{
    String argument;
    if (!m_fxManager || !GetEngine().GetCommandLineArgument(String("fxpreview"), argument))
        return;
    std::uint32_t port = Lumora::DefaultPreviewPort;
    // An argument without a value keeps the default port, and 0 is accepted and lets the system
    // choose. The range is checked before the cast to 16 bits, which would otherwise turn 70000
    // into 4464 without a word.
    if (!argument.IsEmpty() && (!FromString(argument, port) || port > 0xFFFFu)) {
        std::fprintf(stderr, "Corvane: effects preview not started: \"%s\" is no port\n", argument.CStr());
        return;
    }
    if (!m_fxManager->StartPreview(GetEngine().GetSceneManager(), static_cast<std::uint16_t>(port)))
        std::fprintf(stderr, "Corvane: effects preview did not start\n");
    else if (port == 0)
        std::fprintf(stderr, "Corvane: effects preview started on 127.0.0.1, on a port the system chooses\n");
    else
        std::fprintf(stderr, "Corvane: effects preview started on 127.0.0.1 port %u\n", port);
}

bool CorvaneGameApp::SpawnThroughFxManager(const FxReference& reference, FxParticleComponent* const component,
                                           const Quaternion& rotation, const Vector3D& position, const String& bone,
                                           const std::uint32_t player)
{
    // A static function without access to an application object, so it asks for the current
    // manager on each call and reports failure when there is none.
    FxManager* const manager = FxManager::GetInstance();
    return manager && manager->SpawnFx(reference, component, rotation, position, bone, player);
}

void CorvaneGameApp::EndEffects()
{
    if (!m_fxManager)
        return;
    if (Renderer* const renderer = Renderer::GetCurrent()) {
        if (auto* const particles = dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer()))
            particles->SetParticleSystem(nullptr);
    }
    // Cleared before the manager shuts down, so a late StartEffect returns false instead of
    // reaching a manager on its way out.
    m_spawnFx = nullptr;
    m_fxManager->Shutdown();
    m_fxManager.reset();
}

// Holds the sample effects while they play and counts those that played out.
class SampleEffects : public IFxEffectHost {
public:
    // The host owns the listeners added to it: each is deleted either when it is removed after
    // playing out or when the host drops what is left.
    ~SampleEffects() override { DropEffects(); }

    void AddEffectListener(FxEffectListener* listener) override
    {
        if (listener)
            m_listeners.push_back(listener);
    }
    bool RemoveEffectListener(FxEffectListener* listener) override
    {
        for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
            if (*it == listener) {
                // Taken off the list before it is deleted, so the list does not hold a dead
                // pointer at any time. The name is printed in between because it belongs to the
                // listener.
                m_listeners.erase(it);
                std::fprintf(stderr, "Corvane: effect \"%s\" played out\n", listener->GetReference().name.CStr());
                delete listener;
                ++m_playedOut;
                return true;
            }
        }
        // An unknown listener is neither deleted nor counted.
        return false;
    }
    // Ends the effects still playing.
    void DropEffects()
    {
        std::vector<FxEffectListener*> dropped;
        // The list is emptied before anything is deleted. Should a listener report back while it
        // is being destroyed, RemoveEffectListener finds nothing, so it is neither deleted twice
        // nor counted as played out.
        dropped.swap(m_listeners);
        for (FxEffectListener* const listener : dropped)
            delete listener;
    }

    std::uint32_t GetPlayingCount() const { return static_cast<std::uint32_t>(m_listeners.size()); }
    std::uint32_t GetPlayedOutCount() const { return m_playedOut; }
    // Counts the effects hosted here. The sparks play through the barrel's component instead and
    // have their own count in m_sampleSparksStarted.
    std::uint32_t started = 0;

private:
    std::vector<FxEffectListener*> m_listeners;
    std::uint32_t m_playedOut = 0;
};

namespace {

FxReference MakeSampleEffectReference(const char* const name)
{
    FxReference reference;
    reference.bank = FilePath::CreateAlternateContentFilePath(String(SampleEffectBankPath));
    reference.name = HString(name);
    return reference;
}

} // namespace

void CorvaneGameApp::StartSampleEffects()
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!m_fxManager || !content)
        return;
    // Made before the bank is loaded, so even after a failed load EndSampleEffects prints its
    // summary, with zeros.
    m_sampleEffects = std::make_unique<SampleEffects>();
    const FxReference sparks = MakeSampleEffectReference(SampleSparksName);
    const FxReference impact = MakeSampleEffectReference(SampleImpactName);
    // Loaded before the first frame, so the effects start with it.
    if (!content->LoadSync(HString(FxManager::ContentType), ContentId(sparks.bank, sparks.name)) ||
        !content->LoadSync(HString(FxManager::ContentType), ContentId(impact.bank, impact.name))) {
        std::fprintf(stderr, "Corvane: the effect bank %s did not load\n", SampleEffectBankPath);
        return;
    }
    StartSampleSparks(sparks);
    // The impact has no object to sit on, so the host itself takes its listener and learns when it
    // has played out.
    if (m_fxManager->SpawnFx(impact, m_sampleEffects.get(), String())) {
        ++m_sampleEffects->started;
        std::fprintf(stderr, "Corvane: effect \"%s\" playing\n", SampleImpactName);
    } else {
        std::fprintf(stderr, "Corvane: effect \"%s\" did not play\n", SampleImpactName);
    }
}

// The sparks play through a particle component on the sample barrel: the barrel's object places the emitter,
// and the scene poses it for the particle renderer with the object.
void CorvaneGameApp::StartSampleSparks(const FxReference& reference)
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    Object* const barrel = scene ? scene->FindObjectByPath(String(SampleBarrelName), String()) : nullptr;
    if (!barrel) {
        std::fprintf(stderr, "Corvane: effect \"%s\" has no sample barrel to play on\n", SampleSparksName);
        return;
    }
    // A particle component of another kind gives null here and is not replaced: the next check
    // creates one only when the slot is empty. The sparks are then reported as not played.
    auto* component = dynamic_cast<FxParticleComponent*>(barrel->GetParticleComponent());
    if (!component && !barrel->GetParticleComponent()) {
        component = new (MemoryBudgets::Rendering) FxParticleComponent();
        barrel->SetParticleComponent(component);
    }
    EffectSettings settings;
    settings.effect = reference;
    settings.positionOffset = SampleSparksOffset;
    if (!component || !StartEffect(settings, component, FxSpawnData::NoPlayer)) {
        std::fprintf(stderr, "Corvane: effect \"%s\" did not play\n", SampleSparksName);
        return;
    }
    // Kept as a handle rather than a pointer, so later queries get null once the barrel has been
    // destroyed.
    m_sampleSparksObject = barrel->GetHandle();
    ++m_sampleSparksStarted;
    std::fprintf(stderr, "Corvane: effect \"%s\" playing on %s\n", SampleSparksName, SampleBarrelName);
}

Object* CorvaneGameApp::GetSampleSparksObject() const
{
    // The count tells whether the sparks ever started, so the handle is not looked up before it
    // has been set.
    return m_sampleSparksStarted > 0 ? m_sampleSparksObject.GetPtr() : nullptr;
}

FxParticleComponent* CorvaneGameApp::GetSampleSparks() const
{
    const Object* const object = GetSampleSparksObject();
    return object ? dynamic_cast<FxParticleComponent*>(object->GetParticleComponent()) : nullptr;
}

void CorvaneGameApp::EndSampleEffects()
{
    if (!m_sampleEffects)
        return;
    // Must run while the barrel still exists, because the number of sparks playing is read from
    // its component. If the barrel is gone the number is 0 and the sparks count as played out.
    const FxParticleComponent* const sparks = GetSampleSparks();
    const std::uint32_t sparksPlaying = sparks ? sparks->GetEffectCount() : 0u;
    if (m_sampleSparksStarted > 0 && sparksPlaying == 0)
        std::fprintf(stderr, "Corvane: effect \"%s\" played out\n", SampleSparksName);
    // The two sources are added up. If the impact has played out and the sparks still play, this
    // prints 1 + 1 = 2 started, 1 + 1 - 1 = 1 played out and 0 + 1 = 1 still playing.
    std::fprintf(stderr, "Corvane: sample effects: %u started, %u played out, %u still playing\n",
                 m_sampleEffects->started + m_sampleSparksStarted,
                 m_sampleEffects->GetPlayedOutCount() + m_sampleSparksStarted - sparksPlaying,
                 m_sampleEffects->GetPlayingCount() + sparksPlaying);
    m_sampleEffects.reset();
    m_sampleSparksStarted = 0;
    m_sampleSparksObject = ObjectHandle();
}

namespace {

bool SamePoint(const Vector3D& a, const Vector3D& b)
{
    // Exact comparison is intended: both points were read from the same camera, so any difference,
    // however small, means that something moved it in between.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

void CorvaneGameApp::ShakeCamera()
{
    Camera* const camera = GetCamera();
    if (!camera)
        return;
    const CameraPose current{camera->GetCameraPosition(), camera->GetEulerAngles()};
    // If the camera still has the pose this function left last time, the stored base stays;
    // otherwise its new pose becomes the base. With base x at 100 and a shaken x of 103, finding
    // 103 keeps 100, while finding 200 means the camera was moved and makes 200 the base.
    if (!m_cameraShakeApplied || !SamePoint(current.position, m_cameraShaken.position) ||
        !SamePoint(current.angles, m_cameraShaken.angles))
        m_cameraBase = current;
    // Going back to the base before shaking keeps the offsets from adding up, which would let the
    // camera drift a little further each frame.
    camera->SetPosition(m_cameraBase.position);
    camera->SetEulerAngles(m_cameraBase.angles.x, m_cameraBase.angles.y, m_cameraBase.angles.z);
    camera->ApplyScreenShake();
    // Read back from the camera rather than worked out, so that the exact comparison in the next
    // call holds when nobody has touched it.
    m_cameraShaken = CameraPose{camera->GetCameraPosition(), camera->GetEulerAngles()};
    m_cameraShakeApplied = true;
}

// Draws the frame: recover the device, present the previous frame, record and execute the passes, then the
// debug and GUI layers over the back buffer.
void CorvaneGameApp::Render(const float frameSeconds)
{
    RenderDevice* const device = GetEngine().GetRenderDevice();
    // A device that cannot be recovered yet costs the whole frame, including the renderer's tick
    // and the listener update below.
    if (!device || !device->RecoverIfNeeded())
        return;
    if (!device->Present())
        return;
    Renderer* const renderer = GetEngine().GetRenderer();
    if (renderer) {
        // The particle and precipitation roots draw for the game camera.
        if (auto* const particles = dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer())) {
            // Set anew each frame, so a camera exchanged through SetCamera takes effect with the
            // next picture.
            particles->SetCamera(GetCamera());
            particles->SetFrameNumber(GetEngine().GetFrameCount());
        }
        if (auto* const precipitation = dynamic_cast<PrecipitationRenderer*>(renderer->GetPrecipitationRenderer()))
            precipitation->SetCamera(GetCamera());
        renderer->Tick(frameSeconds);
        // The passes are recorded here, ahead of BeginScene, and executed between BeginScene and
        // EndScene.
        renderer->PreparePasses(frameSeconds);
    }
    if (SoundManager* const sound = GetEngine().GetSoundManager()) {
        // Without a camera the listener takes its place from a fixed one, so sound goes on being
        // updated.
        if (const Camera* const camera = GetCamera())
            sound->UpdateListener(frameSeconds, *camera);
        else
            sound->UpdateListener(frameSeconds, FixedSoundCamera());
    }
    device->BeginScene();
    if (renderer)
        renderer->ExecutePasses();
    else
        device->Clear(ClearFlags, ClearColor, 1.0f, 0);
    if (DebugRenderer* const debug = GetEngine().GetDebugRenderer()) {
        // Drawn first and aged afterwards, so the axes and box that UpdateSampleParticles adds
        // with a time of 0 are seen in one frame before they can expire. Without a camera the
        // entries still age, and so do not pile up.
        if (const Camera* const camera = GetCamera())
            debug->Render(*camera);
        debug->Age(frameSeconds);
    }
    device->BeginEvent(String("Scaleform"));
    // The passes may have left other targets bound, so they are reset before the GUI draws and
    // once more after it, in case the GUI changed them.
    device->ResetRenderTargets();
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->Render(frameSeconds);
    device->ResetRenderTargets();
    device->EndEvent();
    RenderSurface::SelectBackBuffer();
    device->EndScene();
}

void CorvaneGameApp::ShowDialogBox(const DialogRequest& request)
{
    std::fprintf(stderr, "Corvane: dialog \"%s\"\n", request.messageKey.CStr());
}

} // namespace Kestrum
