#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/settings/RPGItemManager.h"
#include "render/device/D3D9Device.h"
#include "render/device/RenderTarget.h"
#include "render/draw/Camera.h"
#include "render/draw/Renderer.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/HeldCameraSupport.h"
#include "world/components/ModelComponent.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

struct Colour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
    bool inside = false;
};

// The game on the packed sample content, headless, on the movement test level with no key pressed: the
// player stands at the level's spawn. The frame is drawn with the shipped render configuration and read back
// from the back buffer and the G-buffer's albedo target.
class PlayerAppearanceFrameTest : public SampleGameTest {
protected:
    PlayerAppearanceFrameTest() : SampleGameTest("player-appearance-frame", "mission Adventure2 0\n") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        m_device = static_cast<D3D9Device*>(m_application->GetEngine().GetRenderDevice());
        ASSERT_NE(m_device, nullptr);
        ASSERT_EQ(Player::GetPlayerCount(), 1u);
        m_player = Player::GetPlayer(0);
        ASSERT_NE(m_player->GetOwner(), nullptr);
        // The level's first frames fade in.
        DrawFrames(30);
    }

    // Looks straight along +y at the point from the given distance, with a 60 degree view: the game camera is
    // held there from the next frame on, and the frame after it is drawn from there.
    void LookAt(const Vector3D& point, const float distance)
    {
        auto* const camera = dynamic_cast<CorvaneCamera*>(m_application->GetCamera());
        ASSERT_NE(camera, nullptr);
        camera->SetPerspective(Pi / 3.0f, camera->GetAspectRatio(), 10.0f, 10000.0f);
        HoldGameCamera(*camera, point - Vector3D(0.0f, distance, 0.0f), point, 60.0f);
    }
    void DrawFrames(const int frames)
    {
        for (int frame = 0; frame < frames; ++frame) {
            m_application->GetEngine().Tick();
            m_application->Update(1.0f / 30.0f);
            m_application->Render(1.0f / 30.0f);
        }
    }
    // The mean colour of the square of pixels of the given radius around where the point is drawn, from the
    // back buffer or, with albedo, from the G-buffer's albedo target.
    Colour ReadAt(const Vector3D& point, const std::int32_t radius, const bool albedo)
    {
        const Camera& camera = *m_application->GetCamera();
        const Viewport viewport = m_device->GetBackBufferViewport();
        const Vector4D clip = camera.GetViewProjectionMatrix().Transform(Vector4D(point.x, point.y, point.z, 1.0f));
        const std::int32_t cx = static_cast<std::int32_t>(
            static_cast<float>(viewport.x) + (clip.x / clip.w + 1.0f) / 2.0f * static_cast<float>(viewport.width));
        const std::int32_t cy = static_cast<std::int32_t>(
            static_cast<float>(viewport.y) + (1.0f - clip.y / clip.w) / 2.0f * static_cast<float>(viewport.height));
        std::uint32_t width = viewport.targetWidth;
        std::uint32_t height = viewport.targetHeight;
        std::vector<std::uint8_t> pixels;
        if (albedo) {
            const auto* const target = dynamic_cast<const D3D9RenderTarget2D*>(
                m_application->GetEngine().GetRenderer()->GetRenderTarget(HString("GBufferAlbedo")));
            EXPECT_NE(target, nullptr);
            if (!target)
                return Colour();
            width = target->GetWidth();
            height = target->GetHeight();
            EXPECT_TRUE(m_device->GetGfxDevice().ReadPixels(target->GetSurfaceA(), 0, 0, width, height, pixels));
        } else {
            EXPECT_TRUE(m_device->GetGfxDevice().ReadPixels(nullptr, 0, 0, width, height, pixels));
        }
        Colour colour;
        if (cx - radius < 0 || cy - radius < 0 || cx + radius >= static_cast<std::int32_t>(width) ||
            cy + radius >= static_cast<std::int32_t>(height) || pixels.size() < std::size_t{4} * width * height)
            return colour;
        colour.inside = true;
        const double count = (2.0 * radius + 1.0) * (2.0 * radius + 1.0);
        for (std::int32_t y = cy - radius; y <= cy + radius; ++y) {
            for (std::int32_t x = cx - radius; x <= cx + radius; ++x) {
                const std::uint8_t* const p = &pixels[4 * (static_cast<std::size_t>(y) * width + x)];
                colour.r += p[0] / count;
                colour.g += p[1] / count;
                colour.b += p[2] / count;
                colour.a += p[3] / count;
            }
        }
        return colour;
    }
    // A point of the player's body: its feet are at the object's origin, its quads 30 units towards the camera.
    Vector3D BodyPoint(const float height) const
    {
        return Object::GetWorldTransform(m_player->GetOwner()).TransformPosition(Vector3D(0.0f, -30.0f, height));
    }

    D3D9Device* m_device = nullptr;
    Player* m_player = nullptr;
};

double Distance(const Colour& colour, const double r, const double g, const double b)
{
    return std::abs(colour.r - r) + std::abs(colour.g - g) + std::abs(colour.b - b);
}

// Every surface of the test level reaches the frame: each piece's middle, seen from close by, is lit and far
// from the clear colour.
TEST_F(PlayerAppearanceFrameTest, EverySurfaceOfTheTestLevelIsLitInTheFrame)
{
    const char* const pieces[] = {"Floor", "WallLeft", "WallRight", "Step", "Slope", "Ledge", "DropThrough_Platform",
                                  "LowCeiling"};
    for (const char* const piece : pieces) {
        const Object* const object =
            GetScene().FindObjectByPath(String("levels\\sample\\playertest.") + String(piece), String());
        ASSERT_NE(object, nullptr) << piece;
        ASSERT_NE(object->GetModelComponent(), nullptr) << piece;
        const Vector3D middle = object->GetPosition();
        LookAt(middle, 150.0f);
        DrawFrames(2);
        const Colour albedo = ReadAt(middle, 0, true);
        ASSERT_TRUE(albedo.inside) << piece;
        EXPECT_GT(albedo.a, 250.0) << piece << ": in the G-buffer";
        const Colour frame = ReadAt(middle, 0, false);
        EXPECT_GT(Distance(frame, 25.0, 30.0, 40.0), 60.0)
            << piece << " shows " << frame.r << " " << frame.g << " " << frame.b;
    }
}

// The player wears the sample body: legs in the level's grey, the torso in the skin of its index; another
// index's skin, the plated vest's texture over the skin while it is worn, and the skin again once the items
// are cleared. Read from the G-buffer's albedo, which holds the textures' own colours.
TEST_F(PlayerAppearanceFrameTest, TheBodyWearsTheSkinOfItsIndexAndTheItemsOverrides)
{
    const ModelComponent* const model = m_player->GetBodyModel();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetMesh(), nullptr);
    EXPECT_EQ(m_player->GetPlayerID(), 0);

    // Torso points clear of the skins' darker middle band; the legs below.
    const float torso = 140.0f;
    const float legs = 40.0f;
    LookAt(BodyPoint(110.0f), 300.0f);
    struct Step {
        const char* what;
        std::function<void()> act;
        double r, g, b;
        // The HUD's last player-panel call: the colour name of the index.
        const char* panel;
    };
    const Step steps[] = {
        {"skin 0 at creation", [] {}, 40.0, 90.0, 230.0, "UpdatePlayerPanel 0 blue"},
        {"skin 1", [this] { m_player->ApplyPlayerColor(1); }, 220.0, 40.0, 40.0, "UpdatePlayerPanel 0 red"},
        {"skin 3", [this] { m_player->ApplyPlayerColor(3); }, 230.0, 210.0, 40.0, "UpdatePlayerPanel 0 yellow"},
        // An index past the four changes no texture.
        {"index 4", [this] { m_player->ApplyPlayerColor(4); }, 230.0, 210.0, 40.0, "UpdatePlayerPanel 0 "},
        {"plated vest",
         [this] {
             m_player->AddRPGItemToProfile(HString("platedvest"));
             m_player->EquipRPGItem(HString("platedvest"));
             ASSERT_TRUE(m_player->IsRPGItemEquipped(HString("platedvest")));
         },
         200.0, 200.0, 210.0, "UpdatePlayerPanel 0 blue"},
        // The refresh puts the mesh's own materials back before the skin of the player's index.
        {"cleared", [this] { m_player->ClearRPGItems(); }, 40.0, 90.0, 230.0, "UpdatePlayerPanel 0 blue"},
    };
    const HUD* const hud = dynamic_cast<const HUD*>(m_player->GetHUD());
    ASSERT_NE(hud, nullptr);
    const auto lastPanelCall = [hud] {
        std::string last;
        for (const String& call : hud->GetRecordedCalls()) {
            if (std::string(call.CStr()).rfind("UpdatePlayerPanel", 0) == 0)
                last = call.CStr();
        }
        return last;
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(lastPanelCall(), step.panel) << step.what;
        // A texture asked for the first time draws once its load has finished.
        Colour top;
        const bool shown = TestSupport::WaitUntil([&] {
            DrawFrames(1);
            top = ReadAt(BodyPoint(torso), 1, true);
            return top.inside && Distance(top, step.r, step.g, step.b) < 12.0;
        });
        ASSERT_TRUE(top.inside) << step.what;
        EXPECT_TRUE(shown) << step.what << " shows " << top.r << " " << top.g << " " << top.b;
        const Colour bottom = ReadAt(BodyPoint(legs), 1, true);
        EXPECT_LT(Distance(bottom, 204.0, 204.0, 204.0), 6.0)
            << step.what << ": the legs keep the grey, " << bottom.r << " " << bottom.g << " " << bottom.b;
    }
}

// The body mesh is the Head item's "PlayerMesh" when that file loads, else the settings' "Mesh".
TEST_F(PlayerAppearanceFrameTest, TheHeadItemsMeshReplacesTheBodyOnlyWhenItLoads)
{
    IniFile items;
    ASSERT_TRUE(items.ParseText(String("[RifleHead]\nObjectType=RPGItem\nSlot=Head\nPlayerMesh=Weapons\\\\Rifle.quen\n"
                                       "[MissingHead]\nObjectType=RPGItem\nSlot=Head\nPlayerMesh=Weapons\\\\Missing.quen\n"),
                                String("heads.ini"), false));
    RPGItemManager::Get().Load(items);
    RPGItemManager::Get().FinishLoading();
    const FilePath body = m_player->GetBodyMeshFile();
    ASSERT_TRUE(body.IsValid());
    const Mesh* const bodyMesh = m_player->GetBodyModel()->GetMesh();

    struct Case {
        const char* item;
        const char* meshFile;
    };
    const Case cases[] = {{"riflehead", "weapons\\rifle"}, {"missinghead", "characters\\player\\player"}};
    for (const Case& entry : cases) {
        const HString item(entry.item);
        ASSERT_TRUE(RPGItemManager::Get().FindItem(item).HasValidSlot()) << entry.item;
        m_player->AddRPGItemToProfile(item);
        m_player->EquipRPGItem(item);
        ASSERT_TRUE(m_player->IsRPGItemEquipped(item)) << entry.item;
        EXPECT_STREQ(m_player->GetBodyMeshFile().GetName().CStr(), entry.meshFile) << entry.item;
        const ModelComponent* const model = m_player->GetBodyModel();
        ASSERT_NE(model, nullptr) << entry.item;
        if (std::string(entry.meshFile) == "characters\\player\\player")
            EXPECT_EQ(model->GetMesh(), bodyMesh) << entry.item;
        else
            EXPECT_NE(model->GetMesh(), bodyMesh) << entry.item;
    }
    m_player->ClearRPGItems();
    EXPECT_EQ(m_player->GetBodyModel()->GetMesh(), bodyMesh);
}

} // namespace
} // namespace Kestrum::Test
