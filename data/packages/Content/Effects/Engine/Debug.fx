// Debug shapes: coloured lines and solids (vertex format: position, colour) and textured screen quads
// (vertex format: position, texture coordinate) showing colour, depth and shadow-map textures.

#include "Common.fxh"

parameter float4x4 WorldViewProjection : kestrum_WorldViewProjection = 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
parameter texture ColorTexture : kestrum_ColorTexture;

technique DebugOpaque
{
    pass P0
    {
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = False;
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_COLOR0) in vec4 inColour;
            out vec4 colourIn;
            void main()
            {
                colourIn = inColour;
                gl_Position = WorldViewProjection * vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec4 colourIn;
            layout(location = 0) out vec4 colour;
            void main() { colour = colourIn; }
        }}
    }
}

technique DebugTransparent
{
    pass P0
    {
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_COLOR0) in vec4 inColour;
            out vec4 colourIn;
            void main()
            {
                colourIn = inColour;
                gl_Position = WorldViewProjection * vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec4 colourIn;
            layout(location = 0) out vec4 colour;
            void main() { colour = colourIn; }
        }}
    }
}

technique DebugTextured
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
        sampler ColorSampler = ColorTexture { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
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
                vec4 texel = texture(ColorSampler, texCoord);
                colour = vec4(texel.rgb, 1.0);
            }
        }}
    }
}

technique DebugDepth
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
        sampler ColorSampler = ColorTexture { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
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
                vec4 texel = texture(ColorSampler, texCoord);
                colour = vec4(texel.rrr, 1.0);
            }
        }}
    }
}

technique DebugShadowMap
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
        sampler ColorSampler = ColorTexture { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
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
                vec4 texel = texture(ColorSampler, texCoord);
                colour = vec4(vec3(1.0 - texel.r), 1.0);
            }
        }}
    }
}
