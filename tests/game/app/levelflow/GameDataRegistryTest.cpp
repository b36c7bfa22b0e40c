#include "core/content/ContentLoadManager.h"
#include "core/content/ContentTypeCallbacks.h"
#include "core/files/CoreStartup.h"
#include "core/files/FileManager.h"
#include "game/app/platform/MountPackages.h"
#include "tests/engine/EngineTestSupport.h"
#include "tools/sar/PackageWriter.h"
#include "core/settings/IniFile.h"
#include "engine/sound/SoundEvent.h"
#include "core/settings/IniSection.h"
#include "game/app/levelflow/GameDataRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// One settings text and the answer expected from ValidateNamedIni, where true means that the block
// is refused.
struct BlockCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    const char* text;
    bool refused;
};

class PhysicsActorBlockTest : public testing::TestWithParam<BlockCase> {};

// A block is refused when nothing in it falls outside the physics keys of the implicit section.
// One other key or one named section is enough to keep the whole block.
TEST_P(PhysicsActorBlockTest, OnlyBlocksOfPhysicsActorPropertiesAreRefused)
{
    const BlockCase& testCase = GetParam();
    IniFile file;
    ASSERT_TRUE(file.ParseText(String(testCase.text), String(), false));
    EXPECT_EQ(GameDataRegistry::ValidateNamedIni(NamedIniKey(), file), testCase.refused);
}

// The cases sit on both sides of the rule. "mass=1" with "color=red" is kept because of color,
// "massive=1" is kept because keys are compared whole, and "[Robot]" with "mass=1" is kept because
// the section has a name. A text with only a comment has no key that could save it, so it is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PhysicsActorBlockTest,
    testing::Values(
        BlockCase{"PhysicsKeysInTheImplicitSection", "mass=1\nfriction=0.5\n", true},
        BlockCase{"KeysInAnyLetterCase", "MASS=1\nFriction=0.5\nLastPose=0 0 0\nNX_BF_Disable_Gravity=1\n", true},
        BlockCase{"EveryPhysicsKey",
                  "physicstype=1\ninteractivity=1\nmass=1\ndensity=1\nfriction=1\nstaticfriction=1\nrestitution=1\n"
                  "nx_bf_disable_gravity=1\nputtosleep=1\ninitialvelocityx=1\ninitialvelocityy=1\n"
                  "initialvelocityz=1\ninitialspinx=1\ninitialspiny=1\ninitialspinz=1\nmasscenterx=1\n"
                  "masscentery=1\nmasscenterz=1\nlastpose=1\n",
                  true},
        BlockCase{"OneOtherKey", "mass=1\ncolor=red\n", false},
        BlockCase{"ANameThatOnlyStartsLikeOne", "massive=1\n", false},
        BlockCase{"ANamedSection", "[Robot]\nmass=1\n", false},
        BlockCase{"ASecondSection", "mass=1\n[Robot]\nhealth=3\n", false},
        BlockCase{"NoSectionAtAll", "# only a comment\n", true}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// The visitors are plain functions with no access to the fixture, so they write their calls here,
// in call order, as "first Robot" or "second Robot".
std::vector<std::string> g_visits;

void VisitFirst(const IniSection& section) { g_visits.push_back("first " + std::string(section.GetName().CStr())); }
void VisitSecond(const IniSection& section) { g_visits.push_back("second " + std::string(section.GetName().CStr())); }

class GameDataRegistryHooksTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_visits.clear();
        // The hooks belong to this one registry object, while the visitors added next are shared
        // by all users of GameDataRegistry.
        GameDataRegistry::InstallHooks(registry);
        GameDataRegistry::AddSectionVisitor(&VisitFirst);
        GameDataRegistry::AddSectionVisitor(&VisitSecond);
        // Added a second time on purpose: the visit counts in the tests hold only if the repeat is
        // dropped. Two sections would otherwise give 6 visits, not 4.
        GameDataRegistry::AddSectionVisitor(&VisitFirst);
    }
    // The visitor list is not part of the fixture, so without this the visitors would still be
    // there for later tests.
    void TearDown() override { GameDataRegistry::RemoveAllSectionVisitors(); }

    // Sets only the name and leaves the other parts of the key at their defaults, so two keys made
    // from the same name are equal.
    static NamedIniKey Key(const char* name)
    {
        NamedIniKey key;
        key.name = HString(name);
        return key;
    }

    NamedIniRegistry registry;
};

TEST_F(GameDataRegistryHooksTest, TheRegistryDropsPhysicsBlocksAndVisitsTheOthers)
{
    EXPECT_EQ(registry.Register(Key("crate"), String("Mass=2\nFriction=1\n")), NamedIniRegistry::NotStored);
    EXPECT_FALSE(registry.Contains(Key("crate")));
    // The refusal comes before the visitors are run, so a dropped block leaves no trace in the
    // list.
    EXPECT_TRUE(g_visits.empty());

    // Holds the same kind of key as the block above, but under a named section, which is what lets
    // it through.
    EXPECT_EQ(registry.Register(Key("robot"), String("[Robot]\nmass=1\n")), NamedIniRegistry::Registered);
    EXPECT_TRUE(registry.Contains(Key("robot")));
    // Each visitor is kept once and runs in the order added.
    EXPECT_EQ(g_visits, (std::vector<std::string>{"first Robot", "second Robot"}));
}

TEST_F(GameDataRegistryHooksTest, EverySectionRunsEveryVisitor)
{
    IniFile file;
    ASSERT_TRUE(file.ParseText(String("[A]\nx=1\n[B]\ny=2\n"), String(), false));
    // Called directly, without a registry: sections A and B times two visitors make 4 visits.
    EXPECT_TRUE(GameDataRegistry::NotifyNamedIni(NamedIniKey(), file));
    EXPECT_EQ(g_visits.size(), 4u);
    EXPECT_EQ(std::count(g_visits.begin(), g_visits.end(), "first A"), 1);
    EXPECT_EQ(std::count(g_visits.begin(), g_visits.end(), "second B"), 1);

    GameDataRegistry::RemoveSectionVisitor(&VisitFirst);
    g_visits.clear();
    GameDataRegistry::NotifyNamedIni(NamedIniKey(), file);
    // Two sections with the one visitor left make 2. It also shows that a single removal is enough
    // for a visitor that was added twice.
    EXPECT_EQ(g_visits.size(), 2u);
}

TEST_F(GameDataRegistryHooksTest, RemovedHooksKeepEveryBlock)
{
    // The visitors from SetUp are still in the list, so the empty g_visits below shows that
    // registration reaches them only through the hooks.
    GameDataRegistry::RemoveHooks(registry);
    EXPECT_EQ(registry.Register(Key("crate"), String("mass=2\n")), NamedIniRegistry::Registered);
    EXPECT_TRUE(g_visits.empty());
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// A content load manager whose content types only record what is requested.
class PreloadTest : public testing::Test {
protected:
    // Covers all the type names that the expected requests in these tests use.
    static constexpr const char* Types[] = {"IniFile", "Sound", "Fx", "Texture", "Animation", "QuenData", "Music"};

    void SetUp() override
    {
        ContentTypeCallbacks callbacks;
        // Reports the content as loaded at once and hands back no loader, so no file is read and
        // the content named in the tests need not exist on disk.
        callbacks.createLoader = [](const ContentId&, ContentState* state) -> BaseContentLoader* {
            *state = ContentState::Loaded;
            return nullptr;
        };
        callbacks.onLoaded = [](const ContentId&, BaseContentLoader*&, ContentState*) {};
        callbacks.onUnloaded = [](const ContentId&) { return true; };
        for (const char* type : Types)
            m_content.RegisterContentType(HString(type), callbacks);
        // The key is the path in upper case without its extension. Values such as "robots\gorilla"
        // are expected to find it whatever their letter case.
        GameDataRegistry::AddConfigFile(String("ROBOTS\\GORILLA"), FilePath::CreateConfigFilePath(String("Robots\\Gorilla.ini")));
    }
    void TearDown() override { GameDataRegistry::Destroy(); }

    // A state other than Unknown counts as requested, whether or not the load succeeded. The id
    // has to match in full, so for an effect both the bank path and the effect name count.
    bool IsRequested(const char* type, const ContentId& id) const
    {
        return m_content.GetState(HString(type), id) != ContentState::Unknown;
    }

    // The tests never pass this manager to the code that preloads, yet the requests arrive here,
    // so it has to exist before a value is examined.
    ContentLoadManager m_content;
};

struct Request {
    const char* type;
    ContentId id;
};

TEST_F(PreloadTest, ValuesRequestTheContentTheyName)
{
    const FilePath soundProject = FilePath::CreateAlternateContentFilePath(String("Audio\\Corvane.fev"));
    SoundEventRef sound;
    sound.project = soundProject;
    sound.eventName = HString("World/Travel");
    ContentId soundId;
    // The expected id is built from the same project and event name that the first case spells out
    // as text. SoundBone plays no part in it.
    ASSERT_TRUE(MakeContentId(sound, soundId));
    const FilePath bank = FilePath::CreateAlternateContentFilePath(String("Fx\\Corvane.fxb"));
    const struct {
        const char* text;
        // The expected return value, which is separate from the requests: the EffectBank case
        // requests its effect and still answers false.
        bool recognised;
        std::vector<Request> requests;
    } cases[] = {
        {"(SoundProject=Audio\\Corvane.fev, SoundBone=Hand, SoundName=World/Travel)", true,
         {{"Sound", soundId}, {"Music", ContentId(soundProject)}}},
        {"(EffectBank=Fx\\Corvane.fxb, EffectName=Spark)", false, {{"Fx", ContentId(bank, HString("Spark"))}}},
        {"Textures\\Rust.dds", true, {{"Texture", ContentId(FilePath::CreateContentFilePath(String("Textures\\Rust.dds")))}}},
        {"Animation\\Sentry.mor", true,
         {{"Animation", ContentId(FilePath::CreateAlternateContentFilePath(String("Animation\\Sentry.mor")))}}},
        {"Fx\\Corvane.fxb", false, {}},
        {"robots\\gorilla", true, {{"IniFile", ContentId(FilePath::CreateConfigFilePath(String("Robots\\Gorilla.ini")))}}},
        {"Nothing at all", false, {}},
        {"a.dds, robots\\gorilla", true,
         {{"Texture", ContentId(FilePath::CreateContentFilePath(String("a.dds")))},
          {"IniFile", ContentId(FilePath::CreateConfigFilePath(String("Robots\\Gorilla.ini")))}}},
        // Its outer pair dropped, this is one parenthesised piece, examined with lists not allowed: as an
        // inline table, c.dds is a key and only its value d.dds is requested.
        {"((c.dds, d.dds))", true, {{"Texture", ContentId(FilePath::CreateContentFilePath(String("d.dds")))}}},
        {"(Texture=e.png, Level=Levels\\Sample\\Sample.quen)", true,
         {{"Texture", ContentId(FilePath::CreateContentFilePath(String("e.png")))},
          {"QuenData", ContentId(FilePath::CreateContentFilePath(String("Levels\\Sample\\Sample.quen")))}}},
        {"..\\..\\outside.dds", false, {}},
    };
    // All cases share one manager, so requests add up from case to case.
    for (const auto& c : cases) {
        EXPECT_EQ(PreloadReferencedContent(String(c.text), true), c.recognised) << c.text;
        for (const Request& request : c.requests)
            EXPECT_TRUE(IsRequested(request.type, request.id)) << c.text << " requests " << request.type;
    }
    // Checked after the whole loop, which proves that no case requested the key c.dds, not just
    // the one that contains it.
    EXPECT_FALSE(IsRequested("Texture", ContentId(FilePath::CreateContentFilePath(String("c.dds")))));
}

// The registry indexes the settings files of the mounted config package as well as the loose folder's, so a
// value naming a packaged settings file requests it; a file in both is one entry.
TEST_F(PreloadTest, PackagedSettingsFilesAreIndexedWithTheLooseOnes)
{
    // Drops the entry that SetUp added, so that the count of 3 below comes only from the files
    // written here.
    GameDataRegistry::Destroy();
    const EngineContentFolder content;
    PackageWriter writer(PackageWriter::ConfigCode, true);
    String error;
    // The length 4 is the byte count of "[A]" and its line end. The text file is there to show
    // that only settings files are indexed.
    for (const char* name : {"Robots\\Blimp.ini", "log.ini", "readme.txt"})
        ASSERT_TRUE(writer.AddData(String(name), "[A]\n", 4, error)) << error.CStr();
    const std::string package = (content.GetPath() / "Data" / "PC_Config.sar").string();
    ASSERT_TRUE(writer.Write(String(package.c_str()), error)) << error.CStr();
    WriteTextFile(content.GetPath() / "Data" / "Config" / "log.ini", "[Log]\n");
    WriteTextFile(content.GetPath() / "Data" / "Config" / "Loose.ini", "[Loose]\n");
    // The callback and both sets of files must be in place before CoreInitialize, and Create must
    // come after it, because the index is built from what is mounted by then.
    FileManager::SetMountCallback(&MountPackages);
    ASSERT_TRUE(CoreInitialize(String(content.GetBaseFolder().c_str())));

    GameDataRegistry::Create();
    FilePath file;
    EXPECT_TRUE(GameDataRegistry::FindConfigFile(String("ROBOTS\\BLIMP"), file));
    EXPECT_EQ(file, FilePath::CreateConfigFilePath(String("Robots\\Blimp.ini")));
    EXPECT_TRUE(GameDataRegistry::FindConfigFile(String("LOG"), file));
    EXPECT_TRUE(GameDataRegistry::FindConfigFile(String("LOOSE"), file));
    EXPECT_FALSE(GameDataRegistry::FindConfigFile(String("README"), file));
    // Blimp.ini from the package, Loose.ini from the folder and log.ini from both make three
    // entries; readme.txt adds none.
    EXPECT_EQ(GameDataRegistry::GetConfigFileCount(), 3u) << "log.ini once";
    EXPECT_TRUE(PreloadReferencedContent(String("robots\\blimp"), true));
    EXPECT_TRUE(IsRequested("IniFile", ContentId(FilePath::CreateConfigFilePath(String("Robots\\Blimp.ini")))));

    // Undone in the reverse order of the set-up. The callback is static, so it is cleared or later
    // tests would mount packages too.
    GameDataRegistry::Destroy();
    CoreShutdown();
    FileManager::SetMountCallback(nullptr);
}

TEST_F(PreloadTest, SectionVisitorsRequestValuesAndCampfireEffects)
{
    // SetUp has already stored Robots\Gorilla.ini under this key, so the lookup shows which of the
    // two files wins.
    GameDataRegistry::AddConfigFile(String("ROBOTS\\GORILLA"), FilePath::CreateConfigFilePath(String("Other.ini")));
    FilePath file;
    ASSERT_TRUE(GameDataRegistry::FindConfigFile(String("ROBOTS\\GORILLA"), file));
    EXPECT_EQ(file, FilePath::CreateConfigFilePath(String("Robots\\Gorilla.ini"))) << "the first file of a key stays";

    IniFile settings;
    // After C++ escaping the text still holds doubled backslashes, which the parser reduces to
    // one. The ids below are therefore built from "Fx\Camp.fxb" and "Textures\Floor.dds".
    ASSERT_TRUE(settings.ParseText(String("[Camp]\nCampfireEffectFilename=Fx\\\\Camp.fxb\nCampfireEffectName=Fire\n"
                                          "Floor=Textures\\\\Floor.dds\n[NoName]\nBankName=Fx\\\\Camp.fxb\n"),
                                   String("camp"), false));
    GameDataRegistry::RemoveAllSectionVisitors();
    GameDataRegistry::AddSectionVisitor(&GameDataRegistry::PreloadSectionValues);
    // A bare bank path requests nothing by itself, as the "Fx\Corvane.fxb" case shows. This
    // visitor joins the file name and the effect name of a section into one effect request, while
    // the other one handles values such as Floor.
    GameDataRegistry::AddSectionVisitor(&GameDataRegistry::LoadCampfireEffectBank);
    GameDataRegistry::RunSectionVisitors(settings);
    const FilePath bank = FilePath::CreateAlternateContentFilePath(String("Fx\\Camp.fxb"));
    EXPECT_TRUE(IsRequested("Fx", ContentId(bank, HString("Fire"))));
    EXPECT_TRUE(IsRequested("Texture", ContentId(FilePath::CreateContentFilePath(String("Textures\\Floor.dds")))));
    // This fixture's TearDown only destroys the registry, so the visitors have to be removed here.
    GameDataRegistry::RemoveAllSectionVisitors();

    // Nested tables are followed no deeper than inline tables may nest.
    std::string deep = "x.dds";
    // Each turn wraps the text once more: "x.dds" becomes "(k=x.dds)", then "(k=(k=x.dds))". At 40
    // levels the texture lies below the depth limit, so the value is not recognised.
    for (int level = 0; level < 40; ++level)
        deep = "(k=" + deep + ")";
    EXPECT_FALSE(PreloadReferencedContent(String(deep.c_str()), true));
}

} // namespace
} // namespace Kestrum::Test
