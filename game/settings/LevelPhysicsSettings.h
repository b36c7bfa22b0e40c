#pragma once

#include "core/files/FilePath.h"
#include "core/math/AABB.h"
#include "core/math/Vector3D.h"
#include "world/physics/PhysXScene.h"

namespace Kestrum {

class IniFile;
class PhysXManager;

// The physics settings of the game's levels: the "Physics" section of "globals.ini".
struct LevelPhysicsSettings {
    // Set once a "Physics" section has been read; a level without one gets no physics scene.
    bool physicsLoaded = false;
    Vector3D gravity = Vector3D(0.0f, 0.0f, -666.0f);
    // A physics data file of the content folder.
    FilePath physicsFile;
    float skinWidth = 2.0f;
    float defaultControllerStepHeight = 0.5f;
    float angularDamping = 0.05f;
    float maxAngularVelocity = 1000.0f;
    // How much the smallest dimension of the physics world's extent is widened; none unless the file says.
    float worldExtentMinDimensionExpansionRatio = 0.0f;

    // Reads the section's keys over the defaults; a missing key keeps its value. False without the section.
    bool Load(const IniFile& file);
};

// What the level's collision-group pairs depend on.
struct LevelPairSettings {
    bool playersCollideWithRobots = true;
    bool robotsCollideWithRobots = true;
    // The hub level: players collide with groups 7 and 8 only there.
    bool inVan = false;
};

// The level's collision-group pairs, in order: those the settings decide, the game's fixed rows of pairs
// that never collide, the rows every group shares and 8 with 27. A pair is symmetric; a pair not listed
// keeps the physics default (collides).
PhysXGroupCollisionList MakeNonCollidingGroupPairs(const LevelPairSettings& settings);

// Replaces the physics scene with one for the level: its gravity, the world bounds and the level's pairs,
// then skin width, angular damping and maximum angular velocity. False when no scene was made: for settings
// without physics (no "Physics" section was read) nothing happens, or the scene could not be made.
bool CreateLevelPhysicsScene(PhysXManager& physics, const LevelPhysicsSettings& settings, const AABB& worldBounds,
                             const LevelPairSettings& pairs);

} // namespace Kestrum
