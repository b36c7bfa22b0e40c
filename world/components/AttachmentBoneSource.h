#pragma once

#include "core/math/Matrix4D.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// What an attachment asks of its parent's animation component: bones by name and their transforms.
class IAttachmentBoneSource {
public:
    virtual ~IAttachmentBoneSource() = default;
    // -1 when the skeleton has no such bone.
    virtual std::int32_t GetBoneIndex(const String& name) const = 0;
    // The bone's transform in the owner's space.
    virtual Matrix4D GetBoneTransform(std::int32_t index) = 0;
    // Poses this frame even when the animation would otherwise skip it.
    virtual void ForcePoseUpdate() = 0;
};

} // namespace Kestrum
