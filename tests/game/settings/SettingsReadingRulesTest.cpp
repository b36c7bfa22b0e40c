/*
 * Checks how ini text turns into typed values, from inline tables and comma lists up to numbers,
 * vectors, sound references, rotations and file paths. Tables of cases drive the two grammars
 * directly, while the later tests parse a small section through a fixture and read it by key. Two
 * reading paths are compared: the checked read of a settings record leaves its field alone on
 * failure, while the direct getters may write part of a value or empty it. Fields are therefore
 * given recognisable values before a read, so that a failed read which still wrote something shows
 * up.
 */
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/SettingsBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Pairs = std::map<std::string, std::string>;

// Copies a section into a sorted map, so that comparisons don't depend on the order of its keys. A
// key held twice would show only its last value here.
Pairs ToPairs(const IniSection& section)
{
    Pairs pairs;
    for (const auto& node : section.GetKeys())
        pairs[node.key.CStr()] = node.value.CStr();
    return pairs;
}

std::vector<float> Components(const Vector3D& v) { return {v.x, v.y, v.z}; }

// A section of one file, built from ini text.
class SectionFixture {
public:
    explicit SectionFixture(const std::string& text)
    {
        // The header line puts the caller's keys into section S, which Get() looks up. The check
        // is an EXPECT because a fatal ASSERT can't be used in a constructor.
        EXPECT_TRUE(m_file.ParseText(String(("[S]\n" + text).c_str()), String("test"), false));
    }
    // The section belongs to the file held here, so the reference must not outlive the fixture.
    // The pointer is not tested before use: it relies on the parse in the constructor having made
    // S.
    const IniSection& Get() const { return *m_file.GetSection(String("S")); }

private:
    IniFile m_file;
};

// The inline-table grammar: each text gives a table, or fails and leaves the table as it was.
TEST(SettingsReadingRulesTest, InlineTablesParseToTheirPairsOrFail)
{
    struct Case {
        const char* text;
        bool parses;
        Pairs pairs;
    };
    // Blank text is an empty table, yet an empty pair of parentheses fails. The outermost closing
    // parenthesis may be missing, as in "(a=1", but a nested one or a closing quote may not. The
    // first of two equal keys wins, commas can stand in for the equals signs, and bytes from 0x80
    // up are refused.
    const Case cases[] = {
        {"", true, {}},
        {" \t ", true, {}},
        {"()", false, {}},
        {"( )", false, {}},
        {"x(a=1)", false, {}},
        {"x", false, {}},
        {"(a=1) x", false, {}},
        {"(a=1", true, {{"a", "1"}}},
        {"(a=1, a=2)", true, {{"a", "1"}}},
        {"(a, 1, b, 2)", true, {{"a", "1"}, {"b", "2"}}},
        {"(a=1, b=2)", true, {{"a", "1"}, {"b", "2"}}},
        {"(a=)", true, {{"a", ""}}},
        {"(a)", true, {{"a", ""}}},
        {"(Effect=(EffectBank=b, EffectName=n), Scale=2)", true,
         {{"Effect", "(EffectBank=b, EffectName=n)"}, {"Scale", "2"}}},
        {"(a=\"x, y = (z)\")", true, {{"a", "x, y = (z)"}}},
        {"(a=(b=\"q,r\"))", true, {{"a", "(b=\"q,r\")"}}},
        {"(a=\"open)", false, {}},
        {"(a=(1, 2", false, {}},
        {"(a=1, b=\xC3\xA9)", false, {}},
        {"(\x80=1)", false, {}},
        {"(a=1,)", false, {}},
        // Nesting 32 deep parses; one more level is refused.
        {"(a=((((((((((((((((((((((((((((((((x))))))))))))))))))))))))))))))))", true,
         {{"a", "((((((((((((((((((((((((((((((((x))))))))))))))))))))))))))))))))"}}},
        {"(a=(((((((((((((((((((((((((((((((((x)))))))))))))))))))))))))))))))))", false, {}},
    };
    for (const Case& c : cases) {
        IniSection table(String("T"));
        // With a key already in the table, a successful parse must replace the contents and a
        // failed one must leave exactly this pair.
        table.SetValue(String("kept"), String("value"));
        EXPECT_EQ(table.ParseInlineTable(String(c.text)), c.parses) << c.text;
        const Pairs kept = {{"kept", "value"}};
        EXPECT_EQ(ToPairs(table), c.parses ? c.pairs : kept) << c.text;
    }
}

TEST(SettingsReadingRulesTest, ListsSplitAtCommasOutsideParentheses)
{
    struct Case {
        const char* text;
        bool splits;
        std::vector<std::string> items;
    };
    // Blank items are dropped, so "a, ,b" gives two. Parentheses protect a comma and must balance
    // in both directions, but quotes protect nothing: the quoted pair is split and keeps its quote
    // marks.
    const Case cases[] = {
        {"a, ,b", true, {"a", "b"}},
        {"a,(b,c),d", true, {"a", "(b,c)", "d"}},
        {"a,(b", false, {}},
        {"a),b", false, {}},
        {"", true, {}},
        {"\"a,b\"", true, {"\"a", "b\""}},
    };
    for (const Case& c : cases) {
        SettingsTextList items;
        // The old item tells the two outcomes apart: a successful split clears it, even for empty
        // text, and a failed one keeps it.
        items.PushBack(String("old"));
        EXPECT_EQ(SplitString(String(c.text), items), c.splits) << c.text;
        std::vector<std::string> got;
        for (const String& item : items)
            got.push_back(item.CStr());
        EXPECT_EQ(got, c.splits ? c.items : std::vector<std::string>{"old"}) << c.text;
    }
}

// The scalar forms through the checked read: the field changes only when the whole value converts.
TEST(SettingsReadingRulesTest, ScalarFormsFollowTheCConversions)
{
    const SectionFixture section(
        "Flag=TRUE\nFlagZero=0\nFlagYes=yes\nFlagBlank= true \nInt=12.7\nIntUnit=30px\nIntHuge=99999999999\n"
        "Unsigned=-1\nNumber= 1e3 metres\nNumberHuge=1e39\nNumberPlus=+2.5\nEmpty=\nFile=\nText=  kept  \n");
    SettingsBase record;
    bool flag = false;
    EXPECT_TRUE(record.ReadValue(section.Get(), flag, "Flag"));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(record.ReadValue(section.Get(), flag, "FlagZero"));
    EXPECT_FALSE(flag);
    // Set to true again so that a refused "yes" which still wrote false would be noticed.
    flag = true;
    EXPECT_FALSE(record.ReadValue(section.Get(), flag, "FlagYes"));
    EXPECT_TRUE(flag);

    std::int32_t integer = -5;
    // Conversion stops at the first character that doesn't fit: 12.7 gives 12 and 30px gives 30.
    EXPECT_TRUE(record.ReadValue(section.Get(), integer, "Int"));
    EXPECT_EQ(integer, 12);
    EXPECT_TRUE(record.ReadValue(section.Get(), integer, "IntUnit"));
    EXPECT_EQ(integer, 30);
    // 99999999999 is past the 32-bit maximum of 2147483647. It fails just as an empty value and a
    // missing key do, and the 30 read before stays.
    EXPECT_FALSE(record.ReadValue(section.Get(), integer, "IntHuge"));
    EXPECT_FALSE(record.ReadValue(section.Get(), integer, "Empty"));
    EXPECT_FALSE(record.ReadValue(section.Get(), integer, "Absent"));
    EXPECT_EQ(integer, 30);

    std::uint32_t unsignedValue = 0;
    // A minus sign is accepted and the value wraps round: -1 becomes 2^32 - 1.
    EXPECT_TRUE(record.ReadValue(section.Get(), unsignedValue, "Unsigned"));
    EXPECT_EQ(unsignedValue, 4294967295u);

    float number = -1.0f;
    EXPECT_TRUE(record.ReadValue(section.Get(), number, "Number"));
    EXPECT_EQ(number, 1000.0f);
    // 1e39 is above the largest float, about 3.4e38, so the read fails instead of storing
    // infinity.
    EXPECT_FALSE(record.ReadValue(section.Get(), number, "NumberHuge"));
    EXPECT_EQ(number, 1000.0f);
    EXPECT_TRUE(record.ReadValue(section.Get(), number, "NumberPlus"));
    EXPECT_EQ(number, 2.5f);

    // A file path reads for any text once the key is there, the empty one too.
    FilePath file = FilePath::CreateContentFilePath(String("old.dds"));
    EXPECT_TRUE(record.ReadValue(section.Get(), file, "File", SettingsFolder::Content));
    EXPECT_FALSE(file.IsValid());
    EXPECT_FALSE(record.ReadValue(section.Get(), file, "Absent", SettingsFolder::Content));

    String text;
    EXPECT_TRUE(record.ReadValue(section.Get(), text, "Text"));
    EXPECT_STREQ(text.CStr(), "kept");
    EXPECT_FALSE(section.Get().HasKey(String("text"))) << "keys are case-sensitive";
}

TEST(SettingsReadingRulesTest, AShortVectorFailsButTheDirectGetterKeepsTheNumbersRead)
{
    const SectionFixture section("Two=1 2\nCommas=1,2,3\nList=1, 2, 3\nBadList=1, x, 3\nGaps=1,,2\n");
    SettingsBase record;
    Vector3D checked(7.0f, 8.0f, 9.0f);
    // Three numbers are needed, so two leave the checked vector untouched, while the direct getter
    // below fails too but has already written x and y.
    EXPECT_FALSE(record.ReadValue(section.Get(), checked, "Two"));
    EXPECT_EQ(Components(checked), (std::vector<float>{7.0f, 8.0f, 9.0f}));
    Vector3D direct(7.0f, 8.0f, 9.0f);
    EXPECT_FALSE(section.Get().GetValue(String("Two"), direct));
    EXPECT_EQ(Components(direct), (std::vector<float>{1.0f, 2.0f, 9.0f}));
    Vector3D commas(7.0f, 8.0f, 9.0f);
    // Vector components are separated by spaces. The comma after the 1 stops the reading, so only
    // x changes.
    EXPECT_FALSE(section.Get().GetValue(String("Commas"), commas));
    EXPECT_EQ(Components(commas), (std::vector<float>{1.0f, 8.0f, 9.0f}));

    SettingsNumberList numbers;
    EXPECT_TRUE(record.ReadValue(section.Get(), numbers, "List"));
    EXPECT_EQ(numbers.GetSize(), 3u);
    EXPECT_FALSE(record.ReadValue(section.Get(), numbers, "BadList"));
    EXPECT_EQ(numbers.GetSize(), 3u);
    // The empty item between the commas is skipped, not read as 0, which leaves the numbers 1 and
    // 2.
    EXPECT_TRUE(record.ReadValue(section.Get(), numbers, "Gaps"));
    EXPECT_EQ(numbers.GetSize(), 2u);
}

TEST(SettingsReadingRulesTest, ASoundReferenceNeedsItsProjectAndName)
{
    const SectionFixture section(
        "Full=(SoundProject=Audio\\\\Corvane.fev, SoundName=World/Travel, SoundBone=Hand)\n"
        "NoProject=(SoundName=World/Travel)\nBoneOnly=(SoundBone=Hand)\nBroken=(SoundProject=a\n");
    SettingsBase record;
    SoundEventRef sound;
    EXPECT_TRUE(record.ReadValue(section.Get(), sound, "Full"));
    EXPECT_TRUE(sound.IsValid());
    EXPECT_EQ(sound.boneName, HString("Hand"));
    // The checked read leaves the field; the direct getter empties it.
    EXPECT_FALSE(record.ReadValue(section.Get(), sound, "NoProject"));
    EXPECT_TRUE(sound.IsValid());
    for (const char* key : {"NoProject", "BoneOnly", "Broken"}) {
        // Each copy starts out from the valid reference, so an empty project and name can only
        // come from the getter itself.
        SoundEventRef direct = sound;
        EXPECT_FALSE(GetValue(section.Get(), String(key), direct)) << key;
        EXPECT_FALSE(direct.project.IsValid()) << key;
        EXPECT_TRUE(direct.eventName.IsEmpty()) << key;
    }
}

TEST(SettingsReadingRulesTest, DegreeRotationsColoursAndPathsFromData)
{
    // A quaternion holds half the angle: for 90 degrees both x and w are the sine and cosine of 45
    // degrees, the square root of 0.5.
    const Quaternion quarterX = MakeDegreeRotation(Vector3D(90.0f, 0.0f, 0.0f));
    EXPECT_NEAR(quarterX.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(quarterX.w, std::sqrt(0.5f), 1e-6f);
    // Rz * Rx * Ry: turning about Y first, then X, then Z.
    const Quaternion combined = MakeDegreeRotation(Vector3D(30.0f, 40.0f, 50.0f));
    // Three different angles make the order of the factors matter; with a single turn a wrong
    // order would go unnoticed.
    const Quaternion expected = Quaternion::CreateFromRotationZ(DegreesToRadians(50.0f)) *
                                Quaternion::CreateFromRotationX(DegreesToRadians(30.0f)) *
                                Quaternion::CreateFromRotationY(DegreesToRadians(40.0f));
    EXPECT_NEAR(combined.x, expected.x, 1e-6f);
    EXPECT_NEAR(combined.w, expected.w, 1e-6f);

    EXPECT_EQ(PackColor(Vector4D(1.0f, 0.0f, 0.0f, 1.0f)), 0xFFFF0000u);
    // The arguments come as red, green, blue, alpha, but alpha goes into the top byte: 0x78 is
    // passed last and leads the result.
    EXPECT_EQ(MakeColorARGB(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    // A referenced path that is rooted outside the folder or climbs out of it names no file.
    EXPECT_FALSE(MakeSettingsFilePath(SettingsFolder::Content, String("..\\..\\etc\\passwd")).IsValid());
    EXPECT_FALSE(MakeSettingsFilePath(SettingsFolder::Content, String("/etc/passwd")).IsValid());
    EXPECT_TRUE(MakeSettingsFilePath(SettingsFolder::Content, String("Textures\\Mesh.dds")).IsValid());
}

} // namespace
} // namespace Kestrum::Test
