/*
 * Decides which tags a material or model carries, whether a model's material is drawn in a given
 * pass, and which way draws are sorted. A material's tags come from its technique name and whether
 * it is emissive; the model's fade and glow then adjust the outcome. The tag and draw decisions
 * share one glow threshold and one set of masks, so they should be changed together.
 */
#include "render/draw/RenderTagRules.h"

#include "render/device/Effect.h"
#include "render/draw/Material.h"

namespace Kestrum {
namespace {

constexpr float GlowThreshold = 0.01f;

RenderTagMask MaskOf(std::initializer_list<const char*> names)
{
    RenderTagMask mask;
    for (const char* const name : names)
        mask.Add(HString(name));
    return mask;
}

// Built on first use, after the renderer registered its tags.
struct TagMasks {
    RenderTagMask transparent = MaskOf({"Transparent"});
    RenderTagMask opaque = MaskOf({"Opaque"});
    RenderTagMask shadowGBuffer = MaskOf({"ShadowCaster", "GBuffer"});
    RenderTagMask shadowOpaqueGBuffer = MaskOf({"ShadowCaster", "Opaque", "GBuffer"});
    RenderTagMask gBuffer = MaskOf({"GBuffer"});
    RenderTagMask opaqueGBuffer = MaskOf({"Opaque", "GBuffer"});
    RenderTagMask shadowCaster = MaskOf({"ShadowCaster"});
    RenderTagMask farToNear = MaskOf({"Transparent", "Sprite", "Particles"});
};

const TagMasks& Masks()
{
    // Built once and not refreshed, so the first call fixes the masks for the rest of the run.
    static const TagMasks masks;
    return masks;
}

} // namespace

bool ContainsMacro(const EffectMacros& macros, const HString name, const HString value)
{
    for (const EffectKey::Macro& macro : macros.GetMacros()) {
        if (macro.name == name && macro.value == value)
            return true;
    }
    return false;
}

RenderTagMask SelectMaterialRenderTags(const HString technique, const Material* const parameters,
                                       const EffectMacros& macros)
{
    static const HString emissionColor("kestrum_EmissionColor");
    static const HString emissionTexture("kestrum_EmissionTexture");
    static const HString unlit("UNLIT");
    static const HString one("1");
    static const HString opaque("Opaque");
    static const HString opaqueNoShadow("OpaqueThatDoesNotCastShadow");
    static const HString shadowOnly("ShadowOnly");
    static const HString alphaTestedGBuffer("LitAlphaTestedGBuffer");
    static const HString alphaTestedMaterial("LitAlphaTestedMaterial");

    bool emissive = false;
    // The presence of either parameter is enough, whatever its value. The UNLIT macro is consulted
    // only when neither is found.
    if (parameters && (parameters->FindParameter(emissionColor) || parameters->FindParameter(emissionTexture)))
        emissive = true;
    else
        emissive = ContainsMacro(macros, unlit, one);

    const TagMasks& masks = Masks();
    if (technique == opaque)
        return emissive ? masks.shadowOpaqueGBuffer : masks.shadowGBuffer;
    if (technique == opaqueNoShadow || technique == alphaTestedGBuffer)
        return emissive ? masks.opaqueGBuffer : masks.gBuffer;
    if (technique == shadowOnly)
        return masks.shadowCaster;
    // Caught before the fallback below, which would otherwise treat the technique name itself as a
    // tag.
    if (technique == alphaTestedMaterial)
        return RenderTagMask();
    return RenderTagMask::FromName(technique);
}

RenderTagMask SelectModelRenderTags(const ModelTagState& model, const RenderTagMask base)
{
    const TagMasks& masks = Masks();
    // Fading replaces the base tags outright: at fade 0.5 an opaque model carries only
    // Transparent.
    if (model.fade < 1.0f)
        return masks.transparent;
    if (!base.Intersects(masks.transparent) && model.effectColor.w > GlowThreshold)
        return base | masks.opaque;
    return base;
}

bool ShouldDrawModelMaterial(const ModelTagState& model, const RenderTagMask material, const RenderTagMask pass)
{
    const TagMasks& masks = Masks();
    if (material.Intersects(pass))
        return true;
    // Mirrors the glow rule above: a GBuffer material with w at 0.5 is drawn in an Opaque pass
    // although the masks share no tag.
    if (!material.Intersects(masks.transparent) && pass.Intersects(masks.opaque) &&
        model.effectColor.w > GlowThreshold)
        return true;
    // Only a model whose fade isn't exactly 1 goes on to be accepted by transparent passes.
    if (model.fade == 1.0f)
        return false;
    return pass.Intersects(masks.transparent);
}

float SelectSortKey(const RenderTagMask pass, const float distance)
{
    // Negating reverses an ascending order: distances 5 and 20 become -5 and -20, which puts the
    // farther draw first.
    return pass.Intersects(Masks().farToNear) ? -distance : distance;
}

} // namespace Kestrum
