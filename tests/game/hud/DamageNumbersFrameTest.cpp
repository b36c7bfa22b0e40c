#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/spine/InputScript.h"
#include "game/hud/DamageNumbers.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "render/device/D3D9Device.h"
#include "render/draw/BatchRenderer.h"
#include "render/draw/Camera.h"
#include "render/draw/InstanceBatch.h"
#include "render/draw/Material.h"
#include "render/draw/Renderer.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kestrum::Test {
namespace {

// Where a world point lands in the back buffer's pixels.
Vector3D DigitToPixels(const Camera& camera, const Viewport& viewport, const Vector3D& point)
{
    const Vector4D clip = camera.GetViewProjectionMatrix().Transform(Vector4D(point.x, point.y, point.z, 1.0f));
    const float width = static_cast<float>(viewport.width);
    const float height = static_cast<float>(viewport.height);
    return Vector3D(static_cast<float>(viewport.x) + (clip.x / clip.w + 1.0f) / 2.0f * width,
                    static_cast<float>(viewport.y) + (1.0f - clip.y / clip.w) / 2.0f * height, clip.z / clip.w);
}

// Pure red pixels (the digits' colour; nothing else of the van is) in a box around a point.
std::uint32_t CountRedAround(const std::vector<std::uint8_t>& pixels, const Viewport& viewport, const Vector3D& centre,
                             const float halfWidth, const float halfHeight)
{
    const float width = static_cast<float>(viewport.targetWidth);
    const float height = static_cast<float>(viewport.targetHeight);
    const auto left = static_cast<std::int32_t>(std::max(0.0f, centre.x - halfWidth));
    const auto right = static_cast<std::int32_t>(std::min(width, centre.x + halfWidth));
    const auto top = static_cast<std::int32_t>(std::max(0.0f, centre.y - halfHeight));
    const auto bottom = static_cast<std::int32_t>(std::min(height, centre.y + halfHeight));
    std::uint32_t count = 0;
    for (std::int32_t y = top; y < bottom; ++y) {
        for (std::int32_t x = left; x < right; ++x) {
            const std::size_t row = static_cast<std::size_t>(y);
            const std::uint8_t* const p = &pixels[4 * (row * viewport.targetWidth + static_cast<std::size_t>(x))];
            if (p[0] >= 180 && p[1] < 70 && p[2] < 70)
                ++count;
        }
    }
    return count;
}

class DamageNumbersFrameTest : public SampleGameTest {
protected:
    DamageNumbersFrameTest() : SampleGameTest("damage-numbers-frame") {}
};

// The game's own frame with 20 live digits: the batch is one instanced draw, and the red digits show where their
// anchors project, at the depth of player 0's spawn point.
TEST_F(DamageNumbersFrameTest, TwentyDigitsAreOneDrawWhereTheyProject)
{
    CorvaneGameApp& application = *m_application;
    DamageNumbers* const numbers = application.GetDamageNumbers();
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(GameServices::DamageNumbers(), numbers);
    auto* const device = static_cast<D3D9Device*>(application.GetEngine().GetRenderDevice());
    Renderer* const renderer = application.GetEngine().GetRenderer();
    const Camera* const camera = application.GetCamera();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(renderer->GetPreParticlesBatchRenderer()->GetBatch(HString("DamageNumbers")), numbers->GetBatch());
    ASSERT_NE(numbers->GetDigitMesh(), nullptr);
    ASSERT_NE(numbers->GetMaterial(), nullptr);
    ASSERT_NE(numbers->GetMaterial()->GetEffect(), nullptr) << "the effect file compiles";
    SpawnManager* const spawns = m_application->GetSpawnManager();
    const Object* const spawn = spawns ? spawns->GetPlayerSpawnObject(0) : nullptr;
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(numbers->GetGlobalYPosition(), spawn->GetPosition().y) << "taken when the level's spawns loaded";
    ASSERT_GT(Player::GetPlayerCount(), 0u);
    const Vector3D player = Player::GetPlayer(0)->GetOwner()->GetPosition();

    // A frame of the game (its update draws it) without digits, then one with them: the batch's pass counts its
    // draws.
    RunFrames(5);
    EXPECT_EQ(device->GetDrawCalls(), 0);
    const Viewport viewport = device->GetBackBufferViewport();
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(device->GetGfxDevice().ReadPixels(nullptr, 0, 0, viewport.targetWidth, viewport.targetHeight, before));

    // Five numbers of four digits, one above the other beside the player.
    const float scale = 2.0f;
    const Vector2D size = numbers->GetSettings().digitSize;
    for (int i = 0; i < 5; ++i)
        numbers->Spawn(8888, Vector3D(player.x + 150.0f, 0.0f, player.z + 100.0f + 150.0f * i), 0xFFFF0000u, scale,
                       false);
    ASSERT_EQ(numbers->GetLiveDigitCount(), 20u);
    RunFrames(1);
    ASSERT_EQ(numbers->GetLiveDigitCount(), 20u);
    EXPECT_EQ(device->GetDrawCalls(), 1) << "all 20 digits in one draw";
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(device->GetGfxDevice().ReadPixels(nullptr, 0, 0, viewport.targetWidth, viewport.targetHeight, after));

    for (std::int32_t number = 0; number < 5; ++number) {
        // Where the frame's tick moved the number's last digit, at the depth of the spawn point; each digit's quad
        // is 2 x size x scale around its point, and the number runs left of it.
        const DamageDigit last = DamageDigit::Read(*numbers->GetBatch()->GetFirstBlocks(number * 4));
        const Vector3D anchor(last.x, numbers->GetGlobalYPosition(), last.z);
        const Vector3D centre = DigitToPixels(*camera, viewport, anchor);
        const Vector3D corner =
            DigitToPixels(*camera, viewport, anchor + Vector3D(size.x * scale, 0.0f, size.y * scale));
        const float halfWidth = std::fabs(corner.x - centre.x);
        const float halfHeight = std::fabs(corner.y - centre.y);
        ASSERT_GT(halfWidth, 4.0f) << "the digits are big enough to find";
        const std::uint32_t red = CountRedAround(after, viewport, centre, halfWidth, halfHeight);
        EXPECT_GT(red, static_cast<std::uint32_t>(halfWidth * halfHeight * 4.0f * 0.2f)) << "an 8 lights most segments";
        EXPECT_EQ(CountRedAround(before, viewport, centre, halfWidth, halfHeight), 0u);
        // Nothing red beyond the number's right end.
        const Vector3D beyond = DigitToPixels(*camera, viewport, anchor + Vector3D(3.0f * size.x * scale, 0.0f, 0.0f));
        EXPECT_EQ(CountRedAround(after, viewport, beyond, halfWidth * 0.5f, halfHeight * 0.5f), 0u);
    }

    // The depth follows the spawn point each time a level's spawn points load, not only at start-up.
    Object* const moved = m_application->GetSpawnManager()->GetPlayerSpawnObject(0);
    moved->SetPosition(moved->GetPosition() + Vector3D(0.0f, 250.0f, 0.0f));
    application.FinishLevelLoad();
    EXPECT_FLOAT_EQ(numbers->GetGlobalYPosition(), moved->GetPosition().y);
    EXPECT_NE(numbers->GetGlobalYPosition(), spawn->GetPosition().y - 250.0f);
}

#ifdef KESTRUM_SCRIPTS_DIR
class DamageNumbersScriptTest : public SampleScriptTest {
protected:
    DamageNumbersScriptTest() : SampleScriptTest("damage-numbers-abilities", "PlayerTestAbilities.input") {}
};

// Through the game's own frames: the player's strikes on the robot stand-ins of the movement test level rise as
// live digits in the robots' colours, over the robots, and are gone within their life once the hits stop.
TEST_F(DamageNumbersScriptTest, APlayersHitsOnARobotRiseAsDigits)
{
    DamageNumbers* const numbers = m_application->GetDamageNumbers();
    ASSERT_NE(numbers, nullptr);
    std::uint32_t most = 0;
    bool overARobot = false;
    bool robotsColour = true;
    int frame = 0;
    for (; frame < 900 && !InputScript::GetActive()->IsFinished(); ++frame) {
        m_application->Update(1.0f / 30.0f);
        const InstanceBatch* const batch = numbers->GetBatch();
        const std::uint32_t live = numbers->GetLiveDigitCount();
        most = std::max(most, live);
        if (live == 0)
            continue;
        // The newest digit and the robot nearest to it.
        const DamageDigit newest = DamageDigit::Read(*batch->GetFirstBlocks(batch->GetLiveCount() - 1));
        const Robot* nearest = nullptr;
        float distance = 0.0f;
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            if (const auto* const robot = dynamic_cast<const Robot*>(object->GetGameComponent())) {
                const Vector3D anchor = robot->GetDamageNumberPosition();
                const float d = std::fabs(newest.x - anchor.x) + std::fabs(newest.z - anchor.z);
                if (!nearest || d < distance) {
                    nearest = robot;
                    distance = d;
                }
            }
        }
        overARobot = overARobot || (nearest && distance < 400.0f);
        if (nearest && distance < 400.0f)
            robotsColour = robotsColour && (newest.colour == nearest->GetDamageNumberColor(false) ||
                                            newest.colour == nearest->GetDamageNumberColor(true));
    }
    EXPECT_GT(most, 0u) << "the strikes showed digits";
    EXPECT_TRUE(overARobot);
    EXPECT_TRUE(robotsColour);
    // Every digit's life is half a second: 30 frames after the script's end none is left.
    for (int i = 0; i < 30; ++i)
        m_application->Update(1.0f / 30.0f);
    EXPECT_EQ(numbers->GetLiveDigitCount(), 0u);
}
#endif

} // namespace
} // namespace Kestrum::Test
