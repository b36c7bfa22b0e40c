/*
 * Checks that saves written through SaveGame land in the right user's folder on disk, and that a
 * missing, blocked or shortened file gives the expected result. The fixture registers itself as
 * the platform content factory, so the saves work through a real PCPlatformContent rooted in a
 * temporary folder. Tests save or load, read the result from an Outcome, and look at the same file
 * directly through the file system. They read the result right after each call, so the callback
 * has to run before Save or Load returns.
 */
#include "engine/PCPlatformContent.h"

#include "core/save/SaveGame.h"
#include "engine/PCProfiles.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileReplace.h"
#include "tests/core/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Kestrum {
namespace {

using FileTestSupport::ScopedGamePaths;
using FileTestSupport::TemporaryFolder;

class FixedSaveGame : public SaveGame {
public:
    using SaveGame::SaveGame;
    // With the space check always passing, results do not depend on how full the test machine's
    // disk is.
    bool HasSpaceFor(std::uint64_t) const override { return true; }
};

// Keeps only the latest result, so one Outcome can serve several operations if it is checked after
// each. The callback points at this object, which therefore has to outlive the operation.
struct Outcome {
    SaveGameResult result = SaveGameResult::Success;
    int calls = 0;
    void Record(SaveGame&, SaveGameResult outcome, std::int32_t, std::int32_t, std::int64_t)
    {
        result = outcome;
        ++calls;
    }
    SaveGameCallback Callback() { return SaveGameCallback::FromMember<&Outcome::Record>(this); }
};

// Profiles that report a platform id for user 0 only.
class IdProfiles : public PCProfiles {
public:
    bool GetUserId(std::uint64_t& id, std::uint32_t user) override
    {
        // Users other than 0 get id 0 while the call still returns true, so the folder code must
        // treat id 0 as having no id.
        id = user == 0 ? 76561198000000042ull : 0;
        return true;
    }
};

class PCPlatformContentTest : public testing::Test {
protected:
    // The factory holds a pointer to this fixture, so TearDown puts an empty one in its place
    // before the fixture is destroyed.
    void SetUp() override { SetPlatformContentFactory(PlatformContentFactory::FromMember<&PCPlatformContentTest::Make>(this)); }
    void TearDown() override { SetPlatformContentFactory(PlatformContentFactory()); }

    ImplPlatformContent* Make(const PlatformContentRecord& record)
    {
        return new PCPlatformContent(record, PCPlatformContent::MakeSaveFolder(paths.Get().GetUserDir(), &profiles,
                                                                               record.user));
    }

    static PlatformContentRecord Record(std::uint32_t user)
    {
        PlatformContentRecord record;
        record.user = user;
        record.fileName = "Profile0.sav";
        return record;
    }

    std::filesystem::path SaveFile(const std::string& folder) const
    {
        // Spells out the expected path without asking PCPlatformContent, so a wrong folder name
        // shows up as a missing file.
        return std::filesystem::path(OS::ToNativePath(paths.Get().GetUserDir().CStr())) / folder / "Profile0.sav";
    }

    TemporaryFolder folder;
    // Built from the folder above, so it has to be declared after it; the paths then also go away
    // first.
    ScopedGamePaths paths{folder};
    IdProfiles profiles;
};

TEST_F(PCPlatformContentTest, FolderNamesComeFromIdsOrSlotsNeverFromNames)
{
    struct Case {
        std::uint32_t user;
        const char* folder;
    };
    // Without an id the name is the slot plus one: user 1 gives Local2 and user 3 gives Local4.
    // User 4 is past the last slot.
    const Case cases[] = {{0, "76561198000000042"}, {1, "Local2"}, {3, "Local4"}, {4, "NoUser"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.user);
        EXPECT_EQ(PCPlatformContent::MakeUserFolderName(&profiles, test.user), test.folder);
    }
    EXPECT_EQ(PCPlatformContent::MakeUserFolderName(nullptr, 0), "Local1");
}

TEST_F(PCPlatformContentTest, ASaveRoundTripsThroughTheUsersFolder)
{
    FixedSaveGame save(Record(1), 2);
    save.SetValue(String("Nuts"), SaveValue::FromUInt32(321));
    Outcome outcome;
    save.Save(outcome.Callback());
    ASSERT_EQ(outcome.result, SaveGameResult::Success);
    EXPECT_TRUE(std::filesystem::is_regular_file(SaveFile("Local2")));
    // The folder must hold the save alone; a temporary file left behind would make the count 2.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SaveFile("Local2").parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);

    // A second object starts without values, so the 321 read below can only come from the disk.
    FixedSaveGame loaded(Record(1), 2);
    loaded.Load(outcome.Callback());
    ASSERT_EQ(outcome.result, SaveGameResult::Success);
    SaveValue value;
    std::uint32_t nuts = 0;
    ASSERT_TRUE(loaded.GetValue(String("Nuts"), value));
    EXPECT_TRUE(value.ToUInt32(nuts));
    EXPECT_EQ(nuts, 321u);
}

TEST_F(PCPlatformContentTest, LoadingBeforeAnySaveReportsNoSave)
{
    FixedSaveGame save(Record(0), 1);
    Outcome outcome;
    save.Load(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::NoSave);
    EXPECT_STREQ(SaveGame::GetResultName(outcome.result).CStr(), "save_not_found");
    // A failed load must not create the user's folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(SaveFile("76561198000000042").parent_path()));
}

TEST_F(PCPlatformContentTest, AFailedSaveLeavesThePreviousFileIntact)
{
    FixedSaveGame save(Record(2), 1);
    save.SetValue(String("Round"), SaveValue::FromUInt32(1));
    Outcome outcome;
    save.Save(outcome.Callback());
    ASSERT_EQ(outcome.result, SaveGameResult::Success);
    const std::string before = folder.ReadFile(std::filesystem::relative(SaveFile("Local3"), folder.GetPath()).string());

    // A folder where the temporary file would go makes the new file impossible to create.
    auto* content = static_cast<PCPlatformContent*>(save.GetPlatformContent());
    const std::string temporary = OS::MakeTemporarySiblingPath(OS::ToNativePath(content->GetSavePath().CStr()).c_str());
    std::filesystem::create_directories(temporary);
    save.SetValue(String("Round"), SaveValue::FromUInt32(2));
    save.Save(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::CreateFailed);
    const std::string after = folder.ReadFile(std::filesystem::relative(SaveFile("Local3"), folder.GetPath()).string());
    EXPECT_EQ(after, before);

    std::filesystem::remove_all(temporary);
    // The first object still holds round 2 in memory, so a fresh one is loaded to show that round
    // 1 is what survived on disk.
    FixedSaveGame loaded(Record(2), 1);
    loaded.Load(outcome.Callback());
    ASSERT_EQ(outcome.result, SaveGameResult::Success);
    SaveValue value;
    std::uint32_t round = 0;
    ASSERT_TRUE(loaded.GetValue(String("Round"), value));
    EXPECT_TRUE(value.ToUInt32(round));
    EXPECT_EQ(round, 1u);
}

TEST_F(PCPlatformContentTest, ATruncatedFileOnDiskLoadsAsCorrupt)
{
    FixedSaveGame save(Record(1), 1);
    save.SetValue(String("Key"), SaveValue::FromString(String("value")));
    Outcome outcome;
    save.Save(outcome.Callback());
    ASSERT_EQ(outcome.result, SaveGameResult::Success);
    const std::filesystem::path file = SaveFile("Local2");
    // Cutting six bytes off the end makes the load report VersionMismatch, and the store stays
    // empty instead of being partly filled.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 6);

    FixedSaveGame loaded(Record(1), 1);
    loaded.Load(outcome.Callback());
    EXPECT_EQ(outcome.result, SaveGameResult::VersionMismatch);
    EXPECT_TRUE(loaded.GetStore().IsEmpty());
}

} // namespace
} // namespace Kestrum
