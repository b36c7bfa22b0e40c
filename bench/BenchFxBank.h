/*
 * Writes one effects bank to disk and starts the engine core over it, so that a benchmark can load
 * effects through the content manager. The constructor builds and saves the bank before the core
 * starts, then makes the managers; Load uses the path it leaves in bankPath, and the destructor
 * takes everything down in reverse. A description that fails to convert, a core that fails to
 * start or an effect that fails to load aborts the program.
 */
#pragma once

#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/FilePath.h"
#include "core/files/Path.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxReference.h"
#include "fx/runtime/ComponentFactory.h"
#include "tools/fxbank/BankWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace Kestrum::Bench {

// Core on a temporary base folder holding one bank written from its description as "Fx\<bankName>.fxb", and an
// effects manager with the bench's factory that has loaded the bank.
class FxBankSetting {
public:
    FxBankSetting(const std::string& bankName, const std::string& description, Lumora::ComponentFactory* factory)
    {
        // The process id keeps benchmarks running at the same time out of each other's folders.
        m_folder = std::filesystem::temp_directory_path() /
                   ("kestrum_bench_" + bankName + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "Data" / "Content" / "Fx");
        FxBank::BankDescription bank;
        std::vector<std::uint8_t> image;
        std::string error;
        // The image is built only once the description has parsed, as || stops at the first
        // failure.
        if (!FxBank::ParseBankDescription(description, bank, error) || !FxBank::WriteBankImage(bank, image, error)) {
            std::fprintf(stderr, "bench bank %s: %s\n", bankName.c_str(), error.c_str());
            std::abort();
        }
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before the core starts.
        std::ofstream(m_folder / "Data" / "Content" / "Fx" / (bankName + ".fxb"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        SetMainThreadId(Thread::GetThisThreadId());
        if (!CoreInitialize(Path::Normalize(String(m_folder.c_str())) + "\\"))
            std::abort();
        m_jobs = new JobManager(1);
        m_content = new ContentLoadManager();
        m_fx = new FxManager(nullptr);
        m_fx->Initialize();
        m_fx->AddFactory(factory);
        // For a bankName of "Sparks" this is "Fx\Sparks.fxb", the file written above as
        // Data/Content/Fx/Sparks.fxb.
        bankPath = FilePath::CreateAlternateContentFilePath(String(("Fx\\" + bankName + ".fxb").c_str()));
    }

    ~FxBankSetting()
    {
        // Last made goes first, and the core outlasts the managers made after it started.
        delete m_fx;
        delete m_content;
        delete m_jobs;
        CoreShutdown();
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // A copy would delete the same managers twice.
    FxBankSetting(const FxBankSetting&) = delete;
    FxBankSetting& operator=(const FxBankSetting&) = delete;

    FxManager& GetFx() { return *m_fx; }

    // The bank's effect of that name, loaded through the content load manager.
    FxReference Load(const char* effectName)
    {
        FxReference reference;
        reference.bank = bankPath;
        reference.name = HString(effectName);
        if (!m_content->LoadSync(HString(FxManager::ContentType), ContentId(reference.bank, reference.name)))
            std::abort();
        return reference;
    }

    FilePath bankPath;

private:
    std::filesystem::path m_folder;
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    FxManager* m_fx = nullptr;
};

} // namespace Kestrum::Bench
