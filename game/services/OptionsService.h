#pragma once

#include <cstdint>

namespace Kestrum {

// What the options screens ask of the application. Device ids are local user slots 0 to 3.
class OptionsService {
public:
    virtual ~OptionsService() = default;
};

} // namespace Kestrum
