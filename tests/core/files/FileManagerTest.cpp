/*
 * Checks how FileManager spreads each request over its mounted file systems: the last one mounted
 * is asked first, and the first to answer decides. In-memory fakes stand in for packages, and
 * their contents and times reveal which one replied. Mounting hands a file system over to the
 * manager, which deletes it, so the tests create fakes with new and keep only plain pointers to
 * fill them. Further tests cover reading a file into an allocated buffer and the lifetime of the
 * single shared instance, which each test must destroy itself.
 */
#include "core/files/FileManager.h"

#include "core/memory/MemoryManager.h"
#include "core/files/DiskFileSystem.h"
#include "core/files/GamePaths.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::MemorySyncFile;
using FileTestSupport::ReadText;
using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

// A file system of named in-memory files, answering both by full path and by FilePath name.
class FakeFileSystem : public IFileSystem {
public:
    // If given, the destroyed list receives the name on deletion, so it must outlive this object.
    FakeFileSystem(std::string name, std::vector<std::string>* destroyed = nullptr)
        : m_name(std::move(name))
        , m_destroyed(destroyed)
    {
    }
    ~FakeFileSystem() override
    {
        if (m_destroyed)
            m_destroyed->push_back(m_name);
    }

    void Add(const std::string& key, const std::string& content) { m_files[key] = content; }
    // The file exists here but cannot be opened.
    void AddUnopenable(const std::string& key) { m_unopenable[key] = true; }

    bool GetFileSize(const String& fullPath, std::uint64_t& size) override { return SizeOf(fullPath.CStr(), size); }
    // The FilePath forms look up the name alone, ignoring which game folder it belongs to, so one
    // key serves both kinds of request.
    bool GetFileSize(FilePath filePath, std::uint64_t& size) override { return SizeOf(filePath.GetPathCStr(), size); }
    bool GetModifiedTime(const String& fullPath, std::uint64_t& time) override
    {
        return TimeOf(fullPath.CStr(), time);
    }
    bool GetModifiedTime(FilePath filePath, std::uint64_t& time) override
    {
        return TimeOf(filePath.GetPathCStr(), time);
    }
    bool Exists(const String& fullPath) override { return Has(fullPath.CStr()); }
    bool Exists(FilePath filePath) override { return Has(filePath.GetPathCStr()); }
    bool Open(const String& fullPath, OpenMode mode, ScopedPtr<SyncFile>& file) override
    {
        return OpenKey(fullPath.CStr(), mode, file);
    }
    bool Open(FilePath filePath, OpenMode mode, ScopedPtr<SyncFile>& file) override
    {
        return OpenKey(filePath.GetPathCStr(), mode, file);
    }
    // Ignores the folder, flags and filter. Names come in the map's sorted order, prefixed with
    // this file system's name, and having no files counts as not answering.
    bool GetDirectoryListing(const String&, DirectoryListing& list, bool, bool, const String&) override
    {
        if (m_files.empty())
            return false;
        for (const auto& entry : m_files)
            list.PushBack(String((m_name + ":" + entry.first).c_str()));
        return true;
    }

private:
    // Counts unopenable entries, whereas size, time and open look only at m_files. That lets a
    // test have a file that exists but yields nothing else.
    bool Has(const std::string& key) const { return m_files.count(key) || m_unopenable.count(key); }
    bool SizeOf(const std::string& key, std::uint64_t& size) const
    {
        const auto found = m_files.find(key);
        if (found == m_files.end())
            return false;
        size = found->second.size();
        return true;
    }
    bool TimeOf(const std::string& key, std::uint64_t& time) const
    {
        if (!m_files.count(key))
            return false;
        // Encodes the name's length to show who answered: "first" gives 1005 and "second" 1006.
        // Names of equal length could not be told apart.
        time = 1000 + m_name.size();
        return true;
    }
    bool OpenKey(const std::string& key, OpenMode mode, ScopedPtr<SyncFile>& file) const
    {
        // Any mode but Read is refused, and the caller's pointer is left as it was.
        const auto found = m_files.find(key);
        if (found == m_files.end() || mode != OpenMode::Read)
            return false;
        file.Reset(new MemorySyncFile(std::vector<std::uint8_t>(found->second.begin(), found->second.end())));
        return true;
    }

    std::string m_name;
    std::vector<std::string>* m_destroyed;
    std::map<std::string, std::string> m_files;
    std::map<std::string, bool> m_unopenable;
};

TEST(FileManagerTest, LaterMountedFileSystemsHideEarlierOnes)
{
    FileManager manager;
    auto* const first = new FakeFileSystem("first");
    auto* const second = new FakeFileSystem("second");
    first->Add("both.ini", "from first");
    first->Add("only first.ini", "first only");
    second->Add("both.ini", "second");
    manager.Mount(first);
    manager.Mount(second);
    // A null file system is ignored, so the count stays at 2.
    manager.Mount(nullptr);
    EXPECT_EQ(manager.GetMountedCount(), 2u);

    const struct {
        const char* key;
        const char* content;
    } cases[] = {
        {"both.ini", "second"},
        {"only first.ini", "first only"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(manager.Exists(String(c.key)));
        EXPECT_EQ(manager.GetFileSize(String(c.key)), std::string(c.content).size()) << c.key;
        ScopedPtr<SyncFile> file;
        ASSERT_TRUE(manager.OpenFile(c.key, OpenMode::Read, file)) << c.key;
        EXPECT_EQ(ReadText(*file), c.content);
    }
    EXPECT_EQ(manager.GetModifiedTime(String("both.ini")), 1000u + 6u);
    EXPECT_EQ(manager.GetModifiedTime(String("only first.ini")), 1000u + 5u);

    DirectoryListing list;
    // A plain listing stops at the first file system that answers, so "only first.ini" is missing
    // although it can be opened.
    ASSERT_TRUE(manager.GetDirectoryListing("any", list, false, true, ""));
    ASSERT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(list[0], "second:both.ini");
    // The merged listing asks every file system, from the top, and skips those that do not answer.
    manager.Mount(new FakeFileSystem("empty"));
    DirectoryListing merged;
    merged.PushBack("kept");
    ASSERT_TRUE(manager.GetMergedDirectoryListing("any", merged, false, true, ""));
    std::vector<std::string> names;
    for (const String& name : merged)
        names.emplace_back(name.CStr());
    // Entries are appended after the existing one and duplicates stay: both.ini is listed once for
    // each file system that has it, the top one first.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "second:both.ini", "first:both.ini", "first:only first.ini"}));
    FileManager nothingAnswers;
    nothingAnswers.Mount(new FakeFileSystem("empty"));
    // Fails only because no mounted file system answered; one answer was enough above.
    EXPECT_FALSE(nothingAnswers.GetMergedDirectoryListing("any", merged, false, true, ""));
}

TEST(FileManagerTest, EachOperationTakesTheFirstAnswer)
{
    FileManager manager;
    auto* const lower = new FakeFileSystem("lower");
    auto* const upper = new FakeFileSystem("upper");
    lower->Add("entry", "readable");
    // The upper file system says the entry exists but cannot open it. Existence does not bind the
    // manager to it, so the open goes on to the lower one.
    upper->AddUnopenable("entry");
    manager.Mount(lower);
    manager.Mount(upper);

    EXPECT_TRUE(manager.Exists(String("entry")));
    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(manager.OpenFile("entry", OpenMode::Read, file));
    EXPECT_EQ(ReadText(*file), "readable");
    // The upper one has no size for it either, so the size comes from below.
    EXPECT_EQ(manager.GetFileSize(String("entry")), 8u);
}

TEST(FileManagerTest, NothingAnswersForAMissingFile)
{
    FileManager manager;
    manager.Mount(new FakeFileSystem("empty"));
    auto* const other = new FakeFileSystem("other");
    other->Add("empty file", "");
    manager.Mount(other);

    // Starts with a file in hand, to show that failed opens on either path keep it.
    ScopedPtr<SyncFile> file(new MemorySyncFile());
    SyncFile* const held = file.Get();
    EXPECT_FALSE(manager.Exists(String("missing")));
    EXPECT_EQ(manager.GetFileSize(String("missing")), 0u);
    EXPECT_EQ(manager.GetModifiedTime(String("missing")), 0u);
    EXPECT_FALSE(manager.OpenFile("missing", OpenMode::Read, file));
    EXPECT_FALSE(manager.Open(FilePath::CreateContentFilePath("missing.ini"), OpenMode::Read, file));
    EXPECT_EQ(file.Get(), held);
    // An empty file has the same size as a missing one; only the existence test tells them apart.
    EXPECT_EQ(manager.GetFileSize(String("empty file")), 0u);
    EXPECT_TRUE(manager.Exists(String("empty file")));

    FileManager nothingMounted;
    DirectoryListing list;
    EXPECT_FALSE(nothingMounted.GetDirectoryListing("x", list, false, true, ""));
    EXPECT_FALSE(nothingMounted.Exists(FilePath::CreateContentFilePath("a.ini")));
}

TEST(FileManagerTest, LooseFileOnTheDiskMountedLastWinsOverAPackagedOne)
{
    TemporaryFolder folder;
    const ScopedGamePaths paths(folder);
    // Written with a capital A and requested in lower case, so the disk must match it ignoring
    // case.
    folder.WriteFile("game/Data/Config/Application.ini", "loose copy");

    FileManager manager;
    auto* const package = new FakeFileSystem("package");
    package->Add("application", "packaged");
    package->Add("only packaged", "in package");
    manager.Mount(package);
    // Must come after the package: the order of mounting is the order of priority, reversed.
    manager.MountDiskFileSystem();

    const FilePath application = FilePath::CreateConfigFilePath("application.ini");
    // "loose copy" is 10 bytes.
    EXPECT_EQ(manager.GetFileSize(application), 10u);
    ScopedPtr<SyncFile> file;
    ASSERT_TRUE(manager.Open(application, OpenMode::Read, file));
    EXPECT_EQ(ReadText(*file), "loose copy");

    // The disk has no such file, so the request falls through to the package.
    const FilePath packagedOnly = FilePath::CreateConfigFilePath("only packaged");
    ASSERT_TRUE(manager.Open(packagedOnly, OpenMode::Read, file));
    EXPECT_EQ(ReadText(*file), "in package");
}

TEST(FileManagerTest, ReadAllHandsOverTheWholeFile)
{
    FileManager manager;
    auto* const files = new FakeFileSystem("files");
    files->Add("data", "0123456789");
    files->Add("empty", "");
    manager.Mount(files);

    // The maximum is inclusive: 10 bytes pass with 10 and are refused with 9. An empty file is a
    // success even with a maximum of 0, and it still yields a buffer.
    const struct {
        const char* key;
        std::uint32_t maximum;
        bool read;
        const char* content;
    } cases[] = {
        {"data", 100, true, "0123456789"},
        {"data", 10, true, "0123456789"},
        {"data", 9, false, nullptr},
        {"empty", 0, true, ""},
        {"missing", 100, false, nullptr},
    };
    for (const auto& c : cases) {
        // Both outputs start with recognisable values, since a failed read must change neither.
        void* buffer = nullptr;
        std::uint32_t size = 12345;
        ScopedPtr<SyncFile> file;
        const bool opened = manager.OpenFile(c.key, OpenMode::Read, file);
        const bool read = opened && file->ReadAll(buffer, size, 64, MemoryBudgets::Io, c.maximum);
        ASSERT_EQ(read, c.read) << c.key << " / " << c.maximum;
        if (!read) {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(size, 12345u);
            continue;
        }
        ASSERT_NE(buffer, nullptr);
        // The third argument of ReadAll is the alignment asked for, here 64.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 64, 0u);
        EXPECT_EQ(std::string(static_cast<const char*>(buffer), size), c.content);
        // The buffer belongs to the caller after a successful read and goes back through
        // MemoryManager.
        MemoryManager::Deallocate(buffer);
    }
}

TEST(FileManagerTest, ReadAllStartsFromTheBeginning)
{
    MemorySyncFile file(std::vector<std::uint8_t>{1, 2, 3, 4});
    // Moves the position to 3, so getting four bytes that begin with 1 proves that ReadAll goes
    // back to the start.
    std::uint8_t skipped[3];
    ASSERT_EQ(file.ReadRawData(skipped, 3), 3u);
    void* buffer = nullptr;
    std::uint32_t size = 0;
    ASSERT_TRUE(file.ReadAll(buffer, size, 4, MemoryBudgets::Io, 100));
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(buffer)[0], 1);
    MemoryManager::Deallocate(buffer);

    MemorySyncFile huge(std::vector<std::uint8_t>{1});
    // This is 2 to the power 32, one more than a 32-bit size can hold. Cut to 32 bits it would
    // become 0 and pass under any maximum, so it must be refused before narrowing.
    huge.SetReportedSize(0x100000000ull);
    EXPECT_FALSE(huge.ReadAll(buffer, size, 4, MemoryBudgets::Io, 0xFFFFFFFFu));
}

// Records which manager each call received, so the test can compare it with the shared instance.
// It is cleared before use.
std::vector<FileManager*> g_mountedManagers;

void MountTwoFakes(FileManager& manager)
{
    g_mountedManagers.push_back(&manager);
    manager.Mount(new FakeFileSystem("a"));
    manager.Mount(new FakeFileSystem("b"));
}

TEST(FileManagerTest, CreateCallsTheMountCallbackOnce)
{
    g_mountedManagers.clear();
    ASSERT_TRUE(FileManager::Create(&MountTwoFakes));
    ASSERT_NE(FileManager::GetInstance(), nullptr);
    ASSERT_EQ(g_mountedManagers.size(), 1u);
    EXPECT_EQ(g_mountedManagers[0], FileManager::GetInstance());
    EXPECT_EQ(FileManager::GetInstance()->GetMountedCount(), 2u);
    // A second Create fails while an instance exists and must not run the callback, so the record
    // still holds one entry.
    EXPECT_FALSE(FileManager::Create(&MountTwoFakes));
    EXPECT_EQ(g_mountedManagers.size(), 1u);
    FileManager::Destroy();
    EXPECT_EQ(FileManager::GetInstance(), nullptr);
    // Destroying again without an instance must do nothing.
    FileManager::Destroy();

    // Creation works again after Destroy, and without a callback one file system is mounted by
    // default.
    ASSERT_TRUE(FileManager::Create(nullptr));
    EXPECT_EQ(FileManager::GetInstance()->GetMountedCount(), 1u);
    FileManager::Destroy();
}

TEST(FileManagerTest, DestroyDeletesFileSystemsFirstMountedFirst)
{
    // Declared outside the block, because the fakes write to it while the manager is being
    // destroyed.
    std::vector<std::string> destroyed;
    {
        FileManager manager;
        manager.Mount(new FakeFileSystem("first", &destroyed));
        manager.Mount(new FakeFileSystem("second", &destroyed));
        manager.Mount(new FakeFileSystem("third", &destroyed));
    }
    // Deletion follows the order of mounting, the opposite of the order in which requests are
    // tried.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"first", "second", "third"}));
}

} // namespace
} // namespace Kestrum
