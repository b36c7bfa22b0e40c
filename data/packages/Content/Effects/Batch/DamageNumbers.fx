// Floating damage digits, one instance per 16-byte digit record: world X and Z, the scale x 255 and the digit as
// two unsigned 16-bit words, and the colour. Each digit is a quad of 2 x digit size x scale around its point,
// at the global Y depth, showing the digit's cell of a font texture of ten cells in a row (0 to 9).

#include "../Engine/Common.fxh"

parameter float4x4 ViewProjection : kestrum_ViewProjection = 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
parameter texture FontTexture : kestrum_FontTexture;
parameter float GlobalYPosition : kestrum_GlobalYPosition = 0;
parameter float2 PositionScale : kestrum_PositionScale = 20, 15;

technique BatchRenderer
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        sampler FontSampler = FontTexture { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_BLENDINDICES) in float inCorner;
            layout(location = KESTRUM_POSITION) in vec2 inPositionXZ;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inScaleAndDigit;
            layout(location = KESTRUM_COLOR0) in vec4 inColour;
            out vec2 texCoord;
            out vec4 colourIn;
            void main()
            {
                int corner = int(inCorner + 0.5);
                vec2 unit = vec2(float(corner & 1), float(corner >> 1));
                // The words arrive normalised from 0..65535 to 0..1.
                vec2 words = floor(inScaleAndDigit * 65535.0 + 0.5);
                float scale = words.x / 255.0;
                float digit = clamp(words.y, 0.0, 9.0);
                vec2 offset = (unit * 2.0 - vec2(1.0)) * PositionScale * scale;
                vec3 world = vec3(inPositionXZ.x + offset.x, GlobalYPosition, inPositionXZ.y + offset.y);
                texCoord = vec2((digit + unit.x) / 10.0, 1.0 - unit.y);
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
                colour = texture(FontSampler, texCoord) * colourIn;
            }
        }}
    }
}
