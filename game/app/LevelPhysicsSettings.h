#pragma once

#include "core/math/AABB.h"
#include "core/math/Vector3D.h"
#include "world/physics/PhysXScene.h"

namespace Kestrum {

class IniFile;
class PhysXManager;

// The physics half of a level's settings: its "Physics" section.
struct LevelPhysicsSettings {
    // Set once a "Physics" section has been read; a level without one gets no physics scene.
    bool physicsLoaded = false;
    Vector3D gravity = Vector3D(0.0f, 0.0f, -666.0f);
    float skinWidth = 2.0f;
    float angularDamping = 0.05f;
    float maxAngularVelocity = 1000.0f;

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
