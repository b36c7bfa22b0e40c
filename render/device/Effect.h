#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "platform/gfx/GfxEffect.h"
#include "render/device/BaseGraphicsObject.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

class Matrix3x4;
class Matrix4D;
class SyncFile;
class Vector2D;
class Vector3D;
class Vector4D;

using EffectParameterHandle = Gfx::EffectHandle;

class EffectParameter {
public:
    EffectParameter() = default;
    EffectParameter(Gfx::Effect* effect, EffectParameterHandle handle) : m_effect(effect), m_handle(handle) {}

    Gfx::Effect* GetEffect() const { return m_effect; }
    EffectParameterHandle GetHandle() const { return m_handle; }

    // False when there is no effect or nothing was set (the null handle sets nothing).
    bool SetTexture(TextureHandle texture) const;
    bool SetBool(bool value) const;
    bool SetFloat(float value) const;
    bool SetFloatArray(const float* values, std::uint32_t count) const;
    bool SetInt(std::int32_t value) const;
    bool SetIntArray(const std::int32_t* values, std::uint32_t count) const;
    bool SetMatrix3x4(const float values[12]) const;
    bool SetMatrix3x4Array(const Matrix3x4* values, std::uint32_t count) const;
    template <MemoryBudgets::Type Budget>
    bool SetMatrix3x4Array(const Vector<Matrix3x4, Budget>& matrices) const
    {
        return SetMatrix3x4Array(matrices.GetData(), matrices.GetSize());
    }
    bool SetMatrix4D(const Matrix4D& value) const;
    bool SetVector2D(const Vector2D& value) const;
    bool SetVector2DArray(const Vector2D* values, std::uint32_t count) const;
    bool SetVector3D(const Vector3D& value) const;
    bool SetVector3DArray(const Vector3D* values, std::uint32_t count) const;
    bool SetVector4D(const Vector4D& value) const;
    bool SetVector4DArray(const Vector4D* values, std::uint32_t count) const;

private:
    Gfx::Effect* m_effect = nullptr;
    EffectParameterHandle m_handle = 0;
};

class Effect;

// One pass of a running technique: index in the low 16 bits, count in the high 16.
class EffectPass {
public:
    EffectPass() = default;
    EffectPass(Effect* effect, std::uint32_t index, std::uint32_t count)
        : m_effect(effect), m_value((index & 0xFFFF) | (count << 16)) {}

    explicit operator bool() const { return m_effect != nullptr; }
    std::uint32_t GetIndex() const { return m_value & 0xFFFF; }
    std::uint32_t GetCount() const { return m_value >> 16; }
    bool BeginPass() const;
    void Commit() const;
    // Ends the pass and unbinds every texture it bound.
    void EndPass() const;
    EffectPass Next() const;

private:
    Effect* m_effect = nullptr;
    std::uint32_t m_value = 0;
};

// A compiled effect: parameters found by semantic, valid techniques by name.
class Effect : public BaseGraphicsObject, public RefCounted {
public:
    // Takes the effect's reference (it may be null: every operation then does nothing).
    Effect(Gfx::Effect* effect, const String& name, std::uint32_t dataSize);
    ~Effect() override;

    void OnLostDevice() override;
    void OnResetDevice() override;

    void SetTechnique(EffectParameterHandle technique);
    EffectPass Begin();
    void End();
    void UnbindTextures();

    EffectParameter GetParameterHandle(HString semantic) const;
    EffectParameterHandle GetTechniqueHandle(HString name) const;

    void SetTexture(HString semantic, TextureHandle texture) { GetParameterHandle(semantic).SetTexture(texture); }
    void SetMatrix4D(HString semantic, const Matrix4D& value) { GetParameterHandle(semantic).SetMatrix4D(value); }
    void SetVector4D(HString semantic, const Vector4D& value) { GetParameterHandle(semantic).SetVector4D(value); }
    void SetColor4(HString semantic, const float color[4]);

    // By the parameter's own name rather than its semantic; a name the effect lacks sets nothing.
    EffectParameter GetParameterByName(HString name) const;
    void SetFloatByName(HString name, float value) { GetParameterByName(name).SetFloat(value); }
    void SetVector4ByName(HString name, const Vector4D& value) { GetParameterByName(name).SetVector4D(value); }
    void SetMatrixByName(HString name, const Matrix4D& value) { GetParameterByName(name).SetMatrix4D(value); }

    Gfx::Effect* GetNativeEffect() const { return m_effect; }
    const String& GetName() const { return m_name; }
    std::uint32_t GetDataSize() const { return m_dataSize; }
    EffectParameterHandle GetCurrentTechnique() const { return m_currentTechnique; }
    // Unique to this effect for the life of the process (never 0), so that handles cached for an effect
    // are not taken for those of a later one made at the same address.
    std::uint64_t GetSerial() const { return m_serial; }

private:
    void RegisterSemantics();
    void RegisterTechniques();

    HashTable<HString, EffectParameterHandle, MemoryBudgets::Rendering> m_semantics;
    HashTable<HString, EffectParameterHandle, MemoryBudgets::Rendering> m_names;
    HashTable<HString, EffectParameterHandle, MemoryBudgets::Rendering> m_techniques;
    Gfx::Effect* m_effect;
    String m_name;
    std::uint32_t m_dataSize;
    EffectParameterHandle m_currentTechnique = 0;
    const std::uint64_t m_serial;
};

// The one state manager of the device: passes effects' state changes on, remembering the cull mode and
// the texture stages effects bound, so that those can be unbound after each pass.
class D3D9EffectStateManager : public Gfx::EffectStateManager {
public:
    static constexpr std::uint32_t StageCount = 512;

    explicit D3D9EffectStateManager(Gfx::Device& device) : m_device(device) {}

    std::uint32_t AddRef() override { return ++m_references; }
    std::uint32_t Release() override;
    std::uint32_t SetRenderState(std::uint32_t state, std::uint32_t value) override;
    std::uint32_t SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    std::uint32_t SetTexture(std::uint32_t stage, Gfx::Texture* texture) override;
    std::uint32_t SetProgram(Gfx::Program* program) override;

    void FlipCullMode();
    void UnbindTextures();
    void ClearTextureMarks();
    void RestoreDefaultStates();

    std::uint32_t GetCullMode() const { return m_cullMode; }
    const Vector<std::uint32_t, MemoryBudgets::Rendering>& GetBoundStages() const { return m_boundStages; }

private:
    ~D3D9EffectStateManager() override = default;

    std::uint32_t m_references = 1;
    Gfx::Device& m_device;
    Vector<std::uint32_t, MemoryBudgets::Rendering> m_boundStages;
    std::uint8_t m_stageMarks[StageCount] = {};
    std::uint32_t m_cullMode = 1; // none
};

// An effect source's key: the file and its macro pairs.
class EffectKey {
public:
    struct Macro {
        HString name;
        HString value;
        bool operator==(const Macro& other) const = default;
    };

    EffectKey() = default;
    explicit EffectKey(FilePath path) : m_path(path) {}
    // From the text ToString gives: "EffectFilename" (any letter case) names the content file, every other
    // entry is a macro. A text that does not parse as a table gives the empty key.
    explicit EffectKey(const String& text);

    FilePath GetPath() const { return m_path; }
    const Vector<Macro, MemoryBudgets::Rendering>& GetMacros() const { return m_macros; }
    // Keeps the pairs sorted by name, then value, so that the order they are added in does not matter;
    // a pair added twice is held twice.
    void AddMacro(HString name, HString value);
    bool operator==(const EffectKey& other) const;
    // "(EffectFilename=<absolute file name>, NAME=value, ...)".
    String ToString() const;

private:
    FilePath m_path;
    Vector<Macro, MemoryBudgets::Rendering> m_macros;
};

// A material's compile macros, sorted, with a hash over every name and value.
class EffectMacros {
public:
    static constexpr std::uint32_t MaxTextLength = 0x2000000;

    // A UInt32 count and that many (name, value) strings. False on a short or malformed record.
    bool Read(SyncFile& file);
    void Add(HString name, HString value);
    std::uint32_t GetCount() const { return m_macros.GetSize(); }
    const Vector<EffectKey::Macro, MemoryBudgets::Rendering>& GetMacros() const { return m_macros; }
    std::uint32_t GetHash() const { return m_hash; }
    bool operator==(const EffectMacros& other) const;

private:
    void Sort();

    Vector<EffectKey::Macro, MemoryBudgets::Rendering> m_macros;
    std::uint32_t m_hash = 0;
};

class EffectCache;

// Resolves includes through the file manager and keeps their bytes in the cache.
class D3D9IncludeHandler : public Gfx::EffectIncludeHandler {
public:
    D3D9IncludeHandler(EffectCache& cache, FilePath path) : m_cache(cache), m_path(path) {}
    bool Open(const char* name, const void* parentData, const void*& data, std::uint32_t& size) override;
    void Close(const void*) override {}

private:
    EffectCache& m_cache;
    FilePath m_path;
};

// The macros a compile sees: the pairs, then the platform and build switches.
std::vector<Gfx::EffectMacro> BuildEffectMacros(const Vector<EffectKey::Macro, MemoryBudgets::Rendering>& pairs,
                                                std::uint32_t platformIndex, std::uint32_t buildIndex);

} // namespace Kestrum
