#include "tests/world/WorldTestSupport.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/Sprite.h"

#include <gtest/gtest.h>

namespace Kestrum::WorldTest {
namespace {

using SpriteTest = WorldFixture;

TEST_F(SpriteTest, FadesOverItsLifetimeThenQueuesItsObjectForDestruction)
{
    struct Case {
        float lifetime;
        bool destroys;
    };
    for (const Case& c : {Case{2.0f, true}, Case{0.0f, false}, Case{0.001f, false}}) {
        SCOPED_TRACE(c.lifetime);
        RecordingSceneManager scene;
        Object* const object =
            SpawnSpriteObject(scene, String("Spark"), 1.0f, 1.0f, c.lifetime, FilePath(), Matrix4D::Identity);
        scene.Update(false);
        Sprite& sprite = *static_cast<Sprite*>(object->GetParticleComponent());
        std::vector<float> fades;
        for (int frame = 0; frame < 5 && !object->IsPendingDeletion(); ++frame) {
            sprite.Tick(0.5f);
            fades.push_back(sprite.GetFade());
        }
        if (c.destroys) {
            // Remaining 2, 1.5, 1, 0.5, then 0: the fifth tick queues the object.
            EXPECT_EQ(fades, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.25f}));
            EXPECT_TRUE(object->IsPendingDeletion());
        } else {
            EXPECT_EQ(fades, (std::vector<float>(5, 1.0f)));
            EXPECT_FALSE(object->IsPendingDeletion());
        }
    }
}

TEST_F(SpriteTest, SpawnScalesTheObjectByHalfTheSizeAndClonesShareTheMaterial)
{
    RecordingSceneManager scene;
    const Matrix4D place = Matrix4D::CreateTranslation(3.0f, 4.0f, 5.0f);
    Object* const object = SpawnSpriteObject(scene, String("Glow"), 4.0f, 2.0f, 0.0f, FilePath(), place);
    const Matrix4D world = Object::GetWorldTransform(object);
    EXPECT_NEAR(world.GetElement(0, 0), 2.0f, 1e-5f);
    EXPECT_NEAR(world.GetElement(1, 1), 1.0f, 1e-5f);
    EXPECT_NEAR(world.GetElement(2, 2), 1.0f, 1e-5f);
    EXPECT_NEAR(world.GetTranslation().z, 5.0f, 1e-5f);

    Sprite& sprite = *static_cast<Sprite*>(object->GetParticleComponent());
    AABB bounds;
    ASSERT_TRUE(sprite.GetLocalBounds(bounds));
    EXPECT_EQ(bounds.max.x, 2.0f);
    EXPECT_EQ(bounds.max.y, 1.0f);
    EXPECT_EQ(bounds.min.x, -2.0f);
    EXPECT_EQ(bounds.min.y, -1.0f);
    EXPECT_EQ(sprite.GetUpdatePriority(), 250);

    Component* const copy = sprite.Clone();
    EXPECT_EQ(static_cast<Sprite*>(copy)->GetMaterial(), sprite.GetMaterial());
    delete copy;
}

} // namespace
} // namespace Kestrum::WorldTest
