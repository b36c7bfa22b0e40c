#pragma once

#include "platform/flash/Renderer.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kestrum::Gfx {
class Device;
class Effect;
class Texture;
class VertexDeclaration;
} // namespace Kestrum::Gfx

namespace Kestrum::Movie {

// Draws a movie view's quads into the graphics device's bound render target: source-over blending, no
// depth test, clipped to the view's viewport. Images and glyphs become textures kept per bitmap while
// it is used; quads that share a texture go to the device in one call. Render states, the texture of
// stage 0 and the program are given back as they were at EndDisplay.
class GfxRenderer final : public Renderer {
public:
    explicit GfxRenderer(Gfx::Device& device);
    ~GfxRenderer() override;
    GfxRenderer(const GfxRenderer&) = delete;
    GfxRenderer& operator=(const GfxRenderer&) = delete;

    void BeginDisplay(int x, int y, int width, int height) override;
    void DrawQuad(const Quad& quad) override;
    void EndDisplay() override;
    // Drops every device object; they are made again at the next BeginDisplay.
    void ReleaseDeviceObjects() override;

    // Empty while the renderer works.
    const std::string& GetError() const { return m_error; }
    std::uint32_t GetTextureCount() const { return static_cast<std::uint32_t>(m_textures.size()); }
    std::uint32_t GetDrawCallCount() const { return m_drawCalls; }

private:
    struct Vertex {
        float position[3];
        float texCoord[2];
        float color[4];
    };
    struct CachedTexture {
        Gfx::Texture* texture = nullptr;
        std::uint32_t lastUsed = 0;
    };
    class StateManager;

    bool CreateDeviceObjects();
    Gfx::Texture* TextureFor(const Bitmap* bitmap);
    void Flush();
    void EvictUnused();

    Gfx::Device& m_device;
    StateManager* m_stateManager = nullptr;
    Gfx::Effect* m_effect = nullptr;
    Gfx::VertexDeclaration* m_declaration = nullptr;
    Gfx::Texture* m_white = nullptr;
    std::unordered_map<std::uint64_t, CachedTexture> m_textures;
    std::vector<Vertex> m_vertices;
    Gfx::Texture* m_batchTexture = nullptr;
    bool m_drawing = false;
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_width = 1.0f;
    float m_height = 1.0f;
    std::uint32_t m_frame = 0;
    std::uint32_t m_drawCalls = 0;
    std::string m_error;
};

} // namespace Kestrum::Movie
