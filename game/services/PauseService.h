#pragma once

#include <cstdint>

namespace Kestrum {

// What the pause menu and the co-op join panel ask of the application: the pause, the mission being played and
// the screens the application keeps.
class PauseService {
public:
    virtual ~PauseService() = default;
};

} // namespace Kestrum
