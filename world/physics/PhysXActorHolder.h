#pragma once

namespace Kestrum {

class PhysXScene;

// Something that keeps actors of a physics scene: it is on the scene's list of holders while it does, and
// when the scene goes (taking its actors with it) it is told to forget them, so that it answers as having
// none and never reaches the scene or its actors again.
class PhysXActorHolder {
public:
    PhysXActorHolder(const PhysXActorHolder&) = delete;
    PhysXActorHolder& operator=(const PhysXActorHolder&) = delete;

    // The scene whose actors this holds; null when none.
    PhysXScene* GetHeldScene() const { return m_heldScene; }

protected:
    PhysXActorHolder() = default;
    // Leaves the scene's list.
    virtual ~PhysXActorHolder();

    // Goes on the scene's list, off any other's; null leaves.
    void HoldActorsOf(PhysXScene* scene);
    // The scene is going with its actors: forget them (they are no longer to be released). Called off the
    // scene's list.
    virtual void OnPhysicsSceneGone(PhysXScene& scene) = 0;

private:
    friend class PhysXScene;

    PhysXScene* m_heldScene = nullptr;
    PhysXActorHolder* m_previousHolder = nullptr;
    PhysXActorHolder* m_nextHolder = nullptr;
};

} // namespace Kestrum
