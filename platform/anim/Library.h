#pragma once

#include "platform/anim/AnimMemory.h"

#include <cstddef>
#include <cstdint>

// The animation runtime: networks (NetworkDef.h, Network.h) over rigs (Rig.h) and key-framed
// animations (AnimationSource.h), poses with root motion and mirroring (Pose.h), read from bundles
// (below). Every format is text; each header documents its own.
namespace Kestrum::Anim {

class AnimationSource;

// Kinds of asset a bundle holds.
namespace AssetType {
constexpr std::int32_t NetworkDef = 0;
constexpr std::int32_t Rig = 1;
constexpr std::int32_t AnimationFileTable = 9;
} // namespace AssetType

// How the runtime gets an animation's file: load gives the located animation for an animation id (null
// when there is none), unload takes one back. userData is what the loader of the animations passed.
struct AnimationFileHooks {
    AnimationSource* (*load)(std::uint32_t animationId, void* userData) = nullptr;
    void (*unload)(void* userData, AnimationSource* animation) = nullptr;
};

// An animation file format: reads a loaded file's block into an animation, and lets it go.
struct AnimationFormat {
    AnimationSource* (*locate)(void* image, std::size_t size) = nullptr;
    void (*dislocate)(AnimationSource* animation) = nullptr;
};

namespace Library {

// Starts the runtime over the memory routines and animation-file hooks; false when it runs already.
bool Initialize(const MemoryHooks& memory, const AnimationFileHooks& files);
void SetAnimationFileHooks(const AnimationFileHooks& files);
// Registers the runtime's node types (control parameter, animation, state machine); networks can be
// read only afterwards.
void RegisterNodeTypes();
bool AreNodeTypesRegistered();
// Registers an animation format under its name and id; false when the name or id is taken.
bool RegisterAnimationFormat(const char* name, std::uint32_t id, const AnimationFormat& format);
// Null when no format of that name is registered.
const AnimationFormat* FindAnimationFormat(const char* name);
// Ends the runtime: forgets the hooks, formats and node types. Assets still registered are reported
// (their memory is the caller's) and forgotten.
void Terminate();
bool IsInitialized();

// Null before Initialize and after Terminate.
const MemoryHooks* GetMemoryHooks();
const AnimationFileHooks& GetAnimationFileHooks();

} // namespace Library

// Assets in place: turns a bundle entry's data into the runtime's object of its type, and back. A
// type the runtime does not read locates as the data itself and dislocates to nothing.
void* LocateAsset(std::int32_t type, const void* data, std::size_t size);
void DislocateAsset(std::int32_t type, void* asset);

// The registry of assets by id, with a reference count each. Safe from any thread.
namespace Manager {
// False when the id is taken already or the library is not initialised.
bool RegisterObject(void* asset, std::int32_t type, std::uint32_t id);
// False when the id is not registered.
bool UnregisterObject(std::uint32_t id);
bool IsObjectRegistered(std::uint32_t id);
bool IsPointerRegistered(const void* asset);
// 0 for an id not registered.
std::uint32_t GetReferenceCount(std::uint32_t id);
// The new count; 0 for an id not registered.
std::uint32_t IncrementReference(std::uint32_t id);
std::uint32_t DecrementReference(std::uint32_t id);
// Null when the id is not registered as an asset of the type.
void* GetAsset(std::uint32_t id, std::int32_t type);
std::uint32_t GetRegisteredCount();
} // namespace Manager

// Walks the entries of a bundle image. The image is text:
//   kbundle 1
//   asset <type> <id>
//   ...the asset's own text...
//   end
// repeated for each asset; <id> is decimal or 0x hexadecimal, unique within the runtime.
class SimpleBundleReader {
public:
    SimpleBundleReader(const void* image, std::size_t size);

    // The next entry's type, id and data (inside the image); false at the end or on an error.
    bool ReadNext(std::int32_t& type, std::uint32_t& id, const char*& data, std::size_t& size);
    bool HasError() const { return m_error; }

private:
    const char* m_text = nullptr;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
    bool m_error = false;
};

} // namespace Kestrum::Anim
