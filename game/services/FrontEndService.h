#pragma once

#include <cstdint>

namespace Kestrum {

// What the title screen and the main menu ask of the application: joining and forgetting local users, the
// application's join state, the front-end music and the sessions behind Play.
class FrontEndService {
public:
    virtual ~FrontEndService() = default;
};

} // namespace Kestrum
