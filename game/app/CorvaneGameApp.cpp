#include "game/app/CorvaneGameApp.h"

#include "core/text/FromString.h"
#include "core/content/ContentLoadManager.h"
#include "core/settings/NamedIniRegistry.h"
#include "engine/Engine.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "core/memory/MemoryManager.h"
#include "engine/input/InputManager.h"
#include "engine/sound/SoundCamera.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "game/app/GameDataRegistry.h"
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
#include "world/level/QuenDataContentLoader.h"
#include "world/components/LightComponent.h"
#include "world/components/ModelComponent.h"
#include "world/level/LevelDataReader.h"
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
const char* const SampleLevelPath = "Levels\\Sample\\Sample.quen";

// The root of the passes that draw the scene: the application's camera.
IPoseable* CreateSceneCameraRoot(const IniSection&, bool& owned)
{
    owned = false;
    GameApp* const app = GameApp::GetInstance();
    return app ? app->GetCamera() : nullptr;
}

// Until levels bring their settings: the level settings' default gravity and a world of 2 km a side.
const Vector3D DefaultGravity(0.0f, 0.0f, -666.0f);
const AABB DefaultWorldBounds(Vector3D(-100000.0f, -100000.0f, -100000.0f), Vector3D(100000.0f, 100000.0f, 100000.0f));

} // namespace

CorvaneGameApp::CorvaneGameApp(Engine& engine)
    : GameApp(engine)
{
    if (NamedIniRegistry* const registry = GetEngine().GetNamedIniRegistry())
        GameDataRegistry::InstallHooks(*registry);
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, &m_hazardDamageQueue);
}

CorvaneGameApp::~CorvaneGameApp()
{
    m_sampleParticles.reset();
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, nullptr);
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
    const GUIScreen* const screen = static_cast<const GUIScreen*>(gui->PushScreen(String("Sample")));
    if (screen && screen->GetMovie())
        std::fprintf(stderr, "Corvane: screen \"Sample\" shown\n");
    else
        std::fprintf(stderr, "Corvane: screen \"Sample\" did not load\n");
}

} // namespace

void CorvaneGameApp::Initialize()
{
    ReadFrameLimit();
    if (!InitializeRPCNames()) {
        Quit();
        return;
    }
    GetEngine().SetSceneManager(new (MemoryBudgets::Game) kdTreeSceneManager(&GetEngine()));
    StartTitleSound();
    PhysXManager* const physics = GetEngine().GetPhysicsManager();
    if (physics && !physics->CreateScene(DefaultGravity, DefaultWorldBounds, PhysXGroupCollisionList()))
        Quit();
    // Nothing is presented before a scene has been drawn.
    if (RenderDevice* const device = GetEngine().GetRenderDevice()) {
        CreateStandardVertexFormats(*device);
        device->ClearPendingPresent();
    }
    ShowSampleScreen();
    StartRenderer();
    StartSampleCharacter();
    // The sample level's data, read before the first frame.
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
        const ContentId level(FilePath::CreateContentFilePath(String(SampleLevelPath)));
        if (!content->LoadSync(HString(QuenDataContentLoader::ContentType), level))
            std::fprintf(stderr, "Corvane: the sample level data did not load\n");
    }
    StartSampleLevelScene();
    StartSampleParticles();
}

namespace {

// Counts the animation events its object's components hear.
class SampleEventCounter : public Component {
public:
    SampleEventCounter() : Component(ComponentTypes::Unknown, String("SampleEventCounter")) {}
    void OnAnimationEvent(AnimationEvent event) override
    {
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

// The sample level's meshes as models and its light records as lights, on objects of the scene, until the
// level loader instances level files.
void CorvaneGameApp::StartSampleLevelScene()
{
    SceneManager* const scene = GetEngine().GetSceneManager();
    LevelDataReader* const level = QuenDataContent::Find(FilePath::CreateContentFilePath(String(SampleLevelPath)));
    if (!scene || !level)
        return;
    for (std::uint32_t index = 0; index < level->GetMeshCount(); ++index) {
        String name;
        name.Printf("SampleLevel.Mesh%u", index);
        Object* const object = scene->CreateObject(name);
        object->SetModelComponent(new (MemoryBudgets::Rendering) ModelComponent(*level, index, NamedIniKey()));
    }
    for (const LevelLightRecord& record : level->GetLights()) {
        if (LightComponent* const light = LightComponent::Create(record)) {
            Object* const object = scene->CreateObject(String("SampleLevel.") + record.name);
            object->SetLightComponent(light);
        }
    }
}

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
    if (!scene || !AnimationRuntime::GetInstance())
        return;
    m_sampleCharacter = scene->CreateObject(String("SampleSentry"));
    auto* const animation = new (MemoryBudgets::Animation) AnimationComponent();
    m_sampleCharacter->SetAnimationComponent(animation);
    m_sampleCharacter->AddComponent(new (MemoryBudgets::Game) SampleEventCounter());
    m_sampleCharacter->SetRelevant(true);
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
    // From 10 cm to 100 m, so the sample level in front of the camera is in view.
    camera->SetPerspective(1.0f, 16.0f / 9.0f, 10.0f, 10000.0f);
    camera->SetPosition(Vector3D(0.0f, -600.0f, 300.0f));
    camera->LookAt(Vector3D::Zero);
    SetCamera(camera);
    Renderer::RegisterPassRootType(HString("SceneCamera"), &CreateSceneCameraRoot);
    Renderer* const renderer = GetEngine().GetRenderer();
    if (!renderer)
        return;
    String section("DefaultConfig");
    String argument;
    if (GetEngine().GetCommandLineArgument(String("renderer_config"), argument) && !argument.IsEmpty())
        section = argument;
    renderer->Configure(String(RendererConfigPath), section);
    if (renderer->GetPassCount() == 0)
        std::fprintf(stderr, "Corvane: the render configuration \"%s\" did not load\n", section.CStr());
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
    if (!content->LoadSync(HString("Music"), ContentId(project)) || !content->LoadSync(HString("Sound"), click) ||
        !content->LoadSync(HString("Sound"), travel) || !content->LoadSync(HString("Sound"), drone)) {
        std::fprintf(stderr, "Corvane: the sound project %s did not load\n", SoundProjectPath);
        return;
    }
    if (sound->PlayMusicCue(HString("Title")) && sound->SetMusicParameter(HString("Intensity"), 1.0f))
        std::fprintf(stderr, "Corvane: music cue \"Title\" playing; intensity 1 picks its high segment next\n");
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
        std::fprintf(stderr, "Corvane: music cue \"%s\" in segment %u (%s)\n", record.cue.c_str(), record.segment + 1,
                     record.wave.c_str());
    }
}

void CorvaneGameApp::Shutdown()
{
    if (m_sceneTickCount > 0)
        std::fprintf(stderr, "Corvane: scene ticked in %u frames\n", m_sceneTickCount);
    if (const LevelDataReader* const level =
            QuenDataContent::Find(FilePath::CreateContentFilePath(String(SampleLevelPath))))
        std::fprintf(stderr, "Corvane: level data %s: %u materials, %u meshes, %u lights, %u curves\n",
                     level->GetLevelFile().GetPathCStr(), level->GetMaterials().GetSize(), level->GetMeshCount(),
                     level->GetLights().GetSize(), level->GetCurveCount());
    ReportSampleLights();
    EndSampleCharacter();
    m_sampleParticles.reset();
    ReportTitleMusic();
    ReleaseTitleSound();
    // What still plays ends with the sound manager.
    m_travelSound.ReleaseInstance();
    m_hazardDamageQueue.Clear();
    if (PhysXManager* const physics = GetEngine().GetPhysicsManager())
        physics->DestroyScene();
    GameApp::Shutdown();
}

void CorvaneGameApp::Update(float frameSeconds)
{
    PhysXManager* const physics = GetEngine().GetPhysicsManager();
    if (physics)
        physics->BeginSimulation(frameSeconds);
    if (InputManager* const input = InputManager::GetInstance())
        input->Tick(frameSeconds, false);
    TickScene(frameSeconds);
    UpdateSampleParticles(frameSeconds);
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->Advance(frameSeconds);
    if (physics)
        physics->EndSimulation(false);
    ++m_updateCount;
    if (m_frameLimit != NoFrameLimit && m_updateCount == m_frameLimit / 2)
        ReleaseTitleSound();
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
    void Render(RenderPass&, RenderTagMask, Camera*) override {}

private:
    ParticleEmitterState& m_state;
    ParticleEmitterInstance& m_instance;
};

// The one particle system, the sample fountain's state, instance and material, and the scene object that
// carries it.
class SampleParticles {
public:
    explicit SampleParticles(RenderDevice& device) : system(&device) {}
    ~SampleParticles()
    {
        if (Renderer* const renderer = Renderer::GetCurrent()) {
            if (auto* const particles = dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer()))
                particles->SetParticleSystem(nullptr);
        }
        if (scene && object) {
            scene->DestroyObject(object);
            scene->Flush(false);
        }
        system.ReleaseEmitterInstance(instanceHandle);
        system.ReleaseEmitterState(stateHandle);
        material = SharedPtr<Material>();
        delete white;
    }

    ParticleSystem system;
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
    if (!device || !particles || !effects)
        return;
    const SharedPtr<Effect> effect =
        effects->GetEffect(EffectKey(FilePath::CreateContentFilePath(String("Effects\\Particles\\UnlitParticle.fx"))));
    if (!effect.Get()) {
        std::fprintf(stderr, "Corvane: the particle effect did not load\n");
        return;
    }
    m_sampleParticles = std::make_unique<SampleParticles>(*device);
    SampleParticles& sample = *m_sampleParticles;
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
    key.material = sample.material.Get();
    key.srcBlend = 4;  // source alpha
    key.destBlend = 5; // inverse source alpha
    sample.state = sample.system.AcquireEmitterState(key, sample.stateHandle);
    if (!sample.state) {
        m_sampleParticles.reset();
        return;
    }
    ParticleEmitterState& state = *sample.state;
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
    particles->SetParticleSystem(&sample.system);
    sample.scene = GetEngine().GetSceneManager();
    if (sample.scene) {
        sample.object = sample.scene->CreateObject(String("SampleEmitter"));
        sample.object->SetUnpartitioned(true);
        sample.object->AddComponent(new (MemoryBudgets::Game) SampleEmitterComponent(state, *sample.instance));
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
    scene->Update(false);
    scene->BeginTick(frameSeconds);
    for (const std::uint16_t limit : {100, 200, 300, 65535})
        scene->TickUpTo(limit);
    scene->EndTick();
    ++m_sceneTickCount;
}


// Draws the frame: recover the device, present the previous frame, record and execute the passes, then the
// debug and GUI layers over the back buffer.
void CorvaneGameApp::Render(const float frameSeconds)
{
    RenderDevice* const device = GetEngine().GetRenderDevice();
    if (!device || !device->RecoverIfNeeded())
        return;
    if (!device->Present())
        return;
    Renderer* const renderer = GetEngine().GetRenderer();
    if (renderer) {
        // The particle and precipitation roots draw for the game camera.
        if (auto* const particles = dynamic_cast<ParticleRenderer*>(renderer->GetParticleRenderer())) {
            particles->SetCamera(GetCamera());
            particles->SetFrameNumber(GetEngine().GetFrameCount());
        }
        if (auto* const precipitation = dynamic_cast<PrecipitationRenderer*>(renderer->GetPrecipitationRenderer()))
            precipitation->SetCamera(GetCamera());
        renderer->Tick(frameSeconds);
        renderer->PreparePasses(frameSeconds);
    }
    if (SoundManager* const sound = GetEngine().GetSoundManager()) {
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
        if (const Camera* const camera = GetCamera())
            debug->Render(*camera);
        debug->Age(frameSeconds);
    }
    device->BeginEvent(String("Scaleform"));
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
