/*
 * Turns the physics settings of a level into a scene. Load lays the file's values over the
 * defaults and sets physicsLoaded, which CreateLevelPhysicsScene checks before it builds anything.
 * The collision-group pairs are fixed in code and do not come from the file.
 */
#include "game/app/LevelPhysicsSettings.h"

#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "world/physics/PhysXManager.h"

#include <cstdint>

namespace Kestrum {

bool LevelPhysicsSettings::Load(const IniFile& file)
{
    const IniSection* const section = file.GetSection(String("Physics"));
    if (!section)
        return false;
    section->GetValue(String("Gravity"), gravity);
    String path;
    if (section->GetValue(String("PhysicsFile"), path))
        physicsFile = FilePath::CreateContentFilePath(path);
    section->GetValue(String("DefaultControllerStepHeight"), defaultControllerStepHeight);
    section->GetValue(String("SkinWidth"), skinWidth);
    section->GetValue(String("MaxAngularVelocity"), maxAngularVelocity);
    section->GetValue(String("AngularDamping"), angularDamping);
    section->GetValue(String("WorldExtentMinDimensionExpansionRatio"), worldExtentMinDimensionExpansionRatio);
    physicsLoaded = true;
    return true;
}

PhysXGroupCollisionList MakeNonCollidingGroupPairs()
{
    PhysXGroupCollisionList pairs;
    // The false in each entry marks the pair as not colliding.
    const auto never = [&pairs](const std::uint32_t a, const std::uint32_t b) { pairs.PushBack({a, b, false}); };
    for (std::uint32_t group = 0; group < 32; ++group) {
        never(group, 0);
        never(group, 30);
        // The groups named in these conditions are exceptions that get no entry. Group 5, for
        // example, is listed against 0, 30, 15, 23, 27 and 22, while group 1 is listed against all
        // of these but 15.
        if (group != 1 && group != 14 && group != 21 && group != 26)
            never(group, 15);
        if (group != 7 && group != 8) {
            never(group, 23);
            never(group, 27);
        }
        if (group != 9 && group != 10 && group != 29)
            never(group, 22);
    }
    // The loop spares group 8 both 23 and 27; this puts the pair with 27 back, so only group 7 is
    // spared both.
    never(8, 27);
    return pairs;
}

bool CreateLevelPhysicsScene(PhysXManager& physics, const LevelPhysicsSettings& settings, const AABB& worldBounds)
{
    if (!settings.physicsLoaded)
        return true;
    if (!physics.CreateScene(settings.gravity, worldBounds, MakeNonCollidingGroupPairs()))
        return false;
    PhysXScene* const scene = physics.GetScene();
    if (!scene)
        return false;
    // Set on the scene just created, so these must follow CreateScene.
    scene->SetValueA(settings.skinWidth);
    scene->SetValueC(settings.angularDamping);
    scene->SetValueD(settings.maxAngularVelocity);
    return true;
}

} // namespace Kestrum
