/*
 * Reads the "Physics" section and builds the level's physics scene from it. Load marks the
 * settings as read, and CreateLevelPhysicsScene refuses to work without that mark. The scene is
 * created with the collision pairs of MakeNonCollidingGroupPairs, and the remaining values are set
 * on it afterwards.
 */
#include "game/settings/LevelPhysicsSettings.h"

#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "world/physics/PhysXManager.h"

#include <cstdint>
#include <initializer_list>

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
    // The section's presence counts, not its keys: an empty "Physics" section still allows a
    // scene, made with the defaults.
    physicsLoaded = true;
    return true;
}

namespace {

// An initializer_list only refers to its numbers. The rows can hold one because they are constants
// of the file, whose numbers live as long as they do.
struct FixedPairRow {
    std::uint32_t first;
    std::initializer_list<std::uint32_t> seconds;
};

// Pairs that never collide: the first group with each of the second groups.
const FixedPairRow FixedPairRows[] = {
    {5, {5, 16, 17}},
    {16, {6, 7, 8, 17}},
    {6, {17}},
    {11, {5, 16, 17}},
    {9, {5, 6, 7, 8, 9, 11, 12, 16, 17}},
    {10, {5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 29}},
    {29, {5, 6, 9, 10, 11, 12, 16, 17, 29}},
    {12, {5, 6, 7, 8, 11, 12, 13, 16, 17, 25, 28}},
    {7, {6, 7, 8, 11, 16}},
    {8, {6, 8, 11, 16, 27}},
    {13, {6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 25, 29}},
    {28, {5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 25, 29}},
    {25, {5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 29}},
    {14, {7, 9, 29}},
    {26, {6, 7, 8, 9, 10, 11, 12, 17, 29}},
    {18, {7, 8, 9, 10, 12, 13, 16, 17, 21, 29}},
    {20, {6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 21, 29}},
    {19, {5, 7, 8, 9, 10, 12, 13, 16, 17, 21, 29}},
};

} // namespace

PhysXGroupCollisionList MakeNonCollidingGroupPairs(const LevelPairSettings& settings)
{
    PhysXGroupCollisionList pairs;
    const auto pair = [&pairs](const std::uint32_t a, const std::uint32_t b, const bool collide) {
        pairs.PushBack({a, b, collide});
    };
    const auto never = [&pair](const std::uint32_t a, const std::uint32_t b) { pair(a, b, false); };
    // These six pairs do not come up again in the fixed rows or the loop below, so the settings
    // alone decide them. Keep it so when adding a row.
    pair(5, 6, settings.playersCollideWithRobots);
    pair(6, 6, settings.robotsCollideWithRobots);
    pair(11, 11, settings.robotsCollideWithRobots);
    pair(6, 11, settings.robotsCollideWithRobots);
    pair(5, 7, settings.inVan);
    pair(5, 8, settings.inVan);
    for (const FixedPairRow& row : FixedPairRows) {
        for (const std::uint32_t second : row.seconds)
            never(row.first, second);
    }
    // Runs over the 32 groups, 0 to 31. The conditions name the groups that get no such entry, as
    // 7 and 8 with 23.
    for (std::uint32_t group = 0; group < 32; ++group) {
        never(group, 0);
        never(group, 30);
        if (group != 1 && group != 14 && group != 21 && group != 26)
            never(group, 15);
        if (group != 7 && group != 8) {
            never(group, 23);
            never(group, 27);
        }
        if (group != 9 && group != 10 && group != 29)
            never(group, 22);
    }
    // The loop left out 27 for both 7 and 8; this adds it for 8, so 7 alone of the two still
    // collides with 27.
    never(8, 27);
    return pairs;
}

bool CreateLevelPhysicsScene(PhysXManager& physics, const LevelPhysicsSettings& settings, const AABB& worldBounds,
                             const LevelPairSettings& pairs)
{
    if (!settings.physicsLoaded)
        return false;
    if (!physics.CreateScene(settings.gravity, worldBounds, MakeNonCollidingGroupPairs(pairs)))
        return false;
    PhysXScene* const scene = physics.GetScene();
    if (!scene)
        return false;
    // These values are set on the scene itself, so they can only follow its creation and must be
    // set again for each new one.
    scene->SetValueA(settings.skinWidth);
    scene->SetValueC(settings.angularDamping);
    scene->SetValueD(settings.maxAngularVelocity);
    return true;
}

} // namespace Kestrum
