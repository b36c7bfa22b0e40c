/*
 * Checks the render device layer from its plain conversion helpers up to a live device. The first
 * tests need no device: they feed tables of inputs to viewport, colour, format, vertex, texture
 * handle and image decoding code and compare exact results. The rest share a fixture that opens a
 * D3D9Device on a temporary user folder. Those follow one pattern: a request such as a new window
 * size or display mode marks the device as needing a reset, RecoverIfNeeded carries it out, and
 * the tests then look at the back buffer and the objects that depend on it. Small recording
 * classes log the order in which objects hear of loss and reset.
 */
#include "../core/files/FileTestSupport.h"

#include "core/files/BinaryIO.h"
#include "core/settings/IniFile.h"
#include "core/text/HString.h"
#include "platform/gfx/ImageDecoder.h"
#include "render/device/BaseGraphicsObject.h"
#include "render/device/D3D9Device.h"
#include "render/device/InjectionMesh.h"
#include "render/device/PixelFormat.h"
#include "render/device/RenderTarget.h"
#include "render/device/RenderDevice.h"
#include "render/device/Texture.h"
#include "render/device/VertexFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum {
namespace {

// The largest area of the wanted shape is centred in the back buffer, with bars above and below or
// at the sides. Without a fixed aspect the whole buffer is used, whatever ratio is passed.
TEST(RenderDeviceViewportTest, FixedAspectRatioLetterboxesOrPillarboxes)
{
    struct Case {
        std::uint32_t width, height;
        bool fixed;
        float aspect;
        Viewport expected;
    };
    // In each expected viewport the first two numbers repeat the full size and the last four are
    // the area's x, y, width and height. Row one: 1024 / 1.7777778 = 576 rows, leaving (768 - 576)
    // / 2 = 96 above. Row two: 1080 * 1.3333334 = 1440 columns, leaving (1920 - 1440) / 2 = 240 at
    // the left.
    const Case cases[] = {
        {1024, 768, true, 1.7777778f, {1024, 768, 0, 96, 1024, 576}},
        {1920, 1080, true, 1.3333334f, {1920, 1080, 240, 0, 1440, 1080}},
        {1280, 720, true, 1.7777778f, {1280, 720, 0, 0, 1280, 720}},
        {800, 600, false, 1.7777778f, {800, 600, 0, 0, 800, 600}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(D3D9Device::ComputeBackBufferViewport(test.width, test.height, test.fixed, test.aspect), test.expected)
            << test.width << "x" << test.height;
}

TEST(RenderDeviceCodesTest, ColoursBlendsPrimitivesAndResultNames)
{
    // This conversion rounds to nearest: 0.5 * 255 = 127.5 becomes 0x80. Alpha is the top byte.
    EXPECT_EQ(ColorToARGB(Vector4D(1.0f, 0.5f, 0.0f, 1.0f)), 0xFFFF8000u);
    // Channels are clamped to 0..1 before packing, so 2.0 gives FF and -1.0 gives 00 instead of
    // spilling into neighbouring bytes.
    EXPECT_EQ(ColorToARGB(Vector4D(2.0f, -1.0f, 0.0f, 0.0f)), 0x00FF0000u);
    EXPECT_FLOAT_EQ(ColorFromARGB(0x80FF0000u).w, 128.0f / 255.0f);
    // An unknown blend code such as 42 falls back to One.
    const std::uint32_t blends[][2] = {{0, Gfx::Blend::Zero}, {1, Gfx::Blend::One}, {2, Gfx::Blend::SrcColor},
                                       {5, Gfx::Blend::InvSrcAlpha}, {9, Gfx::Blend::InvDestColor}, {42, Gfx::Blend::One}};
    for (const auto& blend : blends)
        EXPECT_EQ(ToD3DBlend(blend[0]), blend[1]) << blend[0];
    // Code 0 has no primitive of its own and falls back to a triangle list.
    const std::uint32_t primitives[][2] = {{1, Gfx::Primitive::PointList}, {4, Gfx::Primitive::TriangleFan},
                                           {5, Gfx::Primitive::TriangleList}, {6, Gfx::Primitive::TriangleStrip},
                                           {0, Gfx::Primitive::TriangleList}};
    for (const auto& primitive : primitives)
        EXPECT_EQ(ToD3DPrimitiveType(primitive[0]), primitive[1]) << primitive[0];
    EXPECT_STREQ(GetD3DResultName(0), "D3D_OK");
    EXPECT_STREQ(GetD3DResultName(0x88760868u), "D3DERR_DEVICELOST");
    EXPECT_STREQ(GetD3DResultName(0x8876086Cu), "D3DERR_INVALIDCALL");
    // An unknown result code gives an empty string, not null, so callers can print the name
    // unchecked.
    EXPECT_STREQ(GetD3DResultName(12345), "");
}

TEST(RenderDeviceModesTest, ModesAreListedOncePerSizeNearestTheDesktopRate)
{
    // The two 1024 x 768 entries differ only in refresh rate and must merge into one. The 800 x
    // 479 entry is left out of the list, while 800 x 600 stays.
    const Gfx::DisplayMode modes[] = {{1024, 768, 60, 22}, {1024, 768, 75, 22}, {800, 479, 60, 22}, {800, 600, 60, 22}};
    Vector<D3D9Device::DisplayMode, MemoryBudgets::Rendering> list;
    D3D9Device::BuildDisplayModeList(modes, 4, 60, list);
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(list[0].refreshRate, 60u);
    EXPECT_EQ(list[1].width, 800u);
    // With a desktop rate of 70, 75 Hz is 5 away and 60 Hz is 10 away, so 75 wins. The list is
    // reused on purpose: entries of the earlier call must not remain in front.
    D3D9Device::BuildDisplayModeList(modes, 4, 70, list);
    EXPECT_EQ(list[0].refreshRate, 75u);
}

TEST(PixelFormatTest, NamesSizesAndDeviceForms)
{
    EXPECT_EQ(GetPixelFormatFromName(HString("A8R8G8B8sRGB")), 3u);
    EXPECT_EQ(GetPixelFormatBytes(3), 4u);
    // The sRGB format shares its device format with code 2, so the way there and back loses the
    // sRGB distinction: 3 comes back as 2.
    EXPECT_EQ(FromD3DFormat(ToD3DFormat(3)), 2u);
    EXPECT_EQ(GetPixelFormatFromName(HString("A32B32G32R32")), 37u);
    EXPECT_EQ(GetPixelFormatBytes(37), 16u);
    // Names are matched with their case, and 0 stands for a name that was not found.
    EXPECT_EQ(GetPixelFormatFromName(HString("a8r8g8b8")), 0u);
    // The unknown code 0 still maps to a usable device format. X8R8G8B8 has its own code, 4, so a
    // 0 sent there and back does not return as 0.
    EXPECT_EQ(ToD3DFormat(0), Gfx::Format::X8R8G8B8);
    EXPECT_EQ(FromD3DFormat(Gfx::Format::X8R8G8B8), 4u);
    EXPECT_EQ(GetDepthFormatFromName(HString("D24S8")), 4u);
    // Depth formats have a fallback of their own for code 0.
    EXPECT_EQ(ToD3DDepthFormat(0), Gfx::Format::D24X8);
}

TEST(PixelFormatTest, DepthStencilNamesAndBytesPerTexel)
{
    struct Case {
        const char* name;
        DepthStencilFormat code;
        std::uint32_t bytes;
    };
    // The last four rows are near misses: wrong case, an empty name, a trailing space and an API
    // prefix. They must give code 0 and 0 bytes, so matching neither trims nor ignores case.
    const Case cases[] = {
        {"D16_LOCKABLE", 1, 2}, {"D32", 2, 4},    {"D15S1", 3, 2}, {"D24S8", 4, 4}, {"D24FS8", 5, 4},
        {"D24X8", 6, 4},        {"D24X4S4", 7, 4}, {"D16", 8, 2},   {"d24s8", 0, 0}, {"", 0, 0},
        {"D24S8 ", 0, 0},       {"D3DFMT_D24S8", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DepthStencilFormatFromName(HString(c.name)), c.code) << c.name;
        // Two lookup functions exist for depth names, and they have to agree on unknown names as
        // well as known ones.
        EXPECT_EQ(DepthStencilFormatFromName(HString(c.name)), GetDepthFormatFromName(HString(c.name))) << c.name;
        EXPECT_EQ(GetDepthStencilFormatByteCount(c.code), c.bytes) << c.name;
    }
    // Codes past either end of the table, one beyond the last and a cast -1, report 0 bytes rather
    // than reading outside it.
    EXPECT_EQ(GetDepthStencilFormatByteCount(9), 0u);
    EXPECT_EQ(GetDepthStencilFormatByteCount(static_cast<DepthStencilFormat>(-1)), 0u);
}

TEST(VertexFormatTest, StrideEndsAtTheLargestOffset)
{
    // Both lists hold the same element at offset 12, once last and once first. The stride is the
    // end of the element with the largest offset, 12 + 8 = 20, so the order of the entries must
    // not matter.
    const VertexElement a[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, EndVertexElement};
    const VertexElement b[] = {{0, 12, 1, 0, 5, 0}, {0, 0, 3, 0, 0, 0}, EndVertexElement};
    EXPECT_EQ(VertexFormat(a).GetStride(0), 20u);
    EXPECT_EQ(VertexFormat(b).GetStride(0), 20u);
    // No element uses stream 1, so its stride is 0.
    EXPECT_EQ(VertexFormat(a).GetStride(1), 0u);
    EXPECT_EQ(GetDeclTypeSize(4), 4u);
    // Type 17 carries no data and has size 0.
    EXPECT_EQ(GetDeclTypeSize(17), 0u);
}

TEST(TextureLockInfoTest, ChannelsFollowTheMemoryOrder)
{
    // A8R8G8B8 lies in memory as blue, green, red, alpha. Red is therefore read from the third
    // byte, 0x30, and blue from the first, 0x10.
    std::uint8_t texel[4] = {0x10, 0x20, 0x30, 0x40};
    TextureLockInfo info{texel, 4, 1, 1, PixelFormats::A8R8G8B8};
    const Vector4D read = info.GetPixel(0, 0);
    EXPECT_FLOAT_EQ(read.x, 0x30 / 255.0f);
    EXPECT_FLOAT_EQ(read.z, 0x10 / 255.0f);
    info.SetPixel(0, 0, Vector4D(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(texel[0], 0);
    // SetPixel truncates: 0.5 * 255 = 127.5 is stored as 127, where ColorToARGB gives 128 for the
    // same value.
    EXPECT_EQ(texel[1], 127);
    EXPECT_EQ(texel[2], 255);
    // The texture is 1 x 1, so x = 1 is outside it. The read answers with a default colour of full
    // alpha.
    EXPECT_EQ(info.GetPixel(1, 0).w, 1.0f);
    // Decoded as 5-6-5, the bytes 00 7F would give a red of 15 / 31. The expected 1.0 shows that
    // this format gets the default answer instead.
    info.format = PixelFormats::R5G6B5;
    EXPECT_EQ(info.GetPixel(0, 0).x, 1.0f);
}

TEST(TextureHandleTest, IndirectHandlesAnswerNullWhenStaleOrOutOfRange)
{
    TextureHandle handle;
    // An index near the top of its range is stored next to a generation to show that the two do
    // not overwrite each other in the handle.
    handle.SetIndex(TextureHandle::IndexMask - 1, 7);
    EXPECT_TRUE(handle.IsIndirect());
    EXPECT_EQ(handle.GetIndex(), TextureHandle::IndexMask - 1);
    EXPECT_EQ(handle.GetGeneration(), 7u);
    // The table holds nothing at that index, and the lookup must say so with null.
    EXPECT_EQ(handle.GetTexture(), nullptr);
    BaseTexture texture(String("t"));
    const std::uint32_t index = TextureTable::Add(&texture);
    handle = TextureHandle::OfTableEntry(index);
    EXPECT_EQ(handle.GetTexture(), &texture);
    // Removing the entry makes handles already given out stale, though they still carry the same
    // index.
    TextureTable::Remove(index);
    EXPECT_EQ(handle.GetTexture(), nullptr);
    // A handle made straight from a pointer does not go through the table, so the removal does not
    // affect it.
    EXPECT_EQ(TextureHandle(&texture).GetTexture(), &texture);

    // The index comes back for another texture; the old handle still answers null.
    BaseTexture other(String("u"));
    ASSERT_EQ(TextureTable::Add(&other), index);
    EXPECT_EQ(handle.GetTexture(), nullptr);
    EXPECT_EQ(TextureHandle::OfTableEntry(index).GetTexture(), &other);
    // Both handles have the same index. What tells them apart is the generation, which changed
    // between the two uses of the slot.
    EXPECT_NE(TextureHandle::OfTableEntry(index), handle);
    // The table outlives this test while the texture is a local, so its entry must be taken out
    // before the texture is destroyed.
    TextureTable::Remove(index);
}

TEST(ImageDecoderTest, SmallFilesOfEachKindDecode)
{
    // 2 x 1 uncompressed TGA, bottom-left origin: first stored row is the bottom one.
    const std::uint8_t tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
    Gfx::Image image;
    std::string error;
    ASSERT_TRUE(Gfx::DecodeImage(tga, sizeof(tga), image, error)) << error;
    EXPECT_EQ(image.info.width, 2u);
    // Pixels are widened from 3 to 4 bytes, so byte 4 is the first byte of the second pixel, which
    // was stored as 4, 5, 6.
    EXPECT_EQ(image.levels[0][4], 4);
    // A BMP that claims more rows than it holds is refused.
    std::vector<std::uint8_t> bmp(54, 0);
    // The header is complete, but the pixel data should start at byte 54, exactly where the buffer
    // ends. Four rows of four 24-bit pixels would need another 48 bytes.
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 4;
    bmp[22] = 4;
    bmp[28] = 24;
    EXPECT_FALSE(Gfx::DecodeImage(bmp.data(), bmp.size(), image, error));
    // A DXT1 DDS of 4 x 4: one 8-byte block.
    std::vector<std::uint8_t> dds(128 + 8, 0);
    // DDS header fields are little-endian 32-bit values, so they are stored by byte order and not
    // by copying native integers.
    const auto put = [&](std::size_t at, std::uint32_t value) { StoreUInt32LE(dds.data() + at, value); };
    // The magic and the 124-byte header fill the first 128 bytes. Height and width are at 12 and
    // 16, the mip count at 28, and the flag at 80 says that the code at 84 names the format.
    put(0, 0x20534444);
    put(4, 124);
    put(12, 4);
    put(16, 4);
    put(28, 1);
    put(80, 4);
    put(84, Gfx::Format::DXT1);
    ASSERT_TRUE(Gfx::DecodeImage(dds.data(), dds.size(), image, error)) << error;
    EXPECT_EQ(image.info.format, Gfx::Format::DXT1);
    // Cutting the file to 130 bytes leaves 2 of the block's 8, which has to be refused.
    dds.resize(130);
    EXPECT_FALSE(Gfx::DecodeImage(dds.data(), dds.size(), image, error));
}

// Logs its id as a negative number on loss and as a positive one on reset, so a single list of
// integers shows both the event and the order. The log is held by reference and must outlive the
// object.
class RecordingObject : public BaseGraphicsObject {
public:
    RecordingObject(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    void OnLostDevice() override { m_log.push_back(-m_id); }
    void OnResetDevice() override { m_log.push_back(m_id); }

private:
    std::vector<int>& m_log;
    int m_id;
};

// Logs a fixed 9 with the same sign rule as RecordingObject. It is not a graphics object: the
// device knows it only while it is set as the listener, so it must be unset before it goes away.
class RecordingListener : public DeviceResetListener {
public:
    explicit RecordingListener(std::vector<int>& log) : m_log(log) {}
    void OnLostDevice() override { m_log.push_back(-9); }
    void OnResetDevice() override { m_log.push_back(9); }

private:
    std::vector<int>& m_log;
};

// Opens a device for each test. A fatal failure in SetUp makes the test body be skipped, so the
// tests can rely on an initialised device. They still call RecoverIfNeeded before they depend on
// the back buffer.
class D3D9DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before Initialize so that the device works with the temporary folder from the start.
        m_device.SetUserDirectory(m_folder.GetEnginePath("userdata"));
        String error;
        ASSERT_TRUE(m_device.Initialize(String("render test"), 0, nullptr, error)) << error.CStr();
    }
    // Declared before the device so that it is destroyed after it.
    FileTestSupport::TemporaryFolder m_folder;
    D3D9Device m_device;
};

TEST_F(D3D9DeviceTest, ClearsToTheTruncatedColourAndPresents)
{
    m_device.ClearPendingPresent();
    // With nothing pending, Present succeeds without showing a frame, which the count of 0
    // confirms.
    EXPECT_TRUE(m_device.Present());
    EXPECT_EQ(m_device.GetGfxDevice().GetPresentCount(), 0u);
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    m_device.BeginScene();
    m_device.Clear(1, Vector4D(0.5f, 0.5f, 0.5f, 1.0f), 1.0f, 0);
    m_device.EndScene();
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(m_device.GetGfxDevice().ReadPixels(nullptr, 0, 0, 1, 1, pixels));
    // The clear colour is truncated: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(pixels[0], 127);
    EXPECT_EQ(pixels[3], 255);
    // Now that a scene has been drawn, the same call does present and the count goes up.
    EXPECT_TRUE(m_device.Present());
    EXPECT_EQ(m_device.GetGfxDevice().GetPresentCount(), 1u);
}

// Meshes whose grid follows the back buffer are built again at each reset, at the new size; a fixed grid
// stays as it was built.
TEST_F(D3D9DeviceTest, InjectionMeshesThatFollowTheBackBufferAreRebuiltAtEachReset)
{
    // Takes the steps of a real resize: change the window, let the device notice, then recover. A
    // failed ASSERT in here leaves only the lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    const auto resize = [&](std::int32_t width, std::int32_t height) {
        m_device.GetWindow()->SetClientSize(width, height);
        m_device.UpdateWindowRect();
        ASSERT_TRUE(m_device.RecoverIfNeeded());
        ASSERT_EQ(m_device.GetBackBufferViewport().width, static_cast<std::uint32_t>(width));
        ASSERT_EQ(m_device.GetBackBufferViewport().height, static_cast<std::uint32_t>(height));
    };
    ASSERT_NO_FATAL_FAILURE(resize(800, 600));
    // A following side takes the back buffer's size times its factor and ignores the fixed count,
    // here 0: 800 * 0.125 = 100 columns, and 600 * 0.25 = 150 rows for the mesh that follows both.
    InjectionMesh widthFollows(0, 128, true, 0.125f, false, 0.0f);
    InjectionMesh bothFollow(0, 0, true, 0.125f, true, 0.25f);
    InjectionMesh fixed(16, 8, false, 0.0f, false, 0.0f);
    struct Expected {
        const InjectionMesh* mesh;
        std::uint32_t columns[2];
        std::uint32_t rows[2];
    };
    const Expected table[] = {
        {&widthFollows, {100, 160}, {128, 128}},
        {&bothFollow, {100, 160}, {150, 180}},
        {&fixed, {16, 16}, {8, 8}},
    };
    // Pass 0 checks the grids as the constructors built them at 800 x 600. Pass 1 checks them
    // after the reset to 1280 x 720, with no call made on the meshes themselves.
    for (int size = 0; size < 2; ++size) {
        if (size == 1) {
            ASSERT_NO_FATAL_FAILURE(resize(1280, 720));
        }
        for (const Expected& row : table) {
            const std::uint32_t points = row.columns[size] * row.rows[size];
            EXPECT_EQ(row.mesh->GetColumns(), row.columns[size]) << size;
            EXPECT_EQ(row.mesh->GetRows(), row.rows[size]) << size;
            const MeshPrimitiveGroup* const group = row.mesh->GetPrimitiveGroup(0);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->GetVertexCount(), points) << size;
            ASSERT_NE(row.mesh->GetVertexBuffer().Get(), nullptr);
            // A vertex is three floats, 12 bytes, so the data size shows that the buffer was
            // rebuilt along with the counts.
            EXPECT_EQ(row.mesh->GetDataSize(), 12u * points) << size;
        }
    }
    EXPECT_EQ(widthFollows.GetColumns() * widthFollows.GetRows(), 20480u);
}

TEST_F(D3D9DeviceTest, AResetAtANewSizeRecreatesTargetsNewestFirst)
{
    IniFile ini;
    ASSERT_TRUE(ini.ParseText(String("[Target]\nWidth=8\nHeight=4\nFormat=A8R8G8B8\n"), String("t"), false));
    std::vector<int> log;
    // The target is created between the two recorders, so it also sits between them in the order
    // of notification.
    RecordingObject older(log, 1);
    D3D9RenderTarget2D target(*ini.GetSection(String("Target")));
    RecordingObject newer(log, 2);
    // The GUI's hook through the window interface: told of loss first and of the reset last.
    RecordingListener gui(log);
    DeviceWindow& window = m_device;
    EXPECT_EQ(window.GetGraphicsDevice(), &m_device.GetGfxDevice());
    window.SetDeviceResetListener(&gui);
    m_device.GetWindow()->SetClientSize(320, 200);
    m_device.UpdateWindowRect();
    // The changed window size alone makes the device not ready; the reset waits for
    // RecoverIfNeeded.
    EXPECT_FALSE(m_device.IsDeviceReady());
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    // The listener is a local while the device lives on in the fixture, so the pointer is cleared
    // here.
    window.SetDeviceResetListener(nullptr);
    // The listener wraps the whole sequence, and within it the newer object comes before the older
    // one both on loss and on reset.
    EXPECT_EQ(log, (std::vector<int>{-9, -2, -1, 2, 1, 9}));
    EXPECT_EQ(m_device.GetGfxDevice().GetBackBufferWidth(), 320u);
    EXPECT_EQ(m_device.GetBackBufferViewport().height, 200u);
    ASSERT_TRUE(target.IsCreated());

    // Draw into the target, resolve it and read it through its texture's surface.
    target.Select(0);
    m_device.Clear(1, Vector4D(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // The drawing has to be resolved before it can be read through the texture.
    target.Resolve();
    Gfx::Surface* const surface = target.GetNativeTexture()->GetSurfaceLevel(0);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(m_device.GetGfxDevice().ReadPixels(surface, 0, 0, 8, 4, pixels));
    EXPECT_EQ(pixels[1], 255);
    // GetSurfaceLevel hands out a reference that the caller must release.
    surface->Release();
    // The target is still selected in slot 0 and is destroyed when the test ends, so it is unbound
    // first.
    D3D9RenderTarget2D::Unbind(0);
}

// Surfaces sized from the back buffer ask the device they belong to, with or without an engine around it:
// made at once while the device is ready, and made again at the new size after a reset.
TEST_F(D3D9DeviceTest, SurfacesFollowingTheBackBufferTakeTheDevicesSizeWithoutAnEngine)
{
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    // The surfaces below are given no device, so the current one has to be this fixture's.
    EXPECT_EQ(RenderDevice::GetCurrent(), &m_device);
    IniFile ini;
    ASSERT_TRUE(ini.ParseText(String("[Full]\nFormat=A8R8G8B8\nWidthProportionalToBackBuffer=true\nWidthFactor=1.0\n"
                                     "HeightProportionalToBackBuffer=true\nHeightFactor=1.0\n"
                                     "[Part]\nFormat=A8R8G8B8\nWidthProportionalToBackBuffer=true\nWidthFactor=0.5\n"
                                     "HeightProportionalToBackBuffer=true\nHeightFactor=0.25\n"
                                     "[Fixed]\nFormat=A8R8G8B8\nWidth=8\nHeight=4\n"
                                     "[Depth]\nFormat=D24S8\nWidthProportionalToBackBuffer=true\nWidthFactor=1.0\n"
                                     "HeightProportionalToBackBuffer=true\nHeightFactor=1.0\n"),
                              String("t"), false));
    D3D9RenderTarget2D full(*ini.GetSection(String("Full")));
    D3D9RenderTarget2D part(*ini.GetSection(String("Part")));
    D3D9RenderTarget2D fixed(*ini.GetSection(String("Fixed")));
    D3D9DepthStencilSurface depth(*ini.GetSection(String("Depth")));
    // Takes the back buffer's size and derives what each surface should have. At 320 x 200, Part
    // must be 160 x 50 and Fixed stays 8 x 4.
    const auto expectSizes = [&](std::uint32_t width, std::uint32_t height) {
        struct Case {
            const BaseTexture* surface;
            bool created;
            std::uint32_t width;
            std::uint32_t height;
        };
        const Case cases[] = {{&full, full.IsCreated(), width, height},
                              {&part, part.IsCreated(), width / 2, height / 4},
                              {&fixed, fixed.IsCreated(), 8, 4},
                              {&depth, depth.IsCreated(), width, height}};
        for (const Case& c : cases) {
            EXPECT_TRUE(c.created) << c.surface->GetName().CStr();
            EXPECT_EQ(c.surface->GetWidth(), c.width) << c.surface->GetName().CStr();
            EXPECT_EQ(c.surface->GetHeight(), c.height) << c.surface->GetName().CStr();
        }
    };
    const Viewport& backBuffer = m_device.GetBackBufferViewport();
    // A back buffer wider than 8 keeps the fixed surface from matching its size by chance.
    ASSERT_GT(backBuffer.width, 8u);
    expectSizes(backBuffer.width, backBuffer.height);
    m_device.GetWindow()->SetClientSize(320, 200);
    m_device.UpdateWindowRect();
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    expectSizes(320, 200);
}

TEST_F(D3D9DeviceTest, ToggleFullscreenTwiceStillResetsOnce)
{
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    const bool wanted = m_device.WantsFullscreen();
    // The second toggle restores the wanted mode but does not withdraw the reset request, so one
    // recovery still has to run and leaves the device windowed.
    m_device.ToggleFullscreen();
    m_device.ToggleFullscreen();
    EXPECT_EQ(m_device.WantsFullscreen(), wanted);
    EXPECT_TRUE(m_device.IsResetNeeded());
    EXPECT_TRUE(m_device.RecoverIfNeeded());
    EXPECT_TRUE(m_device.IsWindowed());
    // An index beyond the list gives null.
    EXPECT_EQ(m_device.GetDisplayMode(1000), nullptr);
}

// Each listed mode becomes the back buffer's size at the next recovery, even one chosen already after the
// window was resized; an index outside the list changes nothing.
TEST_F(D3D9DeviceTest, SetDisplayModeSwitchesTheBackBufferToTheListedMode)
{
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    RenderDevice& device = m_device;
    const std::uint32_t count = m_device.GetDisplayModes().GetSize();
    ASSERT_GT(count, 0u) << "the off-screen driver lists no display mode";
    // Names and modes run in parallel, so one index has to serve for both.
    ASSERT_EQ(m_device.GetResolutionNames().GetSize(), count);
    for (std::uint32_t index = 0; index < count; ++index) {
        // Held by value, so the expected size stays put whatever the recoveries below do to the
        // list.
        const RenderDevice::DisplayModeRecord mode = m_device.GetDisplayModes()[index];
        // Each pass goes back to 320 x 200 first, so the size left by the previous mode cannot
        // satisfy the checks.
        m_device.GetWindow()->SetClientSize(320, 200);
        m_device.UpdateWindowRect();
        ASSERT_TRUE(m_device.RecoverIfNeeded());
        ASSERT_EQ(m_device.GetGfxDevice().GetBackBufferWidth(), 320u);
        // The call only records the choice and asks for a reset; the back buffer changes in
        // RecoverIfNeeded.
        EXPECT_TRUE(device.SetDisplayMode(static_cast<std::int32_t>(index)));
        EXPECT_TRUE(m_device.IsResetNeeded());
        ASSERT_TRUE(m_device.RecoverIfNeeded());
        EXPECT_EQ(m_device.GetGfxDevice().GetBackBufferWidth(), mode.width) << index;
        EXPECT_EQ(m_device.GetGfxDevice().GetBackBufferHeight(), mode.height) << index;
        EXPECT_EQ(m_device.GetBackBufferViewport().width, mode.width) << index;
        EXPECT_EQ(device.GetCurrentDisplayModeIndex(), static_cast<std::int32_t>(index));
    }
    const std::uint32_t width = m_device.GetGfxDevice().GetBackBufferWidth();
    // Just below the list, just past its end, and far outside it.
    for (const std::int32_t outside : {-1, static_cast<std::int32_t>(count), 1 << 30}) {
        EXPECT_FALSE(device.SetDisplayMode(outside)) << outside;
        EXPECT_FALSE(m_device.IsResetNeeded()) << outside;
    }
    // A recovery after the refused calls must leave the size of the last valid mode in place.
    ASSERT_TRUE(m_device.RecoverIfNeeded());
    EXPECT_EQ(m_device.GetGfxDevice().GetBackBufferWidth(), width);
}

} // namespace
} // namespace Kestrum
