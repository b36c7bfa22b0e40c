#pragma once

#include "core/content/BaseContentLoader.h"
#include "core/files/FilePath.h"

#include <cstdint>

namespace Kestrum {

namespace Anim {
class AnimationSource;
} // namespace Anim

struct MorphemeBundle;

// Loads one animation bundle as content of type "Animation": reads the file on the special worker,
// registers its assets with the runtime on the main thread and, when its network definition is new to
// the runtime, loads the network's animations on the special worker. The finished loader's bundle is
// taken over by the animation runtime (TakeBundle); a failed load leaves nothing registered.
class MorphemeContentLoader : public BaseContentLoader {
public:
    static constexpr std::uint32_t MaxFileSize = 33554432;
    static constexpr std::size_t ImageAlignment = 128;

    explicit MorphemeContentLoader(const FilePath& path);
    // A bundle still held (the load failed or nobody took it) is released and freed.
    ~MorphemeContentLoader() override;

    const FilePath& GetFilePath() const { return m_path; }
    // The finished bundle, handed over; null when the load failed.
    MorphemeBundle* TakeBundle();

    // Releases what the bundle registered: true when every asset was let go. An asset the bundle owns
    // that other bundles still reference stays (false), so the bundle must be retried later. With force,
    // assets the runtime does not hold are let go as well.
    static bool ReleaseBundleAssets(MorphemeBundle* bundle, bool force);
    // Frees the image, any asset still located and not registered, and the record; clears the pointer.
    static void FreeBundle(MorphemeBundle*& bundle);

    // The runtime's animation-file hooks. An animation file lies in the bundle's folder or below it; its
    // name comes from the bundle's file table, with the extension ".nsa".
    static Anim::AnimationSource* LoadAnimationFile(std::uint32_t animationId, void* bundle);
    static void UnloadAnimationFile(void* bundle, Anim::AnimationSource* animation);

protected:
    ContentLoadStep LoadContent() override;

private:
    bool ReadBundleFile();
    // True when it registered; newNetwork tells whether the network definition was new to the runtime.
    bool RegisterBundleAssets(bool& newNetwork);
    void LoadBundleAnimations();
    ContentLoadStep Fail();

    FilePath m_path;
    MorphemeBundle* m_bundle = nullptr;
};

} // namespace Kestrum
