#pragma once

#include <cstdint>

namespace Kestrum {

class Object;

// A component of a trigger object that wants to hear of objects crossing the trigger volume.
class TouchTriggerInterface {
public:
    // The flags the trigger report carries.
    enum : std::uint32_t {
        Enter = 1,
        Leave = 2,
        Stay = 4,
    };

    virtual ~TouchTriggerInterface() = default;
    // flags: Enter, Leave or Stay.
    virtual void OnTrigger(Object* other, std::uint32_t flags) = 0;
};

} // namespace Kestrum
