/*
 * Holds the named values a draw pushes into an effect and fills them from direct setters, ini text
 * or binary records. The typed setters, the text parser and Load meet in SetTyped, which updates a
 * value in place or replaces it when its kind changes. The list stores raw pointers that the
 * material owns, so removal, clearing, reset and destruction delete them. Load starts from a reset
 * state, reads the effect and the parameters, then derives the render tags from them; a failure
 * resets again. IsEqual and GetExactHash walk the list by position, which makes the order of
 * parameters significant.
 */
#include "render/draw/Material.h"

#include "core/files/BinaryIO.h"
#include "core/files/FilePath.h"
#include "core/settings/IniSection.h"
#include "render/device/Effect.h"
#include "render/device/RenderTarget.h"
#include "render/draw/EffectManager.h"
#include "render/draw/RenderTagRules.h"
#include "render/draw/Renderer.h"
#include "render/draw/TextureManager.h"

#include <cstdio>
#include <cstring>

namespace Kestrum {
namespace {

// A material record opens with this tag; the list tag follows the parameter count, and the
// parameter tag opens each entry. A misplaced read position shows up at the first tag that does
// not match.
constexpr std::uint32_t MaterialTag = 3001;
constexpr std::uint32_t ParameterListTag = 2006;
constexpr std::uint32_t ParameterTag = 3008;
constexpr std::uint32_t MaxTextLength = 0x2000000;

// The local static is built on the first call, so materials constructed during static
// initialisation do not depend on the order in which source files are initialised.
HString OpaqueTag()
{
    static const HString name("Opaque");
    return name;
}

} // namespace

// The material itself is one of the inputs, which is why Load calls this after the parameters are
// in place.
RenderTagMask ClassifyTechniqueTags(const HString technique, const Material* const parameters,
                                    const EffectMacros& macros)
{
    return SelectMaterialRenderTags(technique, parameters, macros);
}

Material::Material()
    : m_renderTags(RenderTagMask::FromName(OpaqueTag()))
{
}

Material::Material(const String& name, const HString renderTag, Effect* const effect)
    : m_name(name)
    , m_renderTags(RenderTagMask::FromName(renderTag))
    , m_effect(effect)
{
}

// The parameters are raw pointers and must be deleted by hand; the effect reference is released by
// its SharedPtr.
Material::~Material()
{
    ClearParameters();
}

// A linear search that returns the first match. The pointer still belongs to the material and dies
// when the parameter is removed or replaced by another kind.
IMaterialParameter* Material::FindParameter(const HString name) const
{
    for (const Parameter& entry : m_parameters) {
        if (entry.name == name)
            return entry.parameter;
    }
    return nullptr;
}

void Material::RemoveParameter(const HString name)
{
    for (auto entry = m_parameters.Begin(); entry != m_parameters.End(); ++entry) {
        if (entry->name == name) {
            // The object is deleted while the entry still holds its pointer, and the return right
            // after the erase means the iterator is not used again.
            delete entry->parameter;
            m_parameters.Erase(entry);
            return;
        }
    }
}

// Takes ownership of the parameter, which must come from new. The name is not checked for
// duplicates: FindParameter would see the first entry only, while ApplyParameters would apply
// both, so callers use SetTyped or make sure the name is free.
void Material::AddParameter(const HString name, IMaterialParameter* const parameter)
{
    m_parameters.PushBack(Parameter{name, parameter});
}

void Material::ClearParameters()
{
    while (!m_parameters.IsEmpty()) {
        delete m_parameters.Back().parameter;
        m_parameters.PopBack();
    }
}

void Material::Reset()
{
    ClearParameters();
    m_name = String();
    m_renderTags = RenderTagMask::FromName(OpaqueTag());
    m_effect.Reset();
    m_privateCopy = false;
}

// The kind number decides whether the existing object can be reused. A match keeps the object and
// its place in the list; a change of kind, such as SetInt on a name that held a float, deletes the
// old object and appends a new one at the end, which IsEqual notices.
template <typename ParameterType, typename T>
void Material::SetTyped(const HString name, const T& value)
{
    IMaterialParameter* const existing = FindParameter(name);
    // GetType is a virtual member, so a temporary is built just to ask for its kind. The cast
    // below relies on each kind belonging to one class.
    if (existing && existing->GetType() == ParameterType(value).GetType()) {
        static_cast<ParameterType*>(existing)->SetValue(value);
        return;
    }
    if (existing)
        RemoveParameter(name);
    AddParameter(name, new (MemoryBudgets::Rendering) ParameterType(value));
}

void Material::SetBool(const HString name, const bool value) { SetTyped<BoolMaterialParameter>(name, value); }
void Material::SetFloat(const HString name, const float value) { SetTyped<FloatMaterialParameter>(name, value); }
void Material::SetInt(const HString name, const std::int32_t value) { SetTyped<IntMaterialParameter>(name, value); }
void Material::SetVector2D(const HString name, const Vector2D& value) { SetTyped<Vector2MaterialParameter>(name, value); }
void Material::SetVector3D(const HString name, const Vector3D& value) { SetTyped<Vector3MaterialParameter>(name, value); }
void Material::SetVector4D(const HString name, const Vector4D& value) { SetTyped<Vector4MaterialParameter>(name, value); }
void Material::SetMatrix4D(const HString name, const Matrix4D& value) { SetTyped<MatrixMaterialParameter>(name, value); }
void Material::SetTexture(const HString name, const TextureHandle value) { SetTyped<TextureMaterialParameter>(name, value); }
void Material::SetIndirect(const HString name, const HString source) { SetTyped<IndirectMaterialParameter>(name, source); }

// Tries the longest numeric form first, because "1 0 0 1" would also satisfy the shorter patterns.
// Anything after the matched numbers is ignored, so a path or surface name that begins with a
// number is taken as a number.
void Material::SetParameterFromText(const HString name, const String& text)
{
    const char* const value = text.CStr();
    float f[4] = {};
    if (std::sscanf(value, "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]) == 4) {
        SetVector4D(name, Vector4D(f[0], f[1], f[2], f[3]));
        return;
    }
    if (std::sscanf(value, "%f %f %f", &f[0], &f[1], &f[2]) == 3) {
        SetVector3D(name, Vector3D(f[0], f[1], f[2]));
        return;
    }
    if (std::sscanf(value, "%f %f", &f[0], &f[1]) == 2) {
        SetVector2D(name, Vector2D(f[0], f[1]));
        return;
    }
    if (std::sscanf(value, "%g", &f[0]) == 1) {
        // The decimal point alone separates the two kinds: "5" becomes the integer 5, "5.0" a
        // float, and "1e3", having no point, the integer 1000.
        if (std::strchr(value, '.'))
            SetFloat(name, f[0]);
        else
            SetInt(name, static_cast<std::int32_t>(f[0]));
        return;
    }
    if (text == "true" || text == "false") {
        SetBool(name, text == "true");
        return;
    }
    const char* const open = std::strchr(value, '{');
    // Requiring a closing brace after the opening one guarantees that the last brace found below
    // lies behind it, so the length cannot go negative. For "{SunColor}" the braces are at 0 and
    // 9, giving 9 - 0 - 1 = 8 characters.
    if (open && std::strchr(open + 1, '}')) {
        const char* const close = std::strrchr(value, '}');
        SetIndirect(name, HString(String(open + 1, static_cast<std::uint32_t>(close - open - 1))));
        return;
    }
    if (std::strchr(value, '\\') || std::strchr(value, '/')) {
        const FilePath path = FilePath::CreateFromPath(GameDirectory::Content, text);
        TextureManager* const textures = TextureManager::GetCurrent();
        SetTexture(name, textures ? textures->GetTexture(path) : TextureHandle());
        return;
    }
    // What is left is taken as a surface name, render targets before depth surfaces. Without a
    // renderer or a match the parameter is still set, with a default handle.
    TextureHandle handle;
    if (const Renderer* const renderer = Renderer::GetCurrent()) {
        const HString surfaceName(text);
        if (RenderTarget2D* const target = renderer->GetRenderTarget(surfaceName))
            handle = TextureHandle(target);
        else if (DepthStencilSurface* const depth = renderer->GetDepthStencilSurface(surfaceName))
            handle = TextureHandle(depth);
    }
    SetTexture(name, handle);
}

// Nothing is reset first: the effect, tags and other parameters stay, and a key whose name is
// already present overwrites that parameter.
void Material::LoadFromSection(const IniSection& section)
{
    m_name = section.GetName();
    for (auto key = section.GetKeys().Begin(); key != section.GetKeys().End(); ++key)
        SetParameterFromText(HString(key.GetKey()), key.GetValue());
}

std::int32_t Material::Load(SyncFile& file)
{
    Reset();
    const auto fail = [this]() {
        Reset();
        return -1;
    };
    std::uint32_t tag = 0;
    String effectPath;
    EffectMacros macros;
    // The macros are read even when the effect path turns out to be empty, because the technique
    // name comes after them in the record.
    if (!ReadUInt32(file, tag) || tag != MaterialTag || !ReadString(file, m_name, MaxTextLength) ||
        !ReadString(file, effectPath, MaxTextLength) || !macros.Read(file))
        return fail();
    if (!effectPath.IsEmpty()) {
        const FilePath path = FilePath::CreateFromPath(GameDirectory::Content, effectPath);
        EffectManager* const effects = EffectManager::GetCurrent();
        if (!path.IsValid() || !effects)
            return fail();
        // The macros are part of the key, so the same path with different macros asks the manager
        // for a different effect.
        EffectKey key(path);
        for (const EffectKey::Macro& macro : macros.GetMacros())
            key.AddMacro(macro.name, macro.value);
        m_effect = effects->GetEffect(key);
        if (!m_effect.Get())
            return fail();
    }
    HString technique;
    if (!ReadHString(file, technique, MaxTextLength))
        return fail();
    std::uint32_t count = 0;
    if (!ReadUInt32(file, count) || !ReadUInt32(file, tag) || tag != ParameterListTag)
        return fail();
    // The count reserves no memory; a count that is too large ends at the first read or tag that
    // fails.
    for (std::uint32_t index = 0; index < count; ++index) {
        HString name;
        std::int32_t type = 0;
        if (!ReadUInt32(file, tag) || tag != ParameterTag || !ReadHString(file, name, MaxTextLength) ||
            !ReadInt32(file, type))
            return fail();
        bool read = true;
        // These numbers belong to the record and are not MaterialParameterKind: 4 here is a
        // Vector4D, whereas kind 4 is a matrix. For 1, 2, 3, 4 and 16 the number equals the count
        // of floats that follow. Other values store nothing and consume no payload.
        switch (type) {
        case 0: {
            String texturePath;
            read = ReadString(file, texturePath, MaxTextLength);
            if (read) {
                TextureManager* const textures = TextureManager::GetCurrent();
                const TextureHandle handle =
                    textures ? textures->GetTexture(FilePath::CreateFromPath(GameDirectory::Content, texturePath))
                             : TextureHandle();
                // Unlike SetParameterFromText, which stores whatever handle it gets, an empty
                // texture here rejects the whole material.
                if (handle.IsEmpty())
                    return fail();
                SetTexture(name, handle);
            }
            break;
        }
        case 1: {
            float value = 0.0f;
            read = ReadFloat(file, value);
            if (read)
                SetFloat(name, value);
            break;
        }
        case 2: {
            Vector2D value;
            read = ReadVector2D(file, value);
            if (read)
                SetVector2D(name, value);
            break;
        }
        case 3: {
            Vector3D value;
            read = ReadVector3D(file, value);
            if (read)
                SetVector3D(name, value);
            break;
        }
        case 4: {
            Vector4D value;
            read = ReadVector4D(file, value);
            if (read)
                SetVector4D(name, value);
            break;
        }
        case 16: {
            Matrix4D value;
            read = ReadMatrix4D(file, value);
            if (read)
                SetMatrix4D(name, value);
            break;
        }
        default: break;
        }
        if (!read)
            return fail();
    }
    // Emission parameters decide whether lit geometry also draws in the forward pass.
    m_renderTags = ClassifyTechniqueTags(technique, this, macros);
    return 0;
}

// The effect is shared with the source, but the parameters are cloned one by one, so changing a
// value on the copy leaves the source alone. The caller receives the new object.
Material* Material::Clone() const
{
    auto* const copy = new (MemoryBudgets::Rendering) Material();
    copy->m_name = m_name;
    copy->m_renderTags = m_renderTags;
    copy->m_effect = m_effect;
    copy->m_privateCopy = true;
    for (const Parameter& entry : m_parameters)
        copy->AddParameter(entry.name, entry.parameter->Clone());
    return copy;
}

// Values go out in list order, into the effect passed in, which need not be the one the material
// holds.
void Material::ApplyParameters(Effect& effect) const
{
    for (const Parameter& entry : m_parameters)
        entry.parameter->Apply(effect, entry.name);
}

// Effects are compared by address and parameters by position, so the same values added in another
// order compare unequal. The material's name and private copy flag play no part. The size test
// must come before the loop, which indexes both lists.
bool Material::IsEqual(const Material& other) const
{
    if (m_effect.Get() != other.m_effect.Get() || !(m_renderTags == other.m_renderTags) ||
        m_parameters.GetSize() != other.m_parameters.GetSize())
        return false;
    for (std::uint32_t index = 0; index < m_parameters.GetSize(); ++index) {
        if (!m_parameters[index].parameter->IsEqual(*other.m_parameters[index].parameter))
            return false;
    }
    return true;
}

// The effect's address goes into the hash, so the result is meaningful only within the running
// process. Multiplying by 31 at each step makes the order count, as it does in IsEqual. Materials
// differing only in float values hash alike, so a match still needs IsEqual.
std::uint32_t Material::GetExactHash() const
{
    // Parameter names are not part of the equality, their kinds and exact values are.
    std::uint32_t hash = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_effect.Get()) >> 4);
    hash = hash * 31u + m_renderTags.GetBits();
    hash = hash * 31u + m_parameters.GetSize();
    for (const Parameter& entry : m_parameters)
        hash = hash * 31u + entry.parameter->GetExactHash();
    return hash;
}

} // namespace Kestrum
