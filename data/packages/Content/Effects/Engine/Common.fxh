// Shared by the engine's effects: the screen-space conventions of the device.

glsl
{{
// A screen-space position in pixels of the current viewport to clip space.
vec4 ScreenToClip(vec2 pixel, vec2 viewportSize)
{
    return vec4(pixel.x / viewportSize.x * 2.0 - 1.0, 1.0 - pixel.y / viewportSize.y * 2.0, 0.0, 1.0);
}
}}
