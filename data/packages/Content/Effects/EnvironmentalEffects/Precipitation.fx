// Rain or snow: 5,000 streak positions in a 1500-unit box, moved per layer by an offset and wrapped around
// the camera; each streak is a quad between four corner positions.

#include "../Engine/Common.fxh"

parameter float4x4 ViewProjection : kestrum_ViewProjection = 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
parameter float Alpha : kestrum_Alpha = 0;
parameter float3 CornerPositions[4] : kestrum_CornerPositions;
parameter float2 CornerTexCoords[4] : kestrum_CornerTexCoords;
parameter float3 PositionOffset : kestrum_PositionOffset;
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
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            out vec2 texCoord;
            void main()
            {
                int corner = int(inCorner + 0.5);
                vec3 centre = (CornerPositions[0] + CornerPositions[3]) * 0.5;
                vec3 streak = mod(inPosition + PositionOffset, vec3(1500.0)) - vec3(750.0);
                texCoord = CornerTexCoords[corner];
                gl_Position = ViewProjection * vec4(CornerPositions[corner] - centre + centre + streak, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            layout(location = 0) out vec4 colour;
            void main()
            {
                vec4 texel = texture(DiffuseSampler, texCoord);
                colour = vec4(texel.rgb, texel.a * Alpha);
            }
        }}
    }
}
