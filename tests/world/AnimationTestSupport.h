#pragma once

#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/FilePath.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "platform/anim/Library.h"
#include "tests/engine/EngineTestSupport.h"
#include "world/animation/AnimationRuntime.h"
#include "world/animation/MorphemeBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Kestrum::AnimationTest {

// A bundle of a two-bone rig and a network of one looping animation; the ids are offset so that
// several such bundles can be told apart or made to share ids.
inline std::string MakeBundleText(const unsigned rigId, const unsigned tableId, const unsigned networkId,
                                  const char* animationName = "Walk")
{
    return "kbundle 1\n"
           "asset 1 " + std::to_string(rigId) + "\n"
           "bone Root -1 1 0 0 0 0 0 0\nbone Arm 0 1 0 0 0 1 0 0\n"
           "end\n"
           "asset 9 " + std::to_string(tableId) + "\nfile 0 " + animationName + "\nend\n"
           "asset 0 " + std::to_string(networkId) + "\n"
           "rig " + std::to_string(rigId) + "\nanimationset 0 0\n"
           "animation 10 Walk 0 loop\nevent 5 Step\nroot 10\n"
           "end\n";
}

inline const char* const WalkText = "nsa 1\nduration 1\ntrack Arm\nkey 0 1 0 0 0 1 0 0\nkey 1 1 0 0 0 3 0 0\n"
                                    "event 0.5 5 1\n";

// The test thread as the main thread; core start-up on a temporary base folder whose animation files
// lie under "Data/Content/Animation/"; a job manager, a content load manager and the animation runtime.
class AnimationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Write("Walk.nsa", WalkText);
        SetMainThreadId(Thread::GetThisThreadId());
        ASSERT_TRUE(CoreInitialize(String((m_folder.GetPath().string() + "/").c_str())));
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        ASSERT_TRUE(AnimationRuntime::Create());
        m_runtime = AnimationRuntime::GetInstance();
    }

    void TearDown() override
    {
        AnimationRuntime::Destroy();
        EXPECT_FALSE(Anim::Library::IsInitialized());
        delete m_content;
        delete m_jobs;
        CoreShutdown();
    }

    void Write(const std::string& name, const std::string& text)
    {
        Kestrum::Test::WriteTextFile(AnimationFolder() / name, text);
    }

    std::filesystem::path AnimationFolder() const { return m_folder.GetPath() / "Data" / "Content" / "Animation"; }

    static FilePath BundlePath(const char* name)
    {
        return FilePath::CreateFromPath(GameDirectory::AlternateContent, String("Animation\\") + name + ".mor");
    }

    bool Load(const char* name, MorphemeBundle*& bundle) { return m_runtime->GetBundle(BundlePath(name), bundle); }

    Kestrum::Test::TemporaryFolder m_folder{"animation"};
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    AnimationRuntime* m_runtime = nullptr;
};

} // namespace Kestrum::AnimationTest
