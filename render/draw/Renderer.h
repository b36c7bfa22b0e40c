#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/math/Matrix4D.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "render/device/Texture.h"
#include "render/draw/RenderTags.h"

#include <cstdint>

namespace Kestrum {

class AABB;
class BatchRenderer;
class DepthStencilSurface;
class IMaterialParameter;
class IniFile;
class IniSection;
class IPoseable;
class Material;
class Mesh;
class RenderDevice;
class RenderPass;
class RenderSurface;
class RenderTarget2D;
class VertexFormat;

// Builds a pass root from the pass's section; sets owned when the pass is to delete what it got.
using PassRootFactory = IPoseable* (*)(const IniSection& section, bool& owned);

// The engine's renderer: everything the render configuration describes, and the per-frame pass steps.
class Renderer {
public:
    explicit Renderer(RenderDevice& device);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds everything from the configuration file's section; on any failure the renderer stays reset.
    void Configure(const String& path, const String& section);
    // Removes what Configure built and the debug renderer's drawings.
    void Reset();

    void PreparePasses(float frameSeconds);
    void ExecutePasses();
    void Tick(float frameSeconds);

    // Also gives the precipitation renderer default settings, so weather does not outlast its level.
    void ResetGlobalMaterialParameters();
    void SetGlobalMaterialParameter(HString name, bool value);
    void SetGlobalMaterialParameter(HString name, float value);
    void SetGlobalMaterialParameter(HString name, const Vector2D& value);
    void SetGlobalMaterialParameter(HString name, const Vector3D& value);
    void SetGlobalMaterialParameter(HString name, const Vector4D& value);
    void SetGlobalMaterialParameter(HString name, const Matrix4D& value);
    void SetGlobalMaterialParameter(HString name, TextureHandle value);
    const IMaterialParameter* FindGlobalMaterialParameter(HString name) const;

    DepthStencilSurface* GetDepthStencilSurface(HString name) const;
    RenderTarget2D* GetRenderTarget(HString name) const;
    RenderSurface* GetRenderSurface(HString name) const;
    Material* GetPassMaterial(HString name) const;
    // Makes an injection mesh on demand for names of the form Injection_<width>_<height>.
    Mesh* GetMesh(HString name);
    bool CreateInjectionMesh(HString name);

    BatchRenderer* GetPreParticlesBatchRenderer() const { return m_preParticlesBatches; }
    BatchRenderer* GetPostParticlesBatchRenderer() const { return m_postParticlesBatches; }
    IPoseable* GetParticleRenderer() const { return m_particleRenderer; }
    IPoseable* GetPrecipitationRenderer() const { return m_precipitationRenderer; }

    // A name already registered keeps its first factory.
    static void RegisterPassRootType(HString name, PassRootFactory factory);
    static void UnregisterPassRootType(HString name);
    // The factory registered for a pass-root type, or null.
    static PassRootFactory FindPassRootType(HString name);
    IPoseable* CreatePassRoot(HString type, const IniSection& section, bool& owned) const;

    RenderDevice& GetDevice() const { return m_device; }
    const RenderStats& GetStats() const { return m_stats; }
    std::uint32_t GetPassCount() const { return m_passes.GetSize(); }
    RenderPass* GetPass(std::uint32_t index) const { return index < m_passes.GetSize() ? m_passes[index] : nullptr; }
    const String& GetConfigurationPath() const { return m_configurationPath; }
    const String& GetConfigurationSection() const { return m_configurationSection; }
    std::uint32_t GetMeshCount() const { return m_meshes.GetSize(); }
    BaseTexture* GetNullTexture() const { return m_nullTexture; }

    // The engine's renderer (or, without an engine, the one made last that still exists).
    static Renderer* GetCurrent();

private:
    template <typename ParameterType, typename T>
    void SetGlobal(HString name, const T& value);
    bool ConfigureFromSection(const String& path, const IniSection& section);
    bool LoadNamedFile(const String& topPath, const IniSection& section, const char* key, IniFile& file,
                       bool& present) const;
    template <typename Table, typename Create>
    bool CreateNamedObjects(const String& path, const IniSection& section, const char* key, Table& table,
                            const Create& create);
    bool CreateBuiltInMeshes();
    bool CreateMeshFromData(HString name, const AABB& bounds, VertexFormat* format, const void* vertices,
                            std::uint32_t vertexBytes, std::uint32_t vertexCount, const std::uint16_t* indices,
                            std::uint32_t indexCount);
    bool CreateRenderPasses(const IniFile& file);
    void DeleteGlobalMaterialParameters();

    RenderDevice& m_device;
    RenderStats m_stats;
    Vector<RenderPass*, MemoryBudgets::Rendering> m_passes;
    HashTable<HString, DepthStencilSurface*, MemoryBudgets::Rendering> m_depthStencilSurfaces;
    HashTable<HString, Material*, MemoryBudgets::Rendering> m_passMaterials;
    HashTable<HString, Mesh*, MemoryBudgets::Rendering> m_meshes;
    HashTable<HString, RenderTarget2D*, MemoryBudgets::Rendering> m_renderTargets;
    HashTable<HString, RenderSurface*, MemoryBudgets::Rendering> m_renderSurfaces;
    HashTable<HString, IMaterialParameter*, MemoryBudgets::Rendering> m_globalParameters;
    String m_configurationPath;
    String m_configurationSection;
    IPoseable* m_particleRenderer = nullptr;
    IPoseable* m_precipitationRenderer = nullptr;
    BatchRenderer* m_preParticlesBatches = nullptr;
    BatchRenderer* m_postParticlesBatches = nullptr;
    BaseTexture* m_nullTexture = nullptr;
};

} // namespace Kestrum
