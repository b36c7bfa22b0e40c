#pragma once

#include "core/math/AABB.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/settings/NamedIniRegistry.h"

#include <cstdint>

namespace Kestrum {

class Component;
class FilePath;
class Object;

// What an Object asks of the components in its typed slots. A component kind implements the roles it
// plays beside deriving from Component; a component without a role is treated as not offering it.

// Movement and physics-actor components: they carry the object's transform while present. The names say
// "object" because a component's own position may differ from its object's (the movement box's centre
// sits its z extent above the object).
class IObjectTransformDriver {
public:
    virtual ~IObjectTransformDriver() = default;
    virtual void SetOwnerHandle(ObjectHandle owner) = 0;
    virtual Vector3D GetObjectPosition() const = 0;
    virtual void SetObjectPosition(const Vector3D& position) = 0;
    virtual Quaternion GetObjectRotation() const = 0;
    virtual void SetObjectRotation(const Quaternion& rotation) = 0;
    virtual Vector3D GetObjectVelocity() const = 0;
};

// The attachment component: while attached, the object sits where its parent puts it.
class IObjectAttachment {
public:
    virtual ~IObjectAttachment() = default;
    virtual bool IsAttached() const = 0;
    virtual Vector3D GetAttachedPosition() const = 0;
    virtual Quaternion GetAttachedRotation() const = 0;
};

// Light, model and particle components: what the object's render queries gather.
class IObjectDrawable {
public:
    virtual ~IObjectDrawable() = default;
    virtual std::int32_t GetRenderRecordCount() const = 0;
    // False when the component has no bounds to give.
    virtual bool GetRenderBounds(AABB& bounds) const = 0;
    virtual bool IsHidden() const = 0;
    virtual void SetHidden(bool hidden) = 0;
};

// Online, particle and physics-actor components: whether, when active, the object must be posed this frame.
class IObjectPoseSource {
public:
    virtual ~IObjectPoseSource() = default;
    virtual bool NeedsPose() const = 0;
};

// The game component and the damage-collision component: told when the object's animation component changes.
class IAnimationChangeListener {
public:
    virtual ~IAnimationChangeListener() = default;
    virtual void OnAnimationComponentChanged(Component* animation) = 0;
};

// The game component: receives the object's Deactivate.
class IDeactivatable {
public:
    virtual ~IDeactivatable() = default;
    virtual void Deactivate() = 0;
};

// The animation component: loads the animation network it plays.
class IAnimationNetworkLoader {
public:
    virtual ~IAnimationNetworkLoader() = default;
    virtual bool LoadNetwork(const FilePath& network) = 0;
};

// The online component: after a clone, sets the same replicated entries as the source's online component,
// pointing each at the owner's own component of that type.
class IReplicatedComponentList {
public:
    virtual ~IReplicatedComponentList() = default;
    virtual void RebindReplicatedComponents(const Component& sourceOnlineComponent, Object& owner) = 0;
};

// The physics-actor component: enabled when its object is copied from a prototype.
class IObjectActorEnable {
public:
    virtual ~IObjectActorEnable() = default;
    virtual void Enable() = 0;
};

// The model component: the registry keys of its mesh's settings and of its own content's settings; either
// is the empty key when there is no mesh or no content.
class IObjectModelSettings {
public:
    virtual ~IObjectModelSettings() = default;
    virtual NamedIniKey GetMeshSettingsKey() const = 0;
    virtual NamedIniKey GetContentSettingsKey() const = 0;
};

} // namespace Kestrum
