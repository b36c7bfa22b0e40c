#pragma once

namespace Lumora {
class FxInstance;
class Manager;
} // namespace Lumora

namespace Kestrum {

// Something that plays previewed effects its own way (campfire moments register one with the effects
// manager while they are loaded).
class IPreviewHandler {
public:
    virtual ~IPreviewHandler() = default;

    // True when it created the instance, which it then hands back through the handle.
    virtual bool HandlePreview(Lumora::Manager& manager, const void* bankImage, const char* fxName,
                               Lumora::FxInstance& instance) = 0;
};

} // namespace Kestrum
