/*
 * Pins the rules that decide which passes draw a material, and in what order. Technique, emission
 * parameters and the UNLIT macro give a material its tags; a model's fade and glow then change
 * those tags or the decision to draw; the tags of the pass choose the insertion function and the
 * sign of the sort key. The rules are called directly with small tables of input and expected
 * result, so the only state the tests need is the tag registry that SetUp fills.
 */
#include "render/device/Effect.h"
#include "render/draw/Material.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/RenderTagRules.h"
#include "render/draw/SubmitDraw.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace Kestrum {
namespace {

// Goes through Add, which looks the name up, so it may run only after SetUp has registered the
// tags. An empty list gives the empty mask.
RenderTagMask Tags(std::initializer_list<const char*> names)
{
    RenderTagMask mask;
    for (const char* const name : names)
        mask.Add(HString(name));
    return mask;
}

class RenderTagRulesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterRenderTags(); }
};

TEST_F(RenderTagRulesTest, MaterialTagsFollowTechniqueAndEmission)
{
    EffectMacros none;
    EffectMacros unlit;
    unlit.Add(HString("UNLIT"), HString("1"));
    // UNLIT defined as 0 has to act like UNLIT left out: the table expects no Opaque tag for it,
    // while the value 1 adds one.
    EffectMacros notUnlit;
    notUnlit.Add(HString("UNLIT"), HString("0"));
    Material emissive;
    emissive.SetFloat(HString("kestrum_EmissionTexture"), 1.0f);
    Material emissiveColor;
    emissiveColor.SetFloat(HString("kestrum_EmissionColor"), 1.0f);
    Material plain;
    plain.SetFloat(HString("kestrum_Roughness"), 1.0f);

    struct Case {
        const char* technique;
        const Material* parameters;
        const EffectMacros* macros;
        RenderTagMask expected;
    };
    // Emission or UNLIT adds Opaque only to techniques that already carry GBuffer: "Opaque" goes
    // from ShadowCaster and GBuffer to those two plus Opaque. ShadowOnly, LitAlphaTestedMaterial
    // and Transparent keep their tags whatever the parameters say. A null material stands for one
    // without parameters, and a technique no rule knows ends with the empty mask.
    const Case cases[] = {
        {"Opaque", &plain, &none, Tags({"ShadowCaster", "GBuffer"})},
        {"Opaque", &emissive, &none, Tags({"ShadowCaster", "Opaque", "GBuffer"})},
        {"Opaque", nullptr, &unlit, Tags({"ShadowCaster", "Opaque", "GBuffer"})},
        {"Opaque", nullptr, &notUnlit, Tags({"ShadowCaster", "GBuffer"})},
        {"OpaqueThatDoesNotCastShadow", nullptr, &none, Tags({"GBuffer"})},
        {"OpaqueThatDoesNotCastShadow", &emissiveColor, &none, Tags({"Opaque", "GBuffer"})},
        {"ShadowOnly", &emissive, &unlit, Tags({"ShadowCaster"})},
        {"LitAlphaTestedGBuffer", nullptr, &none, Tags({"GBuffer"})},
        {"LitAlphaTestedGBuffer", nullptr, &unlit, Tags({"Opaque", "GBuffer"})},
        {"LitAlphaTestedMaterial", &emissive, &unlit, RenderTagMask()},
        {"LitAlphaTestedMaterial", nullptr, &none, RenderTagMask()},
        {"Transparent", &emissive, &none, Tags({"Transparent"})},
        {"Sprite", nullptr, &none, Tags({"Sprite"})},
        {"NoPassHasThisTag", nullptr, &unlit, RenderTagMask()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technique);
        EXPECT_EQ(SelectMaterialRenderTags(HString(c.technique), c.parameters, *c.macros).GetBits(),
                  c.expected.GetBits());
    }
}

TEST_F(RenderTagRulesTest, ModelTagsAndDrawDecisionsFollowFadeAndGlow)
{
    const ModelTagState shown{1.0f, Vector4D(1.0f, 1.0f, 1.0f, 0.0f)};
    const ModelTagState fading{0.5f, Vector4D(1.0f, 1.0f, 1.0f, 0.0f)};
    const ModelTagState glowing{1.0f, Vector4D(1.0f, 0.0f, 0.0f, 0.5f)};
    // The glow strength is the fourth component. At exactly 0.01 the model does not glow yet, so
    // the limit itself is excluded.
    const ModelTagState atThreshold{1.0f, Vector4D(1.0f, 0.0f, 0.0f, 0.01f)};
    const RenderTagMask lit = Tags({"ShadowCaster", "GBuffer"});
    const RenderTagMask transparent = Tags({"Transparent"});
    const RenderTagMask opaque = Tags({"Opaque"});

    // Fading replaces the material's tags instead of adding to them: ShadowCaster and GBuffer give
    // way to Transparent alone, even when the material had no tag. Glow adds Opaque, but leaves a
    // transparent material as it was.
    EXPECT_EQ(SelectModelRenderTags(fading, lit), transparent);
    EXPECT_EQ(SelectModelRenderTags(fading, RenderTagMask()), transparent);
    EXPECT_EQ(SelectModelRenderTags(glowing, lit), lit | opaque);
    EXPECT_EQ(SelectModelRenderTags(glowing, transparent), transparent);
    EXPECT_EQ(SelectModelRenderTags(atThreshold, lit), lit);
    EXPECT_EQ(SelectModelRenderTags(shown, lit), lit);

    struct Case {
        const char* name;
        const ModelTagState* model;
        RenderTagMask material;
        RenderTagMask pass;
        bool draws;
    };
    // The decision must agree with the tags above. A glowing lit material has no Opaque tag of its
    // own, yet draws in the opaque pass because the model's glow brings it in; a fading one draws
    // in the transparent pass but not in the sprite pass.
    const Case cases[] = {
        {"material tag in pass", &shown, lit, Tags({"GBuffer"}), true},
        {"shown, other pass", &shown, lit, opaque, false},
        {"glow draws lit material in opaque pass", &glowing, lit, opaque, true},
        {"glow at threshold does not", &atThreshold, lit, opaque, false},
        {"glow never adds transparent materials", &glowing, transparent, opaque, false},
        {"fading draws all materials in transparent pass", &fading, lit, transparent, true},
        {"fading skips unrelated pass", &fading, lit, Tags({"Sprite"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShouldDrawModelMaterial(*c.model, c.material, c.pass), c.draws);
    }
}

TEST_F(RenderTagRulesTest, PassTagsChooseInsertionAndKeyDirection)
{
    struct Case {
        RenderTagMask pass;
        DrawInsertFunction insertion;
        float key;
    };
    // Transparent decides even when Opaque is in the same mask, as the first row shows. For
    // transparent, particle and sprite passes the key 2 becomes -2, which turns their order round
    // against the opaque and GBuffer passes. Shadow and untagged passes use the unsorted AddChild,
    // and their key stays as given.
    const Case cases[] = {
        {Tags({"Transparent", "Opaque"}), &RenderCommandStream::InsertSorted, -2.0f},
        {Tags({"Transparent"}), &RenderCommandStream::InsertSorted, -2.0f},
        {Tags({"Particles"}), &RenderCommandStream::AddSortedChild, -2.0f},
        {Tags({"Sprite"}), &RenderCommandStream::AddSortedChild, -2.0f},
        {Tags({"Opaque"}), &RenderCommandStream::AddSortedChild, 2.0f},
        {Tags({"GBuffer"}), &RenderCommandStream::AddSortedChild, 2.0f},
        {Tags({"ShadowCaster"}), &RenderCommandStream::AddChild, 2.0f},
        {RenderTagMask(), &RenderCommandStream::AddChild, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass.GetBits());
        EXPECT_TRUE(GetDrawInsertFunction(c.pass) == c.insertion);
        EXPECT_EQ(SelectSortKey(c.pass, 2.0f), c.key);
    }
}

} // namespace
} // namespace Kestrum
