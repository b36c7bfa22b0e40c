/*
 * Defines the shared vocabulary of the graphics layer: numeric codes for formats, states, vertex
 * elements and results, plus the format queries that the texture and image code relies on. The
 * code sets are unscoped enums inside namespaces, so a name such as Format::DXT1 needs its
 * qualifier yet converts to a plain 32-bit integer without a cast. Entries without a number count
 * up from the one before, so inserting or reordering one would renumber the rest.
 */
#pragma once

#include <cstdint>

// The graphics layer's codes. They keep the numeric values of the Direct3D 9 device the engine was written
// for, so tables and stored data that hold them (render states, formats, DDS headers) read unchanged.
namespace Kestrum::Gfx {

namespace Format {
// Colour names list the channels from the highest bit down. On a little-endian machine A8R8G8B8
// therefore lies in memory as blue, green, red, alpha, and A8B8G8R8 as red, green, blue, alpha.
enum : std::uint32_t {
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    R3G3B2 = 27,
    A8 = 28,
    X4R4G4B4 = 30,
    A2B10G10R10 = 31,
    A8B8G8R8 = 32,
    X8B8G8R8 = 33,
    G16R16 = 34,
    A2R10G10B10 = 35,
    A16B16G16R16 = 36,
    P8 = 41,
    L8 = 50,
    A8L8 = 51,
    D16Lockable = 70,
    D32 = 71,
    D15S1 = 73,
    D24S8 = 75,
    D24X8 = 77,
    D24X4S4 = 79,
    D16 = 80,
    D24FS8 = 83,
    Index16 = 101,
    Index32 = 102,
    R16F = 111,
    G16R16F = 112,
    A16B16G16R16F = 113,
    R32F = 114,
    G32R32F = 115,
    A32B32G32R32F = 116,
    // Character codes are read as little-endian words: 'D', 'X', 'T', '1' are the bytes 44 58 54
    // 31 in hex and give 0x31545844. A code from a DDS header can so be compared directly.
    DXT1 = 0x31545844, // 'DXT1'
    // Same block layout as DXT3, but with colours already multiplied by alpha; DXT4 relates to
    // DXT5 in the same way.
    DXT2 = 0x32545844,
    DXT3 = 0x33545844,
    DXT4 = 0x34545844,
    DXT5 = 0x35545844,
};
}

// How a format is laid out in memory and whether this device can make it.
struct FormatInfo {
    std::uint32_t bytesPerPixel = 0; // per 4x4 block for compressed formats
    bool compressed = false;
    bool depth = false;
    bool supported = false;
};
FormatInfo GetFormatInfo(std::uint32_t format);
// Bytes of one row (compressed: one row of blocks) and of one whole level of the given size.
std::uint32_t GetRowPitch(std::uint32_t format, std::uint32_t width);
// Covers a single slice of a single face, so callers multiply by the level's depth for volumes.
std::uint32_t GetLevelSize(std::uint32_t format, std::uint32_t width, std::uint32_t height);

namespace RenderState {
// The numbers have gaps. A table indexed by state needs 210 entries to reach BlendOpAlpha, while a
// loop over the real states should go through AllStates.
enum : std::uint32_t {
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    LastPixel = 16,
    SrcBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,
    AlphaFunc = 25,
    DitherEnable = 26,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    FogColor = 34,
    FogTableMode = 35,
    FogStart = 36,
    FogEnd = 37,
    FogDensity = 38,
    RangeFogEnable = 48,
    StencilEnable = 52,
    StencilFail = 53,
    StencilZFail = 54,
    StencilPass = 55,
    StencilFunc = 56,
    StencilRef = 57,
    StencilMask = 58,
    StencilWriteMask = 59,
    TextureFactor = 60,
    // Wrap states 0 to 7 take 128 to 135, and 8 to 15 go on from Wrap8 at 198. Adding 8 to Wrap0
    // would give 136, which is Clipping.
    Wrap0 = 128,
    Clipping = 136,
    Lighting = 137,
    Ambient = 139,
    FogVertexMode = 140,
    ColorVertex = 141,
    LocalViewer = 142,
    NormalizeNormals = 143,
    DiffuseMaterialSource = 145,
    SpecularMaterialSource = 146,
    AmbientMaterialSource = 147,
    EmissiveMaterialSource = 148,
    VertexBlend = 151,
    ClipPlaneEnable = 152,
    PointSize = 154,
    PointSizeMin = 155,
    PointSpriteEnable = 156,
    PointScaleEnable = 157,
    PointScaleA = 158,
    PointScaleB = 159,
    PointScaleC = 160,
    MultisampleAntialias = 161,
    MultisampleMask = 162,
    PatchEdgeStyle = 163,
    DebugMonitorToken = 165,
    PointSizeMax = 166,
    IndexedVertexBlendEnable = 167,
    ColorWriteEnable = 168,
    TweenFactor = 170,
    BlendOp = 171,
    PositionDegree = 172,
    NormalDegree = 173,
    ScissorTestEnable = 174,
    SlopeScaleDepthBias = 175,
    AntialiasedLineEnable = 176,
    MinTessellationLevel = 178,
    MaxTessellationLevel = 179,
    AdaptiveTessX = 180,
    AdaptiveTessY = 181,
    AdaptiveTessZ = 182,
    AdaptiveTessW = 183,
    EnableAdaptiveTessellation = 184,
    TwoSidedStencilMode = 185,
    // With TwoSidedStencilMode on, the Ccw set applies to counter-clockwise faces and the plain
    // stencil states to clockwise ones.
    CcwStencilFail = 186,
    CcwStencilZFail = 187,
    CcwStencilPass = 188,
    CcwStencilFunc = 189,
    // Not adjacent to ColorWriteEnable at 168, so the mask of a further target cannot be found by
    // adding its index to that.
    ColorWriteEnable1 = 190,
    ColorWriteEnable2 = 191,
    ColorWriteEnable3 = 192,
    BlendFactor = 193,
    SrgbWriteEnable = 194,
    DepthBias = 195,
    Wrap8 = 198,
    SeparateAlphaBlendEnable = 206,
    SrcBlendAlpha = 207,
    DestBlendAlpha = 208,
    BlendOpAlpha = 209,
};
// Every state the device defines, in increasing order.
extern const std::uint32_t AllStates[];
// AllStates is declared without a bound, so its length has to come from here.
extern const std::uint32_t AllStateCount;
} // namespace RenderState

namespace Blend {
enum : std::uint32_t { Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
                       DestColor, InvDestColor, SrcAlphaSat, BothSrcAlpha, BothInvSrcAlpha, BlendFactor,
                       InvBlendFactor };
}
namespace BlendOp {
enum : std::uint32_t { Add = 1, Subtract, RevSubtract, Min, Max };
}
namespace Cull {
// Names the winding that is discarded, not the one that is drawn.
enum : std::uint32_t { None = 1, CW = 2, CCW = 3 };
}
namespace Compare {
enum : std::uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
}
namespace StencilOp {
// IncrSat and DecrSat stop at the ends of the stencil range, while Incr and Decr wrap round.
enum : std::uint32_t { Keep = 1, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };
}
namespace Fill {
enum : std::uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
}
namespace SamplerState {
enum : std::uint32_t { AddressU = 1, AddressV, AddressW, BorderColor, MagFilter, MinFilter, MipFilter,
                       MipMapLodBias, MaxMipLevel, MaxAnisotropy, SrgbTexture, ElementIndex };
}
namespace TextureAddress {
enum : std::uint32_t { Wrap = 1, Mirror, Clamp, Border, MirrorOnce };
}
namespace TextureFilter {
enum : std::uint32_t { None = 0, Point, Linear, Anisotropic };
}
namespace Primitive {
enum : std::uint32_t { PointList = 1, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan };
}
namespace ClearFlag {
// Separate bits that can be combined; all three together are 7.
enum : std::uint32_t { Target = 1, ZBuffer = 2, Stencil = 4 };
}
// Vertex element types, methods and usages.
namespace DeclType {
// Zero is a real type, Float1, so a zeroed element is not an empty one; Unused, at 17, marks that.
enum : std::uint32_t { Float1 = 0, Float2, Float3, Float4, Color, UByte4, Short2, Short4, UByte4N, Short2N,
                       Short4N, UShort2N, UShort4N, UDec3, Dec3N, Float16x2, Float16x4, Unused };
}
namespace DeclUsage {
enum : std::uint32_t { Position = 0, BlendWeight, BlendIndices, Normal, PSize, TexCoord, Tangent, Binormal,
                       TessFactor, PositionT, Color, Fog, Depth, Sample };
}
// Stream frequencies.
constexpr std::uint32_t StreamIndexedData = 1u << 30;
// The flags take the top two bits and leave the low 30 for a count: indexed data drawn 4 times is
// 0x40000004.
constexpr std::uint32_t StreamInstanceData = 2u << 30;
// Stages of the vertex-texture samplers.
constexpr std::uint32_t VertexTextureSampler0 = 257;
// GfxResources takes the unit 4 above this count for its texture work, so raising it also raises
// the units the context must offer.
constexpr std::uint32_t MaxStages = 16;

// Results, with the values the original device layer used.
namespace Result {
enum : std::uint32_t {
    Ok = 0,
    Fail = 0x80004005u,
    OutOfMemory = 0x8007000Eu,
    InvalidCall = 0x8876086Cu,
    NotAvailable = 0x8876086Au,
    DeviceLost = 0x88760868u,
    NotFound = 0x88760866u,
};
}
// Failure codes have the top bit set: 0x8876086C fails the test, 0 passes.
inline bool Succeeded(std::uint32_t result) { return (result & 0x80000000u) == 0; }

// Eight bytes without padding: two 16-bit fields, then four single bytes. A default element is a
// Float1 position in stream 0 at offset 0.
struct VertexElement {
    std::uint16_t stream = 0;
    std::uint16_t offset = 0;
    std::uint8_t type = 0;
    std::uint8_t method = 0;
    std::uint8_t usage = 0;
    std::uint8_t usageIndex = 0;
};

} // namespace Kestrum::Gfx
