/*
 * Gives tests a running effects manager and a host whose effects can be counted and dropped. A
 * test writes a bank into the temporary folder, adds factories that share one call log, and refers
 * to effects by bank path and name. Setup builds core, jobs, content loading and then effects;
 * teardown drops the host's effects first and undoes the rest in reverse order.
 */
#pragma once

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/FilePath.h"
#include "core/files/GameDirectory.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "fx/engine/FxEffectHost.h"
#include "fx/engine/FxEffectListener.h"
#include "fx/engine/FxManager.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum::FxTest {

// Keeps the listeners of the effects spawned for it, as the particle component does.
class RecordingHost : public IFxEffectHost {
public:
    ~RecordingHost() override { DropEffects(); }

    void AddEffectListener(FxEffectListener* listener) override { listeners.push_back(listener); }
    bool RemoveEffectListener(FxEffectListener* listener) override
    {
        // An unknown or already removed listener gives false and leaves the count alone. A known
        // one leaves the list before it is deleted.
        const auto found = std::find(listeners.begin(), listeners.end(), listener);
        if (found == listeners.end())
            return false;
        listeners.erase(found);
        delete listener;
        ++removed;
        return true;
    }
    // Deleting a listener destroys its effect.
    void DropEffects()
    {
        // The list is emptied before anything is deleted, so a removal call made during a deletion
        // finds nothing and cannot delete a listener twice. These deletions do not raise the
        // removed count.
        std::vector<FxEffectListener*> dropped;
        dropped.swap(listeners);
        for (FxEffectListener* listener : dropped)
            delete listener;
    }

    std::vector<FxEffectListener*> listeners;
    int removed = 0;
};

// Core on a temporary base folder, a job manager, a content load manager and an initialised effects manager
// without a render device. Banks are written as "Data/Content/Fx/<file>".
class FxManagerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainThreadId(Thread::GetThisThreadId());
        // A failure here ends setup with the managers still null. Teardown runs all the same, and
        // deleting null does nothing.
        ASSERT_TRUE(CoreInitialize(m_folder.GetEnginePath()));
        m_jobs = new JobManager(2);
        m_content = new ContentLoadManager();
        // Read before the effects manager exists, so a test can compare these globals with later
        // values.
        m_allocatorBefore = Lumora::GetAllocator();
        m_errorHandlerBefore = Lumora::GetErrorHandler();
        m_fx = new FxManager(nullptr);
        m_fx->Initialize();
    }

    void TearDown() override
    {
        // The host is a member, destroyed only after teardown when the manager is gone, so its
        // effects must go now.
        m_host.DropEffects();
        delete m_fx;
        delete m_content;
        delete m_jobs;
        CoreShutdown();
    }

    static FilePath BankPath(const std::string& file)
    {
        // Has to name the same file that WriteBytes creates under the content folder.
        return FilePath::CreateFromPath(GameDirectory::AlternateContent, String(("Fx\\" + file).c_str()));
    }

    static FxReference Reference(const std::string& file, const char* name)
    {
        FxReference reference;
        reference.bank = BankPath(file);
        reference.name = HString(name);
        return reference;
    }

    void WriteBytes(const std::string& file, const std::vector<std::uint8_t>& bytes)
    {
        m_folder.WriteFile("Data/Content/Fx/" + file, std::string(bytes.begin(), bytes.end()));
    }

    void WriteBank(const std::string& file, const std::string& description) { WriteBytes(file, BuildImage(description)); }

    // The factory belongs to the manager from now on.
    LoggingFactory& AddFactory(const char* typeName, int lingerSteps = 0)
    {
        auto* const factory = new LoggingFactory(typeName, m_log, lingerSteps);
        m_fx->AddFactory(factory);
        return *factory;
    }

    ContentState LoadState(const FxReference& reference) const
    {
        return m_content->GetState(HString(FxManager::ContentType), ContentId(reference.bank, reference.name));
    }

    FileTestSupport::TemporaryFolder m_folder;
    CallLog m_log;
    RecordingHost m_host;
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    FxManager* m_fx = nullptr;
    Lumora::Allocator* m_allocatorBefore = nullptr;
    Lumora::ErrorHandler* m_errorHandlerBefore = nullptr;
};

} // namespace Kestrum::FxTest
