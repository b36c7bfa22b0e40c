#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "render/device/D3D9Device.h"
#include "render/draw/Camera.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/HeldCameraSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content in the van, headless; the camera frames the first player from the
// front, close enough for the beam gun's ray (four units high) to cover several rows of pixels.
class WeaponFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), {"game", "-van"}));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        for (int frame = 0; frame < 20 && !(m_application->IsPlaying() && Player::GetPlayerCount() > 0); ++frame)
            m_application->Update(1.0f / 30.0f);
        ASSERT_TRUE(m_application->IsPlaying());
        m_player = Player::GetPlayer(0);
        ASSERT_NE(m_player, nullptr);
        m_device = static_cast<D3D9Device*>(m_application->GetEngine().GetRenderDevice());
        ASSERT_NE(m_device, nullptr);
        FramePlayer();
    }
    void TearDown() override
    {
        if (m_application)
            m_application->Shutdown();
    }

    void Frame()
    {
        m_application->GetEngine().Tick();
        m_application->Update(1.0f / 30.0f);
        FramePlayer();
        m_application->Render(1.0f / 30.0f);
    }
    // The game camera is held on the player, from the next frame on; held again only once the player has moved.
    void FramePlayer()
    {
        auto* const camera = dynamic_cast<CorvaneCamera*>(m_application->GetCamera());
        ASSERT_NE(camera, nullptr);
        const Vector3D target = m_player->GetPosition() + Vector3D(150.0f, 0.0f, 40.0f);
        if (m_held && target.Equals(m_heldTarget, 1.0f))
            return;
        camera->SetPerspective(Pi / 3.0f, camera->GetAspectRatio(), 10.0f, 10000.0f);
        HoldGameCamera(*camera, target + Vector3D(0.0f, -400.0f, 0.0f), target, 60.0f);
        m_held = true;
        m_heldTarget = target;
    }
    std::vector<std::uint8_t> ReadFrame()
    {
        const Viewport& viewport = m_device->GetBackBufferViewport();
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(m_device->GetGfxDevice().ReadPixels(nullptr, 0, 0, viewport.targetWidth, viewport.targetHeight, pixels));
        return pixels;
    }
    Vector3D ToPixels(const Vector3D& point) const
    {
        const Viewport& viewport = m_device->GetBackBufferViewport();
        const Vector4D clip =
            m_application->GetCamera()->GetViewProjectionMatrix().Transform(Vector4D(point.x, point.y, point.z, 1.0f));
        return Vector3D(static_cast<float>(viewport.x) + (clip.x / clip.w + 1.0f) / 2.0f * static_cast<float>(viewport.width),
                        static_cast<float>(viewport.y) + (1.0f - clip.y / clip.w) / 2.0f * static_cast<float>(viewport.height),
                        clip.z / clip.w);
    }
    // Pixels of the column range [left, right) that differ between two frames, and where they lie.
    struct Change {
        std::uint32_t count = 0;
        double sumY = 0.0;
    };
    Change Compare(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after, std::uint32_t left,
                   std::uint32_t right) const
    {
        const Viewport& viewport = m_device->GetBackBufferViewport();
        Change change;
        for (std::uint32_t y = 0; y < viewport.targetHeight; ++y) {
            for (std::uint32_t x = left; x < right && x < viewport.targetWidth; ++x) {
                const std::size_t at = 4 * (std::size_t{y} * viewport.targetWidth + x);
                if (std::abs(before[at] - after[at]) + std::abs(before[at + 1] - after[at + 1]) +
                        std::abs(before[at + 2] - after[at + 2]) > 24) {
                    ++change.count;
                    change.sumY += y;
                }
            }
        }
        return change;
    }

    const TemporaryFolder m_userData{"weapon-frame"};
    const ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_userData.GetPath().string()};
    const ScopedPackageMounting m_mounting;
    std::unique_ptr<CorvaneGameApp> m_application;
    Player* m_player = nullptr;
    D3D9Device* m_device = nullptr;
    bool m_held = false;
    Vector3D m_heldTarget;
};

// The beam gun's ray reaches the frame: held fire shows the beam mesh stretched from the muzzle along the aim,
// and letting go hides it again.
TEST_F(WeaponFrameTest, TheBeamDrawsAlongItsRayWhileItFires)
{
    for (int frame = 0; frame < 60 && m_player->IsSwitchingWeapon(); ++frame)
        Frame();
    m_player->StartSwitchToWeaponIndex(1);
    for (int frame = 0; frame < 60 && m_player->IsSwitchingWeapon(); ++frame)
        Frame();
    Weapon* const beam = m_player->GetCurrentWeaponComponent();
    ASSERT_NE(beam, nullptr);
    ASSERT_STREQ(beam->GetName().CStr(), "beamgun");
    Frame();
    const std::vector<std::uint8_t> idle = ReadFrame();

    for (int frame = 0; frame < 4; ++frame) {
        beam->SetAimAngle(0.0f);
        m_player->FireWeapon(frame == 0 ? Weapon::ModePressed : Weapon::ModeHeld);
        Frame();
    }
    Object* const ray = beam->GetBeamObject().GetPtr();
    ASSERT_NE(ray, nullptr);
    ASSERT_FALSE(ray->IsHidden()) << "firing";
    const std::vector<std::uint8_t> firing = ReadFrame();

    // The ray from the muzzle 100 units on: the frames differ there, at the ray's height.
    const Vector3D muzzle = beam->GetFirePosition();
    const Vector3D from = ToPixels(muzzle + Vector3D(20.0f, 0.0f, 0.0f));
    const Vector3D to = ToPixels(muzzle + Vector3D(100.0f, 0.0f, 0.0f));
    const Change along = Compare(idle, firing, static_cast<std::uint32_t>(from.x), static_cast<std::uint32_t>(to.x));
    EXPECT_GT(along.count, static_cast<std::uint32_t>(to.x - from.x)) << "at least a row of the ray";
    if (along.count > 0) {
        EXPECT_NEAR(along.sumY / along.count, (from.y + to.y) / 2.0f, 12.0);
    }

    m_player->FireWeapon(Weapon::ModeReleased);
    beam->StopFiring();
    Frame();
    Frame();
    EXPECT_TRUE(ray->IsHidden());
    const Change after = Compare(idle, ReadFrame(), static_cast<std::uint32_t>(from.x), static_cast<std::uint32_t>(to.x));
    EXPECT_LT(after.count, along.count / 4 + 1) << "the ray is gone";
}

// A rifle round's tracer flies from the muzzle along the ray with the gun's trail: its sparks (yellow, which
// nothing else in the van is, once the HUD's panel is faded out) show along the ray's line ahead of the muzzle.
TEST_F(WeaponFrameTest, TheRiflesTracerShowsItsTrailAlongTheRay)
{
    ASSERT_NE(m_application->GetGameHUD(), nullptr);
    m_application->GetGameHUD()->StartFade(true, 0.0f, false);
    for (int frame = 0; frame < 60 && m_player->IsSwitchingWeapon(); ++frame)
        Frame();
    Weapon* const rifle = m_player->GetCurrentWeaponComponent();
    ASSERT_NE(rifle, nullptr);
    ASSERT_STREQ(rifle->GetName().CStr(), "rifle");
    Frame();
    rifle->SetAimAngle(0.0f);
    rifle->FireRound(0.0f);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    const std::vector<std::uint8_t> pixels = ReadFrame();
    const Viewport& viewport = m_device->GetBackBufferViewport();
    const Vector3D muzzle = ToPixels(rifle->GetFirePosition());
    std::uint32_t ahead = 0;
    std::uint32_t behind = 0;
    double sumY = 0.0;
    for (std::uint32_t y = 0; y < viewport.targetHeight; ++y) {
        for (std::uint32_t x = 0; x < viewport.targetWidth; ++x) {
            const std::uint8_t* const p = &pixels[4 * (std::size_t{y} * viewport.targetWidth + x)];
            if (p[0] >= 120 && p[1] >= 90 && p[2] + 40 < p[1]) {
                if (static_cast<float>(x) > muzzle.x) {
                    ++ahead;
                    sumY += y;
                } else {
                    ++behind;
                }
            }
        }
    }
    EXPECT_GT(ahead, 20u);
    EXPECT_EQ(behind, 0u);
    if (ahead > 0) {
        EXPECT_NEAR(sumY / ahead, muzzle.y, 30.0);
    }
}

} // namespace
} // namespace Kestrum::Test
