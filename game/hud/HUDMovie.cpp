/*
 * Guards each touch of a Flash clip with a type test, so a missing clip turns a write into a no-op
 * and a read into a default value. Child is the basic lookup: Path repeats it for each dotted
 * step, and ReadViewport and DuplicateClip start from it. GetNumber and SetNumber carry the
 * numeric properties, including those of a viewport. The bar and arrow functions are pure
 * arithmetic that turns game values into frame numbers and positions and touches no clip.
 */
#include "game/hud/HUDMovie.h"

#include <algorithm>
#include <cmath>

namespace Kestrum::HUDMovie {

FlashValue Child(const FlashValue& parent, const std::string_view name)
{
    FlashValue child;
    if (parent.IsObject())
        parent.GetMember(name, &child);
    return child;
}

bool Has(const FlashValue& parent, const std::string_view name)
{
    return parent.IsObject() && parent.HasMember(name);
}

FlashValue Path(const FlashValue& parent, const std::string_view dottedPath)
{
    FlashValue at = parent;
    std::size_t start = 0;
    // The test is <= so that an empty last segment still counts as a step: an empty path, or one
    // ending in a dot, looks up an empty name instead of returning the clip reached so far. For
    // "a.b" the first pass takes "a" and sets start to 2, the second takes "b" and stops.
    while (start <= dottedPath.size()) {
        const std::size_t dot = dottedPath.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? dottedPath.size() : dot;
        at = Child(at, dottedPath.substr(start, end - start));
        if (at.IsUndefined() || dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return at;
}

void SetVisible(const FlashValue& clip, const bool visible)
{
    if (clip.IsObject())
        clip.SetMember("_visible", FlashValue::MakeBool(visible));
}

bool IsVisible(const FlashValue& clip)
{
    FlashValue visible;
    // A "_visible" that is not a boolean counts as hidden; the type is tested before GetBool reads
    // it.
    return clip.IsObject() && clip.GetMember("_visible", &visible) && visible.IsBool() && visible.GetBool();
}

void SetAlpha(const FlashValue& clip, const double alpha)
{
    SetNumber(clip, "_alpha", alpha);
}

void Play(const FlashValue& clip, const std::string_view label)
{
    // Frame moves need a display object, a stricter test than the IsObject that member writes use.
    if (clip.IsDisplayObject())
        clip.GotoAndPlay(label);
}

void StopAt(const FlashValue& clip, const std::string_view label)
{
    if (clip.IsDisplayObject())
        clip.GotoAndStop(label);
}

void StopAt(const FlashValue& clip, const std::uint32_t frame)
{
    if (clip.IsDisplayObject())
        clip.GotoAndStop(frame);
}

void SetText(const FlashValue& field, const std::string_view text)
{
    if (field.IsDisplayObject())
        field.SetText(text);
}

void SetHTMLText(const FlashValue& field, const std::string_view html)
{
    if (field.IsDisplayObject())
        field.SetTextHTML(html);
}

double GetNumber(const FlashValue& clip, const std::string_view name)
{
    FlashValue value;
    return clip.IsObject() && clip.GetMember(name, &value) && value.IsNumber() ? value.GetNumber() : 0.0;
}

void SetNumber(const FlashValue& clip, const std::string_view name, const double value)
{
    if (clip.IsObject())
        clip.SetMember(name, FlashValue::MakeNumber(value));
}

void SetPosition(const FlashValue& clip, const double x, const double y)
{
    SetNumber(clip, "_x", x);
    SetNumber(clip, "_y", y);
}

Viewport ReadViewport(const FlashValue& root)
{
    return ReadViewportClip(Child(root, "viewport"));
}

Viewport ReadViewportClip(const FlashValue& clip)
{
    Viewport viewport;
    viewport.width = GetNumber(clip, "_width");
    viewport.height = GetNumber(clip, "_height");
    viewport.x = GetNumber(clip, "_x");
    viewport.y = GetNumber(clip, "_y");
    return viewport;
}

std::uint32_t GetBarFrame(const float fraction)
{
    // The negated comparison also catches NaN, which fails every ordering test and must not reach
    // the integer cast below.
    if (!(fraction > 0.0f))
        return 1;
    if (fraction >= 1.0f)
        return 101;
    // The cast drops the decimals: 0.5 gives 50 + 1 = 51, 0.999 gives 99 + 1 = 100, and 0.004
    // gives frame 1, the same as empty.
    return static_cast<std::uint32_t>(fraction * 100.0f) + 1;
}

std::uint32_t GetHealthBarFrame(const float health, const float maximum)
{
    // Tested before the division; a health of 30 out of 120 then gives 0.25 and frame 26.
    if (!(maximum > 0.0f))
        return 1;
    return GetBarFrame(health / maximum);
}

} // namespace Kestrum::HUDMovie

// ---- Mode panels, messages, robot health bars and arrows ----
namespace Kestrum::HUDMovie {

bool Call(const FlashValue& clip, const std::string_view method, const FlashValue* const args, const std::size_t count)
{
    FlashValue result;
    return clip.IsObject() && clip.Invoke(method, &result, args, count);
}

FlashValue DuplicateClip(const FlashValue& root, const std::string_view templateName, const std::string_view newName)
{
    FlashValue copy;
    const FlashValue source = Child(root, templateName);
    if (!source.IsDisplayObject())
        return copy;
    FlashValue depth;
    if (!root.Invoke("getNextHighestDepth", &depth, nullptr, 0) || !depth.IsNumber())
        return copy;
    const FlashValue args[] = {FlashValue::MakeString(newName), depth};
    source.Invoke("duplicateMovieClip", &copy, args, 2);
    return copy;
}

String EscapeHTML(const std::string_view text)
{
    String escaped;
    // One pass over the source text, so the ampersand of an entity just written is not escaped
    // again: "a<b" becomes "a&lt;b".
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: {
            const char one[2] = {c, '\0'};
            escaped += one;
        }
        }
    }
    return escaped;
}

ArrowPlacement GetArrowPlacement(const Viewport& viewport, const float x, const float y)
{
    const double dirX = std::isfinite(x) ? x : 0.0;
    const double dirY = std::isfinite(y) ? y : 0.0;
    const double halfWidth = viewport.width / 2.0;
    const double halfHeight = viewport.height / 2.0;
    // The floor of 0 keeps the clamp bounds below in order when the viewport is narrower than two
    // insets; std::clamp needs its low bound no greater than its high one.
    const double reachX = std::max(0.0, halfWidth - ArrowEdgeInset);
    const double reachY = std::max(0.0, halfHeight - ArrowEdgeInset);
    double dx = 0.0;
    double dy = 0.0;
    // The two axis directions are handled apart because the general case divides by dirX and by
    // the slope, either of which would be zero here.
    if (dirY == 0.0) {
        // Straight left or right (and no direction at all: right, where a rotation of 0 points).
        dx = dirX < 0.0 ? -reachX : reachX;
    } else if (dirX == 0.0) {
        dy = dirY > 0.0 ? -reachY : reachY;
    } else {
        const double radius = std::sqrt(viewport.width * viewport.width + viewport.height * viewport.height) / 2.0;
        const double slope = -dirY / dirX;
        // Height is limited first, then width, and dy is taken again from the final dx so that the
        // point stays on the ray. In a 1280 by 720 viewport, direction (1, 0.25) has slope -0.25
        // and radius about 734: dy is about -184, dx about 734 is cut to 600, and dy becomes -150.
        dy = std::clamp(-dirY * radius, -reachY, reachY);
        dx = std::clamp(dy / slope, -reachX, reachX);
        dy = dx * slope;
    }
    ArrowPlacement placement;
    placement.x = halfWidth + dx + viewport.x;
    placement.y = halfHeight + dy + viewport.y;
    // Straight left turns by 180 degrees, not -180 (the sign of a negated zero).
    placement.rotation = std::atan2(dirY == 0.0 ? 0.0 : -dirY, dirX) * 57.29578;
    return placement;
}

} // namespace Kestrum::HUDMovie
// ---- end of mode panels, messages, robot health bars and arrows ----
