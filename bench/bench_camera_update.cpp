// The game camera's frame update with four local players against the same update with one.
#include "bench/RatioReporter.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"

#include <cstdio>
#include <optional>
#include <memory>
#include <vector>

namespace Kestrum {
namespace {

// The players' mean, as the application gives it.
class BenchView final : public ViewService {
public:
    // Of this view only the average position carries data. The HUD and both cameras are null.
    PlayerHUD* GetGameHUD() const override { return nullptr; }
    Camera* GetCamera() const override { return nullptr; }
    GameCamera* GetGameCamera() const override { return nullptr; }
    Vector3D GetAveragePlayerPosition(bool) const override
    {
        // Four players at their starting places, x 0, 300, 600, 900 and z 0, 50, 100, 150, give
        // (450, 0, 75). With no players the default vector is returned, which avoids a division by
        // zero.
        Vector3D sum;
        std::uint32_t count = 0;
        for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
            sum += (*player)->GetPosition();
            ++count;
        }
        return count > 0 ? sum / static_cast<float>(count) : Vector3D();
    }
};

// Players running along x with the zoom and framing at work.
void CameraUpdate(benchmark::State& state)
{
    // The player count comes from the registered argument, 4 or 1.
    const auto count = static_cast<std::uint32_t>(state.range(0));
    BenchView view;
    GameServices services;
    services.view = &view;
    // Installs a pointer to a local, so it has to be withdrawn before this function returns.
    GameServices::Set(&services);
    std::vector<std::unique_ptr<Object>> objects;
    for (std::uint32_t index = 0; index < count; ++index) {
        Player* const player = Player::Create(index, true);
        // The vector owns the objects, while the players are left to Player::DestroyAll.
        objects.push_back(std::make_unique<Object>(true));
        objects.back()->SetGameComponent(player);
        objects.back()->SetPosition(Vector3D(300.0f * static_cast<float>(index), 0.0f, 50.0f * static_cast<float>(index)));
        player->SetVelocity(Vector3D(600.0f, 0.0f, 0.0f));
        player->SetBaseCollisionSize(Vector3D(25.0f, 25.0f, 90.0f));
    }
    CameraSettings settings;
    settings.nearPlane = 10.0f;
    settings.farPlane = 20000.0f;
    settings.maxZoomDistance = 3000.0f;
    settings.maxHorizontalZoomOutSpeed = settings.maxVerticalZoomOutSpeed = 1000.0f;
    settings.maxHorizontalZoomInSpeed = settings.maxVerticalZoomInSpeed = 1000.0f;
    settings.horizontalZoomSpringConstant = settings.verticalZoomSpringConstant = 5.0f;
    settings.framingRatio = 0.7f;
    CorvaneCamera camera;
    camera.ApplyProjectionSettings(&settings, 16.0f, 9.0f);
    // Starts the camera at the same mean the view reports, before the first timed update.
    camera.ResetToPosition(view.GetAveragePlayerPosition(false));
    float x = 0.0f;
    for (auto _ : state) {
        x += 1.0f;
        // Only the first player moves, from 1 to 1001 and round again. The mean and the spread of
        // the group therefore change on every update, and the camera never settles on a fixed
        // input.
        objects[0]->SetPosition(Vector3D(x, 0.0f, 0.0f));
        camera.Update(1.0f / 60.0f);
        benchmark::DoNotOptimize(camera.GetCameraPosition());
        if (x > 1000.0f)
            x = 0.0f;
    }
    // Players go first, while the objects they are attached to still exist. The services are
    // withdrawn last, just before the locals behind them end.
    Player::DestroyAll();
    objects.clear();
    GameServices::Set(nullptr);
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    using namespace Kestrum;
    // Created before any benchmark makes an object and destroyed after the last one is gone.
    HandleTable::Create();
    // Each argument becomes a suffix of the name, which gives the "/4" and "/1" looked up below.
    benchmark::RegisterBenchmark("CorvaneCamera/Update", &CameraUpdate)->Arg(4)->Arg(1);
    Bench::RatioReporter reporter;
    if (!Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    reporter.PrintRatio("camera update with 4 players / with 1 player (goal: 4 players under 20 us)",
                        "CorvaneCamera/Update/4", "CorvaneCamera/Update/1");
    // Times arrive in nanoseconds: 1,500 prints as 1.50 us.
    if (const std::optional<double> four = reporter.TimeOf("CorvaneCamera/Update/4"))
        std::printf("  update with 4 players: %.2f us\n", *four / 1000.0);
    benchmark::Shutdown();
    HandleTable::Destroy();
    return 0;
}
