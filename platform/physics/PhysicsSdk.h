#pragma once

#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/Scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Physics {

// The physics SDK: SDK-wide parameters and the scenes. At most one exists at a time: it routes the
// physics library's memory through the allocator it was given.
class PhysicsSdk {
public:
    // Null when an SDK exists already (reported on output when one is given).
    static PhysicsSdk* Create(Allocator* allocator, OutputStream* output);
    // Releases the scenes first.
    static void Release(PhysicsSdk* sdk);

    void SetParameter(Parameter parameter, float value);
    float GetParameter(Parameter parameter) const;

    Scene* CreateScene(const SceneDesc& desc);
    // Releases the scene's actors and joints.
    void ReleaseScene(Scene& scene);
    std::uint32_t GetSceneCount() const { return static_cast<std::uint32_t>(m_scenes.size()); }

    // Sends a message to the output stream.
    void ReportError(ErrorCode code, const std::string& message, const char* file, int line) const;

private:
    PhysicsSdk(Allocator* allocator, OutputStream* output);
    ~PhysicsSdk();
    PhysicsSdk(const PhysicsSdk&) = delete;
    PhysicsSdk& operator=(const PhysicsSdk&) = delete;

    Allocator* m_allocator;
    OutputStream* m_output;
    std::vector<Scene*> m_scenes;
    float m_skinWidth = 0.025f;
    float m_sleepLinearVelocitySquared = 0.15f * 0.15f;
    float m_sleepAngularVelocitySquared = 0.14f * 0.14f;
    float m_bounceThreshold = -2.0f;
    float m_continuousCollision = 0.0f;
    float m_visualizationScale = 0.0f;
    float m_sleepEnergy = 0.005f;
};

} // namespace Kestrum::Physics
