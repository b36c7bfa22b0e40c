#pragma once

#include "core/files/FileManager.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/gui/GUIManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/InputScript.h"
#include "game/app/levelflow/LevelFlow.h"
#include "game/app/platform/MountPackages.h"
#include "game/level/HazardDamageQueue.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "online/EnginePCSteam.h"
#include "tests/engine/EngineTestSupport.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {

// Records the hazard of every damage entry a hazard damage queue applies, in order.
struct DamageRecorder {
    std::vector<std::int32_t> hazards;
    void Apply(const HazardDamageEntry& entry) { hazards.push_back(entry.hazardHandle); }
};

// The packages are mounted as the game mounts them, and only for the one test.
class ScopedPackageMounting {
public:
    ScopedPackageMounting() { FileManager::SetMountCallback(&MountPackages); }
    ~ScopedPackageMounting() { FileManager::SetMountCallback(nullptr); }
};

using Arguments = std::vector<const char*>;

// The game's engine for the command line, starting from the base folder; the application that is given it
// owns it.
inline EnginePCSteam& MakeEngine(const String& baseFolder, const Arguments& arguments)
{
    EnginePCSteam* const engine = new EnginePCSteam(static_cast<int>(arguments.size()), arguments.data());
    engine->SetBaseFolder(baseFolder);
    return *engine;
}

inline EnginePCSteam& MakeEngine(const EngineContentFolder& content, const Arguments& arguments)
{
    return MakeEngine(String(content.GetBaseFolder().c_str()), arguments);
}

// A levels file whose "Levels" section names no "Van": start-up goes on, and the "Van" it starts has no level
// file, so no level loads.
inline void WriteEmptyLevelsFile(const EngineContentFolder& content)
{
    WriteTextFile(content.GetPath() / "Data" / "Config" / "levels.ini", "[Levels]\nUnused=Levels\\\\Unused.ini\n");
}

// Where a sample game starts: in the van with the primary user's player ("-van"), or at the title screen with the
// van loading behind it.
enum class StartAt { Van, TitleScreen };

// The game on the packed sample content, headless: started, initialised and run until the level flow reaches
// the van, with its per-user data in a temporary folder of its own.
// With an input script the game starts with it instead ("-inputscript"), and runs until a player plays the
// level the script's mission line names. Started at the title screen, it runs until the title screen is up.
class SampleGameTest : public testing::Test {
protected:
    explicit SampleGameTest(const char* const userDataName, const char* const inputScript = nullptr,
                            Arguments extraArguments = {}, const StartAt startAt = StartAt::Van)
        : m_userData(userDataName)
        , m_inputScript(inputScript ? inputScript : "")
        , m_extraArguments(std::move(extraArguments))
        , m_startAt(startAt)
    {
    }

    // Plays in a small window, as a player's saved display settings would size it: the software OpenGL driver
    // draws a long script's thousands of frames in a fraction of the time.
    void UseSmallWindow() const
    {
        WriteTextFile(m_userData.GetPath() / "GFL" / "gflconfig.ini", "WindowWidth=320\r\nWindowHeight=180\r\n");
    }

    void SetUp() override
    {
        std::vector<const char*> arguments = {"game"};
        if (m_startAt == StartAt::Van)
            arguments.push_back("-van");
        const std::string scriptArgument = "-inputscript=" + (m_userData.GetPath() / "script.input").string();
        if (!m_inputScript.empty()) {
            WriteTextFile(m_userData.GetPath() / "script.input", m_inputScript);
            arguments.push_back(scriptArgument.c_str());
        }
        arguments.insert(arguments.end(), m_extraArguments.begin(), m_extraArguments.end());
        m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), arguments));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        ASSERT_TRUE(m_application->IsInitialized());
        if (m_startAt == StartAt::TitleScreen)
            ASSERT_TRUE(RunFramesUntil(300, [] { return IsScreenOpen("TitleScreen"); }));
        else if (m_inputScript.empty())
            ASSERT_TRUE(RunUntil([this] { return m_application->GetLevelLoadCount() == 1 && m_application->IsPlaying(); }));
        else
            ASSERT_TRUE(RunUntil([this] { return m_application->IsPlaying() && Player::GetPlayerCount() > 0; }));
    }
    void TearDown() override
    {
        if (m_application)
            m_application->Shutdown();
    }

    bool IsLoading() const
    {
        const LevelState state = m_application->GetLevelState();
        return state == LevelState::MissionPending || state == LevelState::BeginLoad || state == LevelState::Loading;
    }
    // Frames until the condition holds; at most 20.
    bool RunUntil(const std::function<bool()>& condition)
    {
        for (int frame = 0; frame < 20; ++frame) {
            if (condition())
                return true;
            m_application->Update(1.0f / 60.0f);
        }
        return condition();
    }
    // Frames as the game's main loop runs them (the engine's subsystems, then the game) at 30 a second.
    void RunFrames(const int frames)
    {
        for (int frame = 0; frame < frames; ++frame) {
            m_application->GetEngine().Tick();
            m_application->Update(1.0f / 30.0f);
        }
    }
    // Frames until the condition holds, at most maxFrames; eachFrame runs after every frame.
    bool RunFramesUntil(const int maxFrames, const std::function<bool()>& condition,
                        const std::function<void()>& eachFrame = {})
    {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (condition())
                return true;
            RunFrames(1);
            if (eachFrame)
                eachFrame();
        }
        return condition();
    }
    // The behaviour of that class of the first robot in the level that has one; null while none has.
    template <class Behavior>
    static Behavior* FindBehavior()
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (auto* const behavior = robot ? dynamic_cast<Behavior*>(robot->GetBehavior()) : nullptr)
                return behavior;
        }
        return nullptr;
    }
    PhysXScene* GetPhysicsScene() const { return m_application->GetEngine().GetPhysicsManager()->GetScene(); }
    // A robot of the given health on a kinematic box of the robots' group standing on the point (only the game moves
    // it); null before the level's physics is up.
    GroundRobot* SpawnBoxRobot(const char* name, const Vector3D& base, const Vector3D& halfExtents, float health)
    {
        SceneManager* const scene = m_application->GetEngine().GetSceneManager();
        PhysXScene* const physics = scene ? scene->GetPhysicsScene() : nullptr;
        if (!physics)
            return nullptr;
        Object* const object = scene->CreateObject(String(name));
        object->SetObjectType(ObjectType_Robot);
        const Vector3D centre = base + Vector3D(0.0f, 0.0f, halfExtents.z);
        object->SetPosition(centre);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object->SetGameComponent(robot);
        robot->SetMaxHealth(health);
        robot->SetHealth(health);
        PhysXShapeDesc desc;
        desc.kind = PhysXShapeDesc::Box;
        desc.position = centre;
        desc.halfExtents = halfExtents;
        desc.collisionGroup = 3;
        desc.density = 1.0f;
        desc.owner = object->GetHandle();
        PhysXActorComponent* const body = physics->CreateActor(desc);
        if (!body)
            return nullptr;
        body->MakeKinematic();
        object->SetPhysXActorComponent(body);
        return robot;
    }
    SceneManager& GetScene() const { return *m_application->GetEngine().GetSceneManager(); }
    static bool IsScreenOpen(const char* const name)
    {
        const GUIManager* const gui = GUIManager::GetInstance();
        return gui && gui->FindScreen(String(name)) != nullptr;
    }

    const TemporaryFolder m_userData;
    const ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_userData.GetPath().string()};
    const ScopedPackageMounting m_mounting;
    const std::string m_inputScript;
    const Arguments m_extraArguments;
    const StartAt m_startAt;
    std::unique_ptr<CorvaneGameApp> m_application;
};

#ifdef KESTRUM_SCRIPTS_DIR
// The game on the packed sample content playing one of the sample input scripts (data/scripts) frame by frame
// at 30 frames a second, so that every run sees the same steps whatever the machine's load.
class SampleScriptTest : public SampleGameTest {
protected:
    enum class SmallWindow { No, Yes };
    SampleScriptTest(const char* const userDataName, const char* const scriptFile,
                     const SmallWindow smallWindow = SmallWindow::Yes, const StartAt startAt = StartAt::Van)
        : SampleGameTest(userDataName, ReadTextFile(std::string(KESTRUM_SCRIPTS_DIR "/") + scriptFile).c_str(), {},
                         startAt)
    {
        if (smallWindow == SmallWindow::Yes)
            UseSmallWindow();
    }

    const std::string& GetScript() const { return m_inputScript; }

    // Plays the script to its end and extraFrames more (at most maxFrames in all), calling eachFrame after every
    // frame; returns what the game logged meanwhile.
    std::string PlayScript(const int maxFrames, int extraFrames, const std::function<void()>& eachFrame = {})
    {
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < maxFrames && extraFrames > 0; ++frame) {
            if (InputScript::GetActive()->IsFinished())
                --extraFrames;
            m_application->Update(1.0f / 30.0f);
            if (eachFrame)
                eachFrame();
        }
        return testing::internal::GetCapturedStderr();
    }
};
#endif

// The lines of a captured log.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The index of the first line at or after `from` that matches the pattern as a whole; -1 when none does.
inline int FindLine(const std::vector<std::string>& lines, const std::string& pattern, const std::size_t from = 0)
{
    const std::regex expression(pattern);
    for (std::size_t index = from; index < lines.size(); ++index) {
        if (std::regex_match(lines[index], expression))
            return static_cast<int>(index);
    }
    return -1;
}

} // namespace Kestrum::Test
