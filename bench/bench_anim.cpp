// The pose update of a 100-bone rig (character-space bone matrices and skinning matrices from the
// network's local rotations and positions) through the animation pose pipeline, against a naive path
// that builds, multiplies and converts Matrix4D per bone. Same pose, same run.
// Also network updates of 32 characters (a 60-bone rig cross-fading between two animations, then the
// pose), one update job each at priority 3, on one worker against all workers.
// Prints the time ratios (engine / baseline; below 1 means the engine is faster).
#include "core/jobs/Job.h"
#include "core/jobs/JobManager.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Matrix4D.h"
#include "core/threads/Thread.h"
#include "platform/anim/AnimationSource.h"
#include "platform/anim/Library.h"
#include "platform/anim/Network.h"
#include "platform/anim/NetworkDef.h"
#include "platform/anim/Rig.h"
#include "world/animation/AnimationPose.h"
#include "world/animation/AnimationRuntime.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

// Both pose paths run over this count, and the per-bone times printed at the end divide by it.
// Bone maps hold 16-bit indices, so a larger rig has to stay within that range.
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

    // Builds the rig from text, then a pose for it and the inverse bind matrices in both matrix
    // types. All of this happens before a timed loop starts, so neither path is charged for it.
    Character()
    {
        std::string text;
        for (std::uint32_t bone = 0; bone < BoneCount; ++bone) {
            // Integer halving gives bones 1 and 2 the parent 0, bones 3 and 4 the parent 1, and
            // bone 99 the parent 49. A parent always has a lower index than its child, which the
            // naive path's single forward pass relies on.
            const int parent = bone == 0 ? -1 : int((bone - 1) / 2);
            text += "bone B" + std::to_string(bone) + " " + std::to_string(parent) + " 1 0 0 0 " +
                    std::to_string(0.1f * float(bone % 7)) + " 0 " + std::to_string(bone == 0 ? 0.0f : 1.0f) + "\n";
        }
        rig = Anim::Rig::Locate(text.data(), text.size());
        for (std::uint32_t bone = 0; bone < BoneCount; ++bone) {
            // The axis (0.6, 0, 0.8) has length 1, since 0.36 + 0.64 = 1, so the cosine and sine
            // of the half angle form a unit quaternion. Bone 10 turns by 0.5 radians. The bind
            // pose has no rotation, so the skinning matrices don't collapse to identities.
            const float angle = 0.05f * float(bone);
            const float c = std::cos(angle * 0.5f);
            const float s = std::sin(angle * 0.5f);
            rotations.push_back({c, s * 0.6f, 0.0f, s * 0.8f});
            // The same offsets as in the rig text: bone 9 sits at (0.2, 0, 1) from its parent, and
            // the root at the origin. The pose differs from the bind pose by rotation alone.
            positions.push_back({0.1f * float(bone % 7), 0.0f, bone == 0 ? 0.0f : 1.0f});
            // An identity map, skinned bone n to rig bone n. Both paths still read it, so the
            // indirection costs each of them the same.
            boneMap.push_back(static_cast<std::uint16_t>(bone));
        }
        // The pose is given raw pointers into the two vectors, so it is set only once they are
        // full. Growing either of them later could move its storage.
        pose = {BoneCount, rotations.data(), positions.data()};
        inverseBindPose.resize(BoneCount);
        AnimationPose::BuildInverseBindPose(*rig, inverseBindPose.data());
        // Converted here, so the naive loop multiplies Matrix4D by Matrix4D without paying for
        // this conversion on each pass.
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
    // Handed to every UpdatePose call of the loop. The naive path has no counterpart for it.
    AnimationRootMotion rootMotion;
    for (auto _ : state) {
        AnimationPose::UpdatePose(*character.rig, character.pose, character.inverseBindPose.data(),
                                  character.boneMap.data(), BoneCount, AnimationPose::MirrorNone, rootMotion,
                                  rigPose.data(), skinning.data());
        // Nothing reads the matrices after the loop. Exposing the pointer and then clobbering
        // memory makes the compiler treat the writes as observed, so it can't drop the work.
        benchmark::DoNotOptimize(skinning.data());
        benchmark::ClobberMemory();
    }
    // One item is one bone, so the reported rate is bones per second in both pose benchmarks.
    state.SetItemsProcessed(state.iterations() * BoneCount);
}

// The baseline: one pass builds character-space matrices from parent to child, a second multiplies
// them by the inverse bind pose. It fills the same two kinds of output as the engine path,
// including the conversions to Matrix3x4.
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
            // The parent's matrix must already hold this pass's value, which the index order
            // guarantees. Bone 5 hangs from 2 and 2 from 0, so world[5] becomes local0 * local2 *
            // local5. A negative parent marks the root, whose local matrix is already in character
            // space.
            world[bone] = parent < 0 ? local : world[static_cast<std::uint32_t>(parent)] * local;
            rigPose[bone] = Matrix3x4(world[bone]);
        }
        for (std::uint32_t bone = 0; bone < BoneCount; ++bone) {
            const std::uint16_t rigBone = character.boneMap[bone];
            // The inverse bind matrix takes a point from the bind pose into the bone's own space
            // and the world matrix carries it to the posed place, so the order of the product
            // matters.
            skinning[bone] = Matrix3x4(world[rigBone] * character.inverseBindPose4D[rigBone]);
        }
        benchmark::DoNotOptimize(skinning.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BoneCount);
}

constexpr std::uint32_t CrowdSize = 32;
constexpr std::uint32_t CrowdBoneCount = 60;

// Filled by Crowd::Build before it loads the animations, because the load hook reads its text from
// here. The index is the animation's id, so only 0 and 1 are valid.
std::string g_animationTexts[2];

Anim::AnimationSource* LoadCrowdAnimation(const std::uint32_t id, void*)
{
    const std::string& text = g_animationTexts[id];
    // Every load gets an allocation of its own, sized to the text without a terminator. It belongs
    // to the animation until UnloadCrowdAnimation frees it, so the global text is never handed
    // out.
    void* const image = Anim::Memory::Allocate(text.size());
    std::memcpy(image, text.data(), text.size());
    return Anim::AnimationSource::Locate(image, text.size());
}

void UnloadCrowdAnimation(void*, Anim::AnimationSource* const animation)
{
    // The image pointer has to be fetched while the animation still exists. The memory is freed
    // last, after Dislocate has finished with the animation placed on it.
    void* const image = animation->GetImage();
    Anim::AnimationSource::Dislocate(animation);
    Anim::Memory::Free(image);
}

// The runtime with one network whose two looping animations move every bone; 32 characters, each with
// its network instance, update job and bone buffers.
class Crowd {
public:
    // The steps depend on each other: runtime, file hooks, texts, assets, animations, then
    // characters. A false return leaves the object partly filled, and the destructor works from
    // what was recorded up to then.
    bool Build()
    {
        if (!AnimationRuntime::Create())
            return false;
        Anim::AnimationFileHooks files;
        files.load = &LoadCrowdAnimation;
        files.unload = &UnloadCrowdAnimation;
        Anim::Library::SetAnimationFileHooks(files);
        std::string bundle = "kbundle 1\nasset 1 1\n";
        // A single chain, each bone hanging from the one before it and bone 0 from -1. The names
        // B0 to B59 are the ones the animation tracks use below.
        for (std::uint32_t bone = 0; bone < CrowdBoneCount; ++bone)
            bundle += "bone B" + std::to_string(bone) + " " + std::to_string(int(bone) - 1) + " 1 0 0 0 0 0 1\n";
        // An asset line gives type and then id: the rig is type 1, id 1 and the network type 0, id
        // 2, as the look-ups below expect. The rig comes first because the network names it. Node
        // 20 is the state machine and the root, whose output the characters read. At a Speed of
        // exactly 1.5 neither transition's condition holds.
        bundle += "end\nasset 0 2\nrig 1\nanimationset 0 0 1\ncontrolparameter 1 Speed 1\n"
                  "animation 10 Walk 0 loop speed=Speed\nanimation 11 Run 1 loop\nstatemachine 20 Move 10 11\n"
                  "transition Move Walk Run when Speed > 1.5 0.5\ntransition Move Run Walk when Speed < 1.5 0.5\n"
                  "root 20\nend\n";
        for (std::uint32_t animation = 0; animation < 2; ++animation) {
            std::string& text = g_animationTexts[animation];
            text = "nsa 1\nduration 1\n";
            for (std::uint32_t bone = 0; bone < CrowdBoneCount; ++bone) {
                text += "track B" + std::to_string(bone) + "\n";
                // Five keys at 0, 0.25, 0.5, 0.75 and 1 span the duration of 1.
                for (int key = 0; key < 5; ++key) {
                    // The second animation runs one key ahead of the first, so blending them
                    // changes every bone. For animation 1, key 2, bone 10 the angle is 0.3 + 0.1 =
                    // 0.4. Cosine and sine of one angle keep the rotation at unit length.
                    const float angle = 0.1f * float(key + int(animation)) + 0.01f * float(bone);
                    text += "key " + std::to_string(0.25f * float(key)) + " " + std::to_string(std::cos(angle)) +
                            " " + std::to_string(std::sin(angle)) + " 0 0 0 0 1\n";
                }
            }
        }
        // The reader works on the member's characters, not on the local string. The member
        // outlives the destructor's body, so the text is still there while the assets are
        // dislocated.
        m_bundle = bundle;
        Anim::SimpleBundleReader reader(m_bundle.data(), m_bundle.size());
        std::int32_t type = 0;
        std::uint32_t id = 0;
        const char* data = nullptr;
        std::size_t size = 0;
        while (reader.ReadNext(type, id, data, size)) {
            void* const asset = Anim::LocateAsset(type, data, size);
            if (!asset)
                return false;
            // Registered first, then noted with type and id, so that the destructor can undo both
            // steps. The look-ups after the loop find the assets through this registration.
            Anim::Manager::RegisterObject(asset, type, id);
            m_assets.push_back({asset, type, id});
        }
        m_definition = static_cast<Anim::NetworkDef*>(Anim::Manager::GetAsset(2, Anim::AssetType::NetworkDef));
        m_rig = static_cast<const Anim::Rig*>(Anim::Manager::GetAsset(1, Anim::AssetType::Rig));
        if (!m_definition || !m_rig || !m_definition->LoadAnimations(0, nullptr))
            return false;
        m_inverseBindPose.resize(CrowdBoneCount);
        AnimationPose::BuildInverseBindPose(*m_rig, m_inverseBindPose.data());
        for (std::uint32_t bone = 0; bone < CrowdBoneCount; ++bone)
            m_boneMap.push_back(static_cast<std::uint16_t>(bone));
        AnimationRuntime* const runtime = AnimationRuntime::GetInstance();
        for (std::uint32_t index = 0; index < CrowdSize; ++index) {
            // Held by pointer so that the address stays fixed. The job's delegate is bound to this
            // object, and a vector of plain values would move it when growing.
            auto character = std::make_unique<Character>();
            character->crowd = this;
            character->network = Anim::Network::Create(*m_definition, character->dispatcher,
                                                       *runtime->GetPersistentAllocator());
            // This character isn't in m_characters yet, so the destructor won't try to release a
            // network that was never made.
            if (!character->network)
                return false;
            // Update reads node 20's buffer after giving its scratch allocator back, so this
            // output has to outlive the update's temporary memory.
            character->network->KeepOutput(20, Anim::OutputSemantic::TransformBuffer);
            character->rigPose.resize(CrowdBoneCount);
            character->skinning.resize(CrowdBoneCount);
            character->job = std::make_unique<SimpleUpdateJob>(
                true, 3, -1, SimpleUpdateJob::UpdateDelegate::FromMember<&Character::Update>(character.get()));
            m_characters.push_back(std::move(character));
        }
        return true;
    }

    // Tears down against the order of building: each job before the network it updates, all
    // networks before the definition's animations, then the assets, and the runtime last because
    // the networks use its persistent allocator.
    ~Crowd()
    {
        for (auto& character : m_characters) {
            character->job.reset();
            Anim::Network::Release(character->network);
        }
        if (m_definition)
            m_definition->UnloadAnimations(0, nullptr);
        // Backwards, so the network definition goes before the rig it refers to.
        for (auto it = m_assets.rbegin(); it != m_assets.rend(); ++it) {
            Anim::Manager::UnregisterObject(it->id);
            Anim::DislocateAsset(it->type, it->asset);
        }
        AnimationRuntime::Destroy();
    }

    // Every character's update, started together and waited for.
    void UpdateAll(const float seconds, const float speed)
    {
        // Writing to a network here is free of races because the previous call waited for every
        // job. Parameter 1 is Speed in the bundle, and it must be set before the character's own
        // job starts.
        for (auto& character : m_characters) {
            character->network->SetControlParameter(1, speed);
            character->job->SetDeltaTime(seconds);
            character->job->StartJob(true);
        }
        // A second loop, since waiting right after each start would run the characters one after
        // another and hide any gain from more workers.
        for (auto& character : m_characters)
            character->job->WaitUntilJobIsNotRunning();
    }

private:
    struct Asset {
        void* asset;
        std::int32_t type;
        std::uint32_t id;
    };

    // Inside Crowd this name hides the 100-bone Character above. Jobs of different characters run
    // at the same time: each writes to its own members and only reads the crowd's rig, inverse
    // bind pose and bone map.
    struct Character {
        Crowd* crowd = nullptr;
        Anim::DispatcherBasic dispatcher;
        Anim::Network* network = nullptr;
        std::unique_ptr<SimpleUpdateJob> job;
        std::vector<Matrix3x4> rigPose;
        std::vector<Matrix3x4> skinning;
        AnimationRootMotion rootMotion;

        bool Update(const float seconds)
        {
            AnimationRuntime* const runtime = AnimationRuntime::GetInstance();
            // Scratch memory is borrowed for a single update. If none is to be had, the character
            // keeps its previous matrices and returns false.
            Anim::FastHeapAllocator* const scratch = runtime->AcquireTempAllocator();
            if (!scratch)
                return false;
            network->SetTempAllocator(scratch);
            network->StartUpdate(seconds, true);
            // One call needn't finish the network's work, so it is repeated until it returns 0.
            // The pose is read only after that.
            while (network->Update() != 0) {
            }
            // Detached before it is released, because another character's job may acquire the same
            // allocator at once.
            network->ClearTempAllocator();
            runtime->ReleaseTempAllocator(scratch);
            const Anim::TransformBuffer* const pose = network->GetTransformBuffer(20);
            // Without a buffer from node 20 the matrices stay as they were, and the update still
            // returns true.
            if (pose)
                AnimationPose::UpdatePose(*crowd->m_rig, *pose, crowd->m_inverseBindPose.data(), crowd->m_boneMap.data(),
                                          CrowdBoneCount, AnimationPose::MirrorNone, rootMotion, rigPose.data(),
                                          skinning.data());
            return true;
        }
    };

    std::string m_bundle;
    std::vector<Asset> m_assets;
    Anim::NetworkDef* m_definition = nullptr;
    const Anim::Rig* m_rig = nullptr;
    std::vector<Matrix3x4> m_inverseBindPose;
    std::vector<std::uint16_t> m_boneMap;
    std::vector<std::unique_ptr<Character>> m_characters;
};

void RunCrowd(benchmark::State& state, const std::uint32_t workers)
{
    // Declared before the crowd and so destroyed after it, which keeps the job manager in place
    // while the crowd's destructor resets its jobs.
    JobManager jobs(workers);
    Crowd crowd;
    if (!crowd.Build()) {
        state.SkipWithError("the crowd did not build");
        return;
    }
    // The first pass flips this to 2, the next back to 1, and so on, which puts Speed on either
    // side of the 1.5 threshold in turn.
    float speed = 1.0f;
    for (auto _ : state) {
        // Walk and run in turn, so the cross-fades run as well.
        speed = speed > 1.5f ? 1.0f : 2.0f;
        crowd.UpdateAll(1.0f / 30.0f, speed);
    }
    state.SetItemsProcessed(state.iterations() * CrowdSize);
}

// A worker count of 0 asks for all workers.
void CrowdOnAllWorkers(benchmark::State& state) { RunCrowd(state, 0); }
void CrowdOnOneWorker(benchmark::State& state) { RunCrowd(state, 1); }

} // namespace

int main(int argc, char** argv)
{
    SetMainThreadId(Thread::GetThisThreadId());
    benchmark::RegisterBenchmark("AnimationPose/Update100/engine", &EnginePoseUpdate);
    benchmark::RegisterBenchmark("AnimationPose/Update100/naive-Matrix4D", &NaiveMatrix4DPoseUpdate);
    // Wall-clock time is what counts here, as the work is spread over threads. The CPU time is
    // taken for the whole process, since the main thread's alone would miss the workers' share.
    benchmark::RegisterBenchmark("AnimationNetwork/Crowd32/all-workers", &CrowdOnAllWorkers)->UseRealTime()->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("AnimationNetwork/Crowd32/one-worker", &CrowdOnOneWorker)->UseRealTime()->MeasureProcessCPUTime();
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same inputs, same run:\n");
    // The look-ups go by name, so these strings have to match the registered ones exactly.
    const auto engine = reporter.TimeOf("AnimationPose/Update100/engine");
    const auto naive = reporter.TimeOf("AnimationPose/Update100/naive-Matrix4D");
    // Either time may be absent, so both are tested before use. One iteration covers the whole
    // rig: 5,000 ns would print as 50.00 ns per bone.
    if (engine && naive)
        std::printf("  per bone: %.2f ns vs %.2f ns\n", *engine / BoneCount, *naive / BoneCount);
    reporter.PrintRatio("pose update and skinning of a 100-bone rig / naive Matrix4D path",
                        "AnimationPose/Update100/engine", "AnimationPose/Update100/naive-Matrix4D");
    std::printf("  (%u workers; the main thread helps while it waits)\n", Thread::GetProcessorCount());
    reporter.PrintRatio("32 network updates on all workers / on one worker",
                        "AnimationNetwork/Crowd32/all-workers", "AnimationNetwork/Crowd32/one-worker");
    benchmark::Shutdown();
    return 0;
}
