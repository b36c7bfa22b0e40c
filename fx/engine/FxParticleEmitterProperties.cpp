/*
 * Turns an emitter's authored properties into the data its particles are stepped and drawn with.
 * BuildDescription makes the draw key and the material; ReadProperties fills the emitter state,
 * flattening curves into tables of ParticleTableSize samples, and then hands the finished state to
 * SetUpdateFunction. The two meet in the flipbook mode, the soft particle switch and the fixed
 * viewpoint switch, which go into both the effect's defines and the state. They must therefore be
 * read with the same names and defaults on both paths. Angles are authored in degrees and stored
 * in radians.
 */
#include "core/files/FilePath.h"
#include "core/math/MathFunctions.h"
#include "fx/engine/FxParticleEmitter.h"
#include "fx/engine/FxParticleServices.h"
#include "fx/runtime/Property.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Material.h"
#include "render/draw/TextureManager.h"
#include "render/particles/ParticleEmitterState.h"
#include "render/particles/ParticleSystem.h"

#include <algorithm>

namespace Kestrum {

namespace {

using Lumora::BooleanProperty;
using Lumora::ColorARGBKeyFrameProperty;
using Lumora::FloatKeyFrameProperty;
using Lumora::FloatProperty;
using Lumora::FloatRangeProperty;
using Lumora::IntegerProperty;
using Lumora::IntegerRangeProperty;
using Lumora::StringProperty;
using Lumora::Vector3Property;

// Curve tables hold samples at t = i / 31 of the emitter's normalised time.
constexpr float SampleTime(std::uint32_t i) { return static_cast<float>(i) / static_cast<float>(ParticleTableSize - 1); }

// Channel n of a curve is its array element n - 1.
float Channel(const FloatKeyFrameProperty& curve, std::uint32_t channel, float t, float defaultValue)
{
    // Callers count channels from 1 and the index is unsigned, so passing 0 would wrap round to a
    // huge index.
    return curve.EvaluateFloatKeyFrame(channel - 1, t, defaultValue);
}

float Radians(float degrees) { return DegreesToRadians(degrees); }

// One float per sample from the first channel of a curve.
void ReadFloatTable(Lumora::Component* component, const char* name, float defaultValue,
                    float (&table)[ParticleTableSize], float scale = 1.0f)
{
    // The scale multiplies the default as well as the authored samples, so a default other than
    // zero has to be given in the authored unit.
    const FloatKeyFrameProperty curve(name, component, true);
    // Entry 0 is the curve at t = 0 and the last entry is the curve at exactly t = 1, because
    // SampleTime divides by the table size less one.
    for (std::uint32_t i = 0; i < ParticleTableSize; ++i)
        table[i] = Channel(curve, 1, SampleTime(i), defaultValue) * scale;
}

// Both channels share one default, so a curve that falls back to it gives equal pairs, such as (1,
// 1) for a default of 1.
void ReadVector2Table(Lumora::Component* component, const char* name, float defaultValue,
                      Vector2D (&table)[ParticleTableSize])
{
    const FloatKeyFrameProperty curve(name, component, true);
    for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
        const float t = SampleTime(i);
        table[i] = Vector2D(Channel(curve, 1, t, defaultValue), Channel(curve, 2, t, defaultValue));
    }
}

void ReadVector3Table(Lumora::Component* component, const char* name, Vector3D (&table)[ParticleTableSize])
{
    const FloatKeyFrameProperty curve(name, component, true);
    for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
        const float t = SampleTime(i);
        table[i] = Vector3D(Channel(curve, 1, t, 0.0f), Channel(curve, 2, t, 0.0f), Channel(curve, 3, t, 0.0f));
    }
}

// The vector part from the first curve's three channels, w from the second curve's first channel.
void ReadVector4Table(Lumora::Component* component, const char* vectorName, const char* wName,
                      Vector4D (&table)[ParticleTableSize])
{
    const FloatKeyFrameProperty vector(vectorName, component, true);
    const FloatKeyFrameProperty w(wName, component, true);
    // Both curves are sampled at the same t, so the w of an entry belongs to the same moment as
    // its vector.
    for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
        const float t = SampleTime(i);
        table[i] = Vector4D(Channel(vector, 1, t, 0.0f), Channel(vector, 2, t, 0.0f), Channel(vector, 3, t, 0.0f),
                            Channel(w, 1, t, 0.0f));
    }
}

Vector3D ReadDirection(Lumora::Component* component, const char* name)
{
    static constexpr float zero[3] = {0.0f, 0.0f, 0.0f};
    const Vector3Property property(name, component, true);
    const float* const value = property.GetVector3Value(zero);
    // Only the direction is kept, since normalising drops the authored length: (0, 0, 5) is stored
    // as (0, 0, 1).
    return Vector3D(value[0], value[1], value[2]).Normalized();
}

// BuildDescription and ReadProperties both get the mode here, so the effect's defines and the
// state's flipbookMode follow from the same three properties and defaults.
std::int32_t ReadFlipbookMode(Lumora::Component* component)
{
    const BooleanProperty useImageController("Particle.Appearance.Flipbook Texture.Use Image Controller", component,
                                             true);
    const BooleanProperty flipbook("Particle.Appearance.Flipbook Texture.Flipbook Texture", component, true);
    const IntegerProperty looping("Particle.Appearance.Flipbook Texture.Looping", component, true);
    return FxParticleEmitter::ComputeFlipbookMode(flipbook.GetBoolValue(false), looping.GetIntValue(0),
                                                  useImageController.GetBoolValue(false));
}

// Ties one bit of the state's flags word to the boolean property that sets it and to its fallback
// value. Soft Particles and Fixed Viewpoint fall back to true, as they do in BuildDescription; if
// one place changed alone, an emitter that doesn't author them would get a flag that disagrees
// with its effect.
struct FlagProperty {
    std::uint32_t flag;
    const char* name;
    bool defaultValue;
};

// In the order the flags word is built.
constexpr FlagProperty FlagProperties[] = {
    {ParticleEmitterFlags::AlignOffsetToEmitVelocity, "Emitter.Behavior.Align Offset to Emit Velocity", false},
    {ParticleEmitterFlags::EmitAlongParentVelocity, "Emitter.Behavior.Emit Along Parent Velocity", false},
    {ParticleEmitterFlags::OppositeParentVelocity,
     "Emitter.Behavior.Emit Along Parent Velocity Props.Opposite Parent Velocity", false},
    {ParticleEmitterFlags::InheritVelocity, "Emitter.Behavior.Inherit Velocity", false},
    {ParticleEmitterFlags::RandomInitialRotation, "Emitter.Behavior.Random Initial Rotation", false},
    {ParticleEmitterFlags::ParentSpaceEmitDirection, "Emitter.Behavior.Parent Space Emit Direction", false},
    {ParticleEmitterFlags::ParentSpaceEmitterOffset, "Emitter.Behavior.Parent Space Emitter Offset", false},
    {ParticleEmitterFlags::SnapX, "Emitter.Behavior.Snap Particles To Emitter X", false},
    {ParticleEmitterFlags::SnapY, "Emitter.Behavior.Snap Particles To Emitter Y", false},
    {ParticleEmitterFlags::SnapZ, "Emitter.Behavior.Snap Particles To Emitter Z", false},
    {ParticleEmitterFlags::SoftParticles, "Particle.Appearance.Soft Particles", true},
    {ParticleEmitterFlags::FixedViewpoint, "Particle.Appearance.Fixed Viewpoint", true},
    {ParticleEmitterFlags::AlignToVelocity, "Particle.Appearance.Align To Velocity", false},
    {ParticleEmitterFlags::UseRallyPoint, "Emitter.Behavior.Rally Point.Use Rally Point", false},
};

} // namespace

std::int32_t FxParticleEmitter::ComputeFlipbookMode(const bool flipbookTexture, const std::int32_t looping,
                                                    const bool useImageController)
{
    // The range check has to come before the sum: a looping value of 3 would otherwise give 7 or
    // 8, outside the modes the rest of the code knows.
    if (!flipbookTexture || looping < 0 || looping > 2)
        return 0;
    // Each looping value takes two neighbouring modes, the odd one without the image controller
    // and the even one with it. Looping 1 with the controller gives 1 + 2 + 1 = 4.
    return 1 + looping * 2 + (useImageController ? 1 : 0);
}

// A switch that is off adds no define at all, so mode 0 with both switches off gives a key with
// the bare effect path.
EffectKey FxParticleEmitter::MakeEffectKey(const std::int32_t flipbookMode, const bool softParticles,
                                           const bool fixedViewpoint)
{
    EffectMacros macros;
    const HString on("1");
    if (flipbookMode != 0)
        macros.Add(HString("KESTRUM_FLIPBOOK"), on);
    // Modes 1 and 2 are looping value 0 without and with the image controller, so they carry both
    // flipbook defines; modes 3 to 6 carry only the first.
    if (flipbookMode == 1 || flipbookMode == 2)
        macros.Add(HString("KESTRUM_FLIPBOOK_LOOP"), on);
    if (softParticles)
        macros.Add(HString("KESTRUM_SOFT_PARTICLES"), on);
    if (fixedViewpoint)
        macros.Add(HString("KESTRUM_FIXED_VIEW_PARTICLES"), on);
    EffectKey key(FilePath::CreateContentFilePath(String("Effects/Particles/UnlitParticle.fx")));
    // The key takes its defines in the order GetMacros returns them, which need not be the order
    // of the tests above.
    for (const EffectKey::Macro& macro : macros.GetMacros())
        key.AddMacro(macro.name, macro.value);
    return key;
}

void FxParticleEmitter::BuildDescription(Description& description)
{
    const IntegerProperty destinationBlend("Particle.Appearance.Destination Blend Mode", this, true);
    const IntegerProperty sourceBlend("Particle.Appearance.Source Blend Mode", this, true);
    description.key.destBlend = static_cast<std::uint32_t>(destinationBlend.GetIntValue(5));
    description.key.srcBlend = static_cast<std::uint32_t>(sourceBlend.GetIntValue(4));

    const IntegerProperty horizontal("Particle.Appearance.Flipbook Texture.Horizontal Image Count", this, true);
    const IntegerProperty vertical("Particle.Appearance.Flipbook Texture.Vertical Image Count", this, true);
    // Only the low eight bits of each count are kept: 8 stays 8, while 256 becomes 0.
    description.key.horizontalCount = static_cast<std::uint32_t>(horizontal.GetIntValue(0)) & 0xFFu;
    description.key.verticalCount = static_cast<std::uint32_t>(vertical.GetIntValue(0)) & 0xFFu;

    const std::int32_t flipbookMode = ReadFlipbookMode(this);
    const BooleanProperty soft("Particle.Appearance.Soft Particles", this, true);
    const BooleanProperty fixedViewpoint("Particle.Appearance.Fixed Viewpoint", this, true);
    const EffectKey effectKey = MakeEffectKey(flipbookMode, soft.GetBoolValue(true), fixedViewpoint.GetBoolValue(true));
    EffectManager* const effects = EffectManager::GetCurrent();
    // With no effect manager the pointer stays empty and the material is still created, without an
    // effect; the texture below falls back to an empty handle in the same way.
    const SharedPtr<Effect> effect = effects ? effects->GetEffect(effectKey) : SharedPtr<Effect>();

    const StringProperty textureName("Particle.Appearance.Texture", this, true);
    const FilePath texturePath = FilePath::CreateContentFilePath(String(textureName.GetStringValue("")));
    TextureManager* const textures = TextureManager::GetCurrent();
    const TextureHandle texture = textures ? textures->GetTexture(texturePath) : TextureHandle();

    Material* const material =
        new (MemoryBudgets::Rendering) Material(String("ParticleEmitterMaterial"), HString("Particles"), effect.Get());
    // The texture is set before the material goes to the library, so the library is given a
    // material that is already complete.
    material->SetTexture(HString("kestrum_DiffuseTexture"), texture);
    MaterialLibrary* const library = MaterialLibrary::GetCurrent();
    // The library may hand back a different pointer from the one passed in, so the key below takes
    // its material from the description and not from the local. With no library, the description's
    // shared pointer takes the new material directly.
    description.material = library ? library->AddMaterial(material) : SharedPtr<Material>(material);
    description.key.material = description.material.Get();
}

void FxParticleEmitter::ReadProperties()
{
    // A step on a worker may still be using the state, so the wait must come before the first
    // field is written.
    m_updateJob.WaitUntilJobIsNotRunning();
    ParticleSystem* const particles = GetFxParticleSystem();
    ParticleEmitterState* const state = particles ? particles->GetEmitterState(m_stateHandle) : nullptr;
    // A missing particle system and a handle with no state both end here, before a property is
    // read.
    if (!state)
        return;

    {
        // Sampled here and not through ReadVector2Table because that helper has no scale; an
        // authored (90, 180) is stored as about (1.571, 3.142).
        const FloatKeyFrameProperty curve("Particle.Appearance.Angular Acceleration", this, true);
        for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
            const float t = SampleTime(i);
            state->angularAcceleration[i] =
                Vector2D(Radians(Channel(curve, 1, t, 0.0f)), Radians(Channel(curve, 2, t, 0.0f)));
        }
    }
    ReadVector3Table(this, "Emitter.Behavior.Emitter Shape.Box Properties.Inner Dimensions", state->boxInnerSize);
    ReadVector3Table(this, "Emitter.Behavior.Emitter Shape.Box Properties.Outer Dimensions", state->boxOuterSize);
    {
        const ColorARGBKeyFrameProperty color("Particle.Appearance.Color", this, true);
        // The colour is evaluated as one packed value per sample, not channel by channel. The
        // fallback of 0 clears the alpha bits too.
        for (std::uint32_t i = 0; i < ParticleTableSize; ++i)
            state->color[i] = color.EvaluateColorKeyFrame(0, SampleTime(i), 0u);
    }
    {
        const IntegerProperty space("Emitter.Behavior.Coordinate Space", this, true);
        const std::int32_t value = space.GetIntValue(0);
        // Unknown values fall back to 0, so the field holds only 0, 1 or 2; the shape below is
        // limited to 0 to 3 in the same way.
        state->coordinateSpace = value == 1 || value == 2 ? value : 0;
        const IntegerProperty shape("Emitter.Behavior.Emitter Shape.Shape", this, true);
        const std::int32_t shapeValue = shape.GetIntValue(0);
        state->shape = shapeValue >= 1 && shapeValue <= 3 ? shapeValue : 0;
    }
    state->emitDirection = ReadDirection(this, "Emitter.Behavior.Emit Direction");
    state->emitterVelocityAxis = ReadDirection(this, "Emitter.Emitter Movement.Emitter Velocity Axis");
    {
        static constexpr float zero[2] = {0.0f, 0.0f};
        const FloatRangeProperty angle("Emitter.Emitter Movement.Emitter Velocity Angle Range", this, true);
        const float* const angleRange = angle.GetFloatRangeValue(zero);
        // Full angles become half-angles in the authored order: (60, 90) degrees is halved to (30,
        // 45) and stored as about (0.524, 0.785). The emit angle range further down swaps its two
        // values, so the two fields can't share code as they stand.
        state->emitterVelocityAngleRange = Vector2D(Radians(angleRange[0]), Radians(angleRange[1])) * 0.5f;
        const FloatRangeProperty speed("Emitter.Emitter Movement.Initial Emitter Velocity", this, true);
        const float* const speedRange = speed.GetFloatRangeValue(zero);
        state->initialEmitterVelocity = Vector2D(speedRange[0], speedRange[1]);
    }
    ReadVector4Table(this, "Emitter.Emitter Movement.Emitter Acceleration",
                     "Emitter.Emitter Movement.Emitter Acceleration Along Velocity", state->emitterAcceleration);
    ReadVector3Table(this, "Emitter.Behavior.Emitter Offset", state->emitterOffset);
    state->flipbookMode = ReadFlipbookMode(this);
    // The loop only sets bits, and the state may hold the flags of an earlier read. Without this
    // reset, a property that has been switched off would keep its bit.
    state->flags = 0;
    for (const FlagProperty& flag : FlagProperties) {
        const BooleanProperty property(flag.name, this, true);
        if (property.GetBoolValue(flag.defaultValue))
            state->flags |= flag.flag;
    }
    {
        // Channel 2 goes to x and channel 1 to y: an authored (90, 30) gives half-angles of 15 and
        // 45 degrees, stored as about (0.262, 0.785).
        const FloatKeyFrameProperty curve("Emitter.Behavior.Emit Angle Range", this, true);
        for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
            const float t = SampleTime(i);
            // Authored as (outer, inner) in degrees; stored as half-angles, inner first.
            state->emitAngleRange[i] =
                Vector2D(Radians(Channel(curve, 2, t, 0.0f)), Radians(Channel(curve, 1, t, 0.0f))) * 0.5f;
        }
    }
    ReadFloatTable(this, "Emitter.Behavior.Emit Rate", 0.0f, state->emitRate);
    {
        const IntegerProperty initialFrame("Particle.Appearance.Flipbook Texture.Initial Frame", this, true);
        state->initialFrame = static_cast<float>(initialFrame.GetIntValue(0));
    }
    ReadFloatTable(this, "Particle.Appearance.Flipbook Texture.Frame Rate", 0.0f, state->frameRate);
    ReadFloatTable(this, "Particle.Appearance.Flipbook Texture.Image Controller", 0.0f, state->imageController);
    // Passing the radians in one degree as the scale converts the whole table, so an authored 90
    // is stored as about 1.571.
    ReadFloatTable(this, "Emitter.Behavior.Initial Rotation", 0.0f, state->initialRotation, DegreesToRadians(1.0f));
    // The fallback is 1, the neutral factor, because a fallback of 0 would stand for a scale of
    // nothing.
    ReadVector2Table(this, "Emitter.Behavior.Initial Scale", 1.0f, state->initialScale);
    ReadVector2Table(this, "Emitter.Behavior.Initial Velocity", 0.0f, state->initialVelocity);
    ReadVector2Table(this, "Emitter.Behavior.Lifetime", 0.0f, state->lifetime);
    ReadFloatTable(this, "Emitter.Behavior.Emitter Shape.Line Properties.Width", 0.0f, state->lineWidth);
    ReadVector4Table(this, "Particle.Appearance.Acceleration", "Particle.Appearance.Acceleration Along Velocity",
                     state->acceleration);
    ReadVector2Table(this, "Particle.Appearance.Local Origin", 0.0f, state->localOrigin);
    {
        const IntegerProperty maximum("Emitter.Behavior.Maximum Particle Count", this, true);
        const std::uint32_t value = static_cast<std::uint32_t>(maximum.GetIntValue(0));
        // The value is compared as unsigned, so the result lies between 0 and MaxParticleCount:
        // 100 stays 100, 300 becomes 256, and a negative value wraps to a large one and also
        // becomes 256. The cast back to signed can't overflow after that.
        state->maximumParticleCount = static_cast<std::int32_t>(std::min(MaxParticleCount, value));
        const FloatProperty offset("Particle.Appearance.Offset Along Emit Direction", this, true);
        state->offsetAlongEmitDirection = offset.GetFloatValue(0.0f);
    }
    {
        const BooleanProperty angle("Emitter.Behavior.Align to Emit Angle", this, true);
        const BooleanProperty velocity("Emitter.Behavior.Align to Emit Velocity", this, true);
        const BooleanProperty offset("Emitter.Behavior.Align Along Emit Offset", this, true);
        // The three switches are exclusive in the state though not in the properties, and the
        // first one set wins: emit angle, then emit velocity, then emit offset. With velocity and
        // offset both on, the result is 2.
        state->rotationAlignment = angle.GetBoolValue(false)      ? 1
                                   : velocity.GetBoolValue(false) ? 2
                                   : offset.GetBoolValue(false)   ? 3
                                                                  : 0;
    }
    {
        const FloatKeyFrameProperty nonUniform("Particle.Appearance.Non-Uniform Scale", this, true);
        const FloatKeyFrameProperty uniform("Particle.Appearance.Uniform Scale", this, true);
        for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
            const float t = SampleTime(i);
            // Size takes channels 1 and 3 of the non-uniform curve and leaves channel 2 unread,
            // then multiplies both by the uniform scale at the same t. A non-uniform (2, 5, 3)
            // with a uniform 0.5 gives (1, 1.5). Each factor falls back to 1, so either curve can
            // be authored alone.
            state->size[i] =
                Vector2D(Channel(nonUniform, 1, t, 1.0f), Channel(nonUniform, 3, t, 1.0f)) * Channel(uniform, 1, t, 1.0f);
        }
    }
    ReadVector2Table(this, "Emitter.Behavior.Emitter Shape.Sphere Properties.Radius", 0.0f, state->sphereRadius);
    {
        const FloatKeyFrameProperty scale("Particle.Appearance.UV Scale", this, true);
        const FloatKeyFrameProperty offset("Particle.Appearance.UV Offset", this, true);
        for (std::uint32_t i = 0; i < ParticleTableSize; ++i) {
            const float t = SampleTime(i);
            // Scale goes in x and y, offset in z and w: a scale of (0.5, 0.25) with an offset of
            // (0, 0.75) is stored as (0.5, 0.25, 0, 0.75).
            state->textureTransform[i] = Vector4D(Channel(scale, 1, t, 0.0f), Channel(scale, 2, t, 0.0f),
                                                  Channel(offset, 1, t, 0.0f), Channel(offset, 2, t, 0.0f));
        }
    }
    ReadFloatTable(this, "Emitter.Time Scale", 0.0f, state->timeScale);
    // Filled whether or not the rally point is in use; that switch only sets its bit in the flags
    // word.
    ReadVector4Table(this, "Emitter.Behavior.Rally Point.Rally Point Offset",
                     "Emitter.Behavior.Rally Point.Rally Point Strength", state->rallyPoint);
    {
        static constexpr std::int32_t none[2] = {0, 0};
        const IntegerRangeProperty count("Emitter.Behavior.Initial Particle Count", this, true);
        const std::int32_t* const range = count.GetIntegerRangeValue(none);
        // The whole-number range is kept as a pair of floats, which is exact up to 16777216.
        state->initialParticleCount = Vector2D(static_cast<float>(range[0]), static_cast<float>(range[1]));
    }
    // This stays last because it is handed the whole state: a field written after it could not
    // count in what it sets up.
    ParticleSystem::SetUpdateFunction(*state);
}

} // namespace Kestrum
