// A textured quad in clip space, tinted; the renderer's screen-space unit quad and the debug screen quads
// draw with it (vertex format: position, texture coordinate).

#include "Common.fxh"

parameter float4x4 WorldViewProjection : kestrum_WorldViewProjection = 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
parameter float4 Tint : kestrum_Tint < string UIName = "Tint"; > = 1, 1, 1, 1;
parameter texture DiffuseTexture : kestrum_DiffuseTexture;

technique Opaque
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
        sampler DiffuseSampler = DiffuseTexture { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = WorldViewProjection * vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            layout(location = 0) out vec4 colour;
            void main()
            {
                colour = texture(DiffuseSampler, texCoord) * Tint;
            }
        }}
    }
}

technique Blended
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        sampler DiffuseSampler = DiffuseTexture { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = WorldViewProjection * vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            layout(location = 0) out vec4 colour;
            void main()
            {
                colour = texture(DiffuseSampler, texCoord) * Tint;
            }
        }}
    }
}
