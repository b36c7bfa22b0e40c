/*
 * Declares the off-screen colour and depth surfaces in two layers: an abstract base holding the
 * configured size, format and flags, and a D3D9 class owning the device objects. SurfaceSize is
 * shared by both kinds and is read once from the ini section, then evaluated at every creation.
 * Binding state is kept per class rather than per object, which is why Unbind, Rebind and the
 * getters for the bound surface are static.
 */
#pragma once

#include "render/device/PixelFormat.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

namespace Gfx {
class Surface;
}

class IniSection;

// Width and height of an off-screen surface: fixed, or following the back buffer by a factor, with other
// factors below an area threshold.
struct SurfaceSize {
    bool widthFollows = false;
    bool heightFollows = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float widthFactor = 0.0f;
    float heightFactor = 0.0f;
    // An area in pixels, compared with the reference width times height; 0 disables the two
    // threshold factors.
    std::uint32_t threshold = 0;
    float thresholdWidthFactor = 0.0f;
    float thresholdHeightFactor = 0.0f;

    // Limits for widthFactor and heightFactor; the lower one is just above zero, so a configured
    // factor of 0 or less is raised to a positive value.
    static constexpr float MinFactor = 1.1920929e-7f;
    static constexpr float MaxFactor = 16.0f;

    void Read(const IniSection& section);
    void Compute(std::uint32_t a, std::uint32_t b, std::uint32_t& outWidth, std::uint32_t& outHeight) const;
};

class RenderTarget2D : public BaseTexture {
public:
    static constexpr std::uint16_t Created = 1;
    // Asks for separate textures for drawing and reading, which Resolve swaps.
    static constexpr std::uint16_t InputOutput = 8;

    explicit RenderTarget2D(const IniSection& section);
    virtual void Select(std::uint32_t index) = 0;
    virtual void Resolve() = 0;
    void UpdateSize();
    bool IsCreated() const { return (m_flags & Created) != 0; }
    bool IsInputOutput() const { return (m_flags & InputOutput) != 0; }
    PixelFormat GetPixelFormat() const { return m_format; }
    std::uint16_t GetLevels() const { return m_levels; }

protected:
    // Bit meanings belong to each class: 8 is InputOutput here, but records ResolveToTexture in
    // DepthStencilSurface.
    std::uint16_t m_flags = 0;
    std::uint16_t m_levels = 1;
    SurfaceSize m_size;
    std::uint32_t m_baseMemoryOffset = 0;
    PixelFormat m_format = 0;
};

class D3D9RenderTarget2D : public RenderTarget2D {
public:
    // Creates its surfaces at once when the device is ready, else at the next reset.
    explicit D3D9RenderTarget2D(const IniSection& section);
    ~D3D9RenderTarget2D() override;

    void OnLostDevice() override;
    void OnResetDevice() override;
    // Returns the texture for reading, while Select binds the surface of m_textureA for drawing.
    // Without InputOutput both are the same texture.
    Gfx::Texture* GetNativeTexture() const override { return m_textureB; }
    void Select(std::uint32_t index) override;
    void Resolve() override;
    Gfx::Surface* GetSurfaceA() const { return m_surfaceA; }

    static void Unbind(std::uint32_t index);
    static void Rebind(std::uint32_t index);
    static D3D9RenderTarget2D* GetBound(std::uint32_t index);

private:
    // Both pointers own a reference, even when they point to the same texture.
    Gfx::Texture* m_textureA = nullptr;
    Gfx::Texture* m_textureB = nullptr;
    Gfx::Surface* m_surfaceA = nullptr;
    Gfx::Surface* m_surfaceB = nullptr;
};

class DepthStencilSurface : public BaseTexture {
public:
    static constexpr std::uint32_t Created = 1;
    // Sizes the surface from the whole target's dimensions instead of the viewport's.
    static constexpr std::uint32_t RelativeToTarget = 32;

    explicit DepthStencilSurface(const IniSection& section);
    virtual void Select() = 0;
    virtual void Resolve() {}
    void UpdateSize();
    bool IsCreated() const { return (m_flags & Created) != 0; }
    DepthFormat GetDepthFormat() const { return m_format; }

protected:
    std::uint32_t m_flags = 0;
    SurfaceSize m_size;
    std::uint32_t m_baseMemoryOffset = 0;
    DepthFormat m_format = 0;
};

class D3D9DepthStencilSurface : public DepthStencilSurface {
public:
    explicit D3D9DepthStencilSurface(const IniSection& section);
    ~D3D9DepthStencilSurface() override;

    void OnLostDevice() override;
    void OnResetDevice() override;
    void Select() override;
    Gfx::Surface* GetSurface() const { return m_surface; }

    static void Unbind();
    static void Rebind();
    static D3D9DepthStencilSurface* GetCurrent();

private:
    // Owned; present only while Created is set.
    Gfx::Surface* m_surface = nullptr;
};

// The symbolic name of a device result; "" for others.
const char* GetD3DResultName(std::uint32_t result);

} // namespace Kestrum
