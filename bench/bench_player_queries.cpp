// A frame of robot targeting: 200 robots each ask for the nearest living player within their aggro radius among
// 4 players, counting only players in the camera's view, against a brute-force loop that computes and keeps every
// player's distance and view test before choosing.

#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix4D.h"
#include "core/objects/Object.h"
#include "game/characters/PlayerCharacter.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

constexpr std::uint32_t RobotCount = 200;
constexpr std::uint32_t PlayerCount = 4;
constexpr float AggroRadius = 1200.0f;

// Four players spread along the level in front of a camera at y -1500 looking along +y, one of them dead, and
// the robots scattered around them.
struct Scene {
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<Vector3D> robots;
    Frustum frustum;

    Scene()
    {
        // The matrix places the camera in the world: a quarter turn about X tips its view onto the
        // level and the translation sets it at y -1500. The frustum needs the opposite direction,
        // world to view, so the inverse is passed below.
        const Matrix4D camera = Matrix4D::CreateTranslation(0.0f, -1500.0f, 0.0f) *
                                Matrix4D::CreateRotationX(1.5707964f);
        frustum = Frustum::CreateFromViewProjection(
            Matrix4D::CreatePerspectiveFromFieldOfView(1.0f, 1.7f, 10.0f, 8000.0f), camera.Inverse());
        for (std::uint32_t index = 0; index < PlayerCount; ++index) {
            auto object = std::make_unique<Object>(true);
            // The players stand at x -900, -300, 300 and 900, all at y 0 and z 0.
            object->SetPosition(Vector3D(-900.0f + 600.0f * static_cast<float>(index), 0.0f, 0.0f));
            auto* const player = new (MemoryBudgets::Game) Test::StandInPlayer(static_cast<std::int32_t>(index));
            object->SetGameComponent(player);
            player->SetMaxHealth(100.0f);
            // The player at x 300 gets no health, so the nearest player to a robot is sometimes
            // one that the query has to pass over.
            player->SetHealth(index == 2 ? 0.0f : 100.0f);
            objects.push_back(std::move(object));
        }
        // The seed is fixed and both benchmarks build their scene through this constructor, so
        // they time the same robots and their results can be compared.
        std::mt19937 random(55);
        std::uniform_real_distribution<float> along(-2500.0f, 2500.0f);
        std::uniform_real_distribution<float> height(-300.0f, 600.0f);
        for (std::uint32_t index = 0; index < RobotCount; ++index)
            robots.emplace_back(along(random), 0.0f, height(random));
    }
};

void NearestLiving_Engine(benchmark::State& state)
{
    const Scene scene;
    std::uint32_t found = 0;
    for (auto _ : state) {
        // The query gets no player list: it finds the players that the Scene constructor created
        // by itself. The frustum is passed by pointer and stays owned by the scene.
        for (const Vector3D& robot : scene.robots)
            found += FindNearestLivingPlayer(robot, AggroRadius, &scene.frustum) ? 1u : 0u;
        benchmark::DoNotOptimize(found);
    }
    // found grows over all iterations, so dividing by their number gives the robots with a target
    // in one frame. The brute-force loop reports the same counter, and a difference between the
    // two means they chose by different rules.
    state.counters["targets"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// Every player's distance and view test first, kept in a vector, then the choice.
void NearestLiving_BruteForce(benchmark::State& state)
{
    const Scene scene;
    struct Candidate {
        PlayerCharacter* player;
        float squared;
        bool eligible;
    };
    // Kept outside the loops: clear() leaves the capacity in place, so the vector allocates during
    // the first robots and not for each one.
    std::vector<Candidate> candidates;
    std::uint32_t found = 0;
    for (auto _ : state) {
        for (const Vector3D& robot : scene.robots) {
            candidates.clear();
            for (PlayerCharacter* const* player = PlayerCharacter::GetAllPlayerCharactersBegin();
                 player != PlayerCharacter::GetAllPlayerCharactersEnd(); ++player) {
                const Object* const owner = (*player)->GetOwner();
                // The box is built around the origin from the half extents and then moved by the
                // owner's world transform, so it follows the object's position and rotation.
                const AABB box = AABB::Transform(Object::GetWorldTransform(owner),
                                                 AABB::CreateFromCenterAndHalfExtents(Vector3D(),
                                                                                      (*player)->GetHalfExtents()));
                // A box that is only partly in view counts as visible, since just Outside is
                // refused.
                const bool visible = scene.frustum.Intersects(box) != Frustum::Outside;
                candidates.push_back({*player, ((*player)->GetPosition() - robot).LengthSquared(),
                                      visible && !(*player)->IsDead()});
            }
            const Candidate* best = nullptr;
            for (const Candidate& candidate : candidates) {
                // Squares are compared to avoid roots: 1200 becomes 1,440,000, and a player at
                // exactly that distance still counts. On a tie the later player in the list wins.
                // A robot at x 300, z 0 skips the dead player at distance 0 and finds those at x
                // -300 and 900 both at 360,000, so the later of the two is taken.
                if (candidate.eligible && candidate.squared <= AggroRadius * AggroRadius &&
                    (!best || candidate.squared <= best->squared))
                    best = &candidate;
            }
            found += best ? 1u : 0u;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["targets"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(NearestLiving_Engine);
BENCHMARK(NearestLiving_BruteForce);

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    // The last two strings must equal the registered function names, as the reporter finds the
    // times by them.
    reporter.PrintRatio("a frame of 200 robots finding the nearest living player of 4 in view: query vs brute force",
                        "NearestLiving_Engine", "NearestLiving_BruteForce");
    benchmark::Shutdown();
    return 0;
}
