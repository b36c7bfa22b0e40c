/*
 * Drives scene-wide rendering settings while a moment plays: colour correction, fog, lighting,
 * precipitation and accumulated particles. Most tracks read their properties and pass them through
 * the WriteParameter overloads into the scene manager's global material parameters, while
 * precipitation hands a whole settings block to its renderer. These targets are shared, so when
 * two tracks write the same one, the later write stands. Ending a track does not bring back
 * earlier values; the one cleanup is the tint, cleared when a previewed moment's track is
 * destroyed. Textures named in properties can be requested early through PrecacheContent and are
 * fetched when applied.
 */
#include "game/level/campfire/CampfireEnvironmentTracks.h"

#include "core/content/ContentId.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/FilePath.h"
#include "core/text/String.h"
#include "game/level/CorvaneKdTreeSceneManager.h"
#include "game/level/campfire/CampfireMoment.h"
#include "render/device/RenderDevice.h"
#include "render/draw/TextureManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {
namespace {

// Made on the first call and kept, which avoids building the name again for each prefetch.
const HString& EnvironmentTextureType()
{
    static const HString name("Texture");
    return name;
}

// The content file a track's text names; invalid for an empty text or one that leaves the content folder.
FilePath EnvironmentContentPath(const char* text, const char* trackName)
{
    // An empty text is a normal "no texture" setting, so it returns without a message.
    if (!text || !*text)
        return FilePath();
    const FilePath path = MakeContentPath(String(text));
    // A null track name silences the message. Prefetching and the repeated particulate writes use
    // that, so a refused path is not reported over and over.
    if (!path.IsValid() && trackName)
        std::fprintf(stderr, "Campfire: %s texture \"%s\" refused: it lies outside the content folder\n", trackName,
                     text);
    return path;
}

bool EnvironmentFinite(const float value) { return std::isfinite(value); }

// Groups the names so that one function-local static builds them together on first use, not during
// static initialisation and not on each write.
struct FogParameterNames {
    HString color{"FogColor"};
    HString distanceOffset{"FogDistanceOffset"};
    HString densityMinMax{"FogDensityMinMax"};
    HString globalDensity{"FogGlobalDensity"};
    HString heightFalloff{"FogHeightFalloff"};
    HString heightOffset{"FogHeightOffset"};
};

const FogParameterNames& FogNames()
{
    static const FogParameterNames names;
    return names;
}

struct ColorCorrectionParameterNames {
    HString lut{"ColorCorrectionLUT"};
    HString useLut{"UseColorCorrectionLUT"};
    HString tint{"ColorCorrectionTintColor"};
};

const ColorCorrectionParameterNames& ColorCorrectionNames()
{
    static const ColorCorrectionParameterNames names;
    return names;
}

struct ParticulateParameterNames {
    HString texture{"ParticulateAccumulationTexture"};
    HString tiling{"ParticulateTilingFactors"};
};

const ParticulateParameterNames& ParticulateNames()
{
    static const ParticulateParameterNames names;
    return names;
}

// The index ties four lists together: these names, LightingParameterNames, the constructor's
// initialisers and m_parameters. Index 7, for example, is "Cartoon Rendering.Edge Density" here,
// "EdgeDensity" there and m_edgeDensity in the track. Adding or moving an entry means changing
// them all in step.
const char* const LightingPropertyNames[Campfire_FxGlobalLighting::ParameterCount] = {
    "Ambient Occlusion.Darkness",
    "Ambient Occlusion.Far Range",
    "Ambient Occlusion.Near Range",
    "Ambient Occlusion.Radius",
    "Bloom.Filter Width",
    "Bloom.Threshold",
    "Indirect Lighting.Direct Lighting Scale",
    "Cartoon Rendering.Edge Density",
    "Indirect Lighting.Indirect Lighting Scale",
    "Indirect Lighting.Indirect Volume Cell Size",
    "Indirect Lighting.Injection Bias",
    "Shadows.Key Light Shadow Distance",
};

// Must stay in the order of LightingPropertyNames, since a value read by index there is written
// under the same index here.
const char* const LightingParameterNames[Campfire_FxGlobalLighting::ParameterCount] = {
    "AmbientOcclusionDarkness", "AmbientOcclusionFarRange", "AmbientOcclusionNearRange", "AmbientOcclusionRadius",
    "BloomFilterWidth",         "BloomThreshold",           "DirectLightingScale",       "EdgeDensity",
    "IndirectLightingScale",    "IndirectVolumeCellSize",   "InjectionBias",             "KeyLightShadowDistance",
};

// Does not check the index; ApplyParameter does so before calling.
const HString& LightingParameter(const std::uint32_t index)
{
    // The entries are written out one by one, so a larger ParameterCount needs new ones here as
    // well.
    static const HString names[Campfire_FxGlobalLighting::ParameterCount] = {
        HString(LightingParameterNames[0]), HString(LightingParameterNames[1]),  HString(LightingParameterNames[2]),
        HString(LightingParameterNames[3]), HString(LightingParameterNames[4]),  HString(LightingParameterNames[5]),
        HString(LightingParameterNames[6]), HString(LightingParameterNames[7]),  HString(LightingParameterNames[8]),
        HString(LightingParameterNames[9]), HString(LightingParameterNames[10]), HString(LightingParameterNames[11]),
    };
    return names[index];
}

} // namespace

TextureHandle LoadTextureFromText(const char* text, const char* trackName)
{
    // An empty handle comes back for an empty text, a refused path or a missing texture manager,
    // so callers need a single IsEmpty test.
    const FilePath path = EnvironmentContentPath(text, trackName);
    TextureManager* const textures = path.IsValid() ? TextureManager::GetCurrent() : nullptr;
    return textures ? textures->GetTexture(path) : TextureHandle();
}

void PrefetchTextureFromText(const char* text)
{
    // Passes no track name, because a bad path is reported when the track itself loads the
    // texture.
    const FilePath path = EnvironmentContentPath(text, nullptr);
    if (!path.IsValid())
        return;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->Load(EnvironmentTextureType(), ContentId(path));
}

Vector3D MakeParticulateTilingFactors(const float tiling)
{
    // A reciprocal of no tiling would put an infinity into the shaders' constants.
    const bool nonZero = std::fabs(tiling) >= 1.1920929e-7f;
    // A tiling of 4 gives (4, 8, 0.25), and a tiling of 0 gives (0, 0, 0).
    return Vector3D(tiling, 2.0f * tiling, nonZero ? 1.0f / tiling : 0.0f);
}

Vector2D MakeFogDensityMinMax(const float minimum, const float maximum)
{
    // Turns each bound round but keeps their places, so x still comes from the minimum. A range of
    // 0.2 to 0.9 becomes roughly (0.8, 0.1).
    return Vector2D(1.0f - minimum, 1.0f - maximum);
}

namespace CampfireEnvironment {

void WriteParameter(const HString name, const bool value) { CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, value); }

void WriteParameter(const HString name, const float value)
{
    // A value that is not finite is dropped, so the parameter keeps what was last written instead
    // of passing a NaN to the materials.
    if (EnvironmentFinite(value))
        CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, value);
}

void WriteParameter(const HString name, const Vector2D& value)
{
    // One bad component drops the whole vector, so a parameter does not end up mixing new and old
    // components. The larger overloads do the same.
    if (EnvironmentFinite(value.x) && EnvironmentFinite(value.y))
        CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, value);
}

void WriteParameter(const HString name, const Vector3D& value)
{
    if (EnvironmentFinite(value.x) && EnvironmentFinite(value.y) && EnvironmentFinite(value.z))
        CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, value);
}

void WriteParameter(const HString name, const Vector4D& value)
{
    if (EnvironmentFinite(value.x) && EnvironmentFinite(value.y) && EnvironmentFinite(value.z) &&
        EnvironmentFinite(value.w))
        CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, value);
}

void WriteParameter(const HString name, const TextureHandle value)
{
    CorvaneKdTreeSceneManager::SetGlobalMaterialParameter(name, value);
}

} // namespace CampfireEnvironment

using CampfireEnvironment::WriteParameter;

// Colour correction.

Campfire_FxColorCorrection::Campfire_FxColorCorrection(const Lumora::ComponentCreationRecord& creation,
                                                       void* userData)
    : CampfireTrack(creation, userData)
    , m_lut("LUT", this, true)
    , m_tintColor("Tint Color", this, true)
{
}

Campfire_FxColorCorrection::~Campfire_FxColorCorrection()
{
    // A previewed scene does not leave its tint behind in the editor's view.
    const CampfireMoment* const moment = GetMoment();
    // Outside a preview the tint is left as last written, so it outlives the track.
    if (moment && moment->IsPreviewing())
        WriteParameter(ColorCorrectionNames().tint, Vector4D(0.0f, 0.0f, 0.0f, 0.0f));
}

void Campfire_FxColorCorrection::ApplyLut()
{
    const char* const text = m_lut.GetStringValue("");
    const TextureHandle texture = LoadTextureFromText(text, "colour correction");
    // The texture and its switch are written as a pair: an empty or refused LUT also turns the
    // lookup off, so an empty handle is not left switched on.
    WriteParameter(ColorCorrectionNames().lut, texture);
    WriteParameter(ColorCorrectionNames().useLut, !texture.IsEmpty());
}

void Campfire_FxColorCorrection::ApplyTint()
{
    // Sampled at the track's own time, so a key-framed tint changes over the window. That is why
    // Update repeats this while the LUT is applied at Start and on edits.
    const std::uint32_t colour = m_tintColor.SampleColorAtComponentTime(0, 0);
    WriteParameter(ColorCorrectionNames().tint, ColorFromARGB(colour));
}

void Campfire_FxColorCorrection::Start()
{
    // The tint is not written here; it first appears with the first Update.
    ApplyLut();
    std::fprintf(stderr, "Campfire: colour correction LUT \"%s\"\n", m_lut.GetStringValue(""));
}

void Campfire_FxColorCorrection::Update(float) { ApplyTint(); }

bool Campfire_FxColorCorrection::OnPropertyChanged(const char* const propertyName)
{
    if (!propertyName)
        return false;
    // The two known properties are applied at once and reported as handled; another name, or null,
    // returns false.
    if (std::strcmp(propertyName, "LUT") == 0) {
        ApplyLut();
        return true;
    }
    if (std::strcmp(propertyName, "Tint Color") == 0) {
        ApplyTint();
        return true;
    }
    return false;
}

void Campfire_FxColorCorrection::PrecacheContent(bool) { PrefetchTextureFromText(m_lut.GetStringValue("")); }

// Fog.

Campfire_FxFog::Campfire_FxFog(const Lumora::ComponentCreationRecord& creation, void*)
    : FxComponentBase(creation)
    , m_color("Color", this, true)
    , m_distanceOffset("Distance Offset", this, true)
    , m_densityRange("Density Range", this, true)
    , m_globalDensity("Global Density", this, true)
    , m_heightFalloff("Height Falloff", this, true)
    , m_heightOffset("Height Offset", this, true)
{
}

void Campfire_FxFog::ApplyFog()
{
    const FogParameterNames& names = FogNames();
    // The colour is unpacked to four components, but the fog parameter takes three, so alpha is
    // dropped.
    const Vector4D rgba = ColorFromARGB(m_color.SampleColorAtComponentTime(0, 0));
    WriteParameter(names.color, Vector3D(rgba.x, rgba.y, rgba.z));
    WriteParameter(names.distanceOffset, m_distanceOffset.GetFloatValue(0.0f));
    // Used when the density range is not bound. It comes out of MakeFogDensityMinMax as (1, 0).
    static const float unbound[2] = {0.0f, 1.0f};
    const float* const range = m_densityRange.GetFloatRangeValue(unbound);
    WriteParameter(names.densityMinMax, MakeFogDensityMinMax(range[0], range[1]));
    WriteParameter(names.globalDensity, m_globalDensity.GetFloatValue(0.0f));
    WriteParameter(names.heightFalloff, m_heightFalloff.GetFloatValue(0.0f));
    WriteParameter(names.heightOffset, m_heightOffset.GetFloatValue(0.0f));
}

void Campfire_FxFog::Start()
{
    ApplyFog();
    std::fprintf(stderr, "Campfire: fog starts at global density %g\n",
                 static_cast<double>(m_globalDensity.GetFloatValue(0.0f)));
}

void Campfire_FxFog::Update(float) { ApplyFog(); }

// Writes the values once more at the end, and they stay in force after the track has stopped.
void Campfire_FxFog::Stop() { ApplyFog(); }

bool Campfire_FxFog::OnPropertyChanged(const char*)
{
    // The name is ignored because one pass rewrites the full set of fog parameters.
    ApplyFog();
    return true;
}

// Global lighting.

Campfire_FxGlobalLighting::Campfire_FxGlobalLighting(const Lumora::ComponentCreationRecord& creation, void*)
    : FxComponentBase(creation)
    , m_ambientOcclusionDarkness(LightingPropertyNames[0], this, true)
    , m_ambientOcclusionFarRange(LightingPropertyNames[1], this, true)
    , m_ambientOcclusionNearRange(LightingPropertyNames[2], this, true)
    , m_ambientOcclusionRadius(LightingPropertyNames[3], this, true)
    , m_bloomFilterWidth(LightingPropertyNames[4], this, true)
    , m_bloomThreshold(LightingPropertyNames[5], this, true)
    , m_directLightingScale(LightingPropertyNames[6], this, true)
    , m_edgeDensity(LightingPropertyNames[7], this, true)
    , m_indirectLightingScale(LightingPropertyNames[8], this, true)
    , m_indirectVolumeCellSize(LightingPropertyNames[9], this, true)
    , m_injectionBias(LightingPropertyNames[10], this, true)
    , m_keyLightShadowDistance(LightingPropertyNames[11], this, true)
    , m_parameters{&m_ambientOcclusionDarkness, &m_ambientOcclusionFarRange, &m_ambientOcclusionNearRange,
                   &m_ambientOcclusionRadius,   &m_bloomFilterWidth,         &m_bloomThreshold,
                   &m_directLightingScale,      &m_edgeDensity,              &m_indirectLightingScale,
                   &m_indirectVolumeCellSize,   &m_injectionBias,            &m_keyLightShadowDistance}
{
}

const char* Campfire_FxGlobalLighting::GetPropertyName(const std::uint32_t index)
{
    // An index past the end gives an empty string, not null, so the result can be compared or
    // printed directly.
    return index < ParameterCount ? LightingPropertyNames[index] : "";
}

const char* Campfire_FxGlobalLighting::GetParameterName(const std::uint32_t index)
{
    return index < ParameterCount ? LightingParameterNames[index] : "";
}

void Campfire_FxGlobalLighting::ApplyParameter(const std::uint32_t index)
{
    // This check guards both the name table and m_parameters. An unbound property writes 0.
    if (index < ParameterCount)
        WriteParameter(LightingParameter(index), m_parameters[index]->GetFloatValue(0.0f));
}

void Campfire_FxGlobalLighting::Update(float)
{
    for (std::uint32_t index = 0; index < ParameterCount; ++index) {
        // The parameter at CellSizeIndex is kept out of the per-frame writes; OnPropertyChanged
        // still writes it when its property is edited.
        if (index != CellSizeIndex)
            ApplyParameter(index);
    }
}

bool Campfire_FxGlobalLighting::OnPropertyChanged(const char* const propertyName)
{
    if (!propertyName)
        return false;
    for (std::uint32_t index = 0; index < ParameterCount; ++index) {
        // The position of the matching name is the index to write, so an edit touches that one
        // parameter and leaves the other eleven alone.
        if (std::strcmp(propertyName, LightingPropertyNames[index]) == 0) {
            ApplyParameter(index);
            return true;
        }
    }
    return false;
}

// Precipitation.

Campfire_FxPrecipitation::Campfire_FxPrecipitation(const Lumora::ComponentCreationRecord& creation, void*)
    : FxComponentBase(creation)
{
    // Fills m_target, texture included, during construction, so that Start and Update do not have
    // to read properties.
    ReadSettings();
}

void Campfire_FxPrecipitation::ReadSettings()
{
    // A default-built block supplies the fallbacks, so an unbound property keeps the renderer's
    // normal value and not zero.
    const PrecipitationSettings defaults;
    // The property objects here are temporary and their values are copied into m_target, so a
    // later edit shows up only after another ReadSettings. Finiteness is checked here because
    // these values do not pass through WriteParameter.
    const auto readFloat = [this](const char* name, const float fallback) {
        const Lumora::FloatProperty property(name, this, true);
        const float value = property.GetFloatValue(fallback);
        return std::isfinite(value) ? value : fallback;
    };
    m_target.alpha = readFloat("Alpha", defaults.alpha);
    m_target.cameraMovementFactor = readFloat("Camera Movement Factor", defaults.cameraMovementFactor);
    m_target.density = readFloat("Density", defaults.density);
    m_target.fallVelocity = readFloat("Fall Velocity", defaults.fallVelocity);
    m_target.forwardOffset = readFloat("Forward Offset", defaults.forwardOffset);
    m_target.length = readFloat("Length", defaults.length);
    {
        const Lumora::IntegerProperty images("Sub Image Count", this, true);
        // Kept signed until it has been tested: cast straight away, -1 would become 4294967295
        // images.
        const std::int32_t count = images.GetIntValue(static_cast<std::int32_t>(defaults.subImageCount));
        // A count below one has no images to pick from.
        m_target.subImageCount = count >= 1 ? static_cast<std::uint32_t>(count) : defaults.subImageCount;
    }
    {
        const Lumora::StringProperty texture("Texture", this, true);
        m_target.texture = LoadTextureFromText(texture.GetStringValue(""), "precipitation");
    }
    m_target.turbulence = readFloat("Turbulence", defaults.turbulence);
    m_target.width = readFloat("Width", defaults.width);
}

void Campfire_FxPrecipitation::Start()
{
    PrecipitationRenderer* const precipitation = CorvaneKdTreeSceneManager::GetPrecipitationRenderer();
    // Takes whatever is in force at this moment as the starting point, so a track that follows
    // another blends on from where that one left off. Without a renderer it falls back to default
    // settings.
    m_from = precipitation ? precipitation->GetSettings() : PrecipitationSettings();
    std::fprintf(stderr, "Campfire: precipitation blends from density %g to %g\n", static_cast<double>(m_from.density),
                 static_cast<double>(m_target.density));
}

void Campfire_FxPrecipitation::Update(float)
{
    if (PrecipitationRenderer* const precipitation = CorvaneKdTreeSceneManager::GetPrecipitationRenderer())
        precipitation->SetSettings(PrecipitationSettings::Blend(m_from, m_target, GetCurrentNormalizedTime()));
}

void Campfire_FxPrecipitation::Stop()
{
    // The last Update may fall short of the end of the window, so the target is set exactly here.
    // It stays in force afterwards.
    if (PrecipitationRenderer* const precipitation = CorvaneKdTreeSceneManager::GetPrecipitationRenderer())
        precipitation->SetSettings(m_target);
}

bool Campfire_FxPrecipitation::OnPropertyChanged(const char*)
{
    ReadSettings();
    // Shows the edited target at once. If the track is running, the next Update returns to the
    // blend from m_from.
    if (PrecipitationRenderer* const precipitation = CorvaneKdTreeSceneManager::GetPrecipitationRenderer())
        precipitation->SetSettings(m_target);
    return true;
}

void Campfire_FxPrecipitation::PrecacheContent(bool)
{
    // The texture text is not kept as a member, so the property is looked up again.
    const Lumora::StringProperty texture("Texture", this, true);
    PrefetchTextureFromText(texture.GetStringValue(""));
}

// Particulate accumulation.

Campfire_FxParticulateAccumulation::Campfire_FxParticulateAccumulation(const Lumora::ComponentCreationRecord& creation,
                                                                       void*)
    : FxComponentBase(creation)
    , m_textureName("Texture", this, true)
    , m_tiling("Tiling Factor", this, true)
{
}

void Campfire_FxParticulateAccumulation::Apply()
{
    // The quiet form for repeated calls: it reuses the texture already held and logs nothing about
    // the path.
    ApplyAndReport(false);
}

void Campfire_FxParticulateAccumulation::ApplyAndReport(const bool lookUp)
{
    // A lookup happens on request or while no texture is held. An edited texture name therefore
    // needs a call with lookUp set, as Start, Reset and OnPropertyChanged make.
    if (lookUp || m_texture.IsEmpty()) {
        m_texture = LoadTextureFromText(m_textureName.GetStringValue(""), lookUp ? "particulate accumulation" : nullptr);
        if (m_texture.IsEmpty())
            m_texture = CorvaneKdTreeSceneManager::GetNullTexture();
    }
    WriteParameter(ParticulateNames().texture, m_texture);
    // The tiling is read afresh on each call, unlike the texture. Unbound, it is 0 and gives a
    // zero vector.
    WriteParameter(ParticulateNames().tiling, MakeParticulateTilingFactors(m_tiling.GetFloatValue(0.0f)));
}

void Campfire_FxParticulateAccumulation::Start()
{
    // Looks the texture up again even if one is held from an earlier run, and reports a refused
    // path.
    ApplyAndReport(true);
    std::fprintf(stderr, "Campfire: particulate accumulation \"%s\" with tiling %g\n", m_textureName.GetStringValue(""),
                 static_cast<double>(m_tiling.GetFloatValue(0.0f)));
}

void Campfire_FxParticulateAccumulation::Update(float) { Apply(); }

void Campfire_FxParticulateAccumulation::Stop() { Apply(); }

bool Campfire_FxParticulateAccumulation::UpdateStopped(float, bool)
{
    // Keeps writing both parameters after the window has closed, so the accumulation holds for as
    // long as this is called.
    Apply();
    return false;
}

void Campfire_FxParticulateAccumulation::Reset() { ApplyAndReport(true); }

bool Campfire_FxParticulateAccumulation::OnPropertyChanged(const char*)
{
    // Does not check which property changed: an edit to the tiling also repeats the texture
    // lookup.
    ApplyAndReport(true);
    return true;
}

void Campfire_FxParticulateAccumulation::PrecacheContent(bool) { PrefetchTextureFromText(m_textureName.GetStringValue("")); }

} // namespace Kestrum
