#pragma once

#include "platform/gfx/GfxResources.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Gfx {

class Device;

// Effects: the layer's effect format and its runtime, in the shape of the original effect framework.
//
// An effect file is text. Top-level items, each ending where its braces or semicolon end:
//   #include "name"                      another file, resolved by the include handler
//   #define NAME value                   a macro for every shader stage of the file
//   parameter <type> <name>[<count>] [: <semantic>] [< <type> <name> = <value>; ... >] [= <values>];
//   glsl {{ ... }}                       GLSL shared by every stage that follows
//   technique <name> { pass <name> { ... } ... }
// Types: bool, int, float, float2, float3, float4, float3x4, float4x4, texture (texture2D, texture3D,
// textureCUBE). Every non-texture parameter becomes a uniform of its name in each stage.
// Inside a pass:
//   <RenderState> = <value>;             a device render state by name (ZEnable = False; SrcBlend = SrcAlpha;)
//   sampler <name> = <texture parameter> [{ <SamplerState> = <value>; ... }]
//                                        a sampler uniform bound to the next free stage of the pass
//   vertex {{ GLSL }}  fragment {{ GLSL }}
// Vertex inputs sit at the locations KESTRUM_POSITION, KESTRUM_NORMAL, KESTRUM_COLOR0, KESTRUM_TEXCOORD0 ...
// The alpha test applies to the fragment stage's colour output 0 (the "out vec4" at location 0, else the
// first declared). kestrum_PointCoord(coord) gives a fragment stage the point's own coordinates (0, 0 at
// its top-left) while PointSpriteEnable is on and points are drawn, else coord.
// Clip space is the engine's: depth 0..1, y up, pixel centres on integer coordinates; matrices are set so
// that M * v in GLSL is the engine's M · v.

struct EffectMacro {
    std::string name;
    std::string value;
};

// Resolves "#include" lines. parentData is null for an include in the main source, else the data the
// handler returned for the file that holds the line.
class EffectIncludeHandler {
public:
    virtual ~EffectIncludeHandler() = default;
    virtual bool Open(const char* name, const void* parentData, const void*& data, std::uint32_t& size) = 0;
    virtual void Close(const void* data) = 0;
};

// Where an effect sends its state changes while its passes run.
class EffectStateManager {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual std::uint32_t SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
    virtual std::uint32_t SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) = 0;
    virtual std::uint32_t SetTexture(std::uint32_t stage, Texture* texture) = 0;
    virtual std::uint32_t SetProgram(Program* program) = 0;

protected:
    virtual ~EffectStateManager() = default;
};

// Expands includes, puts the macros first as "#define" lines and checks the syntax. The result is the
// compiled form that Effect::Create takes. False with a message in errors.
bool CompileEffectSource(const void* source, std::uint32_t size, const std::vector<EffectMacro>& macros,
                         EffectIncludeHandler* includes, std::vector<std::uint8_t>& compiled, std::string& errors);

// Names the code the layer wraps around each pass's stages; a program saved under another one is stale.
const char* GetEffectProgramVersion();

// A pass's program as the driver saved it (Program::GetBinary); empty bytes: none.
struct ProgramBinary {
    std::uint32_t format = 0;
    std::vector<std::uint8_t> bytes;
};

enum class ParameterType { Bool, Int, Float, Texture, Texture2D, Texture3D, TextureCube };

struct ParameterDesc {
    std::string name;
    std::string semantic; // empty: none
    ParameterType type = ParameterType::Float;
    std::uint32_t rows = 1;
    std::uint32_t columns = 1;
    std::uint32_t elements = 0; // 0: not an array
    std::vector<EffectMacro> annotations; // type-less name and value texts
};

// Handles are 1-based indices; 0 is the null handle.
using EffectHandle = std::uint32_t;

class Effect : public Resource {
public:
    // Builds the effect from compiled data; null with a message in errors when the data does not parse.
    // A technique whose shaders fail to compile or link stays in the effect but does not validate.
    static Effect* Create(Device& device, const void* data, std::uint32_t size, std::string& errors);
    // The same, each pass's program loaded from the binary at its position (passes counted across the
    // techniques in order) where there is one; a pass whose binary is missing, empty or refused by the
    // driver compiles and links from its source instead.
    static Effect* Create(Device& device, const void* data, std::uint32_t size,
                          const std::vector<ProgramBinary>* binaries, std::string& errors);

    // One entry per pass, in the order Create takes them; empty where a pass has no program or the
    // driver gives no binary.
    void GetProgramBinaries(std::vector<ProgramBinary>& binaries) const;
    // How many passes Create loaded from binaries.
    std::uint32_t GetProgramsFromBinaries() const { return m_programsFromBinaries; }

    std::uint32_t GetParameterCount() const { return static_cast<std::uint32_t>(m_parameters.size()); }
    EffectHandle GetParameter(std::uint32_t index) const { return index < GetParameterCount() ? index + 1 : 0; }
    EffectHandle GetParameterByName(const char* name) const;
    bool GetParameterDesc(EffectHandle parameter, ParameterDesc& desc) const;

    std::uint32_t GetTechniqueCount() const { return static_cast<std::uint32_t>(m_techniques.size()); }
    EffectHandle GetTechnique(std::uint32_t index) const { return index < GetTechniqueCount() ? index + 1 : 0; }
    const char* GetTechniqueName(EffectHandle technique) const;
    std::uint32_t ValidateTechnique(EffectHandle technique) const;
    // The build log of a technique that does not validate.
    const std::string& GetTechniqueLog(EffectHandle technique) const;

    void SetStateManager(EffectStateManager* manager);
    // One new reference, or null.
    EffectStateManager* GetStateManager() const;

    std::uint32_t SetTechnique(EffectHandle technique);
    EffectHandle GetCurrentTechnique() const { return m_technique; }
    std::uint32_t Begin(std::uint32_t& passCount);
    std::uint32_t BeginPass(std::uint32_t pass);
    std::uint32_t CommitChanges();
    std::uint32_t EndPass();
    std::uint32_t End();
    std::uint32_t OnLostDevice() { return Result::Ok; }
    std::uint32_t OnResetDevice() { return Result::Ok; }

    std::uint32_t SetBool(EffectHandle parameter, bool value);
    std::uint32_t SetInt(EffectHandle parameter, std::int32_t value);
    std::uint32_t SetIntArray(EffectHandle parameter, const std::int32_t* values, std::uint32_t count);
    std::uint32_t SetFloat(EffectHandle parameter, float value);
    std::uint32_t SetFloatArray(EffectHandle parameter, const float* values, std::uint32_t count);
    std::uint32_t SetVector(EffectHandle parameter, const float values[4]);
    std::uint32_t SetVectorArray(EffectHandle parameter, const float* values, std::uint32_t count);
    // Sixteen floats, column by column.
    std::uint32_t SetMatrix(EffectHandle parameter, const float values[16]);
    std::uint32_t SetTexture(EffectHandle parameter, Texture* texture);
    // The values as floats (ints and bools converted), for inspection.
    bool GetFloatArray(EffectHandle parameter, float* values, std::uint32_t count) const;
    Texture* GetTexture(EffectHandle parameter) const;

    struct Parameter;
    struct Technique;

private:
    Effect() = default;
    ~Effect() override;
    std::uint32_t SetValues(EffectHandle parameter, const float* values, std::uint32_t count);
    void Upload(bool all);

    Device* m_device = nullptr;
    std::vector<Parameter*> m_parameters;
    std::vector<Technique*> m_techniques;
    EffectStateManager* m_stateManager = nullptr;
    EffectHandle m_technique = 0;
    std::int32_t m_pass = -1;
    std::uint32_t m_programsFromBinaries = 0;
};

} // namespace Kestrum::Gfx
