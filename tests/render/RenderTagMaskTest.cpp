/*
 * Checks how RenderTagMask turns tag names into bits and how two masks compare. The fixture
 * registers the tags first, because both the factories and the expected values look names up in
 * that registry. One test compares the three- and four-name factories with bits put together by
 * hand; the other takes IsDisjoint through overlapping, separate and empty masks.
 */
#include "render/draw/RenderTags.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

class RenderTagMaskTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterRenderTags(); }

    // Expected bits come from the registry's own index, so the tests hold whatever order the tags
    // are registered in: index 3 gives 1u << 3 = 8. The name must be registered already.
    static std::uint32_t Bit(const char* name) { return 1u << FindRenderTagBit(HString(name)); }
};

TEST_F(RenderTagMaskTest, MasksOfThreeAndFourNamesHoldTheRegisteredOnes)
{
    const HString opaque("Opaque");
    const HString gBuffer("GBuffer");
    const HString shadow("ShadowCaster");
    const HString transparent("Transparent");
    const HString unknown("NoPassDrawsThis");

    EXPECT_EQ(RenderTagMask::MakeFrom3(opaque, gBuffer, shadow).GetBits(),
              Bit("Opaque") | Bit("GBuffer") | Bit("ShadowCaster"));
    EXPECT_EQ(RenderTagMask::MakeFrom4(opaque, gBuffer, shadow, transparent).GetBits(),
              Bit("Opaque") | Bit("GBuffer") | Bit("ShadowCaster") | Bit("Transparent"));
    // A name no pass registered adds no bit; a name given twice is one bit.
    EXPECT_EQ(RenderTagMask::MakeFrom3(opaque, unknown, opaque), RenderTagMask::FromName(opaque));
    EXPECT_EQ(RenderTagMask::MakeFrom4(unknown, unknown, gBuffer, unknown), RenderTagMask::FromName(gBuffer));
    // An empty name counts like an unknown one and adds no bit.
    EXPECT_TRUE(RenderTagMask::MakeFrom3(unknown, HString(), unknown).IsEmpty());
}

TEST_F(RenderTagMaskTest, DisjointMasksShareNoTag)
{
    const RenderTagMask lit = RenderTagMask::MakeFrom3(HString("Opaque"), HString("GBuffer"), HString("ShadowCaster"));
    const RenderTagMask blended =
        RenderTagMask::MakeFrom3(HString("Transparent"), HString("Sprite"), HString("Particles"));
    const RenderTagMask opaque = RenderTagMask::FromName(HString("Opaque"));
    EXPECT_TRUE(RenderTagMask::IsDisjoint(lit, blended));
    EXPECT_TRUE(RenderTagMask::IsDisjoint(blended, opaque));
    // The shared tag must be found with the larger mask on either side.
    EXPECT_FALSE(RenderTagMask::IsDisjoint(lit, opaque));
    EXPECT_FALSE(RenderTagMask::IsDisjoint(opaque, lit));
    // The empty mask shares nothing, not even with itself.
    EXPECT_TRUE(RenderTagMask::IsDisjoint(RenderTagMask(), lit));
    EXPECT_TRUE(RenderTagMask::IsDisjoint(RenderTagMask(), RenderTagMask()));
}

} // namespace
} // namespace Kestrum
