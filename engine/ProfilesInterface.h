#pragma once

namespace Kestrum {

// The user profiles of the platform: names, ids, privileges and storage-device notices per local user.
// The concrete engine creates the one object, calls Initialize after creating it and Shutdown before
// deleting it; the engine ticks it every frame.
class ProfilesInterface {
public:
    virtual ~ProfilesInterface() = default;

    virtual void Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual void Tick() = 0;
};

} // namespace Kestrum
