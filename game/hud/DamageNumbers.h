#pragma once

#include "core/containers/SharedPtr.h"
#include "core/files/FilePath.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "game/services/DamageNumberService.h"

#include <cstdint>
#include <memory>

namespace Kestrum {

class BatchRenderer;
class InstanceBatch;
class IniSection;
class Material;
class Mesh;

// The tuning of the section "DamageNumbers" of the game's main settings file. Colours are packed 0xAARRGGBB.
struct DamageNumberSettings {
    static constexpr std::uint32_t MaxInstanceLimit = 65536;
    static constexpr std::uint32_t DefaultColour = 0xC8FFFFFFu;

    std::uint32_t maxInstances = 100;
    Vector3D gravity = Vector3D(0.0f, 0.0f, -980.0f);
    FilePath effectFile;
    FilePath fontTextureFile;
    Vector2D digitSize = Vector2D(20.0f, 15.0f);
    float launchSpeed = 500.0f;
    // tan(half the cone's angle): how far sideways a number may launch for each unit up.
    float coneSlope = 1.0f;
    float lifespan = 0.5f;
    std::uint32_t normalColour = DefaultColour;
    std::uint32_t criticalColour = DefaultColour;
    float criticalScaleFactor = 2.0f;
    float criticalScaleLimit = 5.0f;

    DamageNumberSettings();
    // A missing key keeps its value; so does a number that is not finite. "MaxInstances" is held to
    // 1..MaxInstanceLimit.
    void Read(const IniSection& section);
};

// One digit as the batch draws it: 16 bytes, little-endian whatever the host.
struct DamageDigit {
    float x = 0.0f;
    float z = 0.0f;
    // The scale x 255, held to 0..65535.
    std::uint16_t scale = 0;
    std::uint16_t digit = 0;
    std::uint32_t colour = 0;

    void Write(Vector4D& block) const;
    static DamageDigit Read(const Vector4D& block);
};

// A digit's movement, kept beside it and never drawn: 16 bytes, little-endian.
struct DamageDigitMotion {
    Vector3D velocity;
    float life = 0.0f;

    void Write(Vector4D& block) const;
    static DamageDigitMotion Read(const Vector4D& block);
};

// The floating damage numbers: every digit of every number is one instance of the batch "DamageNumbers", drawn
// in one instanced call with the material "DamageNumberMaterial". Digits fly up and sideways in the X/Z plane,
// fall back under gravity and vanish when their life ends; a full batch overwrites its oldest digit.
class DamageNumbers final : public DamageNumberService {
public:
    static constexpr const char* BatchName = "DamageNumbers";

    // Reads the settings (null: the defaults), builds the digit mesh and the material when there is a render
    // device, and registers the batch with batches (none: nothing is shown).
    DamageNumbers(const IniSection* section, BatchRenderer* batches);
    ~DamageNumbers() override;
    DamageNumbers(const DamageNumbers&) = delete;
    DamageNumbers& operator=(const DamageNumbers&) = delete;

    void Spawn(std::uint32_t amount, const Vector3D& position, std::uint32_t colour, float scale,
               bool showZero) override;
    std::uint32_t GetNormalColour() const override { return m_settings.normalColour; }
    std::uint32_t GetCriticalColour() const override { return m_settings.criticalColour; }
    float GetCriticalScaleFactor() const override { return m_settings.criticalScaleFactor; }
    float GetCriticalScaleLimit() const override { return m_settings.criticalScaleLimit; }

    // The depth every digit is drawn at ("kestrum_GlobalYPosition").
    void SetGlobalYPosition(float y);
    float GetGlobalYPosition() const { return m_globalY; }

    // The batch's callbacks: userData is the DamageNumbers.
    static bool IsDigitAlive(void* userData, const Vector4D* motion);
    static void UpdateDigit(void* userData, float frameSeconds, Vector4D* instance, Vector4D* motion);

    // The next number launches towards +X (the flag is process-wide and toggles with every number).
    static bool IsNextLaunchToPositiveX();

    const DamageNumberSettings& GetSettings() const { return m_settings; }
    InstanceBatch* GetBatch() const { return m_batch; }
    std::uint32_t GetLiveDigitCount() const;
    // Every digit added since creation, overwritten or not.
    std::uint64_t GetShownDigitCount() const { return m_shownDigits; }
    Mesh* GetDigitMesh() const { return m_mesh.get(); }
    Material* GetMaterial() const { return m_material.Get(); }

private:
    static void TickBatch(InstanceBatch& batch, float frameSeconds, void* userData);
    void BuildMesh();
    void BuildMaterial();
    void AddDigit(float x, float z, std::uint16_t scaleWord, std::uint32_t digit, std::uint32_t colour,
                  const Vector3D& velocity);

    DamageNumberSettings m_settings;
    std::unique_ptr<Mesh> m_mesh;
    SharedPtr<Material> m_material;
    BatchRenderer* m_batches = nullptr;
    InstanceBatch* m_batch = nullptr;
    float m_globalY = 0.0f;
    std::uint64_t m_shownDigits = 0;
};

} // namespace Kestrum
