#pragma once

#include <cstdint>

namespace Kestrum {

class Component;
class Object;

// The scene that holds objects. An object without an owner keeps its changes to itself.
class IObjectOwner {
public:
    virtual ~IObjectOwner() = default;
    // Reported only for objects already in the scene.
    virtual void OnObjectFlagsChanged(Object& object, std::int32_t oldFlags, std::int32_t newFlags) = 0;
    virtual void OnObjectComponentMaskChanged(Object& object, std::uint32_t oldMask, std::uint32_t newMask) = 0;
    // Takes a component removed from a live object, already shut down, and deletes it after the frame.
    virtual void DestroyComponentLater(Component* component) = 0;
    // Queues the object for destruction: sets FlagPendingDeletion, shuts its components down and deletes it
    // after the frame; a second call changes nothing. Clears the caller's pointer. An owner that keeps no
    // frame (this default) shuts the components down and deletes the object at once.
    virtual void DestroyObject(Object*& object);
};

} // namespace Kestrum
