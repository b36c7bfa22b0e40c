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

// The collision-group pairs of the game that never collide.
PhysXGroupCollisionList MakeNonCollidingGroupPairs();

// Replaces the physics scene with one for the level: its gravity, the world bounds and the game's
// non-colliding pairs, then skin width, angular damping and maximum angular velocity. Nothing happens for
// settings without physics. False when the scene could not be made.
bool CreateLevelPhysicsScene(PhysXManager& physics, const LevelPhysicsSettings& settings, const AABB& worldBounds);

} // namespace Kestrum
