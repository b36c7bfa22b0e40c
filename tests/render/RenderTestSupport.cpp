/*
 * Builds the inputs the render tests share: ini texts for the renderer's configuration, binary
 * records and DDS images in memory, and ready-made cameras, draw records and emitters. The
 * configuration texts refer to one another by file and section name, so a name changed in one must
 * change in the others. The camera pass root works through one static pointer that SetCameraRoot
 * sets and the registered callback returns. Several helpers use the current renderer or the tag
 * registry and need them started first.
 */
#include "RenderTestSupport.h"

#include "core/files/BinaryIO.h"
#include "render/draw/Mesh.h"
#include "render/particles/ParticleRenderer.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace Kestrum::RenderTestSupport {
namespace {

// The root callback gets no user data, so the camera reaches it through this pointer. There is one
// for the whole program: registering a second root type with another camera changes what the first
// one returns too.
Camera* s_rootCamera = nullptr;

IPoseable* CameraRoot(const IniSection&, bool& owned)
{
    // The camera belongs to the test, so the pass must not delete it.
    owned = false;
    return s_rootCamera;
}

// The five file names must match the keys SceneTargetConfiguration writes.
constexpr const char* RendererIni =
    "[DefaultConfig]\nDepthStencilSurfaces=Depth.ini\nRenderTargets=Targets.ini\n"
    "RenderSurfaces=Surfaces.ini\nRenderPassMaterials=Materials.ini\nRenderPasses=Passes.ini\n";

} // namespace

// Positions go out as clip coordinates with no camera, so the quad's own corners decide what is
// covered. Culling and depth are off, so neither winding nor an earlier depth value can hide it.
const char* const CopyEffect = R"(
parameter texture Source : kestrum_SourceTexture;
technique Main { pass P0 {
    CullMode = None; ZEnable = False;
    sampler SourceSampler = Source { MinFilter = Point; MagFilter = Point; }
    vertex {{
        layout(location = KESTRUM_POSITION) in vec3 inPosition;
        layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
        out vec2 texCoord;
        void main() { texCoord = inTexCoord; gl_Position = vec4(inPosition, 1.0); }
    }}
    fragment {{ in vec2 texCoord; out vec4 c; void main() { c = texture(SourceSampler, texCoord); } }}
} }
)";

std::string ReadSampleEffect(const std::string& name)
{
    // Binary mode keeps the line ends as they are stored. A file that does not open puts nothing
    // into the stream, so the result is the empty string.
    std::ifstream file(std::string(KESTRUM_SAMPLE_EFFECTS_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

ConfigurationFiles PassesOnlyConfiguration(const std::string& passes)
{
    return {
        {"Renderer.ini", "[DefaultConfig]\nDepthStencilSurfaces=Empty.ini\nRenderTargets=Empty.ini\n"
                         "RenderSurfaces=Empty.ini\nRenderPassMaterials=Empty.ini\nRenderPasses=Passes.ini\n"},
        {"Empty.ini", ""},
        {"Passes.ini", passes},
    };
}

ConfigurationFiles SceneTargetConfiguration(const std::string& passes)
{
    return {
        {"Renderer.ini", RendererIni},
        {"Depth.ini", "[SceneDepth]\nWidth=32\nHeight=32\nFormat=D24S8\n"},
        {"Targets.ini", "[SceneColor]\nWidth=32\nHeight=32\nFormat=A8R8G8B8\n"},
        {"Surfaces.ini", "[Scene]\nTarget0=SceneColor\nDepthStencil=SceneDepth\n"},
        {"Materials.ini", "[Composite]\nkestrum_SourceTexture=SceneColor\n"},
        {"Passes.ini", passes},
    };
}

std::string CompositePass(const char* effect, const char* technique)
{
    // No Surface key is written; the tests look for the output of this pass on the back buffer.
    return std::string("[Composite]\nPassRootType=PostProcess\nPassEffect=") + effect +
           "\nPassMaterial=Composite\nPassMesh=ScreenSpaceUnitQuad\nPassEffectTechnique=" + technique +
           "\nPoseableGroups=PostProcess\nClearFlags=Color\n";
}

RecordWriter& RecordWriter::UInt(std::uint32_t value)
{
    // The offset is taken before the resize and the pointer after it, because growing the vector
    // can move its bytes.
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + 4);
    StoreUInt32LE(m_bytes.data() + at, value);
    return *this;
}

RecordWriter& RecordWriter::UInt16(std::uint16_t value)
{
    // Low byte first: 0x1234 is stored as 34 12.
    return Bytes({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

RecordWriter& RecordWriter::Float(float value)
{
    // Copies the bit pattern, not the number: 1.0f is written as 0x3F800000, bytes 00 00 80 3F.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return UInt(bits);
}

RecordWriter& RecordWriter::Text(const std::string& text)
{
    // "Opaque" gives the count 7, six letters and a zero, 11 bytes in total. An empty text still
    // writes the count 1 and its zero.
    UInt(static_cast<std::uint32_t>(text.size() + 1));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
    return *this;
}

RecordWriter& RecordWriter::Bytes(std::initializer_list<std::uint8_t> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes);
    return *this;
}

RecordWriter& RecordWriter::Material(const std::string& name, std::uint32_t parameters)
{
    // Only the number of parameters is written here. With a count of 2 the caller has to append
    // two parameter records itself, for instance with FloatParameter.
    return UInt(3001).Text(name).Text("").UInt(0).Text("Opaque").UInt(parameters).UInt(2006);
}

RecordWriter& RecordWriter::FloatParameter(const std::string& name, float value)
{
    return UInt(3008).Text(name).UInt(1).Float(value);
}

std::vector<std::uint8_t> MakeDds(std::uint32_t depth, std::uint32_t texel)
{
    // A slice is 2 x 2 texels of four bytes, 16 in all, behind 128 bytes of magic and header:
    // depth 1 makes 144 bytes, depth 4 makes 192. The offsets below count from the start of the
    // file, and fields not set stay zero.
    std::vector<std::uint8_t> bytes(128 + 16 * depth, 0);
    const auto put = [&](std::size_t at, std::uint32_t value) { StoreUInt32LE(bytes.data() + at, value); };
    put(0, 0x20534444);
    put(4, 124);
    put(12, 2);
    put(16, 2);
    put(24, depth);
    put(28, 1);
    put(76, 32);
    put(80, 0x41);
    put(88, 32);
    put(92, 0xFF0000);
    put(96, 0xFF00);
    put(100, 0xFF);
    put(104, 0xFF000000u);
    if (depth > 1)
        put(112, 0x200000);
    for (std::size_t at = 128; at < bytes.size(); at += 4)
        put(at, texel);
    return bytes;
}

void FrameUnitSquare(Camera& camera)
{
    // With the camera at z = 5 the plane z = 0 lies 5 units away, between the near plane at 0.1
    // and the far plane at 10.
    camera.SetOrthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    camera.SetPosition(Vector3D(0.0f, 0.0f, 5.0f));
}

void SetCameraRoot(const char* type, Camera* camera)
{
    // Set before registering, so the callback has its camera from the first call; with null it
    // also drops the pointer to the test's camera.
    s_rootCamera = camera;
    if (camera)
        Renderer::RegisterPassRootType(HString(type), &CameraRoot);
    else
        Renderer::UnregisterPassRootType(HString(type));
}

DrawRecord MakeUnitQuadRecord(Material* material, Camera* camera)
{
    // Needs a current renderer that holds the quad. Effect, technique and flags are left for the
    // caller to fill in.
    Mesh* const mesh = Renderer::GetCurrent()->GetMesh(HString("ScreenSpaceUnitQuad"));
    DrawRecord record;
    record.material = material;
    record.vertexFormat = mesh->GetVertexFormat();
    record.vertexBuffer = mesh->GetVertexBuffer().Get();
    record.drawData = mesh->GetPrimitiveGroup(0);
    record.viewer = camera;
    return record;
}

void OneObjectScene::QueryObjects(const Camera&, RenderTagMask tags, Callback callback, void* data,
                                  RenderStats& stats)
{
    // Counted before the test for an object, so a query that finds nothing shows up as well.
    ++stats.counters[0];
    if (object && object->IsVisible() && tags.Intersects(object->GetRenderTags()))
        callback(*object, data);
}

void EmitterObject::Pose(float, RenderPass& pass, RenderTagMask, Camera*)
{
    // Both pointers are dereferenced, so a test sets state and instance before the object is
    // posed.
    ParticleRenderer::OfPass(pass)->AddVisibleEmitter(*state, *instance);
}

ParticleEmitterState* StartSteadyEmitter(ParticleSystem& storage, const ParticleRenderGroupKey& key,
                                         std::uint32_t colour, const Matrix4D& placement, Camera& camera,
                                         ParticleEmitterInstance*& instance)
{
    std::uint16_t stateHandle = ParticleSystem::InvalidHandle;
    ParticleEmitterState* const state = storage.AcquireEmitterState(key, stateHandle);
    // The tables are filled before the update function is chosen and the instance started. Eight a
    // second over 0.25 s is two particles a step, so the two updates below come to the maximum of
    // four.
    state->maximumParticleCount = 4;
    FillTable(state->emitRate, 8.0f);
    FillTable(state->lifetime, Vector2D(100.0f, 100.0f));
    FillTable(state->size, Vector2D(0.5f, 0.5f));
    FillTable(state->color, colour);
    ParticleSystem::SetUpdateFunction(*state);
    std::uint16_t instanceHandle = ParticleSystem::InvalidHandle;
    instance = storage.AcquireEmitterInstance(stateHandle, instanceHandle);
    instance->Start(*state, placement);
    ParticleSystem::RunUpdate(*state, camera, 0.25f, 0.5f, *instance);
    ParticleSystem::RunUpdate(*state, camera, 0.25f, 0.5f, *instance);
    return state;
}

void MountDisk(FileManager& files)
{
    files.MountDiskFileSystem();
}

} // namespace Kestrum::RenderTestSupport
