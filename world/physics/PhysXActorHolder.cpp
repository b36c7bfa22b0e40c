/*
 * Moves a holder between scenes' lists, leaving the old one before joining the new, and takes it
 * off on destruction.
 */
#include "world/physics/PhysXActorHolder.h"

#include "world/physics/PhysXScene.h"

namespace Kestrum {

PhysXActorHolder::~PhysXActorHolder() { HoldActorsOf(nullptr); }

void PhysXActorHolder::HoldActorsOf(PhysXScene* const scene)
{
    if (scene == m_heldScene)
        return;
    if (m_heldScene)
        m_heldScene->UnlinkHolder(*this);
    if (scene)
        scene->LinkHolder(*this);
}

} // namespace Kestrum
