#pragma once

#include "core/math/Vector4D.h"
#include "core/text/HString.h"
#include "render/draw/RenderTags.h"

namespace Kestrum {

class EffectMacros;
class Material;

// What a model's tags depend on: its fade (1 when fully shown) and its effect colour (w is the emission strength).
struct ModelTagState {
    float fade = 1.0f;
    Vector4D effectColor;
};

// The tags of a material from its technique name, its parameters (may be null) and its effect's macros.
RenderTagMask SelectMaterialRenderTags(HString technique, const Material* parameters, const EffectMacros& macros);
RenderTagMask SelectModelRenderTags(const ModelTagState& model, RenderTagMask base);
bool ShouldDrawModelMaterial(const ModelTagState& model, RenderTagMask material, RenderTagMask pass);
// The sort key of a draw at this distance from the viewer: far to near for blended passes, near to far otherwise.
float SelectSortKey(RenderTagMask pass, float distance);
// The tags a loaded material draws with.
RenderTagMask ClassifyTechniqueTags(HString technique, const Material* parameters, const EffectMacros& macros);
bool ContainsMacro(const EffectMacros& macros, HString name, HString value);

} // namespace Kestrum
