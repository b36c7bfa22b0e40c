/*
 * Checks that a NamedIniRegistry keeps one parsed ini text per owner, an owner being a content
 * file path together with an object name. Register parses the text, asks the validate hook, stores
 * the file and then calls the notify hook; HookRecorder stands behind both hooks and logs their
 * calls, so the tests can compare order as well as outcome. The fixture connects the recorder
 * before each of its tests, while the last two tests use a registry without hooks and the
 * process-wide instance.
 */
#include "core/settings/IniFile.h"
#include "core/settings/NamedIniRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Records the hook calls and answers the validate hook as told.
struct HookRecorder {
    // Validate returns this unchanged, and a true answer means the text is turned down. The
    // default false therefore lets texts be stored.
    bool refuse = false;
    std::vector<std::string> calls;
    // Notify follows this pointer without a check, so it has to be set before the first Register
    // call; SetUp does that.
    const NamedIniRegistry* registry = nullptr;
    bool storedWhenNotified = false;

    bool Validate(const NamedIniKey& key, const IniFile& file)
    {
        calls.push_back(std::string("validate ") + key.name.CStr() + " " + std::to_string(file.GetSectionCount()));
        return refuse;
    }

    bool Notify(const NamedIniKey& key, const IniFile& file)
    {
        calls.push_back(std::string("notify ") + key.name.CStr() + " " + std::to_string(file.GetSectionCount()));
        // Comparing addresses shows that the hook is handed the stored file itself, already
        // findable by its key, and not a temporary copy.
        storedWhenNotified = registry->Find(key) == &file;
        return true;
    }
};

class NamedIniRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_recorder.registry = &m_registry;
        m_registry.SetValidateHook(NamedIniRegistry::ValidateHook::FromMember<&HookRecorder::Validate>(&m_recorder));
        m_registry.SetNotifyHook(NamedIniRegistry::NotifyHook::FromMember<&HookRecorder::Notify>(&m_recorder));
    }

    static NamedIniKey MakeKey(const char* level, const char* object)
    {
        return NamedIniKey{FilePath::CreateContentFilePath(level), HString(object)};
    }

    // Gives "<absent>" when the owner, the section or the key is missing, so one comparison covers
    // all three. The text is copied into the returned string before the local value goes away.
    std::string GetValueText(const NamedIniKey& key, const char* section, const char* name) const
    {
        const IniFile* const file = m_registry.Find(key);
        const IniSection* const found = file ? file->GetSection(section) : nullptr;
        String value;
        return found && found->GetValue(name, value) ? value.CStr() : "<absent>";
    }

    NamedIniRegistry m_registry;
    HookRecorder m_recorder;
};

TEST_F(NamedIniRegistryTest, RegisterValidatesStoresThenNotifies)
{
    const NamedIniKey key = MakeKey("levels\\tower.xol", "Crate");
    EXPECT_EQ(m_registry.Register(key, "[Physics]\nMass=5\n[Look]"), NamedIniRegistry::Registered);
    // The count is 2 because the Look section is counted although it has no keys.
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"validate Crate 2", "notify Crate 2"}));
    EXPECT_TRUE(m_recorder.storedWhenNotified);
    EXPECT_TRUE(m_registry.Contains(key));
    EXPECT_EQ(GetValueText(key, "Physics", "Mass"), "5");
}

// One outcome of registering over an existing text; calls lists the hook calls expected from that
// second attempt alone.
struct RegisterCase {
    const char* name;
    const char* text;
    bool refuse;
    NamedIniRegistry::RegisterResult result;
    std::vector<std::string> calls;
};

class NamedIniRegisterCaseTest : public NamedIniRegistryTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(NamedIniRegisterCaseTest, StoresNothingUnlessAcceptedAndKeepsTheEarlierText)
{
    const RegisterCase& testCase = GetParam();
    const NamedIniKey key = MakeKey("levels\\tower.xol", "Crate");
    ASSERT_EQ(m_registry.Register(key, "[Old]\nk=old"), NamedIniRegistry::Registered);
    // Drops the calls logged for the first text, which would otherwise appear in the comparison
    // below.
    m_recorder.calls.clear();

    m_recorder.refuse = testCase.refuse;
    EXPECT_EQ(m_registry.Register(key, testCase.text), testCase.result);
    EXPECT_EQ(m_recorder.calls, testCase.calls);
    EXPECT_EQ(GetValueText(key, "Old", "k"), "old") << "the earlier text stays";
    EXPECT_EQ(m_registry.GetCount(), 1u);
}

// Empty text and duplicates are turned away before either hook runs, hence the empty call lists. A
// refused text has reached the validate hook but must not reach the notify hook.
INSTANTIATE_TEST_SUITE_P(
    Results, NamedIniRegisterCaseTest,
    ::testing::Values(RegisterCase{"EmptyText", "", false, NamedIniRegistry::NotStored, {}},
                      RegisterCase{"DuplicateKey", "[S]\na=1\na=2", false, NamedIniRegistry::ParseFailed, {}},
                      RegisterCase{"DuplicateSection", "[S]\n[S]", false, NamedIniRegistry::ParseFailed, {}},
                      RegisterCase{"Refused", "[New]\nk=new", true, NamedIniRegistry::NotStored, {"validate Crate 1"}}),
    [](const ::testing::TestParamInfo<RegisterCase>& info) { return std::string(info.param.name); });

TEST_F(NamedIniRegistryTest, ASecondTextOfTheSameOwnerReplacesTheFirst)
{
    const NamedIniKey key = MakeKey("levels\\tower.xol", "Crate");
    ASSERT_EQ(m_registry.Register(key, "[Old]\nk=old"), NamedIniRegistry::Registered);
    ASSERT_EQ(m_registry.Register(key, "[New]\nk=new"), NamedIniRegistry::Registered);
    EXPECT_EQ(m_registry.GetCount(), 1u);
    EXPECT_EQ(GetValueText(key, "New", "k"), "new");
    // The new text replaces the old one as a whole; sections are not merged.
    EXPECT_EQ(m_registry.Find(key)->GetSection("Old"), nullptr);
}

TEST_F(NamedIniRegistryTest, OwnersDifferByFileAndByName)
{
    // Against the first key, the others differ in file name, in object name and in extension
    // alone. Each difference must make a separate owner, which gives the count of 4.
    const NamedIniKey keys[] = {MakeKey("levels\\a.xol", "Crate"), MakeKey("levels\\b.xol", "Crate"),
                                MakeKey("levels\\a.xol", "Barrel"), MakeKey("levels\\a.ini", "Crate")};
    for (const NamedIniKey& key : keys)
        ASSERT_EQ(m_registry.Register(key, (std::string("[S]\nowner=") + key.name.CStr()).c_str()), NamedIniRegistry::Registered);
    EXPECT_EQ(m_registry.GetCount(), 4u);

    m_registry.Unregister(keys[1]);
    EXPECT_FALSE(m_registry.Contains(keys[1]));
    EXPECT_TRUE(m_registry.Contains(keys[0]));
    // Removing an owner that is already gone does nothing, so the count stays at 3.
    m_registry.Unregister(keys[1]);
    EXPECT_EQ(m_registry.GetCount(), 3u);

    m_registry.Clear();
    EXPECT_EQ(m_registry.GetCount(), 0u);
    EXPECT_EQ(m_registry.Find(keys[0]), nullptr);
}

TEST(NamedIniRegistry, WithoutHooksEveryParsedTextIsStored)
{
    NamedIniRegistry registry;
    const NamedIniKey key{FilePath::CreateContentFilePath("levels\\tower.xol"), HString("Crate")};
    // A key line before any header is enough for a valid text; it lands in DefaultSection.
    EXPECT_EQ(registry.Register(key, "just=defaults"), NamedIniRegistry::Registered);
    ASSERT_NE(registry.Find(key), nullptr);
    EXPECT_NE(registry.Find(key)->GetSection("DefaultSection"), nullptr);
}

TEST(NamedIniRegistry, TheEngineInstanceIsMadeOnce)
{
    // The instance is shared by the whole process, so this test needs it to be absent at the start
    // and removes it again at the end. A second Create is refused while one exists.
    ASSERT_EQ(NamedIniRegistry::GetInstance(), nullptr);
    ASSERT_TRUE(NamedIniRegistry::Create());
    EXPECT_FALSE(NamedIniRegistry::Create());
    EXPECT_NE(NamedIniRegistry::GetInstance(), nullptr);
    NamedIniRegistry::Destroy();
    EXPECT_EQ(NamedIniRegistry::GetInstance(), nullptr);
}

} // namespace
} // namespace Kestrum
