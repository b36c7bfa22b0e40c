#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/services/GameServices.h"
#include "game/characters/DamageInfo.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "world/components/LevelComponentFactory.h"
#include "world/physics/PhysXActorComponent.h"

#include <cstdio>

namespace Kestrum {
namespace {

// The collision group of robots' boxes, which the players' movement, melee and body slam meet.
constexpr std::uint16_t RobotCollisionGroup = 3;
// The robot type of the robots placed by level data.
constexpr const char* LevelRobotType = "TestBot";

} // namespace

void Robot::LoadSettings(const IniSection& section)
{
    float health = 0.0f;
    if (section.GetValue(String("Health"), health)) {
        SetMaxHealth(health);
        SetHealth(health);
    }
    section.GetValue(String("ComboPoints"), m_iComboPoints);
    section.GetValue(String("CanBeSlidInto"), m_bCanBeSlidInto);
    section.GetValue(String("CanBeKnockedBackFromSlide"), m_bKnockedBackFromSlide);
}

void Robot::OnPostLoad()
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    owner->SetObjectType(ObjectType_Robot);
    if (auto* const actor = static_cast<PhysXActorComponent*>(owner->GetPhysXActorComponent())) {
        if (!actor->IsStatic())
            actor->MakeKinematic();
        actor->SetCollisionGroup(RobotCollisionGroup);
    }
}

Component* Robot::CreateForLevelObject(Object& object)
{
    // The level's stand-ins are robots of the sample type, spawned on their own objects; without the level's
    // settings, plain ground robots of a default record.
    const LevelService* const level = GameServices::Level();
    const RobotSettings* const sample =
        level ? level->GetLevelSettings().GetRobotSettings(String(LevelRobotType)) : nullptr;
    if (sample)
        return SpawnRobotOnObject(object, *sample, String(LevelRobotType));
    static const RobotSettings defaults;
    Robot* const robot = RobotFactory::GetInstance().Create(HString("GroundRobot"), object.GetPosition(), defaults,
                                                            String(LevelRobotType));
    if (!robot)
        return nullptr;
    object.SetObjectType(ObjectType_Robot);
    object.SetGameComponent(robot);
    return robot;
}

} // namespace Kestrum
