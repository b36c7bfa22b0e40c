/*
 * Supplies the per-type operations behind the parameter classes: pushing a value into an effect,
 * comparing two values and hashing one. TMaterialParameter selects among the overloads by its
 * value type. Floats are compared with a tolerance and have no hash overload here, so that values
 * counted as equal cannot hash apart. Indirect parameters hold a name and ask the current renderer
 * for the value when they are applied.
 */
#include "render/draw/MaterialParameter.h"

#include "render/draw/Renderer.h"

#include <cmath>

namespace Kestrum {
namespace MaterialParameterDetail {
namespace {
constexpr float Tolerance = 0.01f;
// The bound is inclusive, and a NaN is near nothing, itself included. Nearness does not carry
// over: 0 is near 0.008 and 0.008 near 0.016, but 0 is not near 0.016.
bool Near(const float a, const float b)
{
    return std::fabs(a - b) <= Tolerance;
}
} // namespace

void Apply(const EffectParameter& parameter, const bool value) { parameter.SetBool(value); }
void Apply(const EffectParameter& parameter, const float value) { parameter.SetFloat(value); }
void Apply(const EffectParameter& parameter, const std::int32_t value) { parameter.SetInt(value); }
void Apply(const EffectParameter& parameter, const Matrix4D& value) { parameter.SetMatrix4D(value); }
void Apply(const EffectParameter& parameter, const TextureHandle value) { parameter.SetTexture(value); }
void Apply(const EffectParameter& parameter, const Vector2D& value) { parameter.SetVector2D(value); }
void Apply(const EffectParameter& parameter, const Vector3D& value) { parameter.SetVector3D(value); }
void Apply(const EffectParameter& parameter, const Vector4D& value) { parameter.SetVector4D(value); }

bool Equal(const bool a, const bool b) { return a == b; }
bool Equal(const float a, const float b) { return Near(a, b); }
bool Equal(const std::int32_t a, const std::int32_t b) { return a == b; }
bool Equal(const TextureHandle a, const TextureHandle b) { return a == b; }
bool Equal(const Vector2D& a, const Vector2D& b) { return Near(a.x, b.x) && Near(a.y, b.y); }
bool Equal(const Vector3D& a, const Vector3D& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
bool Equal(const Vector4D& a, const Vector4D& b)
{
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w);
}
bool Equal(const Matrix4D& a, const Matrix4D& b)
{
    for (std::uint32_t i = 0; i < 16; ++i) {
        if (!Near(a.m[i], b.m[i]))
            return false;
    }
    return true;
}

// Both results are nonzero, which keeps them apart from the 0 returned by the generic template.
std::uint32_t ExactHash(const bool value) { return value ? 1u : 2u; }
// The product wraps in unsigned arithmetic, and because the multiplier is odd, different integers
// get different hashes.
std::uint32_t ExactHash(const std::int32_t value) { return static_cast<std::uint32_t>(value) * 2654435761u; }
std::uint32_t ExactHash(const TextureHandle value)
{
    // Folds the upper half into the lower so that both affect the result: 0x0000000100000002
    // becomes 1 ^ 2 = 3 before the multiplication.
    const std::uint64_t bits = value.GetValue();
    return static_cast<std::uint32_t>(bits ^ (bits >> 32)) * 2654435761u;
}

} // namespace MaterialParameterDetail

// The lookup happens at each call, so a changed global takes effect the next time the parameter is
// applied. The value is written under this parameter's own name, not the source name; with no such
// global the effect is left untouched.
void IndirectMaterialParameter::Apply(Effect& effect, const HString name) const
{
    if (const IMaterialParameter* const global = GetGlobalMaterialParameter(m_source))
        global->Apply(effect, name);
}

IMaterialParameter* IndirectMaterialParameter::Clone() const
{
    return new (MemoryBudgets::Rendering) IndirectMaterialParameter(m_source);
}

// The kind test must come first, since it makes the cast valid. Source names are compared, not the
// values they lead to.
bool IndirectMaterialParameter::IsEqual(const IMaterialParameter& other) const
{
    return other.GetType() == MaterialParameterKind::Indirect &&
           static_cast<const IndirectMaterialParameter&>(other).m_source == m_source;
}

std::uint32_t IndirectMaterialParameter::GetExactHash() const
{
    return static_cast<std::uint32_t>(MaterialParameterKind::Indirect) * 0x9E3779B1u ^
           m_source.GetHash();
}

// The pointer is borrowed: callers use it at once and must not delete it.
const IMaterialParameter* GetGlobalMaterialParameter(const HString name)
{
    const Renderer* const renderer = Renderer::GetCurrent();
    return renderer ? renderer->FindGlobalMaterialParameter(name) : nullptr;
}

} // namespace Kestrum
