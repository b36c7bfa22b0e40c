/*
 * Wraps native Gfx effects for rendering: finds parameters and techniques, sets values, steps
 * through passes, and builds the macros and includes that compiles use. An Effect indexes its
 * parameters and techniques once at construction, and lookups then return small values that carry
 * a raw pointer and do nothing when empty. Drawing runs in a fixed order: SetTechnique, Begin,
 * then BeginPass, EndPass and Next for each pass, then End. D3D9EffectStateManager sits between
 * effect and device, recording bound texture stages so that EndPass can clear them. EffectKey and
 * EffectMacros both keep macro pairs sorted, which lets them compare element by element.
 */
#include "render/device/Effect.h"

#include "core/containers/ScopedPtr.h"
#include "core/files/BinaryIO.h"
#include "core/files/FileManager.h"
#include "core/files/Path.h"
#include "core/files/SyncFile.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Matrix4D.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/memory/MemoryManager.h"
#include "core/text/StringUtils.h"
#include "platform/gfx/GfxDevice.h"
#include "render/device/EffectCache.h"
#include "render/device/RenderDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>

namespace Kestrum {

namespace {

// Hands out serials from one process-wide counter. It starts at 1, which keeps 0 free. Relaxed
// ordering is enough because only the uniqueness of the number matters; no other data is published
// through it.
std::uint64_t TakeEffectSerial()
{
    static std::atomic<std::uint64_t> s_next{1};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

// A handle that resolves to no texture gives null, so setting it on a parameter clears that
// parameter instead of failing here.
Gfx::Texture* ResolveTexture(const TextureHandle handle)
{
    const BaseTexture* const texture = handle.GetTexture();
    return texture ? texture->GetNativeTexture() : nullptr;
}

bool Ok(const std::uint32_t result)
{
    return Gfx::Succeeded(result);
}

} // namespace

// Like the other setters, tests m_effect first, so a default-constructed parameter returns false
// without a native call. The pointer is borrowed: a parameter takes no reference and must not be
// used after the native effect is released.
bool EffectParameter::SetTexture(const TextureHandle texture) const
{
    return m_effect && Ok(m_effect->SetTexture(m_handle, ResolveTexture(texture)));
}

bool EffectParameter::SetBool(const bool value) const
{
    return m_effect && Ok(m_effect->SetBool(m_handle, value));
}

bool EffectParameter::SetFloat(const float value) const
{
    return m_effect && Ok(m_effect->SetFloat(m_handle, value));
}

bool EffectParameter::SetFloatArray(const float* const values, const std::uint32_t count) const
{
    return m_effect && Ok(m_effect->SetFloatArray(m_handle, values, count));
}

bool EffectParameter::SetInt(const std::int32_t value) const
{
    return m_effect && Ok(m_effect->SetInt(m_handle, value));
}

bool EffectParameter::SetIntArray(const std::int32_t* const values, const std::uint32_t count) const
{
    return m_effect && Ok(m_effect->SetIntArray(m_handle, values, count));
}

bool EffectParameter::SetMatrix3x4(const float values[12]) const
{
    return SetFloatArray(values, 12);
}

// Passes the whole array as one run of floats starting at the first matrix, so Matrix3x4 must stay
// exactly 12 packed floats with no padding or extra members. Two matrices are sent as 24 floats.
bool EffectParameter::SetMatrix3x4Array(const Matrix3x4* const values, const std::uint32_t count) const
{
    return values && SetFloatArray(values->m, 12 * count);
}

bool EffectParameter::SetMatrix4D(const Matrix4D& value) const
{
    return m_effect && Ok(m_effect->SetMatrix(m_handle, value.m));
}

bool EffectParameter::SetVector2D(const Vector2D& value) const
{
    const float values[2] = {value[0], value[1]};
    return SetFloatArray(values, 2);
}

// Copies the components into a packed float array, so the layout of Vector2D does not matter. Two
// vectors become x0, y0, x1, y1 and are sent with a count of 4. Null input returns false before
// anything is read.
bool EffectParameter::SetVector2DArray(const Vector2D* const values, const std::uint32_t count) const
{
    if (!values)
        return false;
    Vector<float, MemoryBudgets::Rendering> floats;
    for (std::uint32_t index = 0; index < count; ++index) {
        floats.PushBack(values[index][0]);
        floats.PushBack(values[index][1]);
    }
    return SetFloatArray(floats.GetData(), 2 * count);
}

bool EffectParameter::SetVector3D(const Vector3D& value) const
{
    const float values[3] = {value[0], value[1], value[2]};
    return SetFloatArray(values, 3);
}

bool EffectParameter::SetVector3DArray(const Vector3D* const values, const std::uint32_t count) const
{
    if (!values)
        return false;
    Vector<float, MemoryBudgets::Rendering> floats;
    for (std::uint32_t index = 0; index < count; ++index) {
        for (std::uint32_t component = 0; component < 3; ++component)
            floats.PushBack(values[index][component]);
    }
    return SetFloatArray(floats.GetData(), 3 * count);
}

// Goes through the native SetVector, which takes a full four-component vector; the two- and
// three-component setters use the float array call instead.
bool EffectParameter::SetVector4D(const Vector4D& value) const
{
    const float values[4] = {value.x, value.y, value.z, value.w};
    return m_effect && Ok(m_effect->SetVector(m_handle, values));
}

bool EffectParameter::SetVector4DArray(const Vector4D* const values, const std::uint32_t count) const
{
    if (!values)
        return false;
    Vector<float, MemoryBudgets::Rendering> floats;
    for (std::uint32_t index = 0; index < count; ++index) {
        for (std::uint32_t component = 0; component < 4; ++component)
            floats.PushBack(values[index][component]);
    }
    // The count here is in whole vectors, not floats, unlike the 2D and 3D array setters: three
    // vectors fill 12 floats but are passed as 3.
    return m_effect && Ok(m_effect->SetVectorArray(m_handle, floats.GetData(), count));
}

bool EffectPass::BeginPass() const
{
    Gfx::Effect* const effect = m_effect ? m_effect->GetNativeEffect() : nullptr;
    // The range check also rejects an empty pass, whose index and count are both 0.
    return effect && GetIndex() < GetCount() && Ok(effect->BeginPass(GetIndex()));
}

// Needed when parameters change between BeginPass and EndPass: the native effect does not send
// such changes to the device until CommitChanges is called.
void EffectPass::Commit() const
{
    if (Gfx::Effect* const effect = m_effect ? m_effect->GetNativeEffect() : nullptr)
        effect->CommitChanges();
}

void EffectPass::EndPass() const
{
    Gfx::Effect* const effect = m_effect ? m_effect->GetNativeEffect() : nullptr;
    if (!effect)
        return;
    effect->EndPass();
    // Unbinding comes after the native EndPass, when the pass is closed. The cast requires that
    // the manager installed on the effect is a D3D9EffectStateManager; a different class here
    // would be undefined behaviour. Release gives back the reference obtained from
    // GetStateManager, so the count stays balanced from pass to pass.
    if (Gfx::EffectStateManager* const manager = effect->GetStateManager()) {
        static_cast<D3D9EffectStateManager*>(manager)->UnbindTextures();
        manager->Release();
    }
}

// Returns an empty pass after the last one, so a loop can test the pass itself. With a count of 2,
// index 0 leads to index 1, and index 1 leads to 2 < 2, which is false and ends the loop.
EffectPass EffectPass::Next() const
{
    const std::uint32_t next = GetIndex() + 1;
    return next < GetCount() ? EffectPass(m_effect, next, GetCount()) : EffectPass();
}

// Takes the serial and builds the lookup tables up front; nothing refreshes them later, so the
// handles they hold serve for the life of the object.
Effect::Effect(Gfx::Effect* const effect, const String& name, const std::uint32_t dataSize)
    : m_effect(effect)
    , m_name(name)
    , m_dataSize(dataSize)
    , m_serial(TakeEffectSerial())
{
    RegisterSemantics();
    RegisterTechniques();
}

Effect::~Effect()
{
    // Drops the reference taken over by the constructor. EffectParameter and EffectPass values
    // made from this effect hold plain pointers and must not be used past this point.
    Gfx::SafeRelease(m_effect);
}

// Enters each parameter under its semantic and under its name, skipping whichever is empty. A
// parameter without a semantic can therefore be reached only through GetParameterByName, and one
// whose description cannot be read is in neither table.
void Effect::RegisterSemantics()
{
    if (!m_effect)
        return;
    for (std::uint32_t index = 0; index < m_effect->GetParameterCount(); ++index) {
        const EffectParameterHandle handle = m_effect->GetParameter(index);
        Gfx::ParameterDesc desc;
        if (!m_effect->GetParameterDesc(handle, desc))
            continue;
        if (!desc.semantic.empty())
            m_semantics.Insert(HString(desc.semantic.c_str()), handle);
        if (!desc.name.empty())
            m_names.Insert(HString(desc.name.c_str()), handle);
    }
}

void Effect::RegisterTechniques()
{
    if (!m_effect)
        return;
    for (std::uint32_t index = 0; index < m_effect->GetTechniqueCount(); ++index) {
        const EffectParameterHandle handle = m_effect->GetTechnique(index);
        // Techniques that fail validation are left out of the table, so GetTechniqueHandle returns
        // 0 for them just as for an unknown name. Callers can use that to choose a fallback.
        if (m_effect->ValidateTechnique(handle) != Gfx::Result::Ok)
            continue;
        if (const char* const name = m_effect->GetTechniqueName(handle))
            m_techniques.Insert(HString(name), handle);
    }
}

void Effect::OnLostDevice()
{
    if (m_effect)
        m_effect->OnLostDevice();
}

void Effect::OnResetDevice()
{
    if (m_effect)
        m_effect->OnResetDevice();
}

// Remembers the handle whether or not the native call succeeds, and even with no native effect, so
// GetCurrentTechnique reports what was last requested.
void Effect::SetTechnique(const EffectParameterHandle technique)
{
    m_currentTechnique = technique;
    if (m_effect)
        m_effect->SetTechnique(technique);
}

// Returns the first pass, or an empty one when there is no effect, the native Begin fails or the
// technique has no passes. The pass count comes from the native effect.
EffectPass Effect::Begin()
{
    std::uint32_t passes = 0;
    if (!m_effect || !Ok(m_effect->Begin(passes)) || passes == 0)
        return EffectPass();
    return EffectPass(this, 0, passes);
}

void Effect::End()
{
    if (m_effect)
        m_effect->End();
}

void Effect::UnbindTextures()
{
    if (!m_effect)
        return;
    for (std::uint32_t index = 0; index < m_effect->GetParameterCount(); ++index) {
        Gfx::ParameterDesc desc;
        const EffectParameterHandle handle = m_effect->GetParameter(index);
        // Relies on the order of ParameterType: every type from Texture upwards is treated as
        // holding a texture. Inserting a non-texture type above it would send that parameter a
        // null texture.
        if (m_effect->GetParameterDesc(handle, desc) && desc.type >= Gfx::ParameterType::Texture)
            m_effect->SetTexture(handle, nullptr);
    }
}

EffectParameter Effect::GetParameterHandle(const HString semantic) const
{
    const auto found = m_semantics.Find(semantic);
    // An unknown semantic yields handle 0 rather than an error, so setting an optional parameter
    // needs no check by the caller.
    return EffectParameter(m_effect, found != m_semantics.End() ? found.GetValue() : 0);
}

EffectParameter Effect::GetParameterByName(const HString name) const
{
    const auto found = m_names.Find(name);
    return EffectParameter(m_effect, found != m_names.End() ? found.GetValue() : 0);
}

EffectParameterHandle Effect::GetTechniqueHandle(const HString name) const
{
    const auto found = m_techniques.Find(name);
    return found != m_techniques.End() ? found.GetValue() : 0;
}

void Effect::SetColor4(const HString semantic, const float color[4])
{
    GetParameterHandle(semantic).SetVector4D(Vector4D(color[0], color[1], color[2], color[3]));
}

std::uint32_t D3D9EffectStateManager::Release()
{
    // The count is kept in a local because the member no longer exists once the object deletes
    // itself. The count starts at 1 for the creator, and the private destructor makes this the way
    // the object is destroyed.
    const std::uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// Notes the cull mode on its way to the device, since FlipCullMode works from the recorded value
// and does not query the device.
std::uint32_t D3D9EffectStateManager::SetRenderState(const std::uint32_t state, const std::uint32_t value)
{
    if (state == Gfx::RenderState::CullMode)
        m_cullMode = value;
    return m_device.SetRenderState(state, value);
}

std::uint32_t D3D9EffectStateManager::SetSamplerState(const std::uint32_t stage, const std::uint32_t type,
                                                      const std::uint32_t value)
{
    return m_device.SetSamplerState(stage, type, value);
}

std::uint32_t D3D9EffectStateManager::SetTexture(const std::uint32_t stage, Gfx::Texture* const texture)
{
    // Null is reported as success without touching the device, so the old texture stays bound
    // until UnbindTextures runs.
    if (!texture)
        return Gfx::Result::Ok;
    // The mark keeps a stage from being listed twice: binding stage 3 two times adds one entry,
    // though both textures reach the device. The range test guards the mark array; a stage of 512
    // or more is passed on but not recorded.
    if (stage < StageCount && m_stageMarks[stage] == 0) {
        m_boundStages.PushBack(stage);
        m_stageMarks[stage] = 1;
    }
    return m_device.SetTexture(stage, texture);
}

std::uint32_t D3D9EffectStateManager::SetProgram(Gfx::Program* const program)
{
    return m_device.SetProgram(program);
}

// Swaps CW and CCW and leaves any other mode alone, so with culling off it does nothing. Going
// through SetRenderState keeps the recorded mode current, and a second call undoes the first.
void D3D9EffectStateManager::FlipCullMode()
{
    if (m_cullMode == Gfx::Cull::CW)
        SetRenderState(Gfx::RenderState::CullMode, Gfx::Cull::CCW);
    else if (m_cullMode == Gfx::Cull::CCW)
        SetRenderState(Gfx::RenderState::CullMode, Gfx::Cull::CW);
}

void D3D9EffectStateManager::UnbindTextures()
{
    for (std::uint32_t index = m_boundStages.GetSize(); index > 0; --index) {
        const std::uint32_t stage = m_boundStages[index - 1];
        // Calls the device directly because this class's own SetTexture ignores null. Marks are
        // cleared stage by stage, so the cost depends on how many stages were bound, not on the
        // size of the mark array.
        m_device.SetTexture(stage, nullptr);
        m_stageMarks[stage] = 0;
    }
    m_boundStages.Clear();
}

void D3D9EffectStateManager::ClearTextureMarks()
{
    std::memset(m_stageMarks, 0, sizeof(m_stageMarks));
}

// Writes a default for each state in AllStates and for every sampler, after unbinding the recorded
// textures. States without a case below are set to 0.
void D3D9EffectStateManager::RestoreDefaultStates()
{
    UnbindTextures();
    using namespace Gfx::RenderState;
    for (std::uint32_t index = 0; index < AllStateCount; ++index) {
        const std::uint32_t state = AllStates[index];
        std::uint32_t value = 0;
        switch (state) {
        case ZEnable: case ZWriteEnable: case LastPixel: case Clipping: case Lighting: case ColorVertex:
        case LocalViewer: case MultisampleAntialias: value = 1; break;
        case FillMode: value = Gfx::Fill::Solid; break;
        case ShadeMode: value = 2; break;
        case SrcBlend: case SrcBlendAlpha: value = Gfx::Blend::One; break;
        case DestBlend: case DestBlendAlpha: value = Gfx::Blend::Zero; break;
        case CullMode: value = Gfx::Cull::CCW; break;
        case ZFunc: value = Gfx::Compare::LessEqual; break;
        case AlphaFunc: case StencilFunc: case CcwStencilFunc: value = Gfx::Compare::Always; break;
        case FogEnd: case FogDensity: case PointSizeMin: case PointScaleA: case MinTessellationLevel:
        // Float-valued states take the bits of the float as an integer: 0x3F800000 is 1.0f, and
        // 0x42800000 below is 64.0f.
        case MaxTessellationLevel: case AdaptiveTessZ: value = 0x3F800000u; break;
        case PointSizeMax: value = 0x42800000u; break;
        case StencilFail: case StencilZFail: case StencilPass: case CcwStencilFail: case CcwStencilZFail:
        case CcwStencilPass: value = Gfx::StencilOp::Keep; break;
        case StencilMask: case StencilWriteMask: case TextureFactor: case MultisampleMask: case BlendFactor:
            value = 0xFFFFFFFFu; break;
        case DiffuseMaterialSource: value = 1; break;
        case SpecularMaterialSource: value = 2; break;
        case ColorWriteEnable: case ColorWriteEnable1: case ColorWriteEnable2: case ColorWriteEnable3: value = 15; break;
        case Gfx::RenderState::BlendOp: case BlendOpAlpha: value = Gfx::BlendOp::Add; break;
        case PositionDegree: value = 3; break;
        case NormalDegree: value = 1; break;
        default: break;
        }
        m_device.SetRenderState(state, value);
    }
    const auto restoreSampler = [this](const std::uint32_t stage) {
        using namespace Gfx::SamplerState;
        // Indexed by sampler state number, so the entries must stay in the order of that
        // enumeration. The loop starts at AddressU, and index 0 is only a filler.
        const std::uint32_t values[13] = {0, Gfx::TextureAddress::Wrap, Gfx::TextureAddress::Wrap,
                                          Gfx::TextureAddress::Wrap, 0, Gfx::TextureFilter::Point,
                                          Gfx::TextureFilter::Point, Gfx::TextureFilter::None, 0, 0, 1, 0, 0};
        for (std::uint32_t type = AddressU; type <= ElementIndex; ++type)
            m_device.SetSamplerState(stage, type, values[type]);
    };
    for (std::uint32_t stage = 0; stage < Gfx::MaxStages; ++stage)
        restoreSampler(stage);
    // Vertex texture samplers are numbered from their own base, so the loop over ordinary stages
    // is followed by this one.
    for (std::uint32_t stage = 0; stage < 4; ++stage)
        restoreSampler(Gfx::VertexTextureSampler0 + stage);
}

namespace {

// Orders pairs by name, then by value, comparing text case-sensitively: (A, 2) comes before (B,
// 1), and (A, 1) before (A, 2). Equal pairs compare false both ways, as std::sort requires.
bool MacroBefore(const EffectKey::Macro& a, const EffectKey::Macro& b)
{
    const int byName = std::strcmp(a.name.CStr(), b.name.CStr());
    return byName != 0 ? byName < 0 : std::strcmp(a.value.CStr(), b.value.CStr()) < 0;
}

} // namespace

EffectKey::EffectKey(const String& text)
{
    HashTable<String, String, MemoryBudgets::Rendering> table;
    if (!ParseTable(text, table))
        return;
    // The order in which the table yields its entries has no effect on the key, because AddMacro
    // puts each pair in its sorted place.
    for (auto entry = table.Begin(); entry != table.End(); ++entry) {
        if (strcasecmp(entry.GetKey().CStr(), "EffectFilename") == 0)
            m_path = FilePath::CreateFromPath(GameDirectory::Content, entry.GetValue());
        else
            AddMacro(HString(entry.GetKey()), HString(entry.GetValue()));
    }
}

void EffectKey::AddMacro(const HString name, const HString value)
{
    const Macro macro{name, value};
    auto position = m_macros.begin();
    // Stops at the first pair that the new one sorts before. Adding B to A, C passes A and stops
    // at C, giving A, B, C; a pair equal to an existing one goes after it.
    while (position != m_macros.end() && !MacroBefore(macro, *position))
        ++position;
    m_macros.Insert(position, macro);
}

String EffectKey::ToString() const
{
    String text("(EffectFilename=");
    text += m_path.GetAbsoluteFilename();
    for (const Macro& macro : m_macros) {
        text += ", ";
        text += macro.name.CStr();
        text += "=";
        text += macro.value.CStr();
    }
    text += ")";
    return text;
}

bool EffectKey::operator==(const EffectKey& other) const
{
    if (!(m_path == other.m_path) || m_macros.GetSize() != other.m_macros.GetSize())
        return false;
    // Comparing index by index is enough because both lists are sorted; keys built from the same
    // pairs in different orders match.
    for (std::uint32_t index = 0; index < m_macros.GetSize(); ++index) {
        if (!(m_macros[index] == other.m_macros[index]))
            return false;
    }
    return true;
}

void EffectMacros::Add(const HString name, const HString value)
{
    m_macros.PushBack(EffectKey::Macro{name, value});
    Sort();
}

// Restores the order and recomputes the hash from scratch, so it must run after every change to
// the list. Hashing in sorted order makes the result independent of insertion order. A single pair
// with name hash 2 and value hash 3 gives 2, then 2 * 31 + 3 = 65; larger results wrap as unsigned
// arithmetic. An empty list hashes to 0.
void EffectMacros::Sort()
{
    std::sort(m_macros.begin(), m_macros.end(), MacroBefore);
    m_hash = 0;
    for (const EffectKey::Macro& macro : m_macros) {
        m_hash = m_hash * 31u + macro.name.GetHash();
        m_hash = m_hash * 31u + macro.value.GetHash();
    }
}

// Replaces the current contents, which are gone even if reading fails. A failure partway leaves an
// empty list with hash 0, never a partial one. Sorting once at the end avoids the repeated sort
// that calling Add for each pair would cost.
bool EffectMacros::Read(SyncFile& file)
{
    m_macros.Clear();
    m_hash = 0;
    std::uint32_t count = 0;
    if (!ReadUInt32(file, count))
        return false;
    for (std::uint32_t index = 0; index < count; ++index) {
        HString name;
        HString value;
        if (!ReadHString(file, name, MaxTextLength) || !ReadHString(file, value, MaxTextLength)) {
            m_macros.Clear();
            return false;
        }
        m_macros.PushBack(EffectKey::Macro{name, value});
    }
    Sort();
    return true;
}

bool EffectMacros::operator==(const EffectMacros& other) const
{
    // Differing hashes settle the answer early; equal hashes prove nothing, so the pairs are still
    // compared.
    if (m_hash != other.m_hash || m_macros.GetSize() != other.m_macros.GetSize())
        return false;
    for (std::uint32_t index = 0; index < m_macros.GetSize(); ++index) {
        if (!(m_macros[index] == other.m_macros[index]))
            return false;
    }
    return true;
}

bool D3D9IncludeHandler::Open(const char* const name, const void* const parentData, const void*& data,
                              std::uint32_t& size)
{
    // Relative names are resolved against the file that contains the include. That is the effect's
    // own file at the top level; for a nested include, parentData is the including file's buffer,
    // which the cache maps back to its path. An include of common.h from shaders/main.fx is thus
    // looked for in shaders.
    FilePath base = m_path;
    if (parentData)
        m_cache.FindIncludePath(parentData, base);
    String path(name);
    if (!Path::IsRooted(path)) {
        String combined;
        if (!Path::CombineAndSimplify(Path::GetDirectoryName(base.GetRelativePath()), path, combined))
            return false;
        path = combined;
    }
    const FilePath include = FilePath::CreateFromPath(GameDirectory::Content, path);
    const FileManager* const files = FileManager::GetInstance();
    if (!include.IsValid() || !files || !files->Exists(include))
        return false;
    const EffectCache::Bytes* const bytes = m_cache.GetIncludeData(include);
    if (!bytes)
        return false;
    // The compiler receives a pointer into bytes held by the cache, and Close does nothing, so the
    // cache must keep them in place while the compile uses them. The outputs are written only on
    // success.
    data = bytes->GetData();
    size = bytes->GetSize();
    return true;
}

std::vector<Gfx::EffectMacro> BuildEffectMacros(const Vector<EffectKey::Macro, MemoryBudgets::Rendering>& pairs,
                                                const std::uint32_t platformIndex, const std::uint32_t buildIndex)
{
    std::vector<Gfx::EffectMacro> macros;
    for (const EffectKey::Macro& pair : pairs)
        macros.push_back({pair.name.CStr(), pair.value.CStr()});
    static const char* const platforms[3] = {"PLATFORM_WINDOWS", "PLATFORM_XBOX", "PLATFORM_PS3"};
    static const char* const builds[3] = {"QUEN_DEBUG", "QUEN_RELEASE", "QUEN_SHIP"};
    // All the switches are defined every time, as "1" or "0", so shader code can test them with
    // #if. A platformIndex of 0 sets PLATFORM_WINDOWS to "1" and the other two to "0"; an index
    // above 2 leaves its whole group at "0".
    for (std::uint32_t index = 0; index < 3; ++index)
        macros.push_back({platforms[index], index == platformIndex ? "1" : "0"});
    for (std::uint32_t index = 0; index < 3; ++index)
        macros.push_back({builds[index], index == buildIndex ? "1" : "0"});
    return macros;
}

} // namespace Kestrum
