// The composite of configurations with weather: copies the scene's colour target to the current surface over
// the renderer's screen-space unit quad (vertex format: position, texture coordinate), fogged by distance and
// height from the G-buffer's view-space positions, colour graded through a look-up table, mixed toward a tint
// and tinted. With the renderer's default fog, grade and tint every pixel passes unchanged.

parameter texture Source : kestrum_SourceTexture;
parameter float4 Tint : kestrum_Tint = 1, 1, 1, 1;
parameter texture Albedo : kestrum_GBufferAlbedo;
parameter texture Position : kestrum_GBufferPosition;
parameter float4x4 ViewInverse : kestrum_ViewInv;

// The pass material takes these from the renderer's global parameters.
parameter bool UseLut : kestrum_UseColorCorrectionLUT;
parameter texture Lut : kestrum_ColorCorrectionLUT;
parameter float4 GradeTint : kestrum_ColorCorrectionTintColor = 0, 0, 0, 0;
parameter float3 FogColor : kestrum_FogColor = 1, 1, 1;
// How much of the scene shows through the fog at most (x) and at least (y).
parameter float2 FogDensityMinMax : kestrum_FogDensityMinMax = 1, 0;
parameter float FogDistanceOffset : kestrum_FogDistanceOffset = 0;
parameter float FogGlobalDensity : kestrum_FogGlobalDensity = 0;
parameter float FogHeightFalloff : kestrum_FogHeightFalloff = 0;
parameter float FogHeightOffset : kestrum_FogHeightOffset = 0;

glsl
{{
#ifdef KESTRUM_FRAGMENT_SHADER
// The fog's density counts per hundred world units of distance.
const float FogDistanceUnit = 100.0;

// The share of the scene's colour that shows through the fog. Pixels without G-buffer geometry (the
// background, forward-drawn objects) get the least fog the range allows.
float FogTransmittance(vec2 uv)
{
    if (!(FogGlobalDensity > 0.0))
        return 1.0;
    float most = clamp(max(FogDensityMinMax.x, FogDensityMinMax.y), 0.0, 1.0);
    float least = clamp(min(FogDensityMinMax.x, FogDensityMinMax.y), 0.0, 1.0);
    if (texture(AlbedoSampler, uv).a <= 0.0)
        return most;
    vec3 viewPosition = texture(PositionSampler, uv).xyz;
    float distance = max(length(viewPosition) - FogDistanceOffset, 0.0);
    // The density thins with height (z up) above the offset: averaged along the ray from the eye.
    float eyeHeight = max((ViewInverse * vec4(0.0, 0.0, 0.0, 1.0)).z - FogHeightOffset, 0.0);
    float pointHeight = max((ViewInverse * vec4(viewPosition, 1.0)).z - FogHeightOffset, 0.0);
    float rise = FogHeightFalloff * (pointHeight - eyeHeight);
    float average = exp(-FogHeightFalloff * eyeHeight);
    if (abs(rise) > 1e-4)
        average = (exp(-FogHeightFalloff * eyeHeight) - exp(-FogHeightFalloff * pointHeight)) / rise;
    float transmittance = exp(-FogGlobalDensity * average * distance / FogDistanceUnit);
    return clamp(transmittance, least, most);
}

// The look-up table holds N x N x N entries as N slices of N x N side by side: red across a slice, green
// down, blue from slice to slice. Looked up between its entries in all three directions.
// Read point sampled at the entry's centre: only the sampler decides how the texel's bytes read.
vec3 LutEntry(int red, int green, int blue, int size)
{
    vec2 centre = vec2(float(blue * size + red) + 0.5, float(green) + 0.5);
    return texture(LutSampler, centre / vec2(float(size * size), float(size))).rgb;
}

vec3 Grade(vec3 colour)
{
    ivec2 dimensions = textureSize(LutSampler, 0);
    int size = dimensions.y;
    if (size < 2 || dimensions.x != size * size)
        return colour;
    vec3 scaled = clamp(colour, 0.0, 1.0) * float(size - 1);
    ivec3 low = min(ivec3(floor(scaled)), ivec3(size - 2));
    vec3 f = scaled - vec3(low);
    vec3 lowBlue = mix(mix(LutEntry(low.x, low.y, low.z, size), LutEntry(low.x + 1, low.y, low.z, size), f.x),
                       mix(LutEntry(low.x, low.y + 1, low.z, size), LutEntry(low.x + 1, low.y + 1, low.z, size), f.x),
                       f.y);
    vec3 highBlue = mix(mix(LutEntry(low.x, low.y, low.z + 1, size), LutEntry(low.x + 1, low.y, low.z + 1, size), f.x),
                        mix(LutEntry(low.x, low.y + 1, low.z + 1, size), LutEntry(low.x + 1, low.y + 1, low.z + 1, size), f.x),
                        f.y);
    return mix(lowBlue, highBlue, f.z);
}
#endif
}}

technique Composite
{
    pass P0
    {
        CullMode = None;
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
        sampler SourceSampler = Source { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler AlbedoSampler = Albedo { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler PositionSampler = Position { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
        sampler LutSampler = Lut { MinFilter = Point; MagFilter = Point; AddressU = Clamp; AddressV = Clamp; }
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
                vec2 uv = texCoord + 0.5 / vec2(textureSize(SourceSampler, 0));
                vec4 scene = texture(SourceSampler, uv);
                vec3 rgb = scene.rgb;
                float clear = FogTransmittance(uv);
                if (clear < 1.0)
                    rgb = mix(FogColor, rgb, clear);
                if (UseLut)
                    rgb = Grade(rgb);
                if (GradeTint.a > 0.0)
                    rgb = mix(rgb, GradeTint.rgb, clamp(GradeTint.a, 0.0, 1.0));
                colour = vec4(rgb, scene.a) * Tint;
            }
        }}
    }
}
