#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/DependencyComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/RotationComponent.h"
#include "world/components/ScrollingTextureComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kestrum::WorldTest {
namespace {

using GenericComponentsTest = WorldFixture;

TEST_F(GenericComponentsTest, ScrollingTextureMovesAndWrapsTheModelsTextureTransform)
{
    struct Case {
        const char* settings;
        bool withModel;
        float offsetX;     // after one second
        float translateX;  // of the model's texture transform
        float scaleX;
    };
    const Case cases[] = {
        {"[S]\nScrollVector=0.3 0\nInitialOffset=0.9 0\n", true, 0.2f, 0.2f, 1.0f},
        {"[S]\nScrollVector=0.5 0\nUVScale=2 1\n", true, 0.5f, 0.5f, 2.0f},
        {"[S]\nScrollVector=0.3 0\nInitialOffset=0.9 0\nUVScale=0 1\n", true, 0.9f, 0.0f, 1.0f},
        {"[S]\nScrollVector=0.3 0\nInitialOffset=0.9 0\n", false, 0.9f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        RecordingSceneManager scene;
        Object* const object = scene.CreateObject(String("Belt"));
        ModelComponent* model = nullptr;
        if (c.withModel) {
            model = new ModelComponent(String("Model"));
            object->SetModelComponent(model);
        }
        auto* const scrolling = new ScrollingTextureComponent();
        object->AddComponent(scrolling);
        IniFile file;
        ASSERT_TRUE(file.ParseText(c.settings, "s", false));
        scrolling->LoadSettings(*file.GetSection("S"));
        scrolling->Tick(0.5f);
        scrolling->Tick(0.5f);
        EXPECT_NEAR(scrolling->GetOffset().x, c.offsetX, 1e-5f);
        if (model) {
            const Matrix4D& transform = model->GetTextureTransform();
            EXPECT_NEAR(transform.GetTranslation().x, c.translateX, 1e-5f);
            EXPECT_NEAR(transform.GetElement(0, 0), c.scaleX, 1e-5f);
        }
    }
}

TEST_F(GenericComponentsTest, DependenciesAreDestroyedWithTheirOwnerWhenMarked)
{
    RecordingSceneManager scene;
    Object* const owner = scene.CreateObject(String("Owner"));
    Object* const held = scene.CreateObject(String("Held"));
    Object* const kept = scene.CreateObject(String("Kept"));
    auto* const dependencies = new DependencyComponent();
    owner->AddComponent(dependencies);
    EXPECT_FALSE(dependencies->AddDependency(ObjectHandle(), true));
    EXPECT_TRUE(dependencies->AddDependency(held->GetHandle(), true));
    EXPECT_TRUE(dependencies->AddDependency(held->GetHandle(), false));
    EXPECT_TRUE(dependencies->AddDependency(kept->GetHandle(), false));
    ASSERT_EQ(dependencies->GetDependencyCount(), 2u);
    EXPECT_EQ(dependencies->GetDependency(0), held);
    EXPECT_EQ(dependencies->GetDependency(2), nullptr);

    dependencies->BeginShutdown();
    EXPECT_TRUE(held->IsPendingDeletion());
    EXPECT_FALSE(kept->IsPendingDeletion());
    EXPECT_EQ(dependencies->GetDependencyCount(), 0u);
}

TEST_F(GenericComponentsTest, RotationTurnsTheOwnerAtItsRates)
{
    RecordingSceneManager scene;
    Object* const object = scene.CreateObject(String("Fan"));
    auto* const rotation = new RotationComponent();
    object->AddComponent(rotation);
    IniFile file;
    ASSERT_TRUE(file.ParseText("[R]\nRotationsPerSecondY=0.5\n", "r", false));
    rotation->LoadSettings(*file.GetSection("R"));
    EXPECT_TRUE(rotation->IsActive());
    rotation->Tick(0.5f);
    rotation->Tick(0.5f);
    // A half turn about Y.
    const Quaternion turned = object->GetRotation();
    EXPECT_NEAR(std::fabs(turned.y), 1.0f, 1e-5f);
    EXPECT_NEAR(turned.w, 0.0f, 1e-5f);

    RotationComponent still;
    IniFile none;
    ASSERT_TRUE(none.ParseText("[R]\nRotationsPerSecondX=0\n", "r", false));
    still.LoadSettings(*none.GetSection("R"));
    EXPECT_FALSE(still.IsActive());
}

} // namespace
} // namespace Kestrum::WorldTest
