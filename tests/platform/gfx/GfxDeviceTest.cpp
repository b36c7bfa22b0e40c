/*
 * Drives a real device on a small window and checks clears, back buffer resets, texture locks,
 * thread rules and effects by reading pixels and return values back. The fixture makes the window
 * first and the device on its handle, and takes them down in the opposite order. Effect tests go
 * from source text through CompileEffectSource to Effect::Create and then draw a textured quad,
 * with the effect's states passing through a state manager to the device. The compile tests at the
 * end work on text alone and need neither window nor device.
 */
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"
#include "platform/gfx/ImageDecoder.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Gfx {
namespace {

class GfxDeviceTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but GoogleTest still calls TearDown.
    // The 16 x 8 back buffer is smaller than the 64 x 48 window; the pixel arithmetic in the tests
    // counts on the 16 x 8.
    void SetUp() override
    {
        ASSERT_TRUE(m_window.Create("gfx test", 0, 0, 64, 48, nullptr, true));
        std::string error;
        ASSERT_TRUE(m_device.Create(m_window.GetNativeHandle(), 16, 8, false, error)) << error;
    }
    void TearDown() override
    {
        // The device was created on the window's native handle, so it has to go while the window
        // still exists.
        m_device.Destroy();
        m_window.Destroy();
    }

    Windowing::Window m_window;
    Device m_device;
};

TEST_F(GfxDeviceTest, ClearFillsTheViewportOnlyWithTopLeftOrigin)
{
    std::vector<std::uint8_t> pixels;
    // This clear comes before SetViewport and so reaches the whole back buffer; the red one after
    // it is held to the viewport.
    m_device.Clear(ClearFlag::Target, 0xFF336699u, 1.0f, 0);
    m_device.SetViewport(0, 0, 4, 2, 0.0f, 1.0f);
    m_device.Clear(ClearFlag::Target, 0xFFFF0000u, 1.0f, 0);
    ASSERT_TRUE(m_device.ReadPixels(nullptr, 0, 0, 16, 8, pixels));
    // The top-left 4 x 2 rectangle is red, everything else the first colour.
    const auto at = [&](int x, int y) { return &pixels[(y * 16 + x) * 4]; };
    // Clear takes its colour as ARGB while ReadPixels gives RGBA bytes, so 0xFF336699 reads back
    // as 0x33, 0x66, 0x99. The samples sit on both sides of the viewport's edge: (3, 1) is its
    // last pixel, (4, 0) the first to the right and (0, 2) the first below. With a bottom-left
    // origin the red would land in rows 6 and 7 and the check at (0, 0) would fail.
    EXPECT_EQ(at(0, 0)[0], 255);
    EXPECT_EQ(at(3, 1)[1], 0);
    EXPECT_EQ(at(4, 0)[0], 0x33);
    EXPECT_EQ(at(0, 2)[1], 0x66);
    EXPECT_EQ(at(15, 7)[2], 0x99);
    EXPECT_EQ(m_device.Present(), Result::Ok);
}

TEST_F(GfxDeviceTest, ResetBackBufferChangesItsSizeAndStartsBlack)
{
    // White first, so that contents carried over the reset would show: the new buffer must read
    // opaque black.
    m_device.Clear(ClearFlag::Target, 0xFFFFFFFFu, 1.0f, 0);
    ASSERT_TRUE(m_device.ResetBackBuffer(10, 6));
    EXPECT_EQ(m_device.GetBackBufferWidth(), 10u);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(m_device.ReadPixels(nullptr, 0, 0, 10, 6, pixels));
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[3], 255);
}

TEST_F(GfxDeviceTest, TextureLevelsRoundTripThroughLocks)
{
    Texture* const texture = m_device.CreateTexture(4, 4, 1, Format::A8R8G8B8, false);
    ASSERT_NE(texture, nullptr);
    std::uint32_t pitch = 0;
    std::uint8_t* data = static_cast<std::uint8_t*>(texture->LockLevel(0, 0, false, pitch));
    ASSERT_NE(data, nullptr);
    // Four texels of four bytes give a pitch of 16 with no padding between rows, which is why the
    // loop below can fill the level as 64 bytes in a row.
    EXPECT_EQ(pitch, 16u);
    for (std::uint32_t index = 0; index < 64; ++index)
        data[index] = static_cast<std::uint8_t>(index);
    texture->UnlockLevel();
    // The second lock must hand back what the first one stored, so the first and last bytes are
    // enough to show that the whole range went through.
    data = static_cast<std::uint8_t*>(texture->LockLevel(0, 0, true, pitch));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[63], 63);
    texture->UnlockLevel();
    texture->Release();
}

// A loader on a worker that asks for resources gets none, instead of objects the driver never made (their
// draws crash the driver); the same requests on the device's thread succeed.
TEST_F(GfxDeviceTest, ResourcesComeOnlyFromTheDeviceThread)
{
    // Fills the vector in a fixed order, so that one index means the same kind of resource in both
    // runs and the number in a failure message tells which kind it was.
    const auto create = [this](std::vector<Resource*>& made) {
        made = {m_device.CreateVertexBuffer(80), m_device.CreateIndexBuffer(12, false),
                m_device.CreateTexture(4, 4, 1, Format::A8R8G8B8, false),
                m_device.CreateVolumeTexture(2, 2, 2, 1, Format::A8R8G8B8),
                m_device.CreateCubeTexture(4, 1, Format::A8R8G8B8),
                m_device.CreateDepthStencilSurface(4, 4, Format::D24S8)};
    };
    std::vector<Resource*> onWorker;
    std::thread worker([&] { create(onWorker); });
    // The join comes before onWorker is read, so the two threads never touch the vector at the
    // same time.
    worker.join();
    std::vector<Resource*> onDeviceThread;
    create(onDeviceThread);
    for (std::size_t index = 0; index < onWorker.size(); ++index) {
        EXPECT_EQ(onWorker[index], nullptr) << "resource " << index;
        EXPECT_NE(onDeviceThread[index], nullptr) << "resource " << index;
        // Reached only when the expectation above has failed; the release keeps that failure from
        // leaking the resource as well.
        if (onWorker[index])
            onWorker[index]->Release();
        if (onDeviceThread[index])
            onDeviceThread[index]->Release();
    }
}

// The shaders use DiffuseSampler and Tint without declaring them: both names come from the effect
// around them. Technique 1 holds text that is no GLSL. CompileEffectSource still accepts the whole
// source, and the error shows only when the technique is validated, which lets the tests check
// that one bad technique leaves the other usable.
const char* const QuadEffect = R"(
parameter float4 Tint : kestrum_Tint = 1, 1, 1, 1;
parameter texture Diffuse : kestrum_DiffuseTexture;
technique Main
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        sampler DiffuseSampler = Diffuse { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        vertex {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main() { texCoord = inTexCoord; gl_Position = vec4(inPosition, 1.0); }
        }}
        fragment {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = texture(DiffuseSampler, texCoord) * Tint; }
        }}
    }
}
technique Broken { pass P0 { vertex {{ this is not glsl }} fragment {{ void main() {} }} } }
)";

// Hands each state, texture and program an effect sets straight on to the device. The reference
// count starts at 1 and Release does not delete, so a manager can live on the stack, provided that
// it outlives its use by the effect.
class RecordingStateManager : public EffectStateManager {
public:
    explicit RecordingStateManager(Device& device) : m_device(device) {}
    std::uint32_t AddRef() override { return ++m_references; }
    std::uint32_t Release() override { return --m_references; }
    std::uint32_t SetRenderState(std::uint32_t state, std::uint32_t value) override { return m_device.SetRenderState(state, value); }
    std::uint32_t SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        return m_device.SetSamplerState(stage, type, value);
    }
    std::uint32_t SetTexture(std::uint32_t stage, Texture* texture) override { return m_device.SetTexture(stage, texture); }
    std::uint32_t SetProgram(Program* program) override { return m_device.SetProgram(program); }

    std::uint32_t m_references = 1;
    Device& m_device;
};

TEST_F(GfxDeviceTest, EffectDrawsATexturedQuadWithItsParameters)
{
    std::vector<std::uint8_t> compiled;
    std::string errors;
    ASSERT_TRUE(CompileEffectSource(QuadEffect, static_cast<std::uint32_t>(std::strlen(QuadEffect)), {}, nullptr,
                                    compiled, errors))
        << errors;
    Effect* const effect = Effect::Create(m_device, compiled.data(), static_cast<std::uint32_t>(compiled.size()), errors);
    ASSERT_NE(effect, nullptr) << errors;
    // Technique 0 must be valid although technique 1 of the same effect is not.
    EXPECT_EQ(effect->ValidateTechnique(effect->GetTechnique(0)), Result::Ok) << effect->GetTechniqueLog(1);
    EXPECT_NE(effect->ValidateTechnique(effect->GetTechnique(1)), Result::Ok);

    // A 2 x 2 texture: left column red, right column green (BGRA bytes).
    Texture* const texture = m_device.CreateTexture(2, 2, 1, Format::A8R8G8B8, false);
    // Two rows of two texels, blue byte first: 0, 0, 255, 255 is opaque red and 0, 255, 0, 255
    // opaque green.
    const std::uint8_t texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255};
    ASSERT_TRUE(texture->UploadLevel(0, 0, texels, sizeof(texels)));
    RecordingStateManager manager(m_device);
    effect->SetStateManager(&manager);
    effect->SetTexture(effect->GetParameterByName("Diffuse"), texture);
    // The shader multiplies by the tint, so a blue of 0 changes neither pure red nor pure green,
    // while swapped channels in the tint or the texture would darken one half.
    const float tint[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    effect->SetVector(effect->GetParameterByName("Tint"), tint);

    // The position takes bytes 0 to 11 and the texture coordinate bytes 12 to 19; together they
    // make the stride of 20 given to DrawPrimitiveUP.
    const VertexElement elements[2] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                       {0, 12, DeclType::Float2, 0, DeclUsage::TexCoord, 0}};
    VertexDeclaration* const declaration = m_device.CreateVertexDeclaration(elements, 2);
    m_device.SetVertexDeclaration(declaration);
    // A full-screen strip; with the engine's conventions v = 0 is the top row.
    const float quad[4][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    m_device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    std::uint32_t passes = 0;
    effect->SetTechnique(effect->GetTechnique(0));
    ASSERT_EQ(effect->Begin(passes), Result::Ok);
    ASSERT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), Result::Ok);
    // Four strip vertices make two triangles, hence the count of 2.
    EXPECT_EQ(m_device.DrawPrimitiveUP(Primitive::TriangleStrip, 2, quad, 20), Result::Ok);
    effect->EndPass();
    effect->End();

    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(m_device.ReadPixels(nullptr, 0, 0, 16, 8, pixels));
    // Left half red, right half green (the tint keeps red and green).
    EXPECT_EQ(pixels[(4 * 16 + 2) * 4 + 0], 255);
    EXPECT_EQ(pixels[(4 * 16 + 2) * 4 + 1], 0);
    EXPECT_EQ(pixels[(4 * 16 + 13) * 4 + 0], 0);
    EXPECT_EQ(pixels[(4 * 16 + 13) * 4 + 1], 255);

    // The device lets go of the declaration, texture and program before the test releases its own
    // references, so nothing released stays bound.
    m_device.SetVertexDeclaration(nullptr);
    m_device.SetTexture(0, nullptr);
    m_device.SetProgram(nullptr);
    declaration->Release();
    texture->Release();
    effect->Release();
}

// Draws the quad effect's first technique over the back buffer with a red/green texture and a tint that
// keeps red and green; true when the left half reads red and the right half green.
bool DrawsTheTintedQuad(Device& device, Effect& effect)
{
    // The caller's device must have a back buffer of at least 16 x 8 as its target.
    Texture* const texture = device.CreateTexture(2, 2, 1, Format::A8R8G8B8, false);
    const std::uint8_t texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255};
    texture->UploadLevel(0, 0, texels, sizeof(texels));
    RecordingStateManager manager(device);
    effect.SetStateManager(&manager);
    effect.SetTexture(effect.GetParameterByName("Diffuse"), texture);
    const float tint[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    effect.SetVector(effect.GetParameterByName("Tint"), tint);
    const VertexElement elements[2] = {{0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
                                       {0, 12, DeclType::Float2, 0, DeclUsage::TexCoord, 0}};
    VertexDeclaration* const declaration = device.CreateVertexDeclaration(elements, 2);
    device.SetVertexDeclaration(declaration);
    const float quad[4][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    // Callers draw the same picture several times. Black fails the checks on both halves, so an
    // earlier picture cannot pass for a draw that did nothing.
    device.Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    std::uint32_t passes = 0;
    effect.SetTechnique(effect.GetTechnique(0));
    // The chain stops at the first failure: BeginPass runs only after a good Begin, and the draw
    // only after a good BeginPass.
    bool drawn = effect.Begin(passes) == Result::Ok && effect.BeginPass(0) == Result::Ok &&
                 device.DrawPrimitiveUP(Primitive::TriangleStrip, 2, quad, 20) == Result::Ok;
    effect.EndPass();
    effect.End();
    std::vector<std::uint8_t> pixels;
    // On failure pixels may stay empty; the return statement tests drawn first and so does not
    // index into it.
    drawn = drawn && device.ReadPixels(nullptr, 0, 0, 16, 8, pixels);
    device.SetVertexDeclaration(nullptr);
    device.SetTexture(0, nullptr);
    device.SetProgram(nullptr);
    effect.SetTexture(effect.GetParameterByName("Diffuse"), nullptr);
    // The manager is a local of this function while the effect lives on in the caller, so the
    // effect must drop its pointer, and the texture too, before the return.
    effect.SetStateManager(nullptr);
    declaration->Release();
    texture->Release();
    return drawn && pixels[(4 * 16 + 2) * 4 + 0] == 255 && pixels[(4 * 16 + 2) * 4 + 1] == 0 &&
           pixels[(4 * 16 + 13) * 4 + 0] == 0 && pixels[(4 * 16 + 13) * 4 + 1] == 255;
}

TEST_F(GfxDeviceTest, ProgramBinariesRecreateEffectsAndRefusedOnesFallBackToTheSource)
{
    std::vector<std::uint8_t> compiled;
    std::string errors;
    ASSERT_TRUE(CompileEffectSource(QuadEffect, static_cast<std::uint32_t>(std::strlen(QuadEffect)), {}, nullptr,
                                    compiled, errors));
    const std::uint32_t size = static_cast<std::uint32_t>(compiled.size());
    Effect* const source = Effect::Create(m_device, compiled.data(), size, errors);
    ASSERT_NE(source, nullptr) << errors;
    std::vector<ProgramBinary> binaries;
    // The binaries are copied out into the vector, so they stay usable after the effect they came
    // from is released.
    source->GetProgramBinaries(binaries);
    source->Release();
    // One entry per pass; the broken technique's pass has no program, hence no binary.
    ASSERT_EQ(binaries.size(), 2u);
    EXPECT_TRUE(binaries[1].bytes.empty());

    const std::vector<std::uint32_t> formats = m_device.GetProgramBinaryFormats();
    if (formats.empty()) {
        // A driver without formats gives no binaries, and an effect given none compiles.
        EXPECT_TRUE(binaries[0].bytes.empty());
        GTEST_SKIP() << "the driver offers no program binary format";
    }
    ASSERT_FALSE(binaries[0].bytes.empty());
    // The format stored with a binary has to be one the driver lists, since it is handed back to
    // the driver on loading.
    EXPECT_NE(std::find(formats.begin(), formats.end(), binaries[0].format), formats.end());

    Effect* const loaded = Effect::Create(m_device, compiled.data(), size, &binaries, errors);
    ASSERT_NE(loaded, nullptr) << errors;
    // One and not two: the entry of the broken technique's pass is empty and counts as no program.
    EXPECT_EQ(loaded->GetProgramsFromBinaries(), 1u);
    EXPECT_EQ(loaded->ValidateTechnique(loaded->GetTechnique(0)), Result::Ok);
    EXPECT_TRUE(DrawsTheTintedQuad(m_device, *loaded));
    loaded->Release();

    // Binaries the driver refuses: another format, damaged bytes, cut short.
    struct Damage {
        const char* name;
        void (*apply)(ProgramBinary& binary);
    };
    // Each entry must really change the binary: the XOR with a nonzero value gives another format,
    // inverting every seventh byte from byte 0 alters each byte it touches, and the cut keeps a
    // third, 1000 bytes of 3000.
    const Damage damages[] = {
        {"unknown format", [](ProgramBinary& binary) { binary.format ^= 0x5A5Au; }},
        {"damaged bytes", [](ProgramBinary& binary) {
             for (std::size_t index = 0; index < binary.bytes.size(); index += 7)
                 binary.bytes[index] = static_cast<std::uint8_t>(~binary.bytes[index]);
         }},
        {"cut short", [](ProgramBinary& binary) { binary.bytes.resize(binary.bytes.size() / 3); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // A fresh copy for each case, so that the damages do not add up.
        std::vector<ProgramBinary> damaged = binaries;
        damage.apply(damaged[0]);
        // The device is asked directly first, which shows that it refuses the binary; the effect
        // made from the same binary must then fall back to the source in the compiled data and
        // still draw.
        Program* const program = m_device.CreateProgramFromBinary(
            damaged[0].format, damaged[0].bytes.data(), static_cast<std::uint32_t>(damaged[0].bytes.size()));
        EXPECT_EQ(program, nullptr);
        if (program)
            program->Release();
        Effect* const fallback = Effect::Create(m_device, compiled.data(), size, &damaged, errors);
        ASSERT_NE(fallback, nullptr) << errors;
        EXPECT_EQ(fallback->GetProgramsFromBinaries(), 0u);
        EXPECT_TRUE(DrawsTheTintedQuad(m_device, *fallback));
        fallback->Release();
    }
}

TEST(GfxEffectCompileTest, ReportsMissingIncludesAndSyntaxErrors)
{
    struct Case {
        const char* source;
        const char* error;
    };
    // Each source has one mistake, and only a part of the message is compared, so its wording
    // around that part may change. The first case fails because no include handler is given.
    const Case cases[] = {
        {"#include \"Missing.fxh\"\n", "cannot open include"},
        {"parameter float5 X;", "unknown parameter type"},
        {"technique T { pass P { Bogus = 1; vertex {{ }} fragment {{ }} } }", "unknown state"},
        {"technique T { pass P { vertex {{ void main() {} }} } }", "needs a vertex and a fragment"},
    };
    for (const Case& test : cases) {
        std::vector<std::uint8_t> compiled;
        std::string errors;
        EXPECT_FALSE(CompileEffectSource(test.source, static_cast<std::uint32_t>(std::strlen(test.source)), {},
                                         nullptr, compiled, errors));
        EXPECT_NE(errors.find(test.error), std::string::npos) << test.source << ": " << errors;
    }
}

TEST(GfxEffectCompileTest, MacrosComeFirstAndIncludesAreExpandedFromTheirParent)
{
    // Opens two files from its own strings. They are not changed while compiling, so the pointers
    // handed out stay valid and Close has nothing to free. Every name but Outer.fxh gets the inner
    // text.
    struct Handler : EffectIncludeHandler {
        std::string outer = "#include \"Inner.fxh\"\nparameter float Outer;\n";
        std::string inner = "parameter float Inner;\n";
        std::vector<const void*> parents;
        bool Open(const char* name, const void* parent, const void*& data, std::uint32_t& size) override
        {
            parents.push_back(parent);
            const std::string& text = std::string(name) == "Outer.fxh" ? outer : inner;
            data = text.data();
            size = static_cast<std::uint32_t>(text.size());
            return true;
        }
        void Close(const void*) override {}
    } handler;
    const char* const source = "#include \"Outer.fxh\"\n";
    std::vector<std::uint8_t> compiled;
    std::string errors;
    ASSERT_TRUE(CompileEffectSource(source, static_cast<std::uint32_t>(std::strlen(source)), {{"UNLIT", "1"}},
                                    &handler, compiled, errors))
        << errors;
    const std::string text(compiled.begin(), compiled.end());
    // The macro has to stand at offset 0, ahead of all included text, so that the included files
    // see it as well.
    EXPECT_EQ(text.find("#define UNLIT 1\n"), 0u);
    // Searching for Outer with its semicolon finds the parameter and not the file name Outer.fxh.
    // Inner has to come earlier because its include is the first line of the outer file.
    EXPECT_LT(text.find("Inner"), text.find("Outer;"));
    ASSERT_EQ(handler.parents.size(), 2u);
    // The parent is the data pointer that Open gave for the including file, or null for the top
    // source. A handler can use it to look for a file relative to the one that includes it.
    EXPECT_EQ(handler.parents[0], nullptr);
    EXPECT_EQ(handler.parents[1], handler.outer.data());
}

} // namespace
} // namespace Kestrum::Gfx
