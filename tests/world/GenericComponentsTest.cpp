/*
 * Runs components on small scenes and compares the outcome with values worked out by hand.
 * Settings are parsed from INI text and passed to LoadSettings, after which Tick advances the
 * component by fixed steps. The scrolling texture and the flipbook write their result into the
 * texture transform of the owner's model, while the rotation turns the owner itself. The
 * dependency component has no settings here and acts when its shutdown begins.
 */
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/DependencyComponent.h"
#include "world/components/FlipbookComponent.h"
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
    // Two ticks of 0.5 s add 0.3 to 0.9, and 1.2 wraps to 0.2. The scale goes into the matrix
    // without multiplying the offset, which stays 0.5 under a scale of 2. With a scale of 0, or
    // with no model, the ticks do nothing: the offset keeps its 0.9, and an existing model keeps
    // its identity transform.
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
    // An empty handle is refused and takes no entry.
    EXPECT_FALSE(dependencies->AddDependency(ObjectHandle(), true));
    EXPECT_TRUE(dependencies->AddDependency(held->GetHandle(), true));
    // Adding the same object again reports success but makes no second entry, so three accepted
    // calls give a count of 2. The later false does not lift the first mark: held is still
    // destroyed below.
    EXPECT_TRUE(dependencies->AddDependency(held->GetHandle(), false));
    EXPECT_TRUE(dependencies->AddDependency(kept->GetHandle(), false));
    ASSERT_EQ(dependencies->GetDependencyCount(), 2u);
    EXPECT_EQ(dependencies->GetDependency(0), held);
    // An index past the end gives null.
    EXPECT_EQ(dependencies->GetDependency(2), nullptr);

    dependencies->BeginShutdown();
    // Shutdown merely marks the object for deletion, so it can still be read here.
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
    // 0.5 turns per second over 1 s is 180 degrees, whose quaternion has y = sin 90 = 1 and w =
    // cos 90 = 0. The sign of y is ignored because a quaternion and its negative are the same
    // rotation.
    EXPECT_NEAR(std::fabs(turned.y), 1.0f, 1e-5f);
    EXPECT_NEAR(turned.w, 0.0f, 1e-5f);

    // A rate of zero leaves the component inactive; it needs no owner for this.
    RotationComponent still;
    IniFile none;
    ASSERT_TRUE(none.ParseText("[R]\nRotationsPerSecondX=0\n", "r", false));
    still.LoadSettings(*none.GetSection("R"));
    EXPECT_FALSE(still.IsActive());
}

TEST_F(GenericComponentsTest, FlipbookPlaysItsRangeAndSwitchesRangesAtTheWrap)
{
    RecordingSceneManager scene;
    Object* const object = scene.CreateObject(String("Sheet"));
    auto* const model = new ModelComponent(String("Model"));
    object->SetModelComponent(model);
    auto* const flipbook = new FlipbookComponent();
    object->AddComponent(flipbook);
    IniFile file;
    ASSERT_TRUE(file.ParseText("[F]\nFramesPerSecond=8\nHorizontalImageCount=4\nVerticalImageCount=2\n", "f", false));
    flipbook->LoadSettings(*file.GetSection("F"));
    // Without an EndFrame key the range runs to the last image, 4 x 2 - 1 = 7. Eight frames at 8
    // per second make the range one second long, so a tick of 0.5 s is phase 0.5.
    EXPECT_EQ(flipbook->GetEndFrame(), 7u);
    flipbook->Tick(0.5f);
    // trunc(7 x 0.5) = frame 3: column 3, row 0.
    EXPECT_NEAR(model->GetTextureTransform().GetTranslation().x, 0.75f, 1e-6f);
    EXPECT_NEAR(model->GetTextureTransform().GetTranslation().y, 0.0f, 1e-6f);

    // A requested range waits for the wrap, keeping the time into the range.
    flipbook->SetStartFrame(4);
    EXPECT_EQ(flipbook->GetStartFrame(), 0u);
    EXPECT_EQ(flipbook->GetPendingStartFrame(), 4u);
    flipbook->Tick(0.625f); // 1.125 s: wrapped, 0.125 s into the range 4..7 (0.5 s long)
    EXPECT_EQ(flipbook->GetStartFrame(), 4u);
    EXPECT_NEAR(flipbook->GetPhase(), 0.25f, 1e-5f);
    // Frame 4 + trunc(3 x 0.25) = 4: column 0, row 1.
    EXPECT_NEAR(model->GetTextureTransform().GetTranslation().x, 0.0f, 1e-6f);
    EXPECT_NEAR(model->GetTextureTransform().GetTranslation().y, 0.5f, 1e-6f);

    // A second request applies at once; a range left running backwards draws nothing until it is whole.
    flipbook->SetStartFrame(6);
    flipbook->SetStartFrame(7);
    // The first call of each pair is left pending and the second takes hold, which gives start 7
    // and end 5 without a tick.
    flipbook->SetEndFrame(5);
    flipbook->SetEndFrame(5);
    EXPECT_EQ(flipbook->GetStartFrame(), 7u);
    EXPECT_EQ(flipbook->GetEndFrame(), 5u);
    const Matrix4D before = model->GetTextureTransform();
    flipbook->Tick(0.1f);
    // Compared exactly, because the tick must not write the transform at all.
    EXPECT_EQ(model->GetTextureTransform().GetTranslation().y, before.GetTranslation().y);
    EXPECT_EQ(model->GetTextureTransform().GetTranslation().x, before.GetTranslation().x);

    IniFile zero;
    // The image counts are missing and fall back to 1 x 1, so EndFrame=9 is cut to frame 0. A rate
    // of 0 falls back to 24, where one frame lasts 1/24 s and a tick of 1/48 s is half of it.
    ASSERT_TRUE(zero.ParseText("[F]\nFramesPerSecond=0\nEndFrame=9\n", "f", false));
    flipbook->LoadSettings(*zero.GetSection("F"));
    EXPECT_EQ(flipbook->GetEndFrame(), 0u); // a 1 x 1 sheet
    flipbook->Tick(1.0f / 48.0f);
    EXPECT_NEAR(flipbook->GetPhase(), 0.5f, 1e-5f); // 24 frames per second
}

} // namespace
} // namespace Kestrum::WorldTest
