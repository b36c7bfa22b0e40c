// A model draw's parameters ("kestrum_EffectColor", "kestrum_Fade", "kestrum_TextureTransform",
// "kestrum_World", "kestrum_Wit", "kestrum_Skinning") looked up by name on the current effect at every
// draw, against the model's own draw command, which sets the same values through handles it looks up
// once per effect. 1,000 draws per iteration through a command stream; once with an effect that takes the 64
// skinning matrices and once with one that does not. Runs on SDL's off-screen driver when no
// display is set.
#include "RatioReporter.h"

#include "core/math/Matrix3x4.h"
#include "core/text/HString.h"
#include "render/device/D3D9Device.h"
#include "render/device/Effect.h"
#include "render/draw/RenderCommandStream.h"
#include "render/draw/SubmitDraw.h"
#include "world/components/ModelComponent.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kestrum;

constexpr int DrawCount = 1000;
constexpr std::uint32_t SkinningMatrices = 64;

constexpr const char* ModelEffect = R"(
parameter float4x4 World : kestrum_World;
parameter float4x4 Wit : kestrum_Wit;
parameter float4x4 TextureTransform : kestrum_TextureTransform;
parameter float4 EffectColor : kestrum_EffectColor;
parameter float Fade : kestrum_Fade;
parameter float4 Skinning[192] : kestrum_Skinning;
technique T { pass P { CullMode = None; ZEnable = False;
    vertex {{ layout(location = KESTRUM_POSITION) in vec3 p;
              void main() { gl_Position = World * Wit * TextureTransform * vec4(p + Skinning[0].xyz, 1.0); } }}
    fragment {{ out vec4 c; void main() { c = EffectColor * Fade; } }} } }
)";

constexpr const char* RigidEffect = R"(
parameter float4x4 World : kestrum_World;
parameter float4x4 Wit : kestrum_Wit;
parameter float4x4 TextureTransform : kestrum_TextureTransform;
parameter float4 EffectColor : kestrum_EffectColor;
parameter float Fade : kestrum_Fade;
technique T { pass P { CullMode = None; ZEnable = False;
    vertex {{ layout(location = KESTRUM_POSITION) in vec3 p;
              void main() { gl_Position = World * Wit * TextureTransform * vec4(p, 1.0); } }}
    fragment {{ out vec4 c; void main() { c = EffectColor * Fade; } }} } }
)";

Effect* CompileEffect(D3D9Device& device, const std::string& source)
{
    std::vector<std::uint8_t> compiled;
    std::string errors;
    if (!Gfx::CompileEffectSource(source.data(), static_cast<std::uint32_t>(source.size()), {}, nullptr, compiled,
                                  errors)) {
        std::fprintf(stderr, "%s\n", errors.c_str());
        return nullptr;
    }
    Vector<std::uint8_t, MemoryBudgets::Rendering> data;
    data.Resize(static_cast<std::uint32_t>(compiled.size()), 0);
    std::memcpy(data.GetData(), compiled.data(), compiled.size());
    return device.CreateEffect(EffectKey(), data);
}

struct Scene {
    D3D9Device device;
    Effect* effects[2] = {};
    std::vector<std::unique_ptr<ModelComponent>> models;

    bool Open()
    {
        String error;
        if (!device.Initialize(String("bench"), 0, nullptr, error))
            return false;
        effects[0] = CompileEffect(device, ModelEffect);
        effects[1] = CompileEffect(device, RigidEffect);
        // One model per draw: the stream merges repeated commands with the same data.
        models.resize(DrawCount);
        for (std::unique_ptr<ModelComponent>& model : models) {
            model = std::make_unique<ModelComponent>(String("Model"));
            model->SetEffectColour(Vector4D(0.5f, 0.25f, 0.0f, 1.0f));
            model->SetFade(0.75f);
        }
        return effects[0] && effects[1];
    }
};

Scene& GetScene()
{
    return Bench::GetOpenedScene<Scene>("bench_model_parameters: no OpenGL device");
}

const Vector<Matrix3x4, MemoryBudgets::Rendering>& Identities()
{
    static const Vector<Matrix3x4, MemoryBudgets::Rendering> matrices = [] {
        Vector<Matrix3x4, MemoryBudgets::Rendering> list;
        for (std::uint32_t index = 0; index < SkinningMatrices; ++index)
            list.PushBack(Matrix3x4());
        return list;
    }();
    return matrices;
}

// The model's draw command as it was before its handles were cached: every parameter looked up by name
// on every draw, the same values in the same order.
void DrawModelByName(RenderCommandStream& stream, RenderCommandNode& node)
{
    const ModelComponent* const model = reinterpret_cast<const ModelComponent*>(node.data);
    if (Effect* const effect = RenderCommands::GetCurrentEffect()) {
        static const HString effectColour("kestrum_EffectColor");
        static const HString fade("kestrum_Fade");
        static const HString textureTransform("kestrum_TextureTransform");
        static const HString world("kestrum_World");
        static const HString worldInverseTranspose("kestrum_Wit");
        static const HString skinning("kestrum_Skinning");
        effect->SetVector4D(effectColour, model->GetEffectColour());
        effect->GetParameterHandle(fade).SetFloat(model->GetFade());
        const EffectParameter texture = effect->GetParameterHandle(textureTransform);
        if (texture.GetHandle())
            texture.SetMatrix4D(model->GetTextureTransform());
        effect->SetMatrix4D(world, model->GetWorld());
        effect->SetMatrix4D(worldInverseTranspose, model->GetWorldInverseTranspose());
        const EffectParameter matrices = effect->GetParameterHandle(skinning);
        if (matrices.GetHandle())
            matrices.SetMatrix3x4Array(Identities());
    }
    stream.ExecuteChildren(node);
}

void DrawModels(benchmark::State& state, RenderCommand command)
{
    Scene& scene = GetScene();
    // The stream is recorded once; each iteration runs its commands.
    RenderCommandStream stream;
    const std::uint16_t effectNode = stream.AddChild(
        0, &RenderCommands::SetEffect, reinterpret_cast<std::uintptr_t>(scene.effects[state.range(0)]), 0.0f);
    for (int draw = 0; draw < DrawCount; ++draw) {
        const ModelComponent* const model = scene.models[static_cast<std::size_t>(draw)].get();
        stream.AddChild(effectNode, command, reinterpret_cast<std::uintptr_t>(model), static_cast<float>(draw));
    }
    for (auto _ : state) {
        stream.Execute();
        benchmark::ClobberMemory();
    }
}

void BM_ModelParametersByName(benchmark::State& state)
{
    DrawModels(state, &DrawModelByName);
}
// The model's own draw command, which keeps the handles of the effect it last drew with.
void BM_ModelParametersCached(benchmark::State& state)
{
    DrawModels(state, &ModelComponent::DrawModel);
}
BENCHMARK(BM_ModelParametersByName)->Arg(0)->Arg(1);
BENCHMARK(BM_ModelParametersCached)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    Kestrum::Bench::UseQuietDrawing();
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (by name / cached per effect; 1 means the lookups cost nothing):\n");
    reporter.PrintRatio("1,000 skinned model draws' parameters, by name vs handles cached per effect",
                        "BM_ModelParametersByName/0", "BM_ModelParametersCached/0");
    reporter.PrintRatio("1,000 rigid model draws' parameters (no skinning matrices), by name vs cached",
                        "BM_ModelParametersByName/1", "BM_ModelParametersCached/1");
    benchmark::Shutdown();
    return 0;
}
