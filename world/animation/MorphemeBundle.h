#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/memory/MemoryBudgets.h"

#include <cstdint>

namespace Kestrum {

namespace Anim {
class AnimationFileTable;
class NetworkDef;
class Rig;
} // namespace Anim

// One entry of a bundle, in file order. The bundle owns the asset it located (owned) and holds one
// reference to the asset's id in the runtime's registry (referenced). When another bundle registered the
// id first, the entry points at that bundle's asset instead and its own copy was let go at once.
struct MorphemeBundleAsset {
    void* pointer = nullptr;
    std::int32_t type = -1;
    std::int32_t id = -1;
    bool owned = false;
    bool referenced = false;
};

// A loaded animation bundle (".mor"): the file's image and the runtime assets read from it. The network
// definition, rig and file table are those the runtime holds under their ids, which may be another
// bundle's when both carry the same ids.
struct MorphemeBundle {
    FilePath path;
    void* image = nullptr;
    std::uint32_t size = 0;
    const Anim::AnimationFileTable* animationFileTable = nullptr;
    Anim::NetworkDef* networkDefinition = nullptr;
    const Anim::Rig* rig = nullptr;
    Vector<MorphemeBundleAsset, MemoryBudgets::Animation> assets;
};

} // namespace Kestrum
