/*
 * Builds the objects that the render configuration describes, runs the passes each frame and keeps
 * the global material parameters. Configure resets, reads one section of the top file and creates
 * surfaces, targets, materials, meshes and finally passes from the files it names; a refusal ends
 * in another Reset. In a frame PreparePasses poses passes or starts their jobs, and ExecutePasses
 * then waits, replays command streams and sums the stats. The name tables own their objects until
 * Reset, while the global parameters, the null texture and the particle and batch renderers last
 * across it.
 */
#include "render/draw/Renderer.h"

#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/FilePath.h"
#include "core/files/Path.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "render/debug/DebugRenderer.h"
#include "render/device/InjectionMesh.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderTarget.h"
#include "render/device/VertexFormat.h"
#include "render/draw/BatchRenderer.h"
#include "render/draw/Material.h"
#include "render/draw/MaterialParameter.h"
#include "render/draw/Mesh.h"
#include "render/draw/PassTargetRoot.h"
#include "render/particles/ParticleRenderer.h"
#include "render/particles/PrecipitationRenderer.h"
#include "render/postprocess/PostProcess.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderSurface.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Kestrum {
namespace {

Renderer* s_renderer = nullptr;

HashTable<HString, PassRootFactory>& GetPassRootTypes()
{
    // Created on first use, so types can be registered before any renderer exists, and kept when a
    // renderer is destroyed.
    static HashTable<HString, PassRootFactory> types;
    return types;
}

// In this and the next three factories owned is false because the renderer keeps the object; a
// pass that deleted its root would leave the member dangling. The renderer is looked up when the
// factory runs, and without one the root is null.
IPoseable* ParticleRendererRoot(const IniSection&, bool& owned)
{
    owned = false;
    Renderer* const renderer = Renderer::GetCurrent();
    return renderer ? renderer->GetParticleRenderer() : nullptr;
}

IPoseable* PrecipitationRendererRoot(const IniSection&, bool& owned)
{
    owned = false;
    Renderer* const renderer = Renderer::GetCurrent();
    return renderer ? renderer->GetPrecipitationRenderer() : nullptr;
}

IPoseable* PreParticlesBatchRoot(const IniSection&, bool& owned)
{
    owned = false;
    Renderer* const renderer = Renderer::GetCurrent();
    return renderer ? renderer->GetPreParticlesBatchRenderer() : nullptr;
}

IPoseable* PostParticlesBatchRoot(const IniSection&, bool& owned)
{
    owned = false;
    Renderer* const renderer = Renderer::GetCurrent();
    return renderer ? renderer->GetPostParticlesBatchRenderer() : nullptr;
}

// Rooted paths are files on disk; others are paths of the configuration folder.
bool LoadIni(const String& path, IniFile& file)
{
    if (Path::IsRooted(path))
        return file.LoadFile(path, false, true);
    return file.Load(FilePath::CreateConfigFilePath(path), false, true);
}

bool IsReservedName(const String& name)
{
    return name.CompareASCIICaseInsensitive("BackBuffer") == 0;
}

// For tables that own their values. Nothing is erased during the walk, which keeps the iterator
// valid, and Clear then drops the deleted pointers.
template <typename Table>
void DeleteValues(Table& table)
{
    for (auto entry = table.Begin(); entry != table.End(); ++entry)
        delete entry.GetValue();
    table.Clear();
}

// A faceted sphere that contains the unit sphere: poles, rings and caps.
void BuildSphere(const float radius, const std::uint32_t segments, Vector<Vector3D, MemoryBudgets::Rendering>& positions,
                 Vector<std::uint16_t, MemoryBudgets::Rendering>& indices)
{
    // The count must be even so that half a turn, pole to pole, is a whole number of steps: 5
    // becomes 6. The positions must come in empty, since the indices count from the first element.
    std::uint32_t n = segments < 4 ? 4 : segments;
    if (n % 2 != 0)
        ++n;
    const float step = 2.0f * 3.14159265358979f / static_cast<float>(n);
    // Flat facets cut inside the sphere through their corners, so the corners move out by
    // 1/cos(step/2) once for the steps around the axis and once for those from pole to pole. With
    // n = 12 the half step is 15 degrees and r is about 1.072 times the radius.
    const float r = radius / std::cos(step / 2.0f) / std::cos(step / 2.0f);
    positions.PushBack(Vector3D(0.0f, r, 0.0f));
    // There are n / 2 - 1 rings of n vertices: 12 segments give 5 rings, and 62 vertices with the
    // two poles.
    for (std::uint32_t i = 1; i < n / 2; ++i) {
        const float y = r * std::cos(static_cast<float>(i) * step);
        const float ring = r * std::sin(static_cast<float>(i) * step);
        for (std::uint32_t j = 0; j < n; ++j)
            positions.PushBack(Vector3D(ring * std::sin(static_cast<float>(j) * step), y,
                                        ring * std::cos(static_cast<float>(j) * step)));
    }
    positions.PushBack(Vector3D(0.0f, -r, 0.0f));
    const auto push = [&indices](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        indices.PushBack(static_cast<std::uint16_t>(a));
        indices.PushBack(static_cast<std::uint16_t>(b));
        indices.PushBack(static_cast<std::uint16_t>(c));
    };
    // p trails k by one and starts at the ring's last vertex, so the first triangle closes the
    // ring: 0, 12, 1 for n = 12.
    std::uint32_t p = n - 1;
    for (std::uint32_t k = 0; k < n; ++k) {
        push(0, p + 1, k + 1);
        p = k;
    }
    // Two triangles fill each cell between neighbouring rings; 12 segments give 4 bands. Adding 3
    // to band, rather than subtracting from n / 2, avoids unsigned wrap-around when n is 4 and
    // there is a single ring.
    for (std::uint32_t band = 0; band + 3 <= n / 2; ++band) {
        const std::uint32_t base = band * n + 1;
        p = n - 1;
        for (std::uint32_t m = 0; m < n; ++m) {
            const std::uint32_t a = base + p;
            const std::uint32_t b = base + m;
            const std::uint32_t c = a + n;
            const std::uint32_t d = b + n;
            push(a, c, b);
            push(c, d, b);
            p = m;
        }
    }
    // First vertex of the lowest ring: (6 - 2) * 12 + 1 = 49 for 12 segments, with the bottom pole
    // at 61.
    const std::uint32_t base = (n / 2 - 2) * n + 1;
    const std::uint32_t last = positions.GetSize() - 1;
    p = n - 1;
    for (std::uint32_t k = 0; k < n; ++k) {
        push(base + p, last, base + k);
        p = k;
    }
}

// One part of an injection-mesh name: "<count>p" is fixed, anything else a factor of the back buffer.
bool ReadInjectionPart(const String& part, std::uint32_t& count, bool& follows, float& factor)
{
    const char* const text = part.CStr();
    const std::uint32_t length = part.GetSize();
    // "64p" gives count 64 and leaves follows false; "0.5" sets follows and the factor 0.5.
    // Outputs not written keep the caller's defaults, and text without a leading number is
    // refused.
    if (length > 0 && text[length - 1] == 'p') {
        unsigned value = 0;
        if (std::sscanf(text, "%u", &value) != 1)
            return false;
        count = value;
        return true;
    }
    float value = 0.0f;
    if (std::sscanf(text, "%g", &value) != 1)
        return false;
    follows = true;
    factor = value;
    return true;
}

} // namespace

Renderer* Renderer::GetCurrent()
{
    return s_renderer;
}

Renderer::Renderer(RenderDevice& device)
    : m_device(device)
{
    s_renderer = this;
    // One transparent black texel. If it cannot be created, GetNullTexture returns null.
    D3D9Texture2d* const nullTexture = device.CreateTexture(String("NullTexture"), 1, 1, 1, PixelFormats::A8R8G8B8);
    if (nullTexture) {
        TextureLockInfo info;
        if (nullTexture->Lock(0, 0, info)) {
            info.SetPixel(0, 0, Vector4D(0.0f, 0.0f, 0.0f, 0.0f));
            nullTexture->Unlock(0);
        }
    }
    m_nullTexture = nullTexture;
    // A mask resolves names when it is built, so one made before this call would miss these tags.
    RegisterRenderTags();
    m_particleRenderer = new (MemoryBudgets::Rendering) ParticleRenderer();
    m_precipitationRenderer = new (MemoryBudgets::Rendering) PrecipitationRenderer(&m_device);
    m_preParticlesBatches = new (MemoryBudgets::Rendering) BatchRenderer();
    m_postParticlesBatches = new (MemoryBudgets::Rendering) BatchRenderer();
    // Also resets the precipitation renderer's settings, so it has to follow that allocation.
    ResetGlobalMaterialParameters();
    RegisterPassRootType(HString("PostProcess"), &PostProcess::Create);
    RegisterPassRootType(HString("ParticleRenderer"), &ParticleRendererRoot);
    RegisterPassRootType(HString("PrecipitationRenderer"), &PrecipitationRendererRoot);
    RegisterPassRootType(HString("PreParticlesBatchRenderer"), &PreParticlesBatchRoot);
    RegisterPassRootType(HString("PostParticlesBatchRenderer"), &PostParticlesBatchRoot);
}

Renderer::~Renderer()
{
    delete m_nullTexture;
    m_nullTexture = nullptr;
    // Deletes the passes before the particle and batch renderers below, which the factories may
    // have handed them as roots. Global parameters are not part of Reset and are freed separately.
    Reset();
    DeleteGlobalMaterialParameters();
    delete m_postParticlesBatches;
    delete m_preParticlesBatches;
    delete m_precipitationRenderer;
    delete m_particleRenderer;
    // A renderer made later may have taken the pointer over, and then it must stay.
    if (s_renderer == this)
        s_renderer = nullptr;
}

void Renderer::RegisterPassRootType(const HString name, const PassRootFactory factory)
{
    // The first registration of a name stays.
    if (factory && !FindPassRootType(name))
        GetPassRootTypes().Insert(name, factory);
}

// To replace a factory, unregister its name first and then register the new one.
void Renderer::UnregisterPassRootType(const HString name)
{
    GetPassRootTypes().Erase(name);
}

PassRootFactory Renderer::FindPassRootType(const HString name)
{
    PassRootFactory factory = nullptr;
    GetPassRootTypes().GetValue(name, factory);
    return factory;
}

IPoseable* Renderer::CreatePassRoot(const HString type, const IniSection& section, bool& owned) const
{
    // Cleared before the lookup, so an unknown type gives null with owned false and leaves the
    // caller nothing to delete.
    owned = false;
    PassRootFactory factory = nullptr;
    if (!GetPassRootTypes().GetValue(type, factory) || !factory)
        return nullptr;
    return factory(section, owned);
}

// Runs before a build, after a failed one and in the destructor, so it has to cope with empty and
// partly filled tables.
void Renderer::Reset()
{
    if (DebugRenderer* const debug = DebugRenderer::GetCurrent())
        debug->Clear();
    m_configurationPath = String();
    m_configurationSection = String();
    // Passes go first, so that none outlives a mesh, material, surface or target it may use. A
    // refused pass list can hold null entries, on which delete does nothing.
    for (RenderPass* const pass : m_passes)
        delete pass;
    m_passes.Clear();
    DeleteValues(m_meshes);
    DeleteValues(m_passMaterials);
    DeleteValues(m_renderSurfaces);
    DeleteValues(m_depthStencilSurfaces);
    DeleteValues(m_renderTargets);
    m_device.OnRendererReset();
}

void Renderer::Configure(const String& path, const String& sectionName)
{
    Reset();
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance()) {
        content->WaitUntilIdle();
        const HString engineGroup("Engine");
        RegisterContentGroup(engineGroup);
        content->SetDefaultGroupMask(GetContentGroupMask(engineGroup));
    }
    IniFile file;
    const IniSection* section = nullptr;
    if (LoadIni(path, file))
        section = file.GetSection(sectionName);
    // A failure can come halfway through, so the partial result is removed. The path and section
    // are stored only on success and stay empty otherwise.
    if (!section || !ConfigureFromSection(path, *section)) {
        Reset();
        return;
    }
    m_configurationPath = path;
    m_configurationSection = sectionName;
}

bool Renderer::LoadNamedFile(const String& topPath, const IniSection& section, const char* const key, IniFile& file,
                             bool& present) const
{
    String name;
    // present separates two failures: a missing key leaves it false, a file that does not load
    // leaves it true. Only the optional device configuration needs the difference.
    present = section.GetValue(String(key), name);
    if (!present)
        return false;
    String fullPath = name;
    // A relative name starts from the top file's folder: "render/Main.ini" naming "Passes.ini"
    // gives "render/Passes.ini". If the two cannot be combined, the name is used as it stands.
    if (!Path::IsRooted(name)) {
        String combined;
        if (Path::CombineAndSimplify(Path::GetDirectoryName(topPath), name, combined))
            fullPath = combined;
    }
    return LoadIni(fullPath, file);
}

// Creates one object per section of the file the configuration names under key, skipping the default section
// and names already made; a section named like the back buffer refuses the whole configuration.
template <typename Table, typename Create>
bool Renderer::CreateNamedObjects(const String& path, const IniSection& section, const char* const key, Table& table,
                                  const Create& create)
{
    static const String defaultSection("DefaultSection");
    bool present = false;
    IniFile file;
    if (!LoadNamedFile(path, section, key, file, present))
        return false;
    for (auto entry = file.GetSections().Begin(); entry != file.GetSections().End(); ++entry) {
        const IniSection& object = *entry.GetValue();
        if (object.GetName() == defaultSection)
            continue;
        // Objects already made stay in the table here; the Reset in Configure removes them.
        if (IsReservedName(object.GetName()))
            return false;
        const HString name(object.GetName());
        // Tested before create runs, so a repeated name makes no second device object.
        if (table.Contains(name))
            continue;
        // An object that cannot be created is left out without failing the configuration; looking
        // up its name later gives null.
        if (auto* const created = create(object))
            table.Insert(name, created);
    }
    return true;
}

// Passes are built last, so the tables are filled when their constructors run. RenderDeviceConfig
// may be absent, but the other five keys must each name a file that loads.
bool Renderer::ConfigureFromSection(const String& path, const IniSection& section)
{
    static const String defaultSection("DefaultSection");
    bool present = false;
    IniFile deviceFile;
    const bool deviceLoaded = LoadNamedFile(path, section, "RenderDeviceConfig", deviceFile, present);
    if (present && (!deviceLoaded || !m_device.Configure(deviceFile)))
        return false;

    if (!CreateNamedObjects(path, section, "DepthStencilSurfaces", m_depthStencilSurfaces,
                            [this](const IniSection& object) { return m_device.CreateDepthStencilSurface(object); }))
        return false;
    if (!CreateNamedObjects(path, section, "RenderTargets", m_renderTargets,
                            [this](const IniSection& object) { return m_device.CreateRenderTarget2D(object); }))
        return false;

    IniFile surfaceFile;
    if (!LoadNamedFile(path, section, "RenderSurfaces", surfaceFile, present))
        return false;
    // Unlike the two tables above, this one accepts a section named BackBuffer.
    for (auto entry = surfaceFile.GetSections().Begin(); entry != surfaceFile.GetSections().End(); ++entry) {
        const IniSection& object = *entry.GetValue();
        const HString name(object.GetName());
        if (object.GetName() == defaultSection || m_renderSurfaces.Contains(name))
            continue;
        m_renderSurfaces.Insert(name, new (MemoryBudgets::Rendering) RenderSurface(object));
    }

    IniFile materialFile;
    if (!LoadNamedFile(path, section, "RenderPassMaterials", materialFile, present))
        return false;
    for (auto entry = materialFile.GetSections().Begin(); entry != materialFile.GetSections().End(); ++entry) {
        const IniSection& object = *entry.GetValue();
        const HString name(object.GetName());
        if (object.GetName() == defaultSection || m_passMaterials.Contains(name))
            continue;
        auto* const material = new (MemoryBudgets::Rendering) Material();
        material->LoadFromSection(object);
        m_passMaterials.Insert(name, material);
    }

    // Needed on each configuration, because Reset deletes the built-in meshes along with the rest.
    if (!CreateBuiltInMeshes())
        return false;
    IniFile passFile;
    if (!LoadNamedFile(path, section, "RenderPasses", passFile, present))
        return false;
    return CreateRenderPasses(passFile);
}

bool Renderer::CreateRenderPasses(const IniFile& file)
{
    static const String defaultSection("DefaultSection");
    for (auto entry = file.GetSections().Begin(); entry != file.GetSections().End(); ++entry) {
        const IniSection& section = *entry.GetValue();
        if (section.GetName() == defaultSection)
            continue;
        // The order index is the pass's position, whatever order the walk takes. The list grows
        // with null entries, so sections met as 2, 0, 1 still fill three slots, and an occupied
        // slot means a repeated number.
        const std::int32_t number = section.GetOrderIndex();
        if (number < 0)
            return false;
        const auto index = static_cast<std::uint32_t>(number);
        if (index >= m_passes.GetSize())
            m_passes.Resize(index + 1, nullptr);
        if (m_passes[index])
            return false;
        m_passes[index] = new (MemoryBudgets::Rendering) RenderPass(HString(section.GetName()), section);
    }
    for (std::uint32_t index = 0; index < m_passes.GetSize(); ++index) {
        // Gaps cannot come from a freshly loaded file; a pass list with one is refused rather than walked.
        if (!m_passes[index])
            return false;
        // Pre-pose passes must form one run at the front, because PreparePasses and ExecutePasses
        // treat them as a prefix and switch to the other passes once.
        if (index > 0 && m_passes[index]->IsPrePose() && !m_passes[index - 1]->IsPrePose())
            return false;
    }
    return true;
}

bool Renderer::CreateMeshFromData(const HString name, const AABB& bounds, VertexFormat* const format,
                                  const void* const vertices, const std::uint32_t vertexBytes,
                                  const std::uint32_t vertexCount, const std::uint16_t* const indices,
                                  const std::uint32_t indexCount)
{
    if (!format)
        return false;
    const std::uint32_t indexBytes = indexCount * 2;
    IndexBuffer* const indexBuffer = m_device.CreateIndexBuffer(indexBytes, 64, 0);
    if (!indexBuffer)
        return false;
    void* const indexData = indexBuffer->Lock(0, indexBytes, 0);
    if (!indexData) {
        delete indexBuffer;
        return false;
    }
    std::memcpy(indexData, indices, indexBytes);
    indexBuffer->Unlock();
    VertexBuffer* const vertexBuffer = m_device.CreateVertexBuffer(vertexBytes, format->GetStride(0));
    void* const vertexData = vertexBuffer ? vertexBuffer->Lock(vertexBytes) : nullptr;
    // Covers both a buffer that was not created and one that did not lock. No mesh holds the
    // buffers yet, so they are freed by hand.
    if (!vertexData) {
        delete vertexBuffer;
        delete indexBuffer;
        return false;
    }
    std::memcpy(vertexData, vertices, vertexBytes);
    vertexBuffer->Unlock();
    auto* const mesh = new (MemoryBudgets::Rendering) Mesh();
    // From here the mesh shares the vertex buffer. The last argument adds vertex and index bytes:
    // 80 + 12 = 92 for the quad.
    mesh->SetGeometry(String(name.CStr()), SharedPtr<VertexBuffer>(vertexBuffer), format, vertexBytes + indexBytes);
    mesh->SetBounds(bounds);
    mesh->AddPrimitiveGroup(new (MemoryBudgets::Rendering)
                                MeshPrimitiveGroup(indexBuffer, 5, indexCount, 0, vertexCount, -1, true));
    // A name already in the table counts as success, and the new mesh is dropped.
    if (!m_meshes.Insert(name, mesh).isNew) {
        delete mesh;
        return true;
    }
    return true;
}

bool Renderer::CreateBuiltInMeshes()
{
    struct QuadVertex {
        float x, y, z, u, v;
    };
    // Each vertex is x, y, z, u, v. v runs against y, so the corners at y = 1 have v = 0, the top
    // row of a Direct3D texture.
    static const QuadVertex quad[] = {
        {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0}, {-1, 1, 0, 0, 0}, {1, -1, 0, 1, 1}};
    // Triangles here and in the shapes below run counter-clockwise in right-handed axes, seen from
    // outside or, for the quad, from +z. A new shape must keep that order to be culled the same
    // way.
    static const std::uint16_t quadIndices[] = {0, 1, 2, 0, 3, 1};
    static const float box[] = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, 1, 1, -1, -1, 1, -1};
    static const std::uint16_t boxIndices[] = {0, 1, 2, 2, 1, 3, 1, 4, 3, 3, 4, 6, 4, 5, 6, 6, 5, 7,
                                               5, 0, 7, 7, 0, 2, 2, 3, 7, 7, 3, 6, 5, 4, 0, 0, 4, 1};
    // The apex is at the origin and the square base at z = -1; four sides and two base triangles
    // make 18 indices.
    static const float pyramid[] = {0, 0, 0, -1, 1, -1, -1, -1, -1, 1, -1, -1, 1, 1, -1};
    static const std::uint16_t pyramidIndices[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 4, 2, 2, 4, 3};
    Vector<Vector3D, MemoryBudgets::Rendering> sphere;
    Vector<std::uint16_t, MemoryBudgets::Rendering> sphereIndices;
    // Gives 62 vertices and 360 indices. The positions are uploaded as they lie in the vector, at
    // 12 bytes each.
    BuildSphere(1.0f, 12, sphere, sphereIndices);
    const AABB unitBox(Vector3D(-1.0f, -1.0f, -1.0f), Vector3D(1.0f, 1.0f, 1.0f));
    return CreateMeshFromData(HString("ScreenSpaceUnitQuad"), AABB(Vector3D(-1.0f, -1.0f, 0.0f), Vector3D(1.0f, 1.0f, 0.0f)),
                              PositionTexCoordVertexFormat, quad, sizeof(quad), 4, quadIndices, 6) &&
           CreateMeshFromData(HString("UnitAABB"), unitBox, PositionVertexFormat, box, sizeof(box), 8, boxIndices, 36) &&
           CreateMeshFromData(HString("UnitPyramid"), AABB(Vector3D(-1.0f, -1.0f, -1.0f), Vector3D(1.0f, 1.0f, 0.0f)),
                              PositionVertexFormat, pyramid, sizeof(pyramid), 5, pyramidIndices, 18) &&
           CreateMeshFromData(HString("UnitSphere"), unitBox, PositionVertexFormat, sphere.GetData(),
                              sphere.GetSize() * 12, sphere.GetSize(), sphereIndices.GetData(), sphereIndices.GetSize());
}

bool Renderer::CreateInjectionMesh(const HString name)
{
    const String text(name.CStr());
    Vector<String, MemoryBudgets::Rendering> parts;
    std::uint32_t start = 0;
    // The loop runs one step past the text so that the last part is stored too: Injection_64p_0.5
    // splits into Injection, 64p and 0.5.
    for (std::uint32_t index = 0; index <= text.GetSize(); ++index) {
        if (index == text.GetSize() || text.CStr()[index] == '_') {
            parts.PushBack(String(text.CStr() + start, index - start));
            start = index + 1;
        }
    }
    if (parts.GetSize() != 3 || !(parts[0] == "Injection") || parts[1].IsEmpty() || parts[2].IsEmpty())
        return false;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    bool widthFollows = false;
    bool heightFollows = false;
    float widthFactor = 1.0f;
    float heightFactor = 1.0f;
    if (!ReadInjectionPart(parts[1], columns, widthFollows, widthFactor) ||
        !ReadInjectionPart(parts[2], rows, heightFollows, heightFactor))
        return false;
    // Injection_64p_0.5 arrives as 64 fixed columns and a height that follows the back buffer with
    // factor 0.5; rows stays 0.
    auto* const mesh = new (MemoryBudgets::Rendering)
        InjectionMesh(columns, rows, widthFollows, widthFactor, heightFollows, heightFactor);
    if (!m_meshes.Insert(name, mesh).isNew)
        delete mesh;
    return true;
}

// Not const, since an unknown name can add an injection mesh, which the table keeps until Reset. A
// name that does not parse gives null and is parsed again on each lookup.
Mesh* Renderer::GetMesh(const HString name)
{
    Mesh* mesh = nullptr;
    if (m_meshes.GetValue(name, mesh))
        return mesh;
    if (CreateInjectionMesh(name))
        m_meshes.GetValue(name, mesh);
    return mesh;
}

// The tables keep ownership in this and the next three getters: a pointer lasts until Reset, which
// Configure also calls. Unknown names give null.
DepthStencilSurface* Renderer::GetDepthStencilSurface(const HString name) const
{
    DepthStencilSurface* value = nullptr;
    m_depthStencilSurfaces.GetValue(name, value);
    return value;
}

RenderTarget2D* Renderer::GetRenderTarget(const HString name) const
{
    RenderTarget2D* value = nullptr;
    m_renderTargets.GetValue(name, value);
    return value;
}

RenderSurface* Renderer::GetRenderSurface(const HString name) const
{
    RenderSurface* value = nullptr;
    m_renderSurfaces.GetValue(name, value);
    return value;
}

Material* Renderer::GetPassMaterial(const HString name) const
{
    Material* value = nullptr;
    m_passMaterials.GetValue(name, value);
    return value;
}

void Renderer::PreparePasses(const float frameSeconds)
{
    std::uint32_t index = 0;
    for (; index < m_passes.GetSize(); ++index) {
        RenderPass* const pass = m_passes[index];
        if (!pass->IsPrePose() || pass->GetIterationCount() == 0)
            break;
        pass->Pose(frameSeconds);
    }
    // A pass without iterations gets no job. ExecutePasses repeats this test before it waits, so
    // the count must not change between the two calls.
    for (; index < m_passes.GetSize(); ++index) {
        if (m_passes[index]->GetIterationCount() > 0)
            m_passes[index]->StartJob(true);
    }
}

void Renderer::ExecutePasses()
{
    std::uint32_t index = 0;
    // Streams of pre-pose passes are only reset here, not executed.
    for (; index < m_passes.GetSize() && m_passes[index]->IsPrePose(); ++index)
        m_passes[index]->GetCommandStream().Reset();
    for (; index < m_passes.GetSize(); ++index) {
        RenderPass* const pass = m_passes[index];
        if (pass->GetIterationCount() > 0) {
            pass->WaitUntilJobIsNotRunning();
            if (pass->IsTrackingRenderStats())
                m_device.SetStatisticsEnabled(true);
            // Each iteration replays the same stream, so the reset has to wait until after the
            // loop.
            for (std::uint32_t iteration = 0; iteration < pass->GetIterationCount(); ++iteration)
                pass->GetCommandStream().Execute();
        }
        pass->GetCommandStream().Reset();
        // Switched off after each pass, so that a tracking pass does not leave statistics on for
        // the next one.
        m_device.SetStatisticsEnabled(false);
    }
    m_stats.Clear();
    for (RenderPass* const pass : m_passes)
        m_stats.Add(pass->GetStats());
    // Done only after the last stream has run.
    for (auto entry = m_renderSurfaces.Begin(); entry != m_renderSurfaces.End(); ++entry)
        entry.GetValue()->ResetSubSurfaces();
}

// Advances the two batch renderers only; the particle and precipitation renderers are not ticked
// from here.
void Renderer::Tick(const float frameSeconds)
{
    m_preParticlesBatches->Tick(frameSeconds);
    m_postParticlesBatches->Tick(frameSeconds);
}

void Renderer::DeleteGlobalMaterialParameters()
{
    DeleteValues(m_globalParameters);
}

// Deletes every parameter first, including ones added elsewhere, so pointers from
// FindGlobalMaterialParameter must not be kept across this call.
void Renderer::ResetGlobalMaterialParameters()
{
    DeleteGlobalMaterialParameters();
    // The member is typed as IPoseable, but the constructor puts a PrecipitationRenderer in it,
    // which makes the static cast valid.
    if (m_precipitationRenderer)
        static_cast<PrecipitationRenderer*>(m_precipitationRenderer)->SetSettings(PrecipitationSettings());
    // The argument's type picks the overload and so the parameter class. Literals must match
    // exactly: 1.0f is a float, while 1 or 1.0 would be ambiguous between bool and float.
    SetGlobalMaterialParameter(HString("UseColorCorrectionLUT"), false);
    SetGlobalMaterialParameter(HString("ColorCorrectionLUT"), TextureHandle());
    SetGlobalMaterialParameter(HString("ColorCorrectionTintColor"), Vector4D(0.0f, 0.0f, 0.0f, 0.0f));
    SetGlobalMaterialParameter(HString("DirectLightingScale"), 1.0f);
    SetGlobalMaterialParameter(HString("FogColor"), Vector3D(1.0f, 1.0f, 1.0f));
    SetGlobalMaterialParameter(HString("FogDensityMinMax"), Vector2D(1.0f, 0.0f));
    SetGlobalMaterialParameter(HString("FogDistanceOffset"), 0.0f);
    SetGlobalMaterialParameter(HString("FogGlobalDensity"), 0.0f);
    SetGlobalMaterialParameter(HString("FogHeightFalloff"), 0.0f);
    SetGlobalMaterialParameter(HString("FogHeightOffset"), 0.0f);
    SetGlobalMaterialParameter(HString("IndirectLightingScale"), 0.85f);
    SetGlobalMaterialParameter(HString("IndirectVolumeCellSize"), 200.0f);
    SetGlobalMaterialParameter(HString("InjectionBias"), 0.25f);
    SetGlobalMaterialParameter(HString("AmbientOcclusionDarkness"), 1.0f);
    SetGlobalMaterialParameter(HString("AmbientOcclusionFarRange"), 50.0f);
    SetGlobalMaterialParameter(HString("AmbientOcclusionNearRange"), 1.5f);
    SetGlobalMaterialParameter(HString("AmbientOcclusionRadius"), 50.0f);
    SetGlobalMaterialParameter(HString("BloomFilterWidth"), 2.0f);
    SetGlobalMaterialParameter(HString("BloomThreshold"), 0.85f);
    SetGlobalMaterialParameter(HString("EdgeDensity"), 0.99f);
    SetGlobalMaterialParameter(HString("ParticulateAccumulationTexture"), TextureHandle());
    SetGlobalMaterialParameter(HString("ParticulateTilingFactors"), Vector3D(100.0f, 200.0f, 0.01f));
    SetGlobalMaterialParameter(HString("ViewInverseToPreviousViewProjectionTransform"), Matrix4D::Identity);
}

template <typename ParameterType, typename T>
void Renderer::SetGlobal(const HString name, const T& value)
{
    auto found = m_globalParameters.Find(name);
    if (found != m_globalParameters.End()) {
        IMaterialParameter* const existing = found.GetValue();
        // A temporary parameter supplies the type to compare. When it matches, the object is
        // updated in place and pointers to it stay good.
        if (existing->GetType() == ParameterType(value).GetType()) {
            static_cast<ParameterType*>(existing)->SetValue(value);
            return;
        }
        // Another type needs another object: setting FogColor to a Vector4D replaces its Vector3D
        // parameter. The pointer was read out earlier because the iterator cannot be used after
        // Erase.
        m_globalParameters.Erase(found);
        delete existing;
    }
    m_globalParameters.Insert(name, new (MemoryBudgets::Rendering) ParameterType(value));
}

void Renderer::SetGlobalMaterialParameter(const HString name, const bool value) { SetGlobal<BoolMaterialParameter>(name, value); }
void Renderer::SetGlobalMaterialParameter(const HString name, const float value) { SetGlobal<FloatMaterialParameter>(name, value); }
void Renderer::SetGlobalMaterialParameter(const HString name, const Vector2D& value) { SetGlobal<Vector2MaterialParameter>(name, value); }
void Renderer::SetGlobalMaterialParameter(const HString name, const Vector3D& value) { SetGlobal<Vector3MaterialParameter>(name, value); }
void Renderer::SetGlobalMaterialParameter(const HString name, const Vector4D& value) { SetGlobal<Vector4MaterialParameter>(name, value); }
void Renderer::SetGlobalMaterialParameter(const HString name, const Matrix4D& value) { SetGlobal<MatrixMaterialParameter>(name, value); }
void Renderer::SetGlobalMaterialParameter(const HString name, const TextureHandle value) { SetGlobal<TextureMaterialParameter>(name, value); }

// Null when the name was never set. The result lasts until the parameters are reset or the name is
// set with another type.
const IMaterialParameter* Renderer::FindGlobalMaterialParameter(const HString name) const
{
    IMaterialParameter* value = nullptr;
    m_globalParameters.GetValue(name, value);
    return value;
}

} // namespace Kestrum
