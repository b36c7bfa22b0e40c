#pragma once

namespace Kestrum {

// The abstract owner of the world's objects; the engine holds the one scene manager and clears it before
// deleting it.
class SceneManager {
public:
    SceneManager() = default;
    virtual ~SceneManager() = default;

    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Destroys every object of the scene and empties the manager's tables.
    virtual void Clear() = 0;
};

} // namespace Kestrum
