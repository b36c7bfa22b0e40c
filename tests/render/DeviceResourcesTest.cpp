/*
 * Tests the renderer's device wrapper and its resources against a real device: textures, vertex
 * formats, buffers, effects, a render target, effect state and the switch to fullscreen. Most
 * tests act through the wrapper and then look at the native device or object beneath it, or read
 * pixels back, to see what really arrived. Effects are compiled from source text in memory, so no
 * files are needed. Resources bound to the device are unbound before they are deleted or released.
 */
#include "RenderTestSupport.h"

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxEffect.h"
#include "render/device/D3D9Device.h"
#include "core/settings/IniFile.h"
#include "render/device/Effect.h"
#include "render/device/RenderTarget.h"
#include "render/device/Texture.h"
#include "render/device/VertexFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using namespace RenderTestSupport;

// The device alone, without files or a renderer.
class DeviceResourcesTest : public RenderFixture<> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDevice("resources test")); }

    // Compiles the text and hands the bytes to the device, copied into the engine's own container
    // because CreateEffect takes that type. It checks with EXPECT since ASSERT cannot be used in a
    // function that returns a value; a compile error is recorded and the caller's null check
    // decides whether to go on. The caller deletes the effect.
    Effect* MakeEffect(const char* source)
    {
        std::vector<std::uint8_t> compiled;
        std::string errors;
        EXPECT_TRUE(Gfx::CompileEffectSource(source, static_cast<std::uint32_t>(std::strlen(source)), {}, nullptr,
                                             compiled, errors))
            << errors;
        Vector<std::uint8_t, MemoryBudgets::Rendering> data;
        for (const std::uint8_t byte : compiled)
            data.PushBack(byte);
        return m_device.CreateEffect(EffectKey(), data);
    }
};

TEST_F(DeviceResourcesTest, TexturesOfTheFormatTable)
{
    // A paletted texture is refused with null, not replaced by another format.
    EXPECT_EQ(m_device.CreateTexture(String("p"), 4, 4, 1, PixelFormats::P8), nullptr);
    D3D9Texture2d* const texture = m_device.CreateTexture(String("t"), 256, 256, 1, PixelFormats::A8R8G8B8sRGB);
    ASSERT_NE(texture, nullptr);
    // The sRGB format keeps the device form of A8R8G8B8, with texels that sampling linearises.
    ASSERT_NE(texture->GetNativeTexture(), nullptr);
    EXPECT_EQ(texture->GetNativeTexture()->GetFormat(), Gfx::Format::A8R8G8B8);
    EXPECT_TRUE(texture->GetNativeTexture()->IsSrgb());
    D3D9Texture2d* const linear = m_device.CreateTexture(String("l"), 4, 4, 1, PixelFormats::A8R8G8B8);
    ASSERT_NE(linear, nullptr);
    EXPECT_FALSE(linear->GetNativeTexture()->IsSrgb());
    delete linear;
    std::uint32_t size = 0;
    EXPECT_TRUE(texture->GetMemorySize(size));
    // 256 x 256 texels of 4 bytes are 262144 bytes for the single level; a row is 256 x 4 = 1024
    // bytes, the pitch checked below.
    EXPECT_EQ(size, 262144u);
    TextureLockInfo info;
    ASSERT_TRUE(texture->Lock(0, 0, info));
    // A lock reports the plain format even for an sRGB texture, since the bytes in memory are laid
    // out the same way.
    EXPECT_EQ(info.format, PixelFormats::A8R8G8B8);
    EXPECT_EQ(info.pitch, 1024);
    info.SetPixel(3, 2, Vector4D(1.0f, 0.5f, 0.0f, 1.0f));
    texture->Unlock(0);
    ASSERT_TRUE(texture->Lock(0, 1, info));
    const Vector4D read = info.GetPixel(3, 2);
    EXPECT_FLOAT_EQ(read.x, 1.0f);
    // 0.5 x 255 = 127.5 is cut to 127, not rounded to 128. The value returns without an sRGB
    // conversion, so access through a lock deals in stored values.
    EXPECT_FLOAT_EQ(read.y, 127.0f / 255.0f);
    texture->Unlock(0);
    delete texture;
}

TEST_F(DeviceResourcesTest, VertexFormatsAreSharedByElementList)
{
    // The two lists differ only in the last field of the second element. That is enough for a
    // separate format, while an equal list returns the same object; the tests therefore never
    // delete a format.
    const VertexElement a[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, EndVertexElement};
    const VertexElement b[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 1}, EndVertexElement};
    VertexFormat* const first = m_device.CreateVertexFormat(a, 0);
    EXPECT_EQ(m_device.CreateVertexFormat(a, 0), first);
    EXPECT_NE(m_device.CreateVertexFormat(b, 0), first);
    // The second element starts at byte 12 and takes two floats, 8 bytes, which gives 20.
    EXPECT_EQ(first->GetStride(0), 20u);
}

TEST_F(DeviceResourcesTest, AShadowedBufferHeldByAWriterIsUploadedAtALaterBind)
{
    VertexBuffer* const buffer = m_device.CreateShadowedVertexBuffer(1024, 16);
    auto* const shadowed = static_cast<D3D9VertexBuffer*>(buffer);
    // The buffer is first filled with 7, so old contents can be told from the 9 written later.
    std::uint8_t* data = static_cast<std::uint8_t*>(buffer->Lock(0));
    ASSERT_NE(data, nullptr);
    std::memset(data, 7, 1024);
    buffer->Unlock();

    // Orders the two threads: 1 means the writer has locked and filled the buffer, 2 allows it to
    // unlock.
    std::atomic<int> step{0};
    std::thread writer([&] {
        std::memset(buffer->Lock(0), 9, 1024);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        buffer->Unlock();
    });
    // The bind after this loop has to return while the writer still holds its lock. The writer
    // waits for step 2, which is set only after the bind, so a bind that waited for the lock would
    // hang the test.
    while (step.load() != 1)
        std::this_thread::yield();
    // The writer still holds the buffer: the bind draws the old contents and the copy stays dirty.
    m_device.SetStreamSource(0, buffer, 0, 16);
    EXPECT_TRUE(shadowed->IsDirty());
    step = 2;
    // Once the writer has finished and unlocked, the second bind can take the copy to the device
    // and clear the dirty mark.
    writer.join();
    m_device.SetStreamSource(0, buffer, 0, 16);
    EXPECT_FALSE(shadowed->IsDirty());
    m_device.SetStreamSource(0, nullptr, 0, 0);
    // Reads the device's buffer rather than the shadow copy, which would hold 9 even without an
    // upload. The first and last bytes show that the whole range went across.
    const std::uint8_t* const uploaded = static_cast<const std::uint8_t*>(shadowed->GetBuffer()->Lock(0, 0, true));
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded[0], 9);
    EXPECT_EQ(uploaded[1023], 9);
    shadowed->GetBuffer()->Unlock();
    delete buffer;
}

// Each vertex is moved by a per-instance offset. Colour keeps its default of opaque green, as the
// test never sets it. With culling and depth off, neither winding nor depth can hide a square.
constexpr const char* InstancedEffect = R"(
parameter float4 Colour : kestrum_Colour = 0, 1, 0, 1;
technique Main { pass P0 {
    CullMode = None; ZEnable = False;
    vertex {{
        layout(location = KESTRUM_POSITION) in vec3 inPosition;
        layout(location = KESTRUM_TEXCOORD1) in vec2 inOffset;
        void main() { gl_Position = vec4(inPosition.xy + inOffset, 0.0, 1.0); }
    }}
    fragment {{ out vec4 c; void main() { c = Colour; } }}
} }
)";

TEST_F(DeviceResourcesTest, InstancedDrawsPlaceEachInstanceAndCountOneCall)
{
    Effect* const effect = MakeEffect(InstancedEffect);
    ASSERT_NE(effect, nullptr);
    // The first field is the stream: positions come from stream 0, offsets from stream 1, which
    // advances once for each instance.
    const VertexElement elements[] = {{0, 0, 2, 0, 0, 0}, {1, 0, 1, 0, 5, 1}, EndVertexElement};
    m_device.SetVertexFormat(m_device.CreateVertexFormat(elements, 0));
    // A small square near the centre, and two instances: one left, one right.
    const float square[4][3] = {{-0.1f, 0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}};
    // An offset of -0.5 in clip space centres a square at (-0.5 + 1) / 2 = a quarter of the width,
    // and 0.5 at three quarters.
    const float offsets[2][2] = {{-0.5f, 0.0f}, {0.5f, 0.0f}};
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    VertexBuffer* const geometry = m_device.CreateVertexBuffer(sizeof(square), 12);
    std::memcpy(geometry->Lock(0), square, sizeof(square));
    geometry->Unlock();
    VertexBuffer* const instances = m_device.CreateVertexBuffer(sizeof(offsets), 8);
    std::memcpy(instances->Lock(0), offsets, sizeof(offsets));
    instances->Unlock();
    IndexBuffer* const indexBuffer = m_device.CreateIndexBuffer(sizeof(indices), 0, 0);
    std::memcpy(indexBuffer->Lock(0, 0, 0), indices, sizeof(indices));
    indexBuffer->Unlock();

    m_device.BeginScene();
    m_device.Clear(1, Vector4D(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_device.SetStreamSource(0, geometry, 0, 12);
    m_device.SetStreamSource(1, instances, 0, 8);
    m_device.SetIndices(indexBuffer);
    // Counting is on only around the draw, so the totals below belong to it alone.
    m_device.SetStatisticsEnabled(true);
    effect->SetTechnique(effect->GetTechniqueHandle(HString("Main")));
    // The pass object turns false after the last pass, which ends the loop; Begin and End enclose
    // all passes of the technique.
    for (EffectPass pass = effect->Begin(); pass; pass = pass.Next()) {
        ASSERT_TRUE(pass.BeginPass());
        m_device.DrawIndexedPrimitiveInstanced(5, 0, 0, 4, 0, 2, 2, 12345);
        pass.EndPass();
    }
    effect->End();
    m_device.SetStatisticsEnabled(false);
    // Two instances count as one call, and the primitives are those of a single instance, not
    // multiplied.
    EXPECT_EQ(m_device.GetDrawCalls(), 1);
    EXPECT_EQ(m_device.GetPrimitivesDrawn(), 2);
    // Both streams are back at a frequency of 1, so a later ordinary draw is not instanced by
    // accident.
    EXPECT_EQ(m_device.GetGfxDevice().GetStreamSourceFreq(0), 1u);
    EXPECT_EQ(m_device.GetGfxDevice().GetStreamSourceFreq(1), 1u);

    const Viewport& viewport = m_device.GetBackBufferViewport();
    const std::vector<std::uint8_t> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), std::size_t{viewport.targetWidth} * viewport.targetHeight * 4);
    const auto green = [&](std::uint32_t x, std::uint32_t y) { return pixels[(y * viewport.targetWidth + x) * 4 + 1]; };
    const std::uint32_t middleY = viewport.targetHeight / 2;
    EXPECT_EQ(green(viewport.targetWidth / 4, middleY), 255);
    EXPECT_EQ(green(viewport.targetWidth * 3 / 4, middleY), 255);
    // The squares cover 0.2 to 0.3 and 0.7 to 0.8 of the width, so the middle must stay black.
    // Without the offsets both would lie right there.
    EXPECT_EQ(green(viewport.targetWidth / 2, middleY), 0);

    // The streams and indices are unbound first, so the device keeps no binding to buffers that
    // are about to be deleted.
    m_device.SetStreamSource(0, nullptr, 0, 0);
    m_device.SetStreamSource(1, nullptr, 0, 0);
    m_device.SetIndices(nullptr);
    delete indexBuffer;
    delete geometry;
    delete instances;
    delete effect;
}

TEST_F(DeviceResourcesTest, AnInputOutputTargetResolvesToWhatThePassDrewAndIsSampled)
{
    IniFile ini;
    ASSERT_TRUE(ini.ParseText(String("[Ping]\nWidth=8\nHeight=4\nFormat=A8R8G8B8\nInputOutput=true\n"), String("t"), false));
    D3D9RenderTarget2D target(*ini.GetSection(String("Ping")));
    // Called by hand as there is no renderer here to do it; whether the target exists is checked
    // only after this call.
    target.OnResetDevice();
    ASSERT_TRUE(target.IsCreated());
    Effect* const effect = MakeEffect(CopyEffect);
    ASSERT_NE(effect, nullptr);
    const VertexElement elements[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, EndVertexElement};
    m_device.SetVertexFormat(m_device.CreateVertexFormat(elements, 0));
    const float quad[4][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};

    // Fills the target by clearing it, resolves it, then samples the result onto the back buffer
    // and returns one pixel. The resolve comes before the unbind, and sampling starts only once
    // the target is no longer being drawn to.
    const auto drawAndSample = [&](const Vector4D& colour) {
        target.Select(0);
        m_device.Clear(1, colour, 1.0f, 0);
        target.Resolve();
        D3D9RenderTarget2D::Unbind(0);
        m_device.BeginScene();
        effect->SetTechnique(effect->GetTechniqueHandle(HString("Main")));
        effect->SetTexture(HString("kestrum_SourceTexture"), TextureHandle(&target));
        for (EffectPass pass = effect->Begin(); pass; pass = pass.Next()) {
            pass.BeginPass();
            m_device.DrawPrimitiveUP(6, 2, quad, 20);
            pass.EndPass();
        }
        effect->End();
        // Leaves no texture bound for sampling, since a later pass may draw into the same one.
        effect->UnbindTextures();
        return ReadPixel(10, 10);
    };
    const std::vector<std::uint8_t> green = drawAndSample(Vector4D(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(green[0], 0);
    EXPECT_EQ(green[1], 255);
    // The next pass draws into the other texture while the first result stays readable until it resolves.
    Gfx::Texture* const first = target.GetNativeTexture();
    const std::vector<std::uint8_t> red = drawAndSample(Vector4D(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    // A different native texture after the second resolve shows that the two textures take turns.
    // A pointer obtained earlier therefore no longer names the current result.
    EXPECT_NE(target.GetNativeTexture(), first);
    delete effect;
}

TEST_F(DeviceResourcesTest, TheStateManagerUnbindsWhatPassesBoundNewestFirst)
{
    D3D9EffectStateManager& manager = *m_device.GetStateManager();
    Gfx::Device& gfx = m_device.GetGfxDevice();
    Gfx::Texture* const texture = gfx.CreateTexture(2, 2, 1, Gfx::Format::A8R8G8B8, false);
    manager.SetTexture(0, texture);
    manager.SetTexture(3, texture);
    manager.SetTexture(3, texture);
    // Setting null neither removes the stage from the list nor reaches the device yet: the texture
    // is still there until UnbindTextures. Stage 3, set twice, is listed once, so the list is 0
    // and 3, in order of first use.
    manager.SetTexture(0, nullptr);
    ASSERT_EQ(manager.GetBoundStages().GetSize(), 2u);
    EXPECT_EQ(manager.GetBoundStages()[1], 3u);
    EXPECT_EQ(gfx.GetTexture(0), texture);
    manager.UnbindTextures();
    EXPECT_EQ(gfx.GetTexture(0), nullptr);
    EXPECT_EQ(gfx.GetTexture(3), nullptr);
    EXPECT_EQ(manager.GetBoundStages().GetSize(), 0u);

    manager.SetRenderState(Gfx::RenderState::CullMode, Gfx::Cull::None);
    // Flipping swaps CW and CCW; with culling off there is nothing to swap, so None stays None.
    manager.FlipCullMode();
    EXPECT_EQ(gfx.GetRenderState(Gfx::RenderState::CullMode), Gfx::Cull::None);
    manager.SetRenderState(Gfx::RenderState::CullMode, Gfx::Cull::CW);
    manager.FlipCullMode();
    EXPECT_EQ(manager.GetCullMode(), Gfx::Cull::CCW);
    manager.SetRenderState(Gfx::RenderState::ZEnable, 0);
    // Puts back states that passes changed: ZEnable returns from 0 to 1. Float states are kept as
    // raw bits, and 0x42800000 is 64.0f.
    manager.RestoreDefaultStates();
    EXPECT_EQ(gfx.GetRenderState(Gfx::RenderState::ZEnable), 1u);
    EXPECT_EQ(gfx.GetRenderState(Gfx::RenderState::PointSizeMax), 0x42800000u);
    texture->Release();
}

TEST_F(DeviceResourcesTest, FullscreenClipsTheCursorAndMinimisingReleasesIt)
{
    Windowing::Rect clip;
    // While windowed the cursor is free and the call reports false, leaving no rectangle to rely
    // on.
    EXPECT_FALSE(m_device.GetWindow()->GetCursorClip(clip));
    m_device.ToggleFullscreen();
    // The new mode is checked only after RecoverIfNeeded has succeeded, both here and on the way
    // back to windowed.
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    EXPECT_FALSE(m_device.IsWindowed());
    ASSERT_TRUE(m_device.GetWindow()->GetCursorClip(clip));
    const Windowing::Rect client = m_device.GetWindow()->GetClientRect();
    EXPECT_EQ(clip.left, client.left);
    EXPECT_EQ(clip.top, client.top);
    EXPECT_EQ(clip.GetWidth(), client.GetWidth());
    EXPECT_EQ(clip.GetHeight(), client.GetHeight());
    // While minimised, recovery reports false and the cursor is let go, so the user can reach the
    // rest of the desktop.
    m_device.SetMinimized(true);
    EXPECT_FALSE(m_device.RecoverIfNeeded());
    EXPECT_FALSE(m_device.GetWindow()->GetCursorClip(clip));
    m_device.SetMinimized(false);
    EXPECT_TRUE(m_device.RecoverIfNeeded());
    // Fullscreen outlasted the minimising, so this second toggle leads back to windowed and ends
    // the clip.
    m_device.ToggleFullscreen();
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    EXPECT_TRUE(m_device.IsWindowed());
    EXPECT_FALSE(m_device.GetWindow()->GetCursorClip(clip));
}

} // namespace
} // namespace Kestrum
