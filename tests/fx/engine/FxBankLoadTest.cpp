#include "core/files/FileManager.h"
#include "fx/engine/FxBankData.h"
#include "fx/engine/FxContentLoader.h"
#include "tests/fx/engine/FxManagerTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Files served from memory, each reporting a size of the test's choosing: a file that says it is larger
// than what it delivers stands for a read cut short.
class MemoryFileSystem : public IFileSystem {
public:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint64_t> reportedSize;
    };

    void Add(const FilePath& path, Entry entry) { m_files[path.GetPathCStr()] = std::move(entry); }

    bool GetFileSize(const String&, std::uint64_t&) override { return false; }
    bool GetFileSize(FilePath, std::uint64_t&) override { return false; }
    bool GetModifiedTime(const String&, std::uint64_t&) override { return false; }
    bool GetModifiedTime(FilePath, std::uint64_t&) override { return false; }
    bool Exists(const String&) override { return false; }
    bool Exists(FilePath filePath) override { return m_files.count(filePath.GetPathCStr()) > 0; }
    bool Open(const String&, OpenMode, ScopedPtr<SyncFile>&) override { return false; }
    bool Open(FilePath filePath, OpenMode, ScopedPtr<SyncFile>& file) override
    {
        const auto found = m_files.find(filePath.GetPathCStr());
        if (found == m_files.end())
            return false;
        auto* const memoryFile = new FileTestSupport::MemorySyncFile(found->second.bytes);
        if (found->second.reportedSize)
            memoryFile->SetReportedSize(*found->second.reportedSize);
        file.Reset(memoryFile);
        return true;
    }
    bool GetDirectoryListing(const String&, DirectoryListing&, bool, bool, const String&) override { return false; }

private:
    std::map<std::string, Entry> m_files;
};

class FxBankLoadTest : public FxTest::FxManagerFixture {
protected:
    void SetUp() override
    {
        FxManagerFixture::SetUp();
        m_files = new MemoryFileSystem();
        FileManager::GetInstance()->Mount(m_files);
    }

    MemoryFileSystem* m_files = nullptr;
};

// Every byte the file's size promises must arrive, and the size must lie within 1 byte and 32 MiB; otherwise
// the bank holds nothing.
TEST_F(FxBankLoadTest, BankBytesAreReadInFullOrNotAtAll)
{
    const std::vector<std::uint8_t> bytes(100, 0x5A);
    struct Case {
        const char* file;
        MemoryFileSystem::Entry entry;
        bool loads;
    };
    const Case cases[] = {
        {"Whole.fxb", {bytes, std::nullopt}, true},
        {"Short.fxb", {bytes, 101u}, false},
        {"CutInHalf.fxb", {std::vector<std::uint8_t>(50, 1), 100u}, false},
        {"AtTheCap.fxb", {bytes, std::uint64_t{FxBankData::MaxSize} + 1}, false},
        {"Past4GiB.fxb", {bytes, (std::uint64_t{1} << 32) + 100}, false},
        {"Empty.fxb", {{}, std::nullopt}, false},
    };
    for (const Case& test : cases)
        m_files->Add(BankPath(test.file), test.entry);
    for (const Case& test : cases) {
        FxBankData data;
        EXPECT_EQ(data.Load(BankPath(test.file)), test.loads) << test.file;
        EXPECT_EQ(data.GetBytes() != nullptr, test.loads) << test.file;
        EXPECT_EQ(data.GetSize(), test.loads ? test.entry.bytes.size() : 0u) << test.file;
    }
    FxBankData data;
    ASSERT_TRUE(data.Load(BankPath("Whole.fxb")));
    EXPECT_EQ(std::vector<std::uint8_t>(data.GetBytes(), data.GetBytes() + data.GetSize()), bytes);
    // A failed load drops what an earlier one held.
    EXPECT_FALSE(data.Load(BankPath("Short.fxb")));
    EXPECT_EQ(data.GetBytes(), nullptr);
}

// Through the content flow: a valid bank image whose read comes up short is a failed load and adds no bank,
// where the same image read in full plays.
TEST_F(FxBankLoadTest, ShortReadOfAValidBankFailsTheLoad)
{
    AddFactory("Probe");
    const std::vector<std::uint8_t> image = FxTest::BuildImage(R"(
        bank Short
        type Probe { property Scale Float default 1 }
        fx "Probe.Burst" id 1 duration 0.5 { component Probe start 0 end 0.5 { } })");
    m_files->Add(BankPath("Short.fxb"), {image, image.size() + 16});
    m_files->Add(BankPath("Whole.fxb"), {image, std::nullopt});
    const FxReference cut = Reference("Short.fxb", "Probe.Burst");
    const FxReference whole = Reference("Whole.fxb", "Probe.Burst");
    EXPECT_FALSE(m_content->LoadSync(HString(FxManager::ContentType), ContentId(cut.bank, cut.name)));
    EXPECT_FALSE(m_fx->IsBankInTable(cut.bank));
    EXPECT_TRUE(m_content->LoadSync(HString(FxManager::ContentType), ContentId(whole.bank, whole.name)));
    EXPECT_TRUE(m_fx->SpawnFx(whole, nullptr));
}

// A loader told that another one reads its bank reads nothing and finishes at once.
TEST_F(FxBankLoadTest, LoaderOfABankAlreadyLoadingReadsNothing)
{
    m_files->Add(BankPath("Whole.fxb"), {std::vector<std::uint8_t>(16, 1), std::nullopt});
    for (const bool alreadyLoading : {true, false}) {
        FxContentLoader loader(BankPath("Whole.fxb"), alreadyLoading);
        loader.Start();
        loader.WaitForCompletion();
        EXPECT_EQ(loader.GetStepCode(), ContentLoadStep::Done);
        FxBankData* const data = loader.TakeData();
        EXPECT_EQ(data != nullptr, !alreadyLoading);
        delete data;
    }
}

} // namespace
} // namespace Kestrum
