#pragma once

#include "core/events/GameEventManager.h"
#include "core/objects/Component.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "world/components/LightComponent.h"
#include "world/level/LevelDataFormat.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::WorldTest {

// A component that writes "tick <name>" and "post <name>" to a shared log.
class LoggingComponent : public Component {
public:
    LoggingComponent(std::vector<std::string>& log, std::string name, std::int32_t priority,
                     std::int32_t type = ComponentTypes::Unknown, int* destroyed = nullptr)
        : Component(type, String(name.c_str()))
        , m_log(log)
        , m_label(std::move(name))
        , m_priority(priority)
        , m_destroyed(destroyed)
    {
    }
    ~LoggingComponent() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    Component* Clone() const override
    {
        LoggingComponent* const copy = new LoggingComponent(m_log, m_label + "'", m_priority, GetType(), m_destroyed);
        copy->ticking = ticking;
        return copy;
    }
    bool NeedsTick() const override { return ticking; }
    std::int32_t GetUpdatePriority() const override { return m_priority; }
    void Tick(float seconds) override
    {
        m_log.push_back("tick " + m_label);
        lastSeconds = seconds;
    }
    void PostTick(float) override { m_log.push_back("post " + m_label); }

    bool ticking = true;
    float lastSeconds = 0.0f;

private:
    std::vector<std::string>& m_log;
    std::string m_label;
    std::int32_t m_priority;
    int* m_destroyed;
};

// A list scene manager that logs what the base asks of it and lets tests set the engine time.
class RecordingSceneManager : public BasicSceneManager {
public:
    void AddObject(Object& object) override
    {
        log.push_back(std::string("add ") + object.GetName().CStr());
        BasicSceneManager::AddObject(object);
    }
    void RemoveObject(Object& object, bool force) override
    {
        log.push_back(std::string(force ? "remove! " : "remove ") + object.GetName().CStr());
        BasicSceneManager::RemoveObject(object, force);
    }
    void Clear() override
    {
        log.push_back("clear");
        BasicSceneManager::Clear();
    }
    double GetEngineTime() const override { return engineTime; }

    std::vector<std::string> log;
    std::vector<std::string> appliedChanges;
    double engineTime = 0.0;

protected:
    void ApplyObjectFlagsChange(Object& object, std::int32_t oldFlags, std::int32_t newFlags) override
    {
        appliedChanges.push_back(std::string("flags ") + object.GetName().CStr() + " " +
                                 std::to_string(oldFlags & Object::FlagHasTickingComponent) + "->" +
                                 std::to_string(newFlags & Object::FlagHasTickingComponent));
    }
    void ApplyObjectKindsChange(Object& object, std::uint32_t oldMask, std::uint32_t newMask) override
    {
        appliedChanges.push_back(std::string("kinds ") + object.GetName().CStr() + " " + std::to_string(oldMask) +
                                 "->" + std::to_string(newMask));
    }
};

// A new object of the scene with a white, diffuse point light of the same name.
inline Object* AddPointLight(SceneManager& scene, const char* name)
{
    Object* const object = scene.CreateObject(String(name));
    LevelLightRecord record;
    record.name = String(name);
    record.type = 2;
    record.flags = LightComponent::FlagDiffuse;
    record.colour = Vector4D(1.0f, 1.0f, 1.0f, 1.0f);
    object->SetLightComponent(LightComponent::Create(record));
    return object;
}

// The handle table and the game event manager for one test; both gone afterwards.
class WorldFixture : public ::testing::Test {
protected:
    WorldFixture()
    {
        HandleTable::Create();
        GameEventManager::Create();
    }
    ~WorldFixture() override
    {
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
};

} // namespace Kestrum::WorldTest
