// The physics scene against brute force over the same shapes: a field of 1,000 static boxes with 100
// dynamic boxes falling onto it. Closest-hit raycasts and box sweeps through the scene (the engine's
// queries over the Bullet-backed layer) against a loop testing every box; one simulation step of the
// scene against a loop that moves the 100 bodies and tests each against every box. Each line printed at
// the end is the scene's time divided by the loop's (below 1: the scene is faster).
#include "bench/RatioReporter.h"
#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXShapeDesc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace Kestrum;

// Times ray queries, box sweeps and simulation steps of the physics scene against loops over the
// same boxes. A field of boxes, drop positions, rays and sweeps is generated once from a fixed
// seed; the physics world puts the boxes into a scene and lets them settle before the first query.
// The query loops take a snapshot of the scene's boxes to test against. The step benchmarks change
// positions, the scene's in the shared world and the loop's in its own arrays, and are registered
// last so that the queries come before them.
constexpr int StaticBoxCount = 1000;
constexpr int DynamicBodyCount = 100;
constexpr int QueryCount = 256;
constexpr float FieldSize = 4000.0f;
constexpr float Gravity = -666.0f;
constexpr float StepSeconds = 0.02f;
// Steps before the bodies are dropped again, so the measured steps are not all of sleeping bodies.
constexpr int StepsPerDrop = 50;

float Random(float low, float high) { return low + (high - low) * GlobalRandom::UniformRandomFloat32(); }

struct Ray {
    Vector3D start;
    Vector3D direction;
    float length;
};

struct Sweep {
    AABB box;
    Vector3D motion;
};

// The shapes of the field, built once; the same for the scene and the loops.
struct Field {
    std::vector<AABB> staticBoxes;
    std::vector<Vector3D> dropPositions;
    Vector3D bodyHalfExtents{15.0f, 15.0f, 15.0f};
    std::vector<Ray> rays;
    std::vector<Sweep> sweeps;

    Field()
    {
        // Seeded before the first draw so that each run of the program builds the same field. An
        // added or removed draw changes everything generated after it.
        GlobalRandom::Seed(7);
        for (int i = 0; i < StaticBoxCount; ++i) {
            const Vector3D centre(Random(0.0f, FieldSize), Random(0.0f, FieldSize), Random(0.0f, 400.0f));
            const Vector3D half(Random(20.0f, 60.0f), Random(20.0f, 60.0f), Random(20.0f, 60.0f));
            staticBoxes.push_back(AABB::CreateFromCenterAndHalfExtents(centre, half));
        }
        // Drops start between 600 and 900, clear of the static boxes, whose tops reach at most 400
        // + 60 = 460.
        for (int i = 0; i < DynamicBodyCount; ++i)
            dropPositions.emplace_back(Random(0.0f, FieldSize), Random(0.0f, FieldSize), Random(600.0f, 900.0f));
        for (int i = 0; i < QueryCount; ++i) {
            const Vector3D start(Random(0.0f, FieldSize), Random(0.0f, FieldSize), 1000.0f);
            // The slopes stay within 0.5, so after normalising, the downward part is at least 1 /
            // sqrt(1.5) = 0.816. A ray of length 2,000 from height 1,000 thus descends at least
            // 1,633 and passes below the lowest static box, which can reach no further down than
            // -60.
            Vector3D direction(Random(-0.5f, 0.5f), Random(-0.5f, 0.5f), -1.0f);
            direction.Normalize();
            rays.push_back({start, direction, 2000.0f});
            const Vector3D from(Random(0.0f, FieldSize), Random(0.0f, FieldSize), Random(0.0f, 500.0f));
            sweeps.push_back({AABB::CreateFromCenterAndHalfExtents(from, Vector3D(10.0f, 10.0f, 10.0f)),
                              Vector3D(Random(-600.0f, 600.0f), Random(-600.0f, 600.0f), 0.0f)});
        }
    }
};

const Field& GetField()
{
    static const Field field;
    return field;
}

// The engine's physics manager with a scene holding the field.
class PhysicsWorld {
public:
    PhysicsWorld()
    {
        const Field& field = GetField();
        if (!m_manager.Initialize() ||
            !m_manager.CreateScene(Vector3D(0.0f, 0.0f, Gravity),
                                   AABB(Vector3D(-1000.0f, -1000.0f, -1000.0f), Vector3D(FieldSize + 1000.0f, FieldSize + 1000.0f, 3000.0f)),
                                   PhysXGroupCollisionList())) {
            std::fprintf(stderr, "bench_physics: no physics scene\n");
            return;
        }
        Physics::Scene& scene = *m_manager.GetScene()->GetNxScene();
        for (const AABB& box : field.staticBoxes) {
            Physics::ActorDesc desc;
            const Vector3D centre = box.GetCenter();
            const Vector3D half = box.GetHalfExtents();
            desc.globalPose.position = Physics::Vec3{centre.x, centre.y, centre.z};
            Physics::ShapeDesc shape;
            shape.dimensions = Physics::Vec3{half.x, half.y, half.z};
            desc.shapes.push_back(shape);
            desc.userData = 1;
            scene.CreateActor(desc);
        }
        for (const Vector3D& position : field.dropPositions) {
            PhysXShapeDesc desc;
            desc.kind = PhysXShapeDesc::Box;
            desc.halfExtents = field.bodyHalfExtents;
            desc.density = 1.0f;
            desc.position = position;
            // Kept in the order of the drop positions, because Drop pairs the two lists by index.
            m_bodies.push_back(m_manager.GetScene()->CreateBoxActor(desc));
        }
    }

    // Puts each body back at its start and clears its velocities; otherwise it would carry the
    // speed of the last fall into the next.
    void Drop()
    {
        const Field& field = GetField();
        for (std::size_t i = 0; i < m_bodies.size(); ++i) {
            const Vector3D& position = field.dropPositions[i];
            m_bodies[i]->SetGlobalPosition(Physics::Vec3{position.x, position.y, position.z});
            m_bodies[i]->SetLinearVelocity(Physics::Vec3{});
            m_bodies[i]->SetAngularVelocity(Physics::Vec3{});
        }
    }

    void Step()
    {
        m_manager.BeginSimulation(StepSeconds);
        m_manager.EndSimulation(true);
    }

    // The boxes' bounds as they are now, for the loops' queries.
    std::vector<AABB> GetAllBoxes() const
    {
        // Copies the static boxes and appends one box per body, 1,100 in all. The copy does not
        // follow the bodies, so it must be taken again once the world has stepped.
        std::vector<AABB> boxes = GetField().staticBoxes;
        for (const Physics::Actor* const body : m_bodies) {
            const Physics::Vec3 p = body->GetGlobalPosition();
            boxes.push_back(AABB::CreateFromCenterAndHalfExtents(Vector3D(p.x, p.y, p.z), GetField().bodyHalfExtents));
        }
        return boxes;
    }

    PhysXScene& GetScene() const { return *m_manager.GetScene(); }

private:
    PhysXManager m_manager;
    std::vector<Physics::Actor*> m_bodies;
};

PhysicsWorld& GetWorld()
{
    static PhysicsWorld world;
    // The static initialiser runs the 100 settling steps, 2 s of simulated time, exactly once,
    // after the world is built. The benchmarks that use the world then share this one.
    static const bool settled = [] {
        for (int i = 0; i < 100; ++i)
            world.Step();
        return true;
    }();
    (void)settled;
    return world;
}

// Slab test of a ray against a box; the entry distance, or infinity on a miss.
float RayEntry(const Vector3D& start, const Vector3D& direction, const float length, const AABB& box)
{
    // Starts as the whole ray, 0 to length; each axis narrows it to the part between the box's two
    // planes. Starting at 0 rules out boxes behind the ray and gives 0 for a start inside the box.
    float near = 0.0f;
    float far = length;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        const float d = direction[axis];
        // A ray parallel to the planes never crosses them: it misses if it starts outside them,
        // and otherwise this axis sets no limit. The test also avoids dividing by a value near
        // zero.
        if (std::fabs(d) < 1e-12f) {
            if (start[axis] < box.min[axis] || start[axis] > box.max[axis])
                return std::numeric_limits<float>::infinity();
            continue;
        }
        float t0 = (box.min[axis] - start[axis]) / d;
        float t1 = (box.max[axis] - start[axis]) / d;
        // A negative direction meets the max plane first. From height 1,000 straight down, a box
        // from 0 to 400 gives 1,000 and 600, swapped to enter at 600 and leave at 1,000.
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return std::numeric_limits<float>::infinity();
    }
    return near;
}

void SceneRaycasts(benchmark::State& state)
{
    const PhysXScene& scene = GetWorld().GetScene();
    const std::vector<Ray>& rays = GetField().rays;
    std::int64_t hits = 0;
    String name;
    for (auto _ : state) {
        for (const Ray& ray : rays) {
            Vector3D position;
            scene.Raycast(ray.start, ray.direction, ray.length, name, &position, nullptr, 0xFFFFFFFFu);
            hits += position.z != 0.0f;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * std::int64_t(rays.size()));
}

void LoopRaycasts(benchmark::State& state)
{
    // Taken before the timed loop, so copying is not measured. Each iteration then makes 256 x
    // 1,100 = 281,600 box tests.
    const std::vector<AABB> boxes = GetWorld().GetAllBoxes();
    const std::vector<Ray>& rays = GetField().rays;
    std::int64_t hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : rays) {
            float closest = std::numeric_limits<float>::infinity();
            for (const AABB& box : boxes)
                closest = std::min(closest, RayEntry(ray.start, ray.direction, ray.length, box));
            hits += closest <= ray.length;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * std::int64_t(rays.size()));
}

void SceneSweeps(benchmark::State& state)
{
    const PhysXScene& scene = GetWorld().GetScene();
    const std::vector<Sweep>& sweeps = GetField().sweeps;
    PhysXSweepHitList results;
    std::int64_t hits = 0;
    for (auto _ : state) {
        for (const Sweep& sweep : sweeps) {
            // The list is reused for all sweeps, so it is emptied first and the size below counts
            // this sweep alone.
            results.Clear();
            scene.SweepBox(sweep.box, sweep.motion, 0xFFFFFFFFu, &results, true);
            hits += results.GetSize();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * std::int64_t(sweeps.size()));
}

void LoopSweeps(benchmark::State& state)
{
    const std::vector<AABB> boxes = GetWorld().GetAllBoxes();
    const std::vector<Sweep>& sweeps = GetField().sweeps;
    std::int64_t hits = 0;
    for (auto _ : state) {
        for (const Sweep& sweep : sweeps) {
            // The moving box against each box grown by its half extents is a ray against the grown box.
            const Vector3D half = sweep.box.GetHalfExtents();
            const Vector3D start = sweep.box.GetCenter();
            const float length = sweep.motion.Length();
            // A unit direction makes the entry distance comparable with the motion's length. For a
            // box from 100 to 200 on x grown by 10, a centre starting at 0 enters at 90, just
            // where the moving box's face at +10 touches 100.
            const Vector3D direction = sweep.motion / length;
            float closest = std::numeric_limits<float>::infinity();
            for (const AABB& box : boxes)
                closest = std::min(closest, RayEntry(start, direction, length, AABB(box.min - half, box.max + half)));
            hits += closest <= length;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * std::int64_t(sweeps.size()));
}

void SceneStep(benchmark::State& state)
{
    PhysicsWorld& world = GetWorld();
    int steps = 0;
    for (auto _ : state) {
        // Counted per call of the function: steps 50, 100 and so on begin with a drop. The clock
        // is paused for it, so only stepping is timed.
        if (++steps % StepsPerDrop == 0) {
            state.PauseTiming();
            world.Drop();
            state.ResumeTiming();
        }
        world.Step();
    }
}

// Moves each body by gravity and pushes it out of every box it overlaps, along the shallowest axis.
void LoopStep(benchmark::State& state)
{
    const Field& field = GetField();
    const std::vector<AABB>& boxes = field.staticBoxes;
    std::vector<Vector3D> positions = field.dropPositions;
    std::vector<Vector3D> velocities(positions.size());
    int steps = 0;
    for (auto _ : state) {
        if (++steps % StepsPerDrop == 0) {
            positions = field.dropPositions;
            std::fill(velocities.begin(), velocities.end(), Vector3D());
        }
        for (std::size_t i = 0; i < positions.size(); ++i) {
            // Velocity grows by 666 x 0.02 = 13.32 a step, so the first step moves a body 0.27
            // down, and the 50 steps from one drop to the next about 340 in free fall. A body
            // dropped from 600 would come down to about 260, among the boxes.
            velocities[i].z += Gravity * StepSeconds;
            positions[i] += velocities[i] * StepSeconds;
            AABB body = AABB::CreateFromCenterAndHalfExtents(positions[i], field.bodyHalfExtents);
            for (const AABB& box : boxes) {
                if (!body.Intersects(box))
                    continue;
                float best = std::numeric_limits<float>::infinity();
                std::uint32_t bestAxis = 0;
                float bestPush = 0.0f;
                for (std::uint32_t axis = 0; axis < 3; ++axis) {
                    const float up = box.max[axis] - body.min[axis];
                    const float down = body.max[axis] - box.min[axis];
                    // The overlap is measured from either side and the shorter way out is kept,
                    // with its sign. A body from 95 to 125 over a box from 0 to 100 gives 5 up and
                    // 125 down, so the push is +5.
                    const float push = up < down ? up : -down;
                    if (std::fabs(push) < best) {
                        best = std::fabs(push);
                        bestAxis = axis;
                        bestPush = push;
                    }
                }
                positions[i][bestAxis] += bestPush;
                velocities[i][bestAxis] = 0.0f;
                // Rebuilt at once, because the boxes still to be tested must meet the pushed
                // position, not the old one.
                body = AABB::CreateFromCenterAndHalfExtents(positions[i], field.bodyHalfExtents);
            }
            // An overlap with another body removes downward speed but moves neither of them.
            // Bodies with a lower index have already moved this step; those with a higher one are
            // still where the last step left them.
            for (std::size_t j = 0; j < positions.size(); ++j) {
                if (j != i && body.Intersects(AABB::CreateFromCenterAndHalfExtents(positions[j], field.bodyHalfExtents)))
                    velocities[i].z = std::max(velocities[i].z, 0.0f);
            }
        }
    }
    benchmark::DoNotOptimize(positions.data());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Physics/Raycast/scene", &SceneRaycasts);
    benchmark::RegisterBenchmark("Physics/Raycast/loop", &LoopRaycasts);
    benchmark::RegisterBenchmark("Physics/SweepBox/scene", &SceneSweeps);
    benchmark::RegisterBenchmark("Physics/SweepBox/loop", &LoopSweeps);
    benchmark::RegisterBenchmark("Physics/Step/scene", &SceneStep);
    benchmark::RegisterBenchmark("Physics/Step/loop", &LoopStep);
    Kestrum::Bench::RatioReporter reporter;
    // The ratios come from the collected results, so they are printed after the run and skipped if
    // it fails.
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nScene time / brute-force loop time, 1,000 static and 100 dynamic boxes, same run:\n");
    reporter.PrintRatio("closest-hit raycasts (256)", "Physics/Raycast/scene", "Physics/Raycast/loop");
    reporter.PrintRatio("first-hit box sweeps (256)", "Physics/SweepBox/scene", "Physics/SweepBox/loop");
    reporter.PrintRatio("one 0.02 s step", "Physics/Step/scene", "Physics/Step/loop");
    benchmark::Shutdown();
    return 0;
}
