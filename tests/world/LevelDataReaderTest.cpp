/*
 * Tests the level data reader by writing text descriptions to binary with the level tool's writer
 * and reading the bytes back from memory. The good sample is compared section by section, then
 * varied: extra placements, settings that do not parse, single fields overwritten at known
 * offsets, and truncated data. A refused file must leave a reader with an error text and empty
 * lists, and no settings in the registry. The last test covers the text parser alone, without the
 * reader.
 */
#include "core/math/NurbsCurve.h"
#include "core/settings/IniFile.h"
#include "core/settings/NamedIniRegistry.h"
#include "render/draw/EffectManager.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/world/LevelDataTestSupport.h"
#include "tools/quen/LevelDataWriter.h"
#include "world/level/LevelDataReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace Kestrum {
namespace {

using QuenTool::LevelDescription;

// In a raw string the \n in the Settings lines stays a backslash and an n, which keeps each
// settings text on one line of the description. It reads back as a real line break. The five
// lights have five different types, since the type decides which fields a light carries. Only the
// third curve point gives a fourth value, its weight.
const char* const SampleLevel = R"(
[Level]
Mode = 0
Ambient = 0.25 0.5 0.75
[Placement]
Kind = 2
Name = Crate.Crate01
File = Levels\Props\Crate.quen
Position = 10 20 30
Settings = [Crate]\nHealth = 5
[Curve]
Name = Patrol
Order = 3
Looping = 1
Settings = [Patrol]\nSpeed = 2
Point = 0 0 0
Point = 10 0 0
Point = 10 10 0 2
Point = 0 10 0
[Light]
Name = Sun
Type = 1
Direction = 0 0.6 -0.8
[Light]
Name = KeySun
Type = 4
ShadowColour = 0.1 0.2 0.3 1
Direction = 0 0 -1
[Light]
Name = Lamp
Type = 2
Position = 1 2 3
Ranges = 7 8 9 10
[Light]
Name = BigLamp
Type = 5
Ranges = 7 8 9 10
[Light]
Name = Spot
Type = 6
Colour = 1 0.5 0
Texture = Textures\Gobo.dds
Cone = 0.2 0.4
Position = 5 5 5
Ranges = 2 3 4 5
)";

std::vector<std::uint8_t> BuildSample(const char* text = SampleLevel)
{
    return Test::WriteDescription(text);
}


// The file lives only until this function returns, while the reader lives on, so a reader may not
// go back to its source after construction.
SharedPtr<LevelDataReader> ReadBytes(std::vector<std::uint8_t> bytes)
{
    FileTestSupport::MemorySyncFile file(std::move(bytes));
    return SharedPtr<LevelDataReader>(new LevelDataReader(FilePath::CreateContentFilePath(String("Levels\\Test.quen")), file));
}

// Materials of level data go into the engine's material library.
class LevelDataReaderTest : public ::testing::Test {
protected:
    MaterialLibrary m_materials;
};

TEST_F(LevelDataReaderTest, AGeneratedLevelReadsBackSectionBySection)
{
    const std::vector<std::uint8_t> bytes = BuildSample();
    // Guards the iterator arithmetic below, which needs at least four bytes.
    ASSERT_GE(bytes.size(), 8u);
    // The version is the float 1.05, whose bits are 0x3F866666, stored lowest byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<std::uint8_t>{0x66, 0x66, 0x86, 0x3F}));
    const SharedPtr<LevelDataReader> reader = ReadBytes(bytes);
    ASSERT_EQ(reader->GetState(), LevelDataReader::Valid) << reader->GetError().CStr();

    EXPECT_EQ(reader->GetAmbientColour().y, 0.5f);
    ASSERT_EQ(reader->GetPlacements().GetSize(), 1u);
    const LevelPlacement& crate = reader->GetPlacements()[0];
    EXPECT_EQ(crate.kind, 2);
    EXPECT_EQ(crate.name, "Crate.Crate01");
    EXPECT_TRUE(crate.file.IsValid());
    EXPECT_EQ(crate.transform.GetTranslation().z, 30.0f);
    // Settings are held in a list parallel to the placements, so the same index serves both; the
    // curves and their settings work alike.
    EXPECT_EQ(reader->GetPlacementSettings()[0], "[Crate]\nHealth = 5");

    ASSERT_EQ(reader->GetCurveCount(), 1u);
    const NurbsCurve& patrol = *reader->GetCurve(0);
    EXPECT_EQ(patrol.GetName(), "Patrol");
    EXPECT_EQ(patrol.GetOrder(), 3);
    EXPECT_TRUE(patrol.IsLooping());
    EXPECT_EQ(patrol.GetControlPointCount(), 4);
    EXPECT_EQ(patrol.GetControlPoint(2).w, 2.0f);
    // The description gives no knots, so they are made on the way to the file: four points plus
    // order 3 give 7.
    EXPECT_EQ(patrol.GetKnotCount(), 7);
    EXPECT_EQ(reader->GetCurveSettings()[0], "[Patrol]\nSpeed = 2");

    const auto& lights = reader->GetLights();
    ASSERT_EQ(lights.GetSize(), 5u);
    EXPECT_EQ(lights[0].shadowColour.x, 0.0f); // type 1 carries no shadow colour
    // The direction (0, 0.6, -0.8) already has length 1, as 0.36 + 0.64 = 1, so only rounding
    // could change it.
    EXPECT_NEAR(lights[0].direction.y, 0.6f, 1e-6f);
    EXPECT_EQ(lights[1].shadowColour.z, 0.3f);
    // Lamp and BigLamp have the same Ranges line, 7 8 9 10. For type 2 the x and y values do not
    // arrive and read back as 1, while z is 9; for type 5 the x value arrives as 7.
    EXPECT_EQ(lights[2].position.z, 3.0f);
    EXPECT_EQ(lights[2].ranges.x, 1.0f); // type 2 keeps ranges x and y
    EXPECT_EQ(lights[2].ranges.y, 1.0f);
    EXPECT_EQ(lights[2].ranges.z, 9.0f);
    EXPECT_EQ(lights[3].ranges.x, 7.0f);
    EXPECT_EQ(lights[4].coneAngles.y, 0.4f);
    EXPECT_EQ(lights[4].ranges.w, 5.0f);
    EXPECT_TRUE(lights[4].texture.IsValid());
    // A Mode 0 level has no skeleton, and the reader reports that with a null pointer.
    EXPECT_EQ(reader->GetSkeleton(), nullptr);
}

// The file is read in one go from any source, seekable or not; with the curve building deferred the
// curves hold their control data and no caches until BuildCurves, which gives them the caches a read that
// builds them gives.
TEST_F(LevelDataReaderTest, TheCurvesCanBeBuiltApartFromTheParse)
{
    const std::vector<std::uint8_t> bytes = BuildSample();
    const SharedPtr<LevelDataReader> built = ReadBytes(bytes);
    ASSERT_EQ(built->GetState(), LevelDataReader::Valid) << built->GetError().CStr();
    ASSERT_EQ(built->GetCurveCount(), 1u);
    // A length above zero shows that the ordinary read has built the caches; otherwise the
    // comparison at the end could pass with two empty curves.
    EXPECT_GT(built->GetCurve(0)->GetLength(), 0.0f);

    FileTestSupport::MemorySyncFile file(bytes);
    file.SetSeekable(false);
    const SharedPtr<LevelDataReader> deferred(new LevelDataReader(FilePath::CreateContentFilePath(String("Levels\\Test.quen")),
                                                                  file, nullptr, LevelDataReader::CurveBuilding::Deferred));
    ASSERT_EQ(deferred->GetState(), LevelDataReader::Valid) << deferred->GetError().CStr();
    ASSERT_EQ(deferred->GetCurveCount(), 1u);
    // This reference is used again after BuildCurves, so BuildCurves has to fill the existing
    // curve object and not put a new one in its place.
    const NurbsCurve& curve = *deferred->GetCurve(0);
    EXPECT_EQ(curve.GetControlPointCount(), 4);
    EXPECT_EQ(curve.GetControlPoint(2).w, 2.0f);
    // Zero samples prove that the parse left the curve unbuilt, although its control points are
    // already there.
    EXPECT_EQ(curve.GetSampleCount(), 0u);
    ASSERT_TRUE(deferred->BuildCurves());
    EXPECT_EQ(curve.GetSampleCount(), built->GetCurve(0)->GetSampleCount());
    // Exact float equality is intended: both ways must run the same calculation on the same
    // control data.
    EXPECT_EQ(curve.GetLength(), built->GetCurve(0)->GetLength());
    EXPECT_EQ(deferred->GetLights().GetSize(), built->GetLights().GetSize());
    EXPECT_EQ(deferred->GetPlacements().GetSize(), built->GetPlacements().GetSize());
}

// Placements register under their type's name, curves under their own; a text that does not parse fails
// the read and takes back everything registered before it; releasing the reader unregisters the rest.
TEST_F(LevelDataReaderTest, EmbeddedSettingsAreRegisteredAndTakenBack)
{
    // The other tests here read levels with settings without creating a registry, so the reader
    // must also work when there is none.
    ASSERT_TRUE(NamedIniRegistry::Create());
    NamedIniRegistry& registry = *NamedIniRegistry::GetInstance();
    const FilePath file = FilePath::CreateContentFilePath(String("Levels\\Test.quen"));
    // The second crate has the same type as the first but another Health, which tests two
    // placements meeting on one key. Marker has an empty settings text.
    const std::string twoCrates = std::string(SampleLevel) +
                                  "[Placement]\nName = Crate.Crate02\nSettings = [Crate]\\nHealth = 9\n"
                                  "[Placement]\nName = Marker\nSettings =\n";
    {
        // The inner block ends the reader's life before the registry is counted again.
        const SharedPtr<LevelDataReader> reader = ReadBytes(BuildSample(twoCrates.c_str()));
        ASSERT_EQ(reader->GetState(), LevelDataReader::Valid) << reader->GetError().CStr();
        const auto& placements = reader->GetPlacements();
        ASSERT_EQ(placements.GetSize(), 3u);
        // Keys ignore letter case, and further down also spaces around the name: "Crate" matches
        // "crate", and "Patrol" matches " PATROL ".
        EXPECT_EQ(placements[0].settingsKey, MakeSettingsKey(file, String("crate")));
        EXPECT_EQ(placements[1].settingsKey, placements[0].settingsKey);
        EXPECT_TRUE(placements[2].settingsKey.name.IsEmpty()); // an empty text registers nothing
        EXPECT_EQ(reader->GetCurveSettingsKey(0), MakeSettingsKey(file, String(" PATROL ")));
        // Three placements and a curve make two entries: both crates share one, Patrol has its own
        // and Marker has none.
        EXPECT_EQ(registry.GetCount(), 2u);
        const IniFile* const patrol = registry.Find(MakeSettingsKey(file, String("patrol")));
        ASSERT_NE(patrol, nullptr);
        EXPECT_NE(registry.Find(placements[0].settingsKey), nullptr);
    }
    EXPECT_EQ(registry.GetCount(), 0u);

    std::string badCurve = SampleLevel;
    // The 9 is the length of "Speed = 2". The replacement gives the key Speed twice in one
    // section, which makes the text fail to parse.
    badCurve.replace(badCurve.find("Speed = 2"), 9, "Speed = 2\\nSpeed = 3");
    const SharedPtr<LevelDataReader> failed = ReadBytes(BuildSample(badCurve.c_str()));
    EXPECT_EQ(failed->GetState(), LevelDataReader::FailedOrEmpty);
    // The word "settings" in the error shows that the read failed for the intended reason and not
    // through some other damage.
    EXPECT_NE(std::string(failed->GetError().CStr()).find("settings"), std::string::npos) << failed->GetError().CStr();
    EXPECT_EQ(failed->GetPlacements().GetSize(), 0u);
    // The crate's settings were good, so a count of zero shows that they were taken back when the
    // curve's text failed.
    EXPECT_EQ(registry.GetCount(), 0u);
    NamedIniRegistry::Destroy();
}

TEST_F(LevelDataReaderTest, AModelFileReadsItsSkeletonWithSpacesInNamesReplaced)
{
    const std::vector<std::uint8_t> bytes = BuildSample(R"(
[Level]
Mode = 1
[Bone]
Name = Root Bone
[Bone]
Name = Left Hand
Position = 1 2 3
)");
    const SharedPtr<LevelDataReader> reader = ReadBytes(bytes);
    ASSERT_EQ(reader->GetState(), LevelDataReader::Valid) << reader->GetError().CStr();
    ASSERT_NE(reader->GetSkeleton(), nullptr);
    EXPECT_EQ(reader->GetSkeleton()->GetBoneCount(), 2u);
    // Only the stored name is changed, not the name being looked up. Callers have to ask for
    // "Left_Hand"; the spelling with a space finds nothing and gives -1.
    EXPECT_EQ(reader->GetSkeleton()->FindBone(String("Left_Hand")), 1);
    EXPECT_EQ(reader->GetSkeleton()->FindBone(String("Left Hand")), -1);
    EXPECT_EQ(reader->GetSkeleton()->GetBone(1).transform.GetTranslation().y, 2.0f);
    EXPECT_EQ(reader->GetLights().GetSize(), 0u);
    EXPECT_EQ(reader->GetCurveCount(), 0u);
}

// Overwrites four bytes in place, lowest byte first, as the file stores them: 0x10000000 becomes
// 00 00 00 10. The caller must make sure that at + 4 does not pass the end.
void PutUInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Copies the float's bits with memcpy, since reading them through a cast pointer would be
// undefined behaviour.
void PutFloat(std::vector<std::uint8_t>& bytes, std::size_t at, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutUInt32(bytes, at, bits);
}

// Gives the offset of the first match, or the size of the data when there is none, so the text
// must be known to occur before the result is used as a place to write.
std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::string& text)
{
    const auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    return static_cast<std::size_t>(found - bytes.begin());
}

// Each path text is resolved once per file; placements that share a text, or spell one file apart, get one
// path, and a text that reaches outside the content folder still fails the read.
TEST_F(LevelDataReaderTest, PlacementsSharingAFileGetOnePath)
{
    // The first and third placement share a text exactly; the fourth names the same file with
    // other slashes and letter case.
    const char* const level = R"(
[Level]
Mode = 0
[Placement]
Name = Crate.A
File = Levels\Props\Crate.quen
[Placement]
Name = Barrel.B
File = Levels\Props\Barrel.quen
[Placement]
Name = Crate.C
File = Levels\Props\Crate.quen
[Placement]
Name = Crate.D
File = levels/props/CRATE.quen
)";
    const SharedPtr<LevelDataReader> reader = ReadBytes(BuildSample(level));
    ASSERT_EQ(reader->GetState(), LevelDataReader::Valid) << reader->GetError().CStr();
    const auto& placements = reader->GetPlacements();
    ASSERT_EQ(placements.GetSize(), 4u);
    const FilePath crate = FilePath::CreateContentFilePath(String("Levels\\Props\\Crate.quen"));
    EXPECT_EQ(placements[0].file, crate);
    EXPECT_EQ(placements[1].file, FilePath::CreateContentFilePath(String("Levels\\Props\\Barrel.quen")));
    EXPECT_EQ(placements[2].file, crate);
    EXPECT_EQ(placements[3].file, crate);

    // One bad path after four good placements is enough to refuse the whole file.
    const std::string outside = std::string(level) + "[Placement]\nName = Crate.E\nFile = ..\\Crate.quen\n";
    EXPECT_EQ(ReadBytes(BuildSample(outside.c_str()))->GetState(), LevelDataReader::FailedOrEmpty);
}

TEST_F(LevelDataReaderTest, CorruptedFilesAreRefusedCleanly)
{
    const std::vector<std::uint8_t> good = BuildSample();
    // Offsets: version 0, mode 4, placement count 8, first placement kind 12, its name's count 16.
    const std::size_t patrol = Find(good, std::string("Patrol", 7));
    // The length 4 takes in the terminating zero, just as 7 does for "Patrol", which keeps that
    // search from matching "[Patrol]" in a settings text. "KeySun" also ends in these four bytes,
    // so Sun has to stay the first light of the sample.
    const std::size_t sun = Find(good, std::string("Sun", 4));
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // The curve offsets count from the start of its name: order at 7, point count at 12, points
    // from 16 with 16 bytes each, so four points put the knot count at 16 + 64 = 80. The sample
    // needs 7 knots there, and 6 must be refused. For the light, the type follows the four name
    // bytes, and the tag lies 8 bytes before the name. Changing the sample's names or number of
    // curve points moves these places.
    const Case cases[] = {
        {"version 1.0499", [](auto& b) { PutFloat(b, 0, 1.0499f); }},
        {"version 1.051", [](auto& b) { PutFloat(b, 0, 1.051f); }},
        {"mode 2", [](auto& b) { PutUInt32(b, 4, 2); }},
        {"placement count beyond the file", [](auto& b) { PutUInt32(b, 8, 0x10000000); }},
        {"negative placement count", [](auto& b) { PutUInt32(b, 8, 0xFFFFFFFF); }},
        {"name of length 0", [](auto& b) { PutUInt32(b, 16, 0); }},
        {"name longer than the file", [](auto& b) { PutUInt32(b, 16, 0x01000000); }},
        {"curve order 9", [=](auto& b) { PutUInt32(b, patrol + 7, 9); }},
        {"curve point count beyond the file", [=](auto& b) { PutUInt32(b, patrol + 12, 0x7FFFFFFF); }},
        {"knot count not points + order", [=](auto& b) { PutUInt32(b, patrol + 16 + 4 * 16, 6); }},
        {"light type 7", [=](auto& b) { PutUInt32(b, sun + 4, 7); }},
        {"wrong light tag", [=](auto& b) { PutUInt32(b, sun - 8, 3004); }},
        {"truncated in the lights", [](auto& b) { b.resize(b.size() - 3); }},
        {"truncated in the curve", [=](auto& b) { b.resize(patrol + 20); }},
        {"empty file", [](auto& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so one case's damage cannot cause the failure of the
        // next.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const SharedPtr<LevelDataReader> reader = ReadBytes(bytes);
        EXPECT_EQ(reader->GetState(), LevelDataReader::FailedOrEmpty);
        EXPECT_FALSE(reader->GetError().IsEmpty());
        // Damage in the lights is met after placements and curves have been read, so these checks
        // also show that a late failure drops what was already collected.
        EXPECT_EQ(reader->GetPlacements().GetSize(), 0u);
        EXPECT_EQ(reader->GetCurveCount(), 0u);
        EXPECT_EQ(reader->GetLights().GetSize(), 0u);
    }
    // Trailing bytes are ignored.
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0xAB);
    EXPECT_EQ(ReadBytes(longer)->GetState(), LevelDataReader::Valid);
}

TEST_F(LevelDataReaderTest, AFileThatCannotBeOpenedIsAFailedReader)
{
    // A missing file still yields a reader to query; callers learn of the failure from its state
    // and error text, not from a null pointer.
    const SharedPtr<LevelDataReader> reader(LevelDataReader::Create(FilePath::CreateContentFilePath(String("Levels\\Missing.quen"))));
    EXPECT_EQ(reader->GetState(), LevelDataReader::FailedOrEmpty);
    EXPECT_FALSE(reader->GetError().IsEmpty());
}

TEST_F(LevelDataReaderTest, DescriptionErrorsNameTheLine)
{
    LevelDescription level;
    std::string error;
    EXPECT_FALSE(QuenTool::ParseLevelDescription("[Level]\nMode = 0\n[Light]\nType = x\n", level, error));
    EXPECT_NE(error.find("line 4"), std::string::npos);
    EXPECT_FALSE(QuenTool::ParseLevelDescription("[Nonsense]\n", level, error));
    EXPECT_FALSE(QuenTool::ParseLevelDescription("[Parameter]\n", level, error));

    // Mesh sections: values that do not fit the record's fields are refused, not truncated.
    const char* const badMeshLines[] = {
        "[Group]\n",                                   // a group needs a mesh
        "[Mesh]\nElement = 0 0 2 0 0\n",              // five fields
        "[Mesh]\nElement = 0 70000 2 0 0 0\n",        // offset past 16 bits
        "[Mesh]\nElement = 0 0 256 0 0 0\n",          // type past 8 bits
        "[Mesh]\nVertex = 1 x\n",
        "[Mesh]\n[Group]\nIndices = 0 65536\n",
        "[Mesh]\n[Group]\nIndices = 4294967296\n",  // would wrap to 0
        "[Mesh]\n[Group]\nMaterial = -1\n",
        "[Mesh]\n[Group]\nVertexCount = -4\n",
    };
    // The same level object goes through all the failing parses and then into the good one below.
    for (const char* const text : badMeshLines)
        EXPECT_FALSE(QuenTool::ParseLevelDescription(text, level, error)) << text;

    // The parser checks only that values fit their fields. Material 3 in a text without materials
    // and index 65535 with hardly any vertices are accepted here; it is the reader that compares
    // them with the file's contents. 65535 is the largest 16-bit index, one below the refused
    // 65536.
    ASSERT_TRUE(QuenTool::ParseLevelDescription("[Mesh]\nName = Tile\nElement = 1 12 2 0 5 1\nVertex = 1.5 -2\n"
                                                "[Group]\nMaterial = 3\nMinVertex = 1\nVertexCount = 2\nIndices = 1 65535\n",
                                                level, error))
        << error;
    // Exactly one mesh shows that nothing from the failed parses stays in the reused level.
    ASSERT_EQ(level.meshes.size(), 1u);
    const QuenTool::Mesh& mesh = level.meshes[0];
    ASSERT_EQ(mesh.elements.size(), 1u);
    EXPECT_EQ(mesh.elements[0].stream, 1);
    EXPECT_EQ(mesh.elements[0].offset, 12);
    EXPECT_EQ(mesh.elements[0].usage, 5);
    EXPECT_EQ(mesh.elements[0].usageIndex, 1);
    // Vertex values are stored as little-endian floats.
    EXPECT_EQ(mesh.vertices, (std::vector<std::uint8_t>{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}));
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].materialIndex, 3u);
    // MinVertex and VertexCount have no named fields in the group; they land in extra[0] and
    // extra[1].
    EXPECT_EQ(mesh.groups[0].extra[0], 1);
    EXPECT_EQ(mesh.groups[0].extra[1], 2);
    EXPECT_EQ(mesh.groups[0].indices, (std::vector<std::uint16_t>{1, 65535}));
}

} // namespace
} // namespace Kestrum
