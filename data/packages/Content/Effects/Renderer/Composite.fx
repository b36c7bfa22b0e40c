// Copies a render target to the current surface over the renderer's screen-space unit quad, tinted
// (vertex format: position, texture coordinate).

parameter texture Source : kestrum_SourceTexture;
parameter float4 Tint : kestrum_Tint = 1, 1, 1, 1;

technique Composite
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
        sampler SourceSampler = Source { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                // Targets keep their top row first, as the quad's texture coordinates expect.
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main()
            {
                // Pixel centres sit on whole coordinates, where the quad's coordinates fall between texels:
                // half a texel on reaches the texel under the pixel.
                colour = texture(SourceSampler, texCoord + 0.5 / vec2(textureSize(SourceSampler, 0))) * Tint;
            }
        }}
    }
}
