// Deferred lighting: one light at a time over the renderer's screen-space unit quad, added to what the
// surface holds. Reads the G-buffer's albedo, view-space position and view-space normal targets (through
// the pass material) and, for shadowed techniques, the light's shadow map: one channel per shadow slot
// holding the light's depth. Technique names follow the light's flags.

parameter texture Albedo : kestrum_GBufferAlbedo;
parameter texture Position : kestrum_GBufferPosition;
parameter texture Normal : kestrum_GBufferNormal;
parameter texture ShadowMap : kestrum_LightShadowTexture;
parameter texture Gobo : kestrum_LightGoboTexture;
parameter float4 LightColor : kestrum_LightColor;
parameter float3 LightDirection : kestrum_LightDirectionViewSpace;
parameter float3 LightPosition : kestrum_LightPositionViewSpace;
parameter float3 LightAttenuation : kestrum_LightAttenuation;
parameter float4 LightRanges : kestrum_LightRanges;
parameter float2 LightRangeAttenuation : kestrum_LightRangeAttenuation;
parameter float3 SpotParameters : kestrum_LightSpotParameters;
parameter float4x4 ShadowTransform : kestrum_LightShadowTransform;
parameter float4x4 GoboTransform : kestrum_LightGoboTransform;
parameter float4 ShadowColor : kestrum_LightShadowColor;
parameter int ShadowIndex : kestrum_LightShadowIndex;
// Set by the pass material: 0 point, 1 directional, 2 spot.
parameter float LightKind : kestrum_LightKind = 0;

glsl
{{
#ifdef KESTRUM_FRAGMENT_SHADER
// Full strength up to the second range's start, fading to nothing at its end; the attenuation
// coefficients act on the distance as a fraction of the far end.
float DistanceFactor(float distance)
{
    float fade = clamp((LightRanges.w - distance) * LightRangeAttenuation.y, 0.0, 1.0);
    float fraction = distance / max(LightRanges.w, 1e-4);
    float falloff = 1.0 / max(LightAttenuation.x + LightAttenuation.y * fraction +
                              LightAttenuation.z * fraction * fraction, 1e-4);
    return fade * min(falloff, 1.0);
}

// Projected texture coordinates; targets keep their top row first, as texture coordinates count them.
vec2 TargetCoordinates(vec4 projected)
{
    return projected.xy / projected.w;
}

float ShadowFactor(vec3 position)
{
    vec4 projected = ShadowTransform * vec4(position, 1.0);
    if (projected.w <= 0.0)
        return 1.0;
    vec2 uv = TargetCoordinates(projected);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)
        return 1.0;
    float depth = projected.z / projected.w;
    vec4 stored = texture(ShadowMapSampler, uv);
    float occluder = ShadowIndex == 1 ? stored.g : ShadowIndex == 2 ? stored.b : ShadowIndex == 3 ? stored.a : stored.r;
    return depth - 0.002 > occluder ? 0.0 : 1.0;
}

vec3 Shade(vec2 texCoord, bool diffuse, bool specular, bool gobo, bool shadow, bool directional)
{
    vec4 albedo = texture(AlbedoSampler, texCoord);
    if (albedo.a <= 0.0)
        discard;
    vec3 position = texture(PositionSampler, texCoord).xyz;
    vec3 normal = normalize(texture(NormalSampler, texCoord).xyz);
    vec3 toLight;
    float amount = 1.0;
    if (directional) {
        toLight = -normalize(LightDirection);
    } else {
        vec3 offset = LightPosition - position;
        float distance = length(offset);
        toLight = offset / max(distance, 1e-4);
        amount = DistanceFactor(distance);
        if (LightKind > 1.5) {
            float cosine = dot(-toLight, normalize(LightDirection));
            amount *= smoothstep(SpotParameters.y, max(SpotParameters.x, SpotParameters.y + 1e-4), cosine);
        }
    }
    vec3 colour = LightColor.rgb * amount;
    if (gobo) {
        vec4 projected = GoboTransform * vec4(position, 1.0);
        colour *= projected.w > 0.0 ? texture(GoboSampler, TargetCoordinates(projected)).rgb : vec3(0.0);
    }
    if (shadow) {
        float lit = ShadowFactor(position);
        colour = mix(colour * ShadowColor.rgb, colour, lit);
    }
    float lambert = max(dot(normal, toLight), 0.0);
    vec3 result = vec3(0.0);
    if (diffuse)
        result += albedo.rgb * colour * lambert;
    if (specular) {
        vec3 halfway = normalize(toLight + normalize(-position));
        result += colour * pow(max(dot(normal, halfway), 0.0), 32.0) * step(0.0, lambert);
    }
    return result;
}
#endif
}}

technique kestrum_Diffuse
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, true, false, false, false, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_DiffuseShadow
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, true, false, false, true, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_Specular
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, false, true, false, false, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_SpecularShadow
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, false, true, false, true, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_SpecularDiffuse
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, true, true, false, false, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_SpecularDiffuseShadow
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, true, true, false, true, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_DiffuseGobo
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, true, false, true, false, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_DiffuseGoboShadow
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, true, false, true, true, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_SpecularGobo
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, false, true, true, false, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_SpecularGoboShadow
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, false, true, true, true, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_SpecularDiffuseGobo
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, true, true, true, false, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}

technique kestrum_SpecularDiffuseGoboShadow
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler NormalSampler = Normal { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler ShadowMapSampler = ShadowMap { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler GoboSampler = Gobo { MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; }
        vertex
        {{
            layout(location = KESTRUM_POSITION) in vec3 inPosition;
            layout(location = KESTRUM_TEXCOORD0) in vec2 inTexCoord;
            out vec2 texCoord;
            void main()
            {
                texCoord = inTexCoord;
                gl_Position = vec4(inPosition, 1.0);
            }
        }}
        fragment
        {{
            in vec2 texCoord;
            out vec4 colour;
            void main() { colour = vec4(Shade(texCoord, true, true, true, true, LightKind > 0.5 && LightKind < 1.5), 1.0); }
        }}
    }
}
