/*
 * Two tests run the sample game and check what its scene manager leaves in the renderer's table of
 * named parameters. The first draws a frame, then compares the published key light values with the
 * scene's bounds and with the light component itself, and redraws under several distance limits.
 * The second writes one name repeatedly through the scene manager's static calls and follows the
 * stored object's address, type and value. The fixture supplies the frame step and typed lookups,
 * whose null results cover a missing object as well as one of the wrong type.
 */
#include "core/objects/Object.h"
#include "game/level/CorvaneKdTreeSceneManager.h"
#include "render/draw/MaterialParameter.h"
#include "render/draw/Renderer.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/DirectionalLightComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kestrum::Test {
namespace {

// The sample game runs on the game's scene manager: each drawn frame fits the key light around the scene and
// publishes its volume through the renderer's global parameters.
class CorvaneSceneManagerSampleGameTest : public SampleGameTest {
protected:
    CorvaneSceneManagerSampleGameTest() : SampleGameTest("CorvaneSceneManagerSampleGameTest") {}

    void DrawFrame()
    {
        // The engine ticks before the game updates, and rendering comes last, so the frame is
        // drawn from the state those two steps left. Both game steps take the same thirtieth of a
        // second.
        m_application->GetEngine().Tick();
        m_application->Update(1.0f / 30.0f);
        m_application->Render(1.0f / 30.0f);
    }
    CorvaneKdTreeSceneManager* GetGameScene() const
    {
        return dynamic_cast<CorvaneKdTreeSceneManager*>(m_application->GetEngine().GetSceneManager());
    }
    static const DirectionalLightComponent* FindKeyLight()
    {
        // Walks the linked list of all objects and stops at the first shadow-casting directional
        // light. An object without a light component gives a null that the cast passes on, so it
        // is skipped like one with another kind of light.
        for (const Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            const auto* const light = dynamic_cast<const DirectionalLightComponent*>(object->GetLightComponent());
            if (light && (light->GetFlags() & LightComponent::FlagShadow))
                return light;
        }
        return nullptr;
    }
    template <typename Parameter>
    static const Parameter* FindGlobal(const char* name)
    {
        const IMaterialParameter* const found = Renderer::GetCurrent()->FindGlobalMaterialParameter(HString(name));
        // Null means either that the name is absent or that its parameter has another type;
        // callers cannot tell the two apart.
        return found ? dynamic_cast<const Parameter*>(found) : nullptr;
    }
    // The key light's published volume extents (all three equal), or -1.
    static float ReadVolumeExtent()
    {
        const auto* const extents = FindGlobal<Vector3MaterialParameter>("KeyLightVolumeExtents");
        // The lookup is repeated on every call, so it stays right even if a parameter object has
        // been replaced since the last frame.
        return extents ? extents->GetValue().x : -1.0f;
    }
};

TEST_F(CorvaneSceneManagerSampleGameTest, AFrameDrawnPublishesTheKeyLightVolumeAroundTheScene)
{
    CorvaneKdTreeSceneManager* const scene = GetGameScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(Renderer::GetCurrent(), nullptr);
    const DirectionalLightComponent* const light = FindKeyLight();
    ASSERT_NE(light, nullptr);
    DrawFrame();
    // Checked after the frame, since drawing is what fits the light and publishes the values
    // looked up below.
    ASSERT_TRUE(scene->IsKeyLightFrustumEnabled());

    // The players' places were copied for the relevance pass.
    std::uint32_t playersInLevel = 0;
    // A slot may be null or hold a player without an owner; neither counts as being in the level,
    // so the snapshot must leave them out too.
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player)
        playersInLevel += (*player && (*player)->GetOwner()) ? 1u : 0u;
    EXPECT_GE(playersInLevel, 1u);
    EXPECT_EQ(scene->GetPlayerSnapshotCount(), playersInLevel);

    const float radius = scene->GetSceneRadius();
    EXPECT_GE(radius, 1000.0f);
    const Vector3D centre = scene->GetSceneCenter();
    const Vector3D direction = light->GetWorldDirection();

    const auto* const colour = FindGlobal<Vector3MaterialParameter>("KeyLightColor");
    const auto* const worldDirection = FindGlobal<Vector3MaterialParameter>("KeyLightWorldDirection");
    const auto* const inverseView = FindGlobal<MatrixMaterialParameter>("KeyLightInverseViewTransform");
    const auto* const projection = FindGlobal<MatrixMaterialParameter>("KeyLightProjectionTransform");
    const auto* const extents = FindGlobal<Vector3MaterialParameter>("KeyLightVolumeExtents");
    const auto* const volumeCentre = FindGlobal<Vector3MaterialParameter>("KeyLightVolumeWorldSpaceCenter");
    ASSERT_TRUE(colour && worldDirection && inverseView && projection && extents && volumeCentre);

    EXPECT_FLOAT_EQ(colour->GetValue().x, light->GetColor().x);
    EXPECT_FLOAT_EQ(colour->GetValue().z, light->GetColor().z);
    EXPECT_NEAR((worldDirection->GetValue() - direction).Length(), 0.0f, 1e-5f);
    EXPECT_NEAR((volumeCentre->GetValue() - centre).Length(), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(extents->GetValue().x, radius);
    EXPECT_FLOAT_EQ(extents->GetValue().y, radius);
    EXPECT_FLOAT_EQ(extents->GetValue().z, radius);
    // The light's own matrices are the published ones; its eye is 0.8 r before the centre.
    EXPECT_TRUE(projection->GetValue().Equals(light->GetProjectionMatrix(), 1e-6f));
    // A product equal to the identity shows that the published matrix undoes the light's view
    // transform, which a comparison of translations alone would miss.
    EXPECT_TRUE((inverseView->GetValue() * light->GetViewMatrix()).Equals(Matrix4D::Identity, 1e-3f));
    const Vector3D eye = inverseView->GetValue().GetTranslation();
    // With a radius of 1000 the eye must lie 800 units from the centre, against the light's
    // direction.
    EXPECT_NEAR((eye - (centre - direction * (0.8f * radius))).Length(), 0.0f, 0.05f);

    // "KeyLightShadowDistance" narrows the volume only when it is smaller than the scene's radius; a value of
    // another type is not a distance.
    struct Limit {
        const char* what;
        float distance;
        bool asFloat;
        float expected;
    };
    // The order matters because the parameter persists between rows. With a radius of 2000 the
    // limits are 7000, 1000, 0 and a vector holding 500, and the extents 2000, 1000, 2000 and
    // 2000: the row after the narrowed one also proves that the volume widens again.
    const Limit limits[] = {{"larger", radius + 5000.0f, true, radius},
                            {"smaller", radius * 0.5f, true, radius * 0.5f},
                            {"zero", 0.0f, true, radius},
                            {"not a float", radius * 0.25f, false, radius}};
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.what);
        // The argument's type selects the overload and so the type of the stored parameter.
        if (limit.asFloat)
            Renderer::GetCurrent()->SetGlobalMaterialParameter(HString("KeyLightShadowDistance"), limit.distance);
        else
            Renderer::GetCurrent()->SetGlobalMaterialParameter(HString("KeyLightShadowDistance"),
                                                               Vector3D(limit.distance, 0.0f, 0.0f));
        // The new limit takes effect when a frame is drawn; without this the extent read would
        // still be the previous row's.
        DrawFrame();
        EXPECT_FLOAT_EQ(ReadVolumeExtent(), limit.expected);
    }
}

// The renderer's one table of global parameters: a write of the same type changes the value in place, one of
// another type replaces the parameter with a new one of that type, and a new name adds one.
TEST_F(CorvaneSceneManagerSampleGameTest, GlobalParametersKeepOneTypedValuePerName)
{
    ASSERT_NE(Renderer::GetCurrent(), nullptr);
    const HString name("SceneManagerTestParameter");
    // The name must be unused at the start, or the first write would not test adding a parameter.
    EXPECT_EQ(CorvaneKdTreeSceneManager::GetGlobalMaterialParameter(name), nullptr);

    CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, Vector3D(1.0f, 2.0f, 3.0f));
    const IMaterialParameter* const added = CorvaneKdTreeSceneManager::GetGlobalMaterialParameter(name);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetType(), MaterialParameterKind::Vector3);

    struct Write {
        const char* what;
        bool asMatrix;
        float value;
        std::int32_t type;
        bool samePlace;
    };
    const Write writes[] = {
        {"same type in place", false, 4.0f, MaterialParameterKind::Vector3, true},
        {"matrix replaces the vector", true, 5.0f, MaterialParameterKind::Matrix, false},
        {"matrix again in place", true, 6.0f, MaterialParameterKind::Matrix, true},
        {"vector replaces the matrix", false, 7.0f, MaterialParameterKind::Vector3, false},
    };
    const IMaterialParameter* previous = added;
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        if (write.asMatrix)
            CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, Matrix4D::CreateTranslation(write.value, 0.0f, 0.0f));
        else
            CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, Vector3D(write.value, 0.0f, 0.0f));
        const IMaterialParameter* const now = CorvaneKdTreeSceneManager::GetGlobalMaterialParameter(name);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->GetType(), write.type);
        // Addresses are compared just for writes in place. After a replacement a differing address
        // is not demanded, because an allocator may hand out the old one again.
        if (write.samePlace) {
            EXPECT_EQ(now, previous);
        }
        if (write.asMatrix) {
            // The cast confirms that the object's real class agrees with the kind it reports, and
            // gives access to the typed value.
            const auto* const matrix = dynamic_cast<const MatrixMaterialParameter*>(now);
            ASSERT_NE(matrix, nullptr);
            EXPECT_FLOAT_EQ(matrix->GetValue().GetTranslation().x, write.value);
            // The matrix must start on a 16-byte boundary inside its parameter: an address ending
            // in hexadecimal 0 passes, one ending in 8 fails.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&matrix->GetValue()) % 16u, 0u);
        } else {
            const auto* const vector = dynamic_cast<const Vector3MaterialParameter*>(now);
            ASSERT_NE(vector, nullptr);
            EXPECT_FLOAT_EQ(vector->GetValue().x, write.value);
        }
        // Moves on to the current object, so each row is compared with the write just before it
        // and not with the first parameter.
        previous = now;
    }
}

} // namespace
} // namespace Kestrum::Test
