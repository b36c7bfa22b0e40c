#pragma once

// A small world for the components that play effects and sounds on level objects: a scene of its own, the game's
// named events, an animation runtime, a sound manager on the manual output with a project of level sounds, a
// camera the sounds are heard from and a record of every effect started.

#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundManager.h"
#include "game/services/GameServices.h"
#include "game/settings/EffectSettings.h"
#include "platform/sound/EventSystem.h"
#include "platform/sound/WaveData.h"
#include "render/draw/Camera.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/components/EventNames.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace Kestrum::Test {

// Both 3D, heard fully within 10 units and not at all from 100 on.
inline const char* const LevelSoundProjectText = "[Project]\n"
                                                 "Name=Level\n"
                                                 "[Event World/Loop]\n"
                                                 "Wave=tone.wav\nLoop=1\nMinDistance=10\nMaxDistance=100\nRollOff=Linear\n"
                                                 "[Event World/Shot]\n"
                                                 "Wave=tone.wav\nMinDistance=10\nMaxDistance=100\nRollOff=Linear\n";

// Every effect started on an object: the effect's name, the object's name and the start value.
class RecordingObjectEffects : public EffectService {
public:
    struct Start {
        std::string effect;
        std::string object;
        std::uint32_t value;
    };
    bool StartEffect(const EffectSettings&, FxParticleComponent*, std::uint32_t) override { return false; }
    bool StartEffectOnObject(const EffectSettings& settings, Object* object, const std::uint32_t value) override
    {
        if (!settings.IsValid() || !object)
            return false;
        starts.push_back({settings.effect.name.CStr(), object->GetName().CStr(), value});
        return true;
    }
    Object* StartEffectAtPosition(const EffectSettings&, const Vector3D&, const Quaternion&, std::uint32_t) override
    {
        return nullptr;
    }
    FxManager* GetFxManager() const override { return nullptr; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const Start& start : starts)
            names.push_back(start.effect + "@" + start.object);
        return names;
    }
    std::vector<Start> starts;
};

// The view the sounds are heard from: only a camera.
class CameraOnlyView final : public ViewService {
public:
    PlayerHUD* GetGameHUD() const override { return nullptr; }
    Camera* GetCamera() const override { return camera; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override { return Vector3D(); }
    Camera* camera = nullptr;
};

class LevelEffectsFixture : public AnimationTest::AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        const std::filesystem::path sound = m_folder.GetPath() / "Data" / "Content" / "Sound";
        WriteTextFile(sound / "Level.fev", LevelSoundProjectText);
        const std::vector<std::uint8_t> tone = Audio::EncodeWave(1, 8000, 8, std::vector<float>(800, 0.25f));
        std::ofstream file(sound / "tone.wav", std::ios::binary);
        file.write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
        file.close();
        m_sound = new SoundManager(SoundManager::Output::Manual);
        ASSERT_NE(m_sound->GetEventSystem(), nullptr);
        m_ownHandles = HandleTable::Create();
        ASSERT_TRUE(GameEventManager::Create());
        view.camera = &camera;
        services.effects = &effects;
        services.view = &view;
        GameServices::Set(&services);
        PlaceCamera(Vector3D());
    }
    void TearDown() override
    {
        scene.DestroyAllObjects();
        scene.Flush(true);
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        if (m_ownHandles)
            HandleTable::Destroy();
        delete m_sound;
        AnimationFixture::TearDown();
    }

    void PlaceCamera(const Vector3D& position) { camera.SetPosition(position); }

    // The component of the section "[name]" with the keys, on a new object of that name; loaded, not post-loaded.
    template <class Type>
    Type* Make(const std::string& name, const std::string& keys, const Vector3D& position = Vector3D())
    {
        return MakeLevelComponent<Type>(scene, name, keys, position);
    }

    // The event as a trigger of the level fires it.
    static void Fire(const char* name) { FireLevelEvent(name); }

    // Mixes the time, so that short sounds end, then runs the frame's listener update from the camera.
    void Mix(const float seconds)
    {
        const auto frames = static_cast<std::uint32_t>(seconds * Audio::EventSystem::OutputRate);
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        m_sound->GetEventSystem()->Mix(out.data(), frames);
        m_sound->UpdateListener(seconds, camera);
    }

    // The instances playing and not fading out.
    std::vector<Audio::PlayingEventRecord> Playing() const
    {
        std::vector<Audio::PlayingEventRecord> records;
        m_sound->GetEventSystem()->GetPlayingEvents(records);
        std::vector<Audio::PlayingEventRecord> playing;
        for (const Audio::PlayingEventRecord& record : records)
            if (!record.stopping)
                playing.push_back(record);
        return playing;
    }

    bool m_ownHandles = false;
    SoundManager* m_sound = nullptr;
    BasicSceneManager scene;
    Camera camera;
    CameraOnlyView view;
    RecordingObjectEffects effects;
    GameServices services;
};

} // namespace Kestrum::Test
