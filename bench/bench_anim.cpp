// The pose update of a 100-bone rig (character-space bone matrices and skinning matrices from the
// network's local rotations and positions) through the animation pose pipeline, against a naive path
// that builds, multiplies and converts Matrix4D per bone. Same pose, same run.
// Prints the time ratio per bone (engine / baseline; below 1 means the engine is faster).
#include "core/math/Matrix3x4.h"
#include "core/math/Matrix4D.h"
#include "platform/anim/Network.h"
#include "platform/anim/Rig.h"
#include "world/animation/AnimationPose.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

constexpr std::uint32_t BoneCount = 100;

// A branching rig: every bone hangs from the one half its index away, a little off its parent.
struct Character {
    Anim::Rig* rig = nullptr;
    std::vector<Anim::Quat> rotations;
    std::vector<Anim::Vec3> positions;
    Anim::TransformBuffer pose;
    std::vector<std::uint16_t> boneMap;
    std::vector<Matrix3x4> inverseBindPose;
    std::vector<Matrix4D> inverseBindPose4D;

    Character()
    {
        std::string text;
        for (std::uint32_t bone = 0; bone < BoneCount; ++bone) {
            const int parent = bone == 0 ? -1 : int((bone - 1) / 2);
            text += "bone B" + std::to_string(bone) + " " + std::to_string(parent) + " 1 0 0 0 " +
                    std::to_string(0.1f * float(bone % 7)) + " 0 " + std::to_string(bone == 0 ? 0.0f : 1.0f) + "\n";
        }
        rig = Anim::Rig::Locate(text.data(), text.size());
        for (std::uint32_t bone = 0; bone < BoneCount; ++bone) {
            const float angle = 0.05f * float(bone);
            const float c = std::cos(angle * 0.5f);
            const float s = std::sin(angle * 0.5f);
            rotations.push_back({c, s * 0.6f, 0.0f, s * 0.8f});
            positions.push_back({0.1f * float(bone % 7), 0.0f, bone == 0 ? 0.0f : 1.0f});
            boneMap.push_back(static_cast<std::uint16_t>(bone));
        }
        pose = {BoneCount, rotations.data(), positions.data()};
        inverseBindPose.resize(BoneCount);
        AnimationPose::BuildInverseBindPose(*rig, inverseBindPose.data());
        for (const Matrix3x4& matrix : inverseBindPose)
            inverseBindPose4D.emplace_back(matrix);
    }

    ~Character() { Anim::Rig::Dislocate(rig); }
};

void EnginePoseUpdate(benchmark::State& state)
{
    Character character;
    if (!character.rig) {
        state.SkipWithError("the rig did not build");
        return;
    }
    std::vector<Matrix3x4> rigPose(BoneCount);
    std::vector<Matrix3x4> skinning(BoneCount);
    AnimationRootMotion rootMotion;
    for (auto _ : state) {
        AnimationPose::UpdatePose(*character.rig, character.pose, character.inverseBindPose.data(),
                                  character.boneMap.data(), BoneCount, AnimationPose::MirrorNone, rootMotion,
                                  rigPose.data(), skinning.data());
        benchmark::DoNotOptimize(skinning.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BoneCount);
}

void NaiveMatrix4DPoseUpdate(benchmark::State& state)
{
    Character character;
    if (!character.rig) {
        state.SkipWithError("the rig did not build");
        return;
    }
    std::vector<Matrix4D> world(BoneCount);
    std::vector<Matrix3x4> rigPose(BoneCount);
    std::vector<Matrix3x4> skinning(BoneCount);
    for (auto _ : state) {
        for (std::uint32_t bone = 0; bone < BoneCount; ++bone) {
            const Anim::Quat& q = character.rotations[bone];
            const Anim::Vec3& p = character.positions[bone];
            const Matrix4D local =
                Matrix4D::CreateFromRotationAndTranslation(Quaternion(q.w, q.x, q.y, q.z), Vector3D(p.x, p.y, p.z));
            const std::int32_t parent = character.rig->GetParentIndex(bone);
            world[bone] = parent < 0 ? local : world[static_cast<std::uint32_t>(parent)] * local;
            rigPose[bone] = Matrix3x4(world[bone]);
        }
        for (std::uint32_t bone = 0; bone < BoneCount; ++bone) {
            const std::uint16_t rigBone = character.boneMap[bone];
            skinning[bone] = Matrix3x4(world[rigBone] * character.inverseBindPose4D[rigBone]);
        }
        benchmark::DoNotOptimize(skinning.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BoneCount);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("AnimationPose/Update100/engine", &EnginePoseUpdate);
    benchmark::RegisterBenchmark("AnimationPose/Update100/naive-Matrix4D", &NaiveMatrix4DPoseUpdate);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Kestrum::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    const auto engine = reporter.TimeOf("AnimationPose/Update100/engine");
    const auto naive = reporter.TimeOf("AnimationPose/Update100/naive-Matrix4D");
    if (engine && naive)
        std::printf("  per bone: %.2f ns vs %.2f ns\n", *engine / BoneCount, *naive / BoneCount);
    reporter.PrintRatio("pose update and skinning of a 100-bone rig / naive Matrix4D path",
                        "AnimationPose/Update100/engine", "AnimationPose/Update100/naive-Matrix4D");
    benchmark::Shutdown();
    return 0;
}
