#include "game/app/CorvaneGameApp.h"

#include "core/text/FromString.h"
#include "core/content/ContentLoadManager.h"
#include "core/settings/NamedIniRegistry.h"
#include "engine/Engine.h"
#include "engine/input/InputManager.h"
#include "engine/sound/SoundCamera.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "game/app/GameDataRegistry.h"
#include "world/physics/PhysXManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

const char* const SoundProjectPath = "Audio\\Corvane.fev";

// The title music and a menu click from the sample sound project; nothing plays without a sound manager
// or the project.
void StartTitleSound(Engine& engine)
{
    SoundManager* const sound = engine.GetSoundManager();
    ContentLoadManager* const content = engine.GetContentLoadManager();
    if (!sound || !content)
        return;
    const FilePath project = FilePath::CreateAlternateContentFilePath(String(SoundProjectPath));
    const ContentId click(project, HString("UI/Click"));
    if (!content->LoadSync(HString("Music"), ContentId(project)) || !content->LoadSync(HString("Sound"), click)) {
        std::fprintf(stderr, "Corvane: the sound project %s did not load\n", SoundProjectPath);
        return;
    }
    if (sound->PlayMusicCue(HString("Title")))
        std::fprintf(stderr, "Corvane: music cue \"Title\" playing\n");
    SoundEvent clickSound;
    if (sound->PrepareSoundEvent(click, clickSound))
        clickSound.Start(Vector3D::Zero, Vector3D::Zero, false);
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
    GetEngine().SetDeferredQueue(DeferredQueueSlot::HazardDamage, nullptr);
    if (NamedIniRegistry* const registry = GetEngine().GetNamedIniRegistry())
        GameDataRegistry::RemoveHooks(*registry);
}

void CorvaneGameApp::Initialize()
{
    ReadFrameLimit();
    StartTitleSound(GetEngine());
    PhysXManager* const physics = GetEngine().GetPhysicsManager();
    if (physics && !physics->CreateScene(DefaultGravity, DefaultWorldBounds, PhysXGroupCollisionList()))
        Quit();
}

void CorvaneGameApp::ReadFrameLimit()
{
    m_frameLimit = NoFrameLimit;
    String frames;
    if (GetEngine().GetCommandLineArgument(String("frames"), frames) && !FromString(frames, m_frameLimit))
        m_frameLimit = NoFrameLimit;
}

void CorvaneGameApp::Shutdown()
{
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
    if (SoundManager* const sound = GetEngine().GetSoundManager())
        sound->UpdateListener(frameSeconds, FixedSoundCamera());
    if (physics)
        physics->EndSimulation(false);
    ++m_updateCount;
    if (m_frameLimit != NoFrameLimit && m_updateCount >= m_frameLimit)
        Quit();
}

void CorvaneGameApp::Render(float) {}

void CorvaneGameApp::ShowDialogBox(const DialogRequest& request)
{
    std::fprintf(stderr, "Corvane: dialog \"%s\"\n", request.messageKey.CStr());
}

} // namespace Kestrum
