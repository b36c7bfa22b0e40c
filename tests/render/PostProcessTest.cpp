/*
 * Tests that a post-process root gets its inner camera from the factory registered under the scene
 * camera name, and has none when that name is not registered. The registry is reached through
 * static calls and shared by the process, so the test needs the name to be free at the start and
 * removes it again at the end.
 */
#include "core/settings/IniFile.h"
#include "render/draw/Camera.h"
#include "render/postprocess/PostProcess.h"

#include <gtest/gtest.h>

#include <memory>

namespace Kestrum {
namespace {

int g_madeCameras = 0;

// The counter shows which of the two factories ran; setting owned hands the deletion of the camera
// to the caller.
IPoseable* OwnedCameraRoot(const IniSection&, bool& owned)
{
    ++g_madeCameras;
    owned = true;
    return new (MemoryBudgets::Rendering) Camera();
}

IPoseable* LaterCameraRoot(const IniSection&, bool& owned)
{
    owned = true;
    return new (MemoryBudgets::Rendering) Camera();
}

TEST(PostProcess, TakesItsCameraFromTheSceneCameraTypeWhenRegistered)
{
    g_madeCameras = 0;
    const IniSection section(String("Composite"));
    ASSERT_EQ(Renderer::FindPassRootType(HString("SceneCamera")), nullptr);
    EXPECT_EQ(Renderer::FindPassRootType(HString("NoSuchRootType")), nullptr);

    // A second registration of the name keeps the first factory.
    Renderer::RegisterPassRootType(HString("SceneCamera"), &OwnedCameraRoot);
    Renderer::RegisterPassRootType(HString("SceneCamera"), &LaterCameraRoot);
    EXPECT_EQ(Renderer::FindPassRootType(HString("SceneCamera")), &OwnedCameraRoot);
    bool owned = false;
    std::unique_ptr<IPoseable> root(PostProcess::Create(section, owned));
    EXPECT_TRUE(owned);
    auto* const postProcess = dynamic_cast<PostProcess*>(root.get());
    ASSERT_NE(postProcess, nullptr);
    EXPECT_EQ(g_madeCameras, 1);
    EXPECT_NE(dynamic_cast<Camera*>(postProcess->GetInnerPoseable()), nullptr);
    root.reset(); // deletes the camera it owns (checked under the sanitizer and the leak counters)

    Renderer::UnregisterPassRootType(HString("SceneCamera"));
    EXPECT_EQ(Renderer::FindPassRootType(HString("SceneCamera")), nullptr);
    std::unique_ptr<IPoseable> bare(PostProcess::Create(section, owned));
    // Creation still succeeds without a factory.
    EXPECT_EQ(static_cast<PostProcess*>(bare.get())->GetInnerPoseable(), nullptr);
    EXPECT_TRUE(bare->GetPosition().Equals(Vector3D::Zero, 0.0f));
}

} // namespace
} // namespace Kestrum
