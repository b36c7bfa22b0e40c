#include "game/app/spine/CorvaneGameApp.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

std::vector<char> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The version entry is the first of a blob: its key as a stream string ending in a zero byte, the count 4, the value.
void SetBlobVersion(std::vector<char>& bytes, const std::uint32_t version)
{
    const std::string key = "__SAVE__GAME__VERSION__";
    const auto found = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(found, bytes.end());
    const auto value = found + static_cast<std::ptrdiff_t>(key.size()) + 1 + 4;
    for (int index = 0; index < 4; ++index)
        value[index] = static_cast<char>((version >> (8 * index)) & 0xFF);
}

class UnreadableProfileSaveTest : public ::testing::Test {
protected:
    void SetUp() override { WriteEmptyLevelsFile(content); }

    // One short run; the profile file of the user, found after the first run.
    void RunOnce(const char* expectLog = nullptr, bool* saveEnabled = nullptr)
    {
        CorvaneGameApp application(MakeEngine(content, run));
        ASSERT_TRUE(application.IsEngineStarted());
        testing::internal::CaptureStderr();
        application.Run();
        const std::string messages = testing::internal::GetCapturedStderr();
        if (expectLog) {
            EXPECT_NE(messages.find(expectLog), std::string::npos) << messages;
        }
        if (saveEnabled)
            *saveEnabled = application.IsProfileSaveEnabled(application.GetFirstSignedInUser());
    }
    std::filesystem::path FindProfile() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(content.GetPath() / "user-data"))
            if (entry.path().filename() == "Profile.sav")
                return entry.path();
        return {};
    }

    EngineContentFolder content;
    const Arguments run = {"game", "-van", "-SteamId=11", "-frames=2"};
};

// A damaged slot is copied aside and never written over; a slot of an older version is copied aside, then the
// slot starts afresh at the current version.
TEST_F(UnreadableProfileSaveTest, ADamagedSlotIsKeptAndAnOlderVersionGivesWayToDefaultsAfterItsCopy)
{
    RunOnce();
    const std::filesystem::path profile = FindProfile();
    ASSERT_FALSE(profile.empty());
    const std::vector<char> written = ReadFileBytes(profile);
    ASSERT_GT(written.size(), 8u);

    std::vector<char> damaged = written;
    damaged[damaged.size() - 2] ^= 0x40;
    WriteFileBytes(profile, damaged);
    bool enabled = true;
    RunOnce("Progress: kept a copy of the unreadable slot as \"Profile.unreadable.sav\"", &enabled);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(ReadFileBytes(profile), damaged) << "the damaged slot stays as it was";
    EXPECT_EQ(ReadFileBytes(profile.parent_path() / "Profile.unreadable.sav"), damaged);

    std::vector<char> older = written;
    SetBlobVersion(older, 1);
    WriteFileBytes(profile, older);
    RunOnce("Progress: kept a copy of the unreadable slot as \"Profile.unreadable2.sav\"", &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(ReadFileBytes(profile.parent_path() / "Profile.unreadable2.sav"), older);
    EXPECT_EQ(ReadFileBytes(profile), written) << "defaults at the current version";
}

} // namespace
} // namespace Kestrum::Test
