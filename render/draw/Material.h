#pragma once

#include "core/containers/SharedPtr.h"
#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "render/device/Texture.h"
#include "render/draw/MaterialParameter.h"
#include "render/draw/RenderTags.h"

#include <cstdint>

namespace Kestrum {

class Effect;
class IniSection;
class SyncFile;

// An effect, the render tags of the passes it is drawn in, and named values pushed into the effect.
class Material : public RefCounted {
public:
    struct Parameter {
        HString name;
        IMaterialParameter* parameter;
    };

    Material();
    Material(const String& name, HString renderTag, Effect* effect);
    ~Material() override;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    void SetBool(HString name, bool value);
    void SetFloat(HString name, float value);
    void SetInt(HString name, std::int32_t value);
    void SetVector2D(HString name, const Vector2D& value);
    void SetVector3D(HString name, const Vector3D& value);
    void SetVector4D(HString name, const Vector4D& value);
    void SetMatrix4D(HString name, const Matrix4D& value);
    void SetTexture(HString name, TextureHandle value);
    void SetIndirect(HString name, HString source);

    IMaterialParameter* FindParameter(HString name) const;
    void RemoveParameter(HString name);
    void AddParameter(HString name, IMaterialParameter* parameter);
    void ClearParameters();
    void Reset();

    // Reads a value from its text: vectors, numbers, bools, {global} names, texture paths, surface names.
    void SetParameterFromText(HString name, const String& text);
    void LoadFromSection(const IniSection& section);
    // One material record of mesh or level data: 0, or -1 (and the material reset) on failure.
    std::int32_t Load(SyncFile& file);

    Material* Clone() const;
    void ApplyParameters(Effect& effect) const;
    bool IsEqual(const Material& other) const;
    // A hash of what IsEqual compares exactly, so that equal materials hash alike.
    std::uint32_t GetExactHash() const;

    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }
    RenderTagMask GetRenderTags() const { return m_renderTags; }
    void SetRenderTags(RenderTagMask tags) { m_renderTags = tags; }
    Effect* GetEffect() const { return m_effect.Get(); }
    void SetEffect(Effect* effect) { m_effect = effect; }
    bool IsPrivateCopy() const { return m_privateCopy; }
    const Vector<Parameter, MemoryBudgets::Rendering>& GetParameters() const { return m_parameters; }

private:
    template <typename ParameterType, typename T>
    void SetTyped(HString name, const T& value);

    String m_name;
    RenderTagMask m_renderTags;
    SharedPtr<Effect> m_effect;
    bool m_privateCopy = false;
    Vector<Parameter, MemoryBudgets::Rendering> m_parameters;
};

} // namespace Kestrum
