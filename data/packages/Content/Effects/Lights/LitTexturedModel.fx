// Textured models for the deferred lights, as LitModel.fx but the albedo is always the tint times the diffuse
// texture: characters whose skins and item textures are swapped on their own copies of their materials.
// A separate effect, so that the textures its materials set never reach the untextured level geometry.

parameter float4x4 ViewProjection : kestrum_ViewProjection;
parameter float4x4 View : kestrum_View;
parameter float4x4 World : kestrum_World;
parameter float4 Tint : kestrum_Tint = 0.8, 0.8, 0.8, 1;
parameter texture DiffuseTexture : kestrum_DiffuseTexture;

technique GBuffer
{
    pass P0
    {
        CullMode = None;
        ZEnable = True;
        ZWriteEnable = True;
        AlphaBlendEnable = False;
        sampler DiffuseSampler = DiffuseTexture { MinFilter = Linear; MagFilter = Linear; AddressU = Wrap; AddressV = Wrap; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_NORMAL) in vec3 inNormal;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec3 viewPosition;
            out vec3 viewNormal;
            out vec2 texCoord;
            void main()
            {
                vec3 normal = dot(inNormal, inNormal) > 1e-6 ? inNormal : vec3(0.0, 0.0, 1.0);
                vec4 world = World * vec4(inPosition, 1.0);
                viewPosition = (View * world).xyz;
                viewNormal = (View * (World * vec4(normal, 0.0))).xyz;
                texCoord = inTexCoord;
                gl_Position = ViewProjection * world;
            }
        }}
        fragment
        {{
            in vec3 viewPosition;
            in vec3 viewNormal;
            in vec2 texCoord;
            layout(location = 0) out vec4 albedo;
            layout(location = 1) out vec4 position;
            layout(location = 2) out vec4 normal;
            void main()
            {
                vec3 colour = Tint.rgb * texture(DiffuseSampler, texCoord).rgb;
                albedo = vec4(colour, 1.0);
                position = vec4(viewPosition, 1.0);
                normal = vec4(normalize(viewNormal), 0.0);
            }
        }}
    }
}

technique ShadowDepth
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
            out vec2 depth;
            void main()
            {
                gl_Position = ViewProjection * World * vec4(inPosition, 1.0);
                depth = gl_Position.zw;
            }
        }}
        fragment
        {{
            in vec2 depth;
            out vec4 colour;
            void main() { colour = vec4(depth.x / depth.y); }
        }}
    }
}
