/*
 * Checks how materials get their parameters, from text or from binary records, and how a library
 * shares equal materials. Records are built in memory with RecordWriter and read back through
 * Load, which returns 0 on success and -1 on failure. The library keeps a reference of its own to
 * each material, so the counts depend on what earlier steps in the same test loaded or still hold.
 */
#include "RenderTestSupport.h"

#include "render/device/D3D9Device.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/Renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FileTestSupport::MemorySyncFile;

using RenderTestSupport::RecordWriter;

class MaterialTest : public RenderTestSupport::RenderFixture<> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice("material test"));
        m_renderer = std::make_unique<Renderer>(m_device);
    }

    MaterialLibrary m_library;
};

TEST_F(MaterialTest, TextValuesChooseTheirKinds)
{
    struct Case {
        const char* text;
        std::int32_t kind;
    };
    // A decimal point separates float from int, the number of values picks the vector size, and
    // braces make an indirect parameter. Text that fits none of these becomes a texture parameter,
    // even when no target has that name.
    const Case cases[] = {
        {"1.0", MaterialParameterKind::Float},   {"1", MaterialParameterKind::Int},
        {"1 2", MaterialParameterKind::Vector2}, {"1 2 3", MaterialParameterKind::Vector3},
        {"1 2 3 4", MaterialParameterKind::Vector4}, {"true", MaterialParameterKind::Bool},
        {"{FogColor}", MaterialParameterKind::Indirect}, {"NoSuchTarget", MaterialParameterKind::Texture},
    };
    for (const Case& test : cases) {
        Material material;
        material.SetParameterFromText(HString("Value"), String(test.text));
        ASSERT_NE(material.FindParameter(HString("Value")), nullptr) << test.text;
        EXPECT_EQ(material.FindParameter(HString("Value"))->GetType(), test.kind) << test.text;
    }
    Material material;
    material.SetParameterFromText(HString("Value"), String("{FogColor}"));
    EXPECT_EQ(static_cast<IndirectMaterialParameter*>(material.FindParameter(HString("Value")))->GetSource(),
              HString("FogColor"));
    // The int parameter replaces the float one and moves to the end of the list.
    material.SetFloat(HString("A"), 1.0f);
    material.SetFloat(HString("B"), 2.0f);
    // The list was Value, A, B. Changing A's kind removes the float and appends the int, giving
    // Value, B, A. Setting A to 4 afterwards keeps the kind, so the list does not grow.
    material.SetInt(HString("A"), 3);
    ASSERT_EQ(material.GetParameters().GetSize(), 3u);
    EXPECT_EQ(material.GetParameters()[2].name, HString("A"));
    EXPECT_EQ(material.GetParameters()[2].parameter->GetType(), MaterialParameterKind::Int);
    material.SetInt(HString("A"), 4);
    EXPECT_EQ(material.GetParameters().GetSize(), 3u);
    EXPECT_EQ(static_cast<IntMaterialParameter*>(material.FindParameter(HString("A")))->GetValue(), 4);
}

TEST_F(MaterialTest, TheLibraryMergesEqualRecordsWithinTheTolerance)
{
    RecordWriter writer;
    writer.UInt(5);
    writer.Material("First", 1).FloatParameter("Gloss", 0.5f);
    writer.Material("Renamed", 1).FloatParameter("Gloss", 0.505f);
    writer.Material("Apart", 1).FloatParameter("Gloss", 0.52f);
    // A record of type 7 carries no value; the next record follows at once.
    writer.Material("Skipping", 2).UInt(3008).Text("Unknown").UInt(7).FloatParameter("Gloss", 0.5f);
    writer.Material("Flag", 0);
    MemorySyncFile file(writer.Take());
    Vector<SharedPtr<Material>, MemoryBudgets::Rendering> loaded;
    ASSERT_EQ(m_library.Load(file, loaded), 0);
    ASSERT_EQ(loaded.GetSize(), 5u);
    // Names play no part in the merge: 0.5 and 0.505 count as equal and share the material named
    // First, while 0.52 is too far off. The skipped parameter does not count either, so the fourth
    // record merges too. Five records thus give three materials: First, Apart and Flag.
    EXPECT_EQ(loaded[0].Get(), loaded[1].Get());
    EXPECT_EQ(loaded[0].Get(), loaded[3].Get());
    EXPECT_NE(loaded[0].Get(), loaded[2].Get());
    EXPECT_EQ(loaded[0]->GetName(), "First");
    EXPECT_EQ(m_library.GetMaterialCount(), 3u);

    // A library with a failing record fails; what loaded before it stays.
    RecordWriter broken;
    broken.UInt(2);
    broken.Material("Fine", 1).FloatParameter("Gloss", 9.0f);
    broken.UInt(3002);
    MemorySyncFile brokenFile(broken.Take());
    Vector<SharedPtr<Material>, MemoryBudgets::Rendering> none;
    EXPECT_EQ(m_library.Load(brokenFile, none), -1);
    EXPECT_EQ(none.GetSize(), 0u);
    // The three materials from before plus Fine make four, although the failed load handed none
    // back to the caller.
    EXPECT_EQ(m_library.GetMaterialCount(), 4u);

    // After an unload only the materials something else still holds survive.
    SharedPtr<Material> held = loaded[2];
    loaded.Clear();
    m_library.ReleaseUnreferenced();
    EXPECT_EQ(m_library.GetMaterialCount(), 1u);
    // One reference is held here and the other is the library's. First, Flag and Fine had only the
    // library's left, so they were released.
    EXPECT_EQ(held->GetReferenceCount(), 2);
}

TEST_F(MaterialTest, ShortOrWrongRecordsResetTheMaterial)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"wrong tag", RecordWriter().UInt(3000).Take()});
    cases.push_back({"empty text count", RecordWriter().UInt(3001).UInt(0).Take()});
    // Cutting two bytes off the end makes the data run out inside the last value, after the name
    // and the parameter count were read well.
    auto shortRecord = RecordWriter().Material("Cut", 1).FloatParameter("Gloss", 1.0f).Take();
    shortRecord.resize(shortRecord.size() - 2);
    cases.push_back({"short value", shortRecord});
    cases.push_back({"wrong list tag", RecordWriter().UInt(3001).Text("M").Text("").UInt(0).Text("Opaque").UInt(0).UInt(2005).Take()});
    cases.push_back({"missing effect", RecordWriter().UInt(3001).Text("M").Text("Effects\\Missing.fx").UInt(0).Take()});
    for (Case& test : cases) {
        Material material;
        // The parameter is set before loading so that an empty list afterwards proves the failed
        // load cleared the material, and did not just leave it untouched.
        material.SetFloat(HString("Kept"), 1.0f);
        MemorySyncFile file(std::move(test.bytes));
        EXPECT_EQ(material.Load(file), -1) << test.name;
        EXPECT_EQ(material.GetParameters().GetSize(), 0u) << test.name;
        EXPECT_TRUE(material.GetName().IsEmpty()) << test.name;
    }
}

} // namespace
} // namespace Kestrum
