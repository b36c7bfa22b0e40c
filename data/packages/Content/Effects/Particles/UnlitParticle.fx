// Camera-facing particle quads, one instance per 64-byte particle record; the emitters' transforms come as
// rows of 3x4 matrices. Defines: KESTRUM_FLIPBOOK, KESTRUM_FLIPBOOK_LOOP, KESTRUM_SOFT_PARTICLES,
// KESTRUM_FIXED_VIEW_PARTICLES.

#include "../Engine/Common.fxh"

parameter float4x4 ViewProjection : kestrum_ViewProjection = 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
parameter float4x4 ViewInverse : kestrum_ViewInv = 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
parameter float4 Skinning[192] : kestrum_Skinning;
parameter float2 FlipbookCounts : kestrum_FlipbookHorizontalAndVerticalCounts = 1, 1;
parameter texture DiffuseTexture : kestrum_DiffuseTexture;

technique Main
{
    pass P0
    {
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        sampler DiffuseSampler = DiffuseTexture { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_BLENDINDICES) in float inCorner;
            layout(location = KESTRUM_POSITION) in vec4 inPositionRotation;
            layout(location = KESTRUM_TEXCOORD0) in vec4 inTextureTransform;
            layout(location = KESTRUM_TEXCOORD1) in vec2 inSize;
            layout(location = KESTRUM_COLOR0) in vec4 inColour;
            layout(location = KESTRUM_TEXCOORD2) in vec2 inLocalOrigin;
            layout(location = KESTRUM_TEXCOORD3) in vec2 inFrameAndMatrix;
            out vec2 texCoord;
            out vec4 colourIn;
            void main()
            {
                int corner = int(inCorner + 0.5);
                vec2 unit = vec2(float(corner & 1), float(corner >> 1));
                vec2 local = (unit - vec2(0.5) - inLocalOrigin) * inSize;
                float s = sin(inPositionRotation.w);
                float c = cos(inPositionRotation.w);
                local = vec2(c * local.x - s * local.y, s * local.x + c * local.y);
                int m = int(inFrameAndMatrix.y + 0.5) * 3;
                vec4 p = vec4(inPositionRotation.xyz, 1.0);
                vec3 world = vec3(dot(Skinning[m], p), dot(Skinning[m + 1], p), dot(Skinning[m + 2], p));
                vec3 right = ViewInverse[0].xyz;
                vec3 up = ViewInverse[1].xyz;
                world += right * local.x + up * local.y;
                vec2 uv = vec2(unit.x, 1.0 - unit.y) * inTextureTransform.xy + inTextureTransform.zw;
#ifdef KESTRUM_FLIPBOOK
                vec2 counts = max(FlipbookCounts, vec2(1.0));
                float frame = floor(inFrameAndMatrix.x / 256.0);
                vec2 cell = vec2(mod(frame, counts.x), floor(frame / counts.x));
                uv = (uv + cell) / counts;
#endif
                texCoord = uv;
                colourIn = inColour;
                gl_Position = ViewProjection * vec4(world, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            in vec4 colourIn;
            layout(location = 0) out vec4 colour;
            void main()
            {
                colour = texture(DiffuseSampler, texCoord) * colourIn;
            }
        }}
    }
}
