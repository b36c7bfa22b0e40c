/*
 * Holds the one live SDK object, its global parameters and its scenes, and connects Bullet's
 * process-wide hooks to it. Create claims the global slot atomically and only then installs the
 * allocation and child-pair hooks. Release destroys the scenes while those hooks still stand and
 * clears them afterwards. The parameters are plain values that the scene code reads back through
 * GetParameter.
 */
#include "platform/physics/PhysicsSdk.h"

#include "platform/physics/BulletBackend.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Kestrum::Physics {

namespace {

// Set while an SDK exists; the compare-and-swap in Create lets just one caller fill it.
std::atomic<PhysicsSdk*> g_sdk{nullptr};
// Bullet's allocation hooks are plain functions without a context argument, so the allocator has
// to be reachable through a global.
Allocator* g_allocator = nullptr;

void* AllocateAligned(std::size_t size, int alignment)
{
    return g_allocator->Allocate(size, static_cast<std::size_t>(alignment));
}

// Bullet's plain hook passes no alignment; 16 bytes is what its SIMD types need.
void* Allocate(std::size_t size) { return g_allocator->Allocate(size, 16); }

void Free(void* memory)
{
    if (memory)
        g_allocator->Free(memory);
}

// Children of compound actors collide only when their shape groups and flags let them.
bool ChildShapesCollide(const btCollisionShape* a, const btCollisionShape* b)
{
    // The user pointers are set when a shape is built into an actor. A child without one is let
    // through.
    const Shape* const shapeA = static_cast<const Shape*>(a->getUserPointer());
    const Shape* const shapeB = static_cast<const Shape*>(b->getUserPointer());
    if (!shapeA || !shapeB)
        return true;
    return SceneBackend::Of(shapeA->GetActor().GetScene()).ShapesCanCollide(*shapeA, *shapeB);
}

} // namespace

PhysicsSdk* PhysicsSdk::Create(Allocator* allocator, OutputStream* output)
{
    PhysicsSdk* expected = nullptr;
    PhysicsSdk* const sdk = new PhysicsSdk(allocator, output);
    // The loser reports through its own output stream and is destroyed before any hook is touched,
    // so the running SDK keeps its allocator.
    if (!g_sdk.compare_exchange_strong(expected, sdk)) {
        sdk->ReportError(ErrorCode::InvalidOperation, "a physics SDK exists already", __FILE__, __LINE__);
        delete sdk;
        return nullptr;
    }
    if (allocator) {
        g_allocator = allocator;
        btAlignedAllocSetCustom(&Allocate, &Free);
        btAlignedAllocSetCustomAligned(&AllocateAligned, &Free);
    }
    gCompoundChildShapePairCallback = &ChildShapesCollide;
    gCompoundCompoundChildShapePairCallback = &ChildShapesCollide;
    return sdk;
}

void PhysicsSdk::Release(PhysicsSdk* sdk)
{
    if (!sdk)
        return;
    // Read before the delete, as the member is gone afterwards.
    const bool hooked = sdk->m_allocator != nullptr;
    PhysicsSdk* expected = sdk;
    g_sdk.compare_exchange_strong(expected, nullptr);
    // Destroying the scenes frees Bullet memory, which must go back to the allocator that supplied
    // it. The hooks are therefore reset only after this.
    delete sdk;
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
    if (hooked) {
        // Null puts Bullet's default functions back.
        btAlignedAllocSetCustom(nullptr, nullptr);
        btAlignedAllocSetCustomAligned(nullptr, nullptr);
        g_allocator = nullptr;
    }
}

PhysicsSdk::PhysicsSdk(Allocator* allocator, OutputStream* output)
    : m_allocator(allocator)
    , m_output(output)
{
}

PhysicsSdk::~PhysicsSdk()
{
    // ReleaseScene takes the scene out of the list, which is what ends the loop.
    while (!m_scenes.empty())
        ReleaseScene(*m_scenes.back());
}

void PhysicsSdk::SetParameter(const Parameter parameter, const float value)
{
    switch (parameter) {
    case Parameter::SkinWidth:
        if (value < 0.0f) {
            ReportError(ErrorCode::InvalidParameter, "the skin width must not be negative", __FILE__, __LINE__);
            return;
        }
        m_skinWidth = value;
        break;
    case Parameter::DefaultSleepLinearVelocitySquared:
        // Clamped at zero because SceneBackend::ApplySleepThresholds takes the square root.
        m_sleepLinearVelocitySquared = std::max(value, 0.0f);
        break;
    case Parameter::DefaultSleepAngularVelocitySquared:
        m_sleepAngularVelocitySquared = std::max(value, 0.0f);
        break;
    case Parameter::BounceThreshold:
        m_bounceThreshold = value;
        break;
    case Parameter::ContinuousCollisionDetection:
        m_continuousCollision = value;
        break;
    case Parameter::VisualizationScale:
        m_visualizationScale = value;
        break;
    case Parameter::DefaultSleepEnergy:
        m_sleepEnergy = value;
        break;
    default:
        ReportError(ErrorCode::InvalidParameter, "unknown SDK parameter " + std::to_string(static_cast<unsigned>(parameter)),
                    __FILE__, __LINE__);
        break;
    }
}

float PhysicsSdk::GetParameter(const Parameter parameter) const
{
    switch (parameter) {
    case Parameter::SkinWidth:
        return m_skinWidth;
    case Parameter::DefaultSleepLinearVelocitySquared:
        return m_sleepLinearVelocitySquared;
    case Parameter::DefaultSleepAngularVelocitySquared:
        return m_sleepAngularVelocitySquared;
    case Parameter::BounceThreshold:
        return m_bounceThreshold;
    case Parameter::ContinuousCollisionDetection:
        return m_continuousCollision;
    case Parameter::VisualizationScale:
        return m_visualizationScale;
    case Parameter::DefaultSleepEnergy:
        return m_sleepEnergy;
    }
    return 0.0f;
}

Scene* PhysicsSdk::CreateScene(const SceneDesc& desc)
{
    // The comparisons are negated as a whole so that NaN bounds are refused too.
    if (desc.hasMaxBounds && !(desc.maxBounds.min.x < desc.maxBounds.max.x && desc.maxBounds.min.y < desc.maxBounds.max.y &&
                               desc.maxBounds.min.z < desc.maxBounds.max.z)) {
        ReportError(ErrorCode::InvalidParameter, "the scene's bounds are empty", __FILE__, __LINE__);
        return nullptr;
    }
    // Scene::Simulate divides by maxTimestep, so zero must not get through; the negated test also
    // stops NaN.
    if (!(desc.maxTimestep > 0.0f) || desc.maxIterations == 0) {
        ReportError(ErrorCode::InvalidParameter, "the scene's timing is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    Scene* const scene = new Scene(*this, desc);
    m_scenes.push_back(scene);
    return scene;
}

void PhysicsSdk::ReleaseScene(Scene& scene)
{
    // The search compares addresses, so a scene this SDK does not hold is reported and left
    // undeleted.
    const auto found = std::find(m_scenes.begin(), m_scenes.end(), &scene);
    if (found == m_scenes.end()) {
        ReportError(ErrorCode::InvalidParameter, "the scene to release belongs to no SDK", __FILE__, __LINE__);
        return;
    }
    m_scenes.erase(found);
    delete &scene;
}

void PhysicsSdk::ReportError(const ErrorCode code, const std::string& message, const char* file, const int line) const
{
    if (m_output)
        m_output->ReportError(code, message.c_str(), file, line);
}

} // namespace Kestrum::Physics
