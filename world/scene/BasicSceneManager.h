#pragma once

#include "world/scene/SceneManager.h"

namespace Kestrum {

// A scene manager that keeps its objects in a plain list and gathers each frame's tick list on the main
// thread when the frame begins. It has no spatial structure, so flag and kind changes need no work.
// The game runs on it until a spatial scene manager takes its place.
class BasicSceneManager : public SceneManager {
public:
    explicit BasicSceneManager(const Engine* engine = nullptr);
    ~BasicSceneManager() override;

    void Clear() override;
    void AddObject(Object& object) override;
    void RemoveObject(Object& object, bool force) override;
    void FinishTickQuery() override;
    void ClearUpdatedObjects() override {}
    void BeginTickQuery() override { m_queryStarted = true; }

    std::uint32_t GetObjectCount() const { return m_objects.GetSize(); }
    bool ContainsObject(const Object& object) const;

protected:
    void ApplyObjectFlagsChange(Object&, std::int32_t, std::int32_t) override {}
    void ApplyObjectKindsChange(Object&, std::uint32_t, std::uint32_t) override {}

private:
    Vector<Object*, MemoryBudgets::Game> m_objects;
    TickList m_gathered;
    TickList m_scratch;
    bool m_queryStarted = false;
};

} // namespace Kestrum
