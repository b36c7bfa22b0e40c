#pragma once

#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "fx/runtime/Property.h"
#include "game/level/campfire/CampfireTrack.h"
#include "render/device/Texture.h"
#include "render/particles/PrecipitationRenderer.h"

#include <cstdint>

namespace Kestrum {

// The texture a track's content text names, through the texture manager; empty for an empty text, for a text
// that would leave the content folder (rooted, a drive, a ".." segment; logged when a track name is given) and
// without a texture manager.
TextureHandle LoadTextureFromText(const char* text, const char* trackName);
// Asks the content load manager for that texture ahead of time; nothing for the texts LoadTextureFromText refuses.
void PrefetchTextureFromText(const char* text);

// The tiling factors of accumulated particulate for one factor t: (t, 2 t, 1 / t), with 0 for the reciprocal of 0.
Vector3D MakeParticulateTilingFactors(float tiling);
// Where fog starts and reaches full density from an authored density range: (1 - minimum, 1 - maximum).
Vector2D MakeFogDensityMinMax(float minimum, float maximum);

// The renderer's global parameters these tracks write. A value that is not finite is not written: the parameter
// keeps what was written last.
namespace CampfireEnvironment {
void WriteParameter(HString name, bool value);
void WriteParameter(HString name, float value);
void WriteParameter(HString name, const Vector2D& value);
void WriteParameter(HString name, const Vector3D& value);
void WriteParameter(HString name, const Vector4D& value);
void WriteParameter(HString name, TextureHandle value);
} // namespace CampfireEnvironment

// The colour look-up table when its window opens, the tint at every step. Outside live preview the values stay
// when the track ends or goes; a previewed moment's track clears the tint as it goes.
class Campfire_FxColorCorrection : public CampfireTrack {
public:
    static constexpr const char* kFxTypeName = "ColorCorrection";

    Campfire_FxColorCorrection(const Lumora::ComponentCreationRecord& creation, void* userData);
    ~Campfire_FxColorCorrection() override;

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;
    void Start() override;
    void PrecacheContent(bool immediately) override;

    void ApplyLut();
    void ApplyTint();

private:
    Lumora::StringProperty m_lut;
    Lumora::ColorARGBKeyFrameProperty m_tintColor;
};

// Six fog parameters at its start, every step, its end and on any edit. The properties are bound once; the runtime
// rebinds them when a preview edit changes the definition.
class Campfire_FxFog : public FxComponentBase {
public:
    static constexpr const char* kFxTypeName = "Fog";

    Campfire_FxFog(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;
    void Start() override;
    void Stop() override;

    void ApplyFog();

private:
    Lumora::ColorARGBKeyFrameProperty m_color;
    Lumora::FloatProperty m_distanceOffset;
    Lumora::FloatRangeProperty m_densityRange;
    Lumora::FloatProperty m_globalDensity;
    Lumora::FloatProperty m_heightFalloff;
    Lumora::FloatProperty m_heightOffset;
};

// Twelve float lighting parameters. Every step writes all but the indirect volume's cell size, which only an edit
// in live preview writes.
class Campfire_FxGlobalLighting : public FxComponentBase {
public:
    static constexpr const char* kFxTypeName = "GlobalLighting";
    static constexpr std::uint32_t ParameterCount = 12;
    static constexpr std::uint32_t CellSizeIndex = 9;

    Campfire_FxGlobalLighting(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;

    void ApplyParameter(std::uint32_t index);
    static const char* GetPropertyName(std::uint32_t index);
    static const char* GetParameterName(std::uint32_t index);

private:
    Lumora::FloatProperty m_ambientOcclusionDarkness;
    Lumora::FloatProperty m_ambientOcclusionFarRange;
    Lumora::FloatProperty m_ambientOcclusionNearRange;
    Lumora::FloatProperty m_ambientOcclusionRadius;
    Lumora::FloatProperty m_bloomFilterWidth;
    Lumora::FloatProperty m_bloomThreshold;
    Lumora::FloatProperty m_directLightingScale;
    Lumora::FloatProperty m_edgeDensity;
    Lumora::FloatProperty m_indirectLightingScale;
    Lumora::FloatProperty m_indirectVolumeCellSize;
    Lumora::FloatProperty m_injectionBias;
    Lumora::FloatProperty m_keyLightShadowDistance;
    Lumora::FloatProperty* m_parameters[ParameterCount];
};

// Blends the precipitation renderer's settings from what they were when its window opened to its own over the
// window, and leaves its own at the end.
class Campfire_FxPrecipitation : public FxComponentBase {
public:
    static constexpr const char* kFxTypeName = "Precipitation";

    Campfire_FxPrecipitation(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;
    void Start() override;
    void Stop() override;
    void PrecacheContent(bool immediately) override;

    void ReadSettings();
    const PrecipitationSettings& GetSavedSettings() const { return m_from; }
    const PrecipitationSettings& GetTargetSettings() const { return m_target; }

private:
    PrecipitationSettings m_from;
    PrecipitationSettings m_target;
};

// The texture and tiling of particulate accumulated on surfaces, at its start, every step, its end, after it,
// on a reset and on any edit.
class Campfire_FxParticulateAccumulation : public FxComponentBase {
public:
    static constexpr const char* kFxTypeName = "ParticulateAccumulation";

    Campfire_FxParticulateAccumulation(const Lumora::ComponentCreationRecord& creation, void* userData);

    const char* GetTypeName() const override { return kFxTypeName; }
    bool OnPropertyChanged(const char* propertyName) override;
    void Update(float dt) override;
    void Start() override;
    void Stop() override;
    bool UpdateStopped(float dt, bool inRange) override;
    void Reset() override;
    void PrecacheContent(bool immediately) override;

    void Apply();

private:
    // Looks the texture up again (at the start, on a reset and on edits, logging a refused text) or reuses the one
    // found last (the steps between).
    void ApplyAndReport(bool lookUp);

    Lumora::StringProperty m_textureName;
    Lumora::FloatProperty m_tiling;
    TextureHandle m_texture;
};

} // namespace Kestrum
