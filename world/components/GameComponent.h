#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "core/objects/ObjectHandle.h"
#include "world/physics/PhysXContactListener.h"

namespace Kestrum {

class Object;

// The base of the game layer's per-object logic (players, robots, hazards, pickups, ...). Type index 2;
// every class derived from it keeps that index. Holds no state of its own.
class GameComponent : public Component, public IDeactivatable, public PhysXContactListener {
public:
    GameComponent();
    ~GameComponent() override = default;

    // Returns CloneGameComponent().
    Component* Clone() const override;
    // "Unknown GameComponent".
    HString GetTypeName() const override;

    // A copy, owned by the caller; null in the base.
    virtual GameComponent* CloneGameComponent() const;
    // A physics contact between the owner and another object (null when none), on the main thread.
    virtual void OnContact(Object* other, const char* otherActorName, const char* ownActorName,
                           std::uint32_t events, const Vector3D& normal, const Vector3D& contactPoint,
                           const Vector3D& friction) override;
    // The owner's online component asks for the variables this component replicates.
    virtual void RegisterReplicatedVariables();
    // The owner's Deactivate arrives here.
    void Deactivate() override;
    virtual void InitializeAnimationControlParameters();
    // A player pressed interact on the owner; false in the base.
    virtual bool OnPlayerInteract(ObjectHandle player);
    virtual void OnObjectAttached(ObjectHandle child);
    virtual void OnObjectDetached(ObjectHandle child);
    // Seconds between replication updates; 0.1 in the base. Values at or below about 1.19e-7 mean none.
    virtual float GetReplicationInterval() const;
    // The owner's world damage component (type 17) as the listener of contacts; null when there is none.
    PhysXContactListener* GetWorldDamageComponent() const;
};

} // namespace Kestrum
