/*
 * Finds a robot's physics scene in two steps: it first asks the scene manager that owns the
 * robot's object, and when there is no such manager or it has no physics scene, it asks the
 * engine's physics manager through the game state service.
 */
#include "game/ai/RobotPhysicsScene.h"

#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

namespace Kestrum {

PhysXScene* FindRobotPhysicsScene(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    if (const auto* const scene = owner ? dynamic_cast<const SceneManager*>(owner->GetOwner()) : nullptr) {
        if (PhysXScene* const physics = scene->GetPhysicsScene())
            return physics;
    }
    const GameStateService* const state = GameServices::State();
    const PhysXManager* const manager = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    return manager ? manager->GetScene() : nullptr;
}

} // namespace Kestrum
