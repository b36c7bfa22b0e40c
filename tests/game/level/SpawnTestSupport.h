#pragma once

#include "core/files/FilePath.h"
#include "core/objects/Object.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Test {

// The game on the packed sample content with the level's spawners and the spawn manager's schedules at hand.
class SpawnSampleGameTest : public SampleGameTest {
protected:
    using SampleGameTest::SampleGameTest;

    // The live object of that short name; null when there is none.
    static Object* FindObjectNamed(const char* name)
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (object->GetShortName() == String(name) && !object->IsPendingDeletion())
                return object;
        }
        return nullptr;
    }
    static SpawnComponent* FindSpawner(const char* name)
    {
        Object* const object = FindObjectNamed(name);
        return object ? dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn)) : nullptr;
    }
    SpawnManager& GetSpawns() const { return *m_application->GetSpawnManager(); }
    // Hands the spawn manager a schedule of that name from the text (its header and rows).
    FilePath AddScheduleText(const char* name, const std::string& text)
    {
        const FilePath file = FilePath::CreateConfigFilePath(String(name));
        EXPECT_TRUE(GetSpawns().AddScheduledSpawnsFromText(file, text.c_str(), static_cast<std::uint32_t>(text.size())));
        return file;
    }
    // The spawner's living robots die; dying takes a robot off its spawner's list.
    static void KillSpawnedRobots(const SpawnComponent& spawner)
    {
        std::vector<Robot*> robots;
        for (std::uint32_t index = 0; index < spawner.GetSpawnedObjectCount(); ++index)
            robots.push_back(dynamic_cast<Robot*>(spawner.GetSpawnedObject(index)->GetGameComponent()));
        for (Robot* const robot : robots) {
            if (robot && !robot->IsDead()) {
                robot->SetHealth(0.0f);
                robot->Died();
            }
        }
    }
};

} // namespace Kestrum::Test
