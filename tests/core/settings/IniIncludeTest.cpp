/*
 * Checks how include directives are resolved, merged and limited, and how file lines are cached
 * between loads, using files registered in m_files instead of a disk. A parse expands the includes
 * first and merges their sections, then reads the file's own lines, so an including file can
 * override what it includes. Failures travel outwards: each level puts its own directive and line
 * in front of the message from below. Open counts kept by m_files show whether text was read again
 * or reused. Tests that need the shared cache must call CreateCache before their first load.
 */
#include "core/settings/IniFile.h"

#include "tests/core/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using SettingsTest::GetValueText;
using SettingsTest::MemoryFilesFixture;
using SettingsTest::SplitFileLines;

// These tests create no shared cache, so any reuse of a file seen here happens within a single
// load.
class IniIncludeTest : public MemoryFilesFixture {};

TEST_F(IniIncludeTest, IncludeNextToTheFileIsMergedFirst)
{
    m_files->AddFile(Config("menus\\main.ini"), "#include \"other.ini\"\n[Main]\nk=main\n");
    m_files->AddFile(Config("menus\\other.ini"), "[Other]\nk=other\n[Shared]\ns=1\n");

    IniFile file;
    ASSERT_TRUE(file.Load(Config("menus\\main.ini"), false, true));
    EXPECT_EQ(GetValueText(file, "Main", "k"), "main");
    EXPECT_EQ(GetValueText(file, "Other", "k"), "other");
    // Order indices count from the sections the file held when the parse began, before the includes: the
    // included file numbers its own sections from 0, and so does the including file.
    EXPECT_EQ(file.GetSection("Other")->GetOrderIndex(), 0);
    EXPECT_EQ(file.GetSection("Shared")->GetOrderIndex(), 1);
    EXPECT_EQ(file.GetSection("Main")->GetOrderIndex(), 0);

    IniFile more;
    ASSERT_TRUE(more.ParseText("[Before1]\n[Before2]\n", "", false));
    ASSERT_TRUE(more.Load(Config("menus\\main.ini"), false, true));
    // Main gets 2 and not 4: Before1 and Before2 were held when the load began, while Other and
    // Shared arrived during it through the include.
    EXPECT_EQ(more.GetSection("Main")->GetOrderIndex(), 2);
}

TEST_F(IniIncludeTest, SectionInBothFilesIsADuplicateUnlessAllowed)
{
    m_files->AddFile(Config("main.ini"), "#include \"other.ini\"\n[Shared]\nk=main\n");
    m_files->AddFile(Config("other.ini"), "[Shared]\nk=other\nj=other\n");

    IniFile strict;
    // Parse takes the lines directly and uses the path as the base for includes. It returns the
    // message and line, which Load reduces to a bool.
    const IniParseResult result =
        strict.Parse(SplitFileLines("#include \"other.ini\"\n[Shared]\nk=main\n"), false, true, Config("main.ini"));
    EXPECT_TRUE(result.failed);
    EXPECT_STREQ(result.message.CStr(), "Illegal Duplicate Section: [Shared]");
    EXPECT_EQ(result.line, 2);

    IniFile lenient;
    ASSERT_TRUE(lenient.Load(Config("main.ini"), true, true));
    // The own lines are read after the include, so k=main replaces k=other, while j has no rival
    // and stays.
    EXPECT_EQ(GetValueText(lenient, "Shared", "k"), "main");
    EXPECT_EQ(GetValueText(lenient, "Shared", "j"), "other");
}

TEST_F(IniIncludeTest, IncludePathsResolveRelativeToTheIncludingFile)
{
    // Each include starts from the folder of the file that holds it. From a\b, "..\mid.ini" gives
    // a\mid.ini, and from there "./deep/leaf.ini" gives a\deep\leaf.ini. Resolving against the top
    // file's folder would look for a\b\deep\leaf.ini, which does not exist.
    m_files->AddFile(Config("a\\b\\top.ini"), "#include \"..\\mid.ini\"\n");
    m_files->AddFile(Config("a\\mid.ini"), "#include \"./deep/leaf.ini\"\n[Mid]\nm=1\n");
    m_files->AddFile(Config("a\\deep\\leaf.ini"), "[Leaf]\nl=1\n");

    IniFile file;
    // The requested path differs in case from the registered one and must still find it.
    ASSERT_TRUE(file.Load(Config("A\\B\\Top.INI"), false, true));
    EXPECT_EQ(GetValueText(file, "Mid", "m"), "1");
    EXPECT_EQ(GetValueText(file, "Leaf", "l"), "1");
}

// One failing set of files with the error it must give; the files are added to m_files in the test
// body, so a case can leave out the file its include names.
struct IncludeFailureCase {
    const char* name;
    // Files of the configuration folder: path and text. The first is loaded.
    std::vector<std::pair<std::string, std::string>> files;
    // The start of the failure message, and the line in the first file.
    std::string messageStart;
    int line;
};

class IniIncludeFailureTest : public MemoryFilesFixture, public ::testing::WithParamInterface<IncludeFailureCase> {};

TEST_P(IniIncludeFailureTest, FailsWithMessageAndLineBeforeTheFilesOwnLines)
{
    const IncludeFailureCase& testCase = GetParam();
    for (const auto& [path, text] : testCase.files)
        m_files->AddFile(Config(path.c_str()), text);

    IniFile file;
    const FilePath first = Config(testCase.files.front().first.c_str());
    // The first file's text is passed as lines, but it was also registered under its path, because
    // a cycle can name it again and the Load below opens it.
    const IniParseResult result = file.Parse(SplitFileLines(testCase.files.front().second), false, true, first);

    EXPECT_TRUE(result.failed);
    // Only the start is compared, so a case may leave out the text that deeper levels append, as
    // NestedTooDeeply does.
    EXPECT_EQ(std::string(result.message.CStr()).substr(0, testCase.messageStart.size()), testCase.messageStart)
        << result.message.CStr();
    EXPECT_EQ(result.line, testCase.line);
    // Several cases put [Own] above the failing directive. It is still missing, because includes
    // are expanded before any own line is parsed.
    EXPECT_EQ(file.GetSection("Own"), nullptr) << "the file's own lines are not parsed";
    EXPECT_FALSE(IniFile().Load(first, false, true));
}

std::vector<IncludeFailureCase> MakeIncludeFailureCases()
{
    std::vector<IncludeFailureCase> cases = {
        {"Missing", {{"main.ini", "[Own]\n#include \"missing.ini\"\n"}}, "Failed loading include directive \"missing.ini\".", 2},
        {"IncludedFileFailsToParse",
         {{"main.ini", "[Own]\n\n#include \"bad.ini\"\n"}, {"bad.ini", "[B]\nk=1\nk=2\n"}},
         "Failed loading include directive \"bad.ini\". Its line 3: Illegal Duplicate Key: k In Section: [B]", 3},
        {"IncludesItself", {{"main.ini", "#include \"main.ini\"\n[Own]\n"}}, "Include directive \"main.ini\" makes a cycle", 1},
        {"Cycle",
         {{"a.ini", "#include \"b.ini\"\n[Own]\n"}, {"b.ini", "#include \"c.ini\"\n"}, {"c.ini", "#include \"A.ini\"\n"}},
         "Failed loading include directive \"b.ini\". Its line 1: Failed loading include directive \"c.ini\". Its line 1: "
         "Include directive \"a.ini\" makes a cycle",
         1},
        {"ClimbsAboveTheFolder", {{"main.ini", "[Own]\n#include \"..\\..\\..\\etc\\passwd\"\n"}},
         "Include directive \"..\\..\\..\\etc\\passwd\" names no file inside the game folders.", 2},
        {"ClimbsAboveTheFolderFromASubFolder", {{"sub\\main.ini", "#include \"../../outside.ini\"\n"}},
         "Include directive \"../../outside.ini\" names no file inside the game folders.", 1},
        {"RootedPathOutsideTheFolder", {{"main.ini", "#include \"/etc/passwd\"\n"}},
         "Include directive \"/etc/passwd\" names no file inside the game folders.", 1},
    };
    // A chain of includes one deeper than allowed: file 0 includes file 1, ... up to file MaxIncludeDepth + 1.
    IncludeFailureCase tooDeep{"NestedTooDeeply", {}, "Failed loading include directive \"f1.ini\".", 1};
    const auto name = [](std::uint32_t index) { return "f" + std::to_string(index) + ".ini"; };
    for (std::uint32_t index = 0; index <= IniFile::MaxIncludeDepth + 1; ++index) {
        // File MaxIncludeDepth still includes one more, and that last file exists as a leaf, so
        // the failure comes from the depth and not from a missing file.
        const std::string text = index <= IniFile::MaxIncludeDepth ? "#include \"" + name(index + 1) + "\"\n" : "[Leaf]\n";
        tooDeep.files.emplace_back(name(index), text);
    }
    cases.push_back(tooDeep);
    return cases;
}

// The case name becomes the end of the test name, so names must be unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Includes, IniIncludeFailureTest, ::testing::ValuesIn(MakeIncludeFailureCases()),
                         [](const ::testing::TestParamInfo<IncludeFailureCase>& info) { return std::string(info.param.name); });

TEST_F(IniIncludeTest, NestingUpToTheLimitIsFollowed)
{
    // File 0 includes file 1 and so on: file MaxIncludeDepth is the deepest include, and it is read.
    for (std::uint32_t index = 0; index <= IniFile::MaxIncludeDepth; ++index) {
        const std::string name = "f" + std::to_string(index) + ".ini";
        // The strict comparison makes file MaxIncludeDepth the leaf, one level less than in the
        // NestedTooDeeply case, so the two tests meet at the limit.
        const std::string text = index < IniFile::MaxIncludeDepth
                                     ? "#include \"f" + std::to_string(index + 1) + ".ini\"\n[S" + std::to_string(index) + "]\n"
                                     : "[Leaf]\nk=deepest\n";
        m_files->AddFile(Config(name.c_str()), text);
    }
    IniFile file;
    ASSERT_TRUE(file.Load(Config("f0.ini"), false, true));
    EXPECT_EQ(GetValueText(file, "Leaf", "k"), "deepest");
    // S0 belongs to the outermost file and is parsed only once the whole chain below it has
    // succeeded.
    EXPECT_NE(file.GetSection("S0"), nullptr);
}

TEST_F(IniIncludeTest, TheSameFileMayBeIncludedTwiceWithoutACycle)
{
    // common.ini is reached through a.ini and again through b.ini, but it never leads back to a
    // file that is still being expanded. Treating every file already seen as a cycle would reject
    // this layout.
    m_files->AddFile(Config("main.ini"), "#include \"a.ini\"\n#include \"b.ini\"\n");
    m_files->AddFile(Config("a.ini"), "#include \"common.ini\"\n[A]\n");
    m_files->AddFile(Config("b.ini"), "#include \"common.ini\"\n[B]\n");
    m_files->AddFile(Config("common.ini"), "[Common]\nc=1\n");
    IniFile file;
    ASSERT_TRUE(file.Load(Config("main.ini"), true, true));
    EXPECT_EQ(GetValueText(file, "Common", "c"), "1");
    EXPECT_NE(file.GetSection("B"), nullptr);
}

// Seven files of about 1.2 KB, each including the next eight times: expanded include by include, the last
// file would be read 8^6 = 262,144 times. Each file is read and parsed once per load.
TEST_F(IniIncludeTest, EachFileIsReadOncePerLoadHoweverOftenItIsIncluded)
{
    const std::uint32_t fileCount = 7;
    const auto name = [](std::uint32_t index) { return "wide" + std::to_string(index) + ".ini"; };
    for (std::uint32_t index = 0; index < fileCount; ++index) {
        std::string text;
        // The second condition leaves the last file, wide6, without includes, which ends the
        // chain.
        for (int repeat = 0; repeat < 8 && index + 1 < fileCount; ++repeat)
            text += "#include \"" + name(index + 1) + "\"\n";
        text += "[Section" + std::to_string(index) + "]\n";
        // The key is named after the current text length, which grows with every line, so no key
        // repeats and the strict pass meets no duplicate.
        while (text.size() < 1200)
            text += "key" + std::to_string(text.size()) + "=a value of some length\n";
        m_files->AddFile(Config(name(index).c_str()), text);
    }
    for (const bool allowDuplicates : {false, true}) {
        // Both passes share one m_files, so the opens of the first pass have to be subtracted from
        // the total.
        const int opensBefore = m_files->GetTotalOpenCount();
        IniFile file;
        ASSERT_TRUE(file.Load(Config(name(0).c_str()), allowDuplicates, true));
        EXPECT_EQ(m_files->GetTotalOpenCount() - opensBefore, int(fileCount));
        // Seven files with one section each give seven sections, even in the strict pass, where a
        // file included eight times must not count as a duplicate of itself.
        EXPECT_EQ(file.GetSectionCount(), fileCount);
        EXPECT_NE(file.GetSection("Section6"), nullptr);
    }
}

// A file included again is merged again, so with duplicates allowed the later include still wins.
TEST_F(IniIncludeTest, AFileIncludedAgainStillOverridesWhatCameBetween)
{
    m_files->AddFile(Config("main.ini"), "#include \"a.ini\"\n#include \"b.ini\"\n#include \"a.ini\"\n");
    m_files->AddFile(Config("a.ini"), "[S]\nk=a\n");
    m_files->AddFile(Config("b.ini"), "[S]\nk=b\nj=b\n");
    IniFile file;
    ASSERT_TRUE(file.Load(Config("main.ini"), true, true));
    // The merges run a, b, a: k goes from a to b and back to a. The second merge of a.ini has no
    // j, so the value from b.ini remains.
    EXPECT_EQ(GetValueText(file, "S", "k"), "a");
    EXPECT_EQ(GetValueText(file, "S", "j"), "b");
    // The second merge of a.ini works from what was already read, so the file is opened once.
    EXPECT_EQ(m_files->GetOpenCount(Config("a.ini")), 1);
}

// A file already expanded at a shallow level, included again deeper, still counts its own nesting.
TEST_F(IniIncludeTest, AnExpandedFileIncludedDeeperStillCountsItsNesting)
{
    // main includes chain0 (a chain of MaxIncludeDepth - 1 files below it) and then deep0, whose chain of
    // includes reaches chain0 again one level further down than allowed.
    const std::uint32_t limit = IniFile::MaxIncludeDepth;
    // The loop makes chain0 up to chain(limit - 2). Included from main, chain0 sits at depth 1 and
    // the last file at limit - 1, which is allowed. Through deep0 and deep1, chain0 sits at depth
    // 3 and the last file at limit + 1, one too many.
    for (std::uint32_t index = 0; index + 1 < limit; ++index) {
        const std::string next = index + 2 < limit ? "#include \"chain" + std::to_string(index + 1) + ".ini\"\n" : "";
        m_files->AddFile(Config(("chain" + std::to_string(index) + ".ini").c_str()), next + "[C" + std::to_string(index) + "]\n");
    }
    m_files->AddFile(Config("deep0.ini"), "#include \"deep1.ini\"\n");
    m_files->AddFile(Config("deep1.ini"), "#include \"chain0.ini\"\n");
    m_files->AddFile(Config("main.ini"), "#include \"chain0.ini\"\n#include \"deep0.ini\"\n");
    IniFile file;
    const IniParseResult result = file.Parse(SplitFileLines("#include \"chain0.ini\"\n#include \"deep0.ini\"\n"),
                                             false, true, Config("main.ini"));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.line, 2);
    // The text is searched for anywhere, because the enclosing directives are put in front of it.
    EXPECT_NE(std::string(result.message.CStr()).find("nests includes too deeply"), std::string::npos)
        << result.message.CStr();

    IniFile shallow;
    // Loaded on its own, deep1 has chain0 at depth 1 again, so the same files pass. The depth
    // counts from the file being loaded.
    EXPECT_TRUE(shallow.Load(Config("deep1.ini"), false, true));
}

TEST_F(IniIncludeTest, IncludesOffTreatsTheDirectiveAsAComment)
{
    m_files->AddFile(Config("main.ini"), "#include \"missing.ini\"\n[Own]\nk=v\n");
    IniFile file;
    // The included file does not exist, so the load could not succeed if the directive were
    // followed.
    ASSERT_TRUE(file.Load(Config("main.ini"), false, false));
    EXPECT_EQ(GetValueText(file, "Own", "k"), "v");
}

// Each test decides for itself whether a shared cache exists, which lets the uncached behaviour be
// checked with the same fixture.
class SettingsFileCacheTest : public MemoryFilesFixture {};

TEST_F(SettingsFileCacheTest, LoadingTwiceReadsTheFileOnceUntilInvalidated)
{
    CreateCache();
    const FilePath path = Config("input.ini");
    m_files->AddFile(path, "[Input]\nk=first\n");

    IniFile first;
    ASSERT_TRUE(first.Load(path, false, false));
    // Adding the path again replaces its text, so a value of "first" after this point can only
    // come from cached lines.
    m_files->AddFile(path, "[Input]\nk=second\n");
    IniFile second;
    ASSERT_TRUE(second.Load(path, false, false));
    EXPECT_EQ(m_files->GetOpenCount(path), 1);
    EXPECT_EQ(GetValueText(second, "Input", "k"), "first") << "the cached lines are used";

    // Changed text is not noticed by itself; the path has to be invalidated before the next load
    // reads it again.
    IniFile::InvalidateCachedFile(path);
    IniFile third;
    ASSERT_TRUE(third.Load(path, false, false));
    EXPECT_EQ(m_files->GetOpenCount(path), 2);
    EXPECT_EQ(GetValueText(third, "Input", "k"), "second");
}

TEST_F(SettingsFileCacheTest, IncludedFilesAreCachedToo)
{
    CreateCache();
    m_files->AddFile(Config("a.ini"), "#include \"common.ini\"\n[A]\n");
    m_files->AddFile(Config("common.ini"), "[Common]\n");
    for (int load = 0; load < 3; ++load) {
        IniFile file;
        ASSERT_TRUE(file.Load(Config("a.ini"), false, true));
    }
    // Three separate IniFile objects load a.ini, yet its include is opened once, so the cached
    // lines outlive the object that first read them.
    EXPECT_EQ(m_files->GetOpenCount(Config("common.ini")), 1);
}

TEST_F(SettingsFileCacheTest, WithoutTheCacheEveryLoadReadsTheFile)
{
    const FilePath path = Config("input.ini");
    m_files->AddFile(path, "[Input]\n");
    for (int load = 0; load < 3; ++load) {
        IniFile file;
        ASSERT_TRUE(file.Load(path, false, false));
    }
    EXPECT_EQ(m_files->GetOpenCount(path), 3);
    // With no cache created there is nothing to drop, and the call must still return normally.
    IniFile::InvalidateCachedFile(path);
}

TEST_F(SettingsFileCacheTest, MissingFileLeavesTheFileUnchanged)
{
    CreateCache();
    IniFile file;
    // The file holds a section beforehand, so a load that cleared it before finding the path
    // missing would be caught.
    ASSERT_TRUE(file.ParseText("[Kept]\nk=v", "", false));
    EXPECT_FALSE(file.Load(Config("missing.ini"), false, false));
    EXPECT_EQ(file.GetSectionCount(), 1u);
    EXPECT_EQ(GetValueText(file, "Kept", "k"), "v");
    // A failed read leaves no entry, so the missing file is not remembered as an empty one.
    EXPECT_EQ(SettingsFileCache::GetInstance()->GetFileCount(), 0u);
}

TEST_F(SettingsFileCacheTest, FindInsertRemove)
{
    CreateCache();
    SettingsFileCache& cache = *SettingsFileCache::GetInstance();
    const FilePath path = Config("a.ini");
    IniLines lines;
    EXPECT_FALSE(cache.Find(path, lines));

    IniLines first;
    first.PushBack("[A]\n");
    cache.Insert(path, first);
    IniLines other;
    other.PushBack("[B]\n");
    // The second insert uses different text for the same path, so the lookup below can tell which
    // of the two was kept.
    cache.Insert(path, other);
    ASSERT_TRUE(cache.Find(path, lines));
    ASSERT_EQ(lines.GetSize(), 1u);
    EXPECT_STREQ(lines[0].CStr(), "[A]\n") << "an insert of a cached file changes nothing";

    // Remove tells whether there was an entry: true the first time, false once it is gone.
    EXPECT_TRUE(cache.Remove(path));
    EXPECT_FALSE(cache.Remove(path));
    EXPECT_FALSE(cache.Find(path, lines));
}

TEST_F(SettingsFileCacheTest, ThreadsLoadThroughOneCache)
{
    // The cache and all files are set up before any thread starts, so the threads share only
    // lookups, reads and inserts.
    CreateCache();
    constexpr int FileCount = 4;
    for (int index = 0; index < FileCount; ++index)
        m_files->AddFile(Config(("f" + std::to_string(index) + ".ini").c_str()),
                         "[S]\nk=" + std::to_string(index) + "\n");
    std::vector<std::thread> threads;
    // Each thread counts in its own slot, so the counters need no lock. They are read only after
    // every thread has been joined.
    std::vector<int> failures(4, 0);
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int load = 0; load < 50; ++load) {
                // Threads start on files 0 to 3 and move round them: thread 1 loads 1, 2, 3, 0 and
                // so on. All four files are therefore requested by different threads at about the
                // same time.
                const int index = (thread + load) % FileCount;
                IniFile file;
                const bool loaded = file.Load(Config(("f" + std::to_string(index) + ".ini").c_str()), false, false);
                if (!loaded || GetValueText(file, "S", "k") != std::to_string(index))
                    ++failures[thread];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const int failed : failures)
        EXPECT_EQ(failed, 0);
    // The 200 loads must end with four entries, one for each path, even where several threads
    // missed the same file at once.
    EXPECT_EQ(SettingsFileCache::GetInstance()->GetFileCount(), static_cast<std::uint32_t>(FileCount));
}

} // namespace
} // namespace Kestrum
