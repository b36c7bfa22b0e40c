/*
 * Defines the polymorphic values a material stores and a template that implements them for plain
 * value types. A kind number identifies the concrete class at run time and guards the downcasts in
 * comparison and in the material's setters. The template delegates to overloaded helpers chosen by
 * value type, while the indirect class stores a name and finds its value when applied. Equality
 * and hash are a pair: values that compare equal must hash alike.
 */
#pragma once

#include "core/math/Matrix4D.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/memory/MemoryManager.h"
#include "core/text/HString.h"
#include "render/device/Effect.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

namespace MaterialParameterKind {
// A kind number must belong to one class only, because code that finds matching kinds casts
// without any further check.
constexpr std::int32_t Bool = 0;
constexpr std::int32_t Float = 1;
constexpr std::int32_t Int = 2;
constexpr std::int32_t Matrix = 4;
constexpr std::int32_t Texture = 5;
constexpr std::int32_t Vector2 = 6;
constexpr std::int32_t Vector3 = 7;
constexpr std::int32_t Vector4 = 8;
constexpr std::int32_t Indirect = 9;
} // namespace MaterialParameterKind

// One named value pushed into an effect before a draw.
class IMaterialParameter {
public:
    // Materials delete their parameters through this base type, so the destructor has to be
    // virtual.
    virtual ~IMaterialParameter() = default;
    virtual std::int32_t GetType() const = 0;
    virtual void Apply(Effect& effect, HString name) const = 0;
    // Returns a separate object allocated with new, which the caller must own or hand to a
    // material.
    virtual IMaterialParameter* Clone() const = 0;
    // Kinds equal; exact for bools, integers, handles and names, within 0.01 per component for floats.
    virtual bool IsEqual(const IMaterialParameter& other) const = 0;
    // A hash of what IsEqual compares exactly (never the float values).
    virtual std::uint32_t GetExactHash() const = 0;
};

namespace MaterialParameterDetail {
// These overloads must be declared before the template below, because its qualified calls consider
// only the functions visible at that point.
void Apply(const EffectParameter& parameter, bool value);
void Apply(const EffectParameter& parameter, float value);
void Apply(const EffectParameter& parameter, std::int32_t value);
void Apply(const EffectParameter& parameter, const Matrix4D& value);
void Apply(const EffectParameter& parameter, TextureHandle value);
void Apply(const EffectParameter& parameter, const Vector2D& value);
void Apply(const EffectParameter& parameter, const Vector3D& value);
void Apply(const EffectParameter& parameter, const Vector4D& value);
bool Equal(bool a, bool b);
bool Equal(float a, float b);
bool Equal(std::int32_t a, std::int32_t b);
bool Equal(const Matrix4D& a, const Matrix4D& b);
bool Equal(TextureHandle a, TextureHandle b);
bool Equal(const Vector2D& a, const Vector2D& b);
bool Equal(const Vector3D& a, const Vector3D& b);
bool Equal(const Vector4D& a, const Vector4D& b);
std::uint32_t ExactHash(bool value);
std::uint32_t ExactHash(std::int32_t value);
std::uint32_t ExactHash(TextureHandle value);
// Catches the types without an exact overload: float, the vectors and the matrix. They compare
// with a tolerance, so 1.0 and 1.005 are equal and must share a hash; a constant guarantees that.
template <typename T>
std::uint32_t ExactHash(const T&)
{
    return 0;
}
} // namespace MaterialParameterDetail

// T picks the helper overloads and Kind the run-time identity, so two different value types must
// never share a Kind.
template <typename T, std::int32_t Kind>
class TMaterialParameter : public IMaterialParameter {
public:
    explicit TMaterialParameter(const T& value) : m_value(value) {}

    std::int32_t GetType() const override { return Kind; }
    void Apply(Effect& effect, const HString name) const override
    {
        // The handle is looked up by name on each call, so one parameter can serve different
        // effects. A handle without an effect is skipped, leaving that effect unchanged.
        const EffectParameter parameter = effect.GetParameterHandle(name);
        if (parameter.GetEffect())
            MaterialParameterDetail::Apply(parameter, m_value);
    }
    IMaterialParameter* Clone() const override { return new (MemoryBudgets::Rendering) TMaterialParameter(m_value); }
    bool IsEqual(const IMaterialParameter& other) const override
    {
        // The left side short-circuits, so the cast is made only once the kinds match.
        return other.GetType() == Kind &&
               MaterialParameterDetail::Equal(m_value, static_cast<const TMaterialParameter&>(other).m_value);
    }
    std::uint32_t GetExactHash() const override
    {
        // The kind is mixed in so that different kinds with equal value hashes differ. A float
        // gives 0x9E3779B1 whatever its value, since its kind is 1 and its value hash 0; true
        // gives 0 ^ 1 = 1.
        return static_cast<std::uint32_t>(Kind) * 0x9E3779B1u ^ MaterialParameterDetail::ExactHash(m_value);
    }

    const T& GetValue() const { return m_value; }
    void SetValue(const T& value) { m_value = value; }

private:
    T m_value;
};

using BoolMaterialParameter = TMaterialParameter<bool, MaterialParameterKind::Bool>;
using FloatMaterialParameter = TMaterialParameter<float, MaterialParameterKind::Float>;
using IntMaterialParameter = TMaterialParameter<std::int32_t, MaterialParameterKind::Int>;
using MatrixMaterialParameter = TMaterialParameter<Matrix4D, MaterialParameterKind::Matrix>;
using TextureMaterialParameter = TMaterialParameter<TextureHandle, MaterialParameterKind::Texture>;
using Vector2MaterialParameter = TMaterialParameter<Vector2D, MaterialParameterKind::Vector2>;
using Vector3MaterialParameter = TMaterialParameter<Vector3D, MaterialParameterKind::Vector3>;
using Vector4MaterialParameter = TMaterialParameter<Vector4D, MaterialParameterKind::Vector4>;

// Applies the renderer's global parameter of the source name in its own place.
class IndirectMaterialParameter : public IMaterialParameter {
public:
    explicit IndirectMaterialParameter(HString source) : m_source(source) {}

    std::int32_t GetType() const override { return MaterialParameterKind::Indirect; }
    void Apply(Effect& effect, HString name) const override;
    IMaterialParameter* Clone() const override;
    bool IsEqual(const IMaterialParameter& other) const override;
    std::uint32_t GetExactHash() const override;

    HString GetSource() const { return m_source; }
    // Shares its name with the template's setter so that Material::SetTyped can update either
    // class.
    void SetValue(HString source) { m_source = source; }

private:
    HString m_source;
};

// The renderer's global parameter of the name; null when there is no renderer or no such parameter.
const IMaterialParameter* GetGlobalMaterialParameter(HString name);

} // namespace Kestrum
