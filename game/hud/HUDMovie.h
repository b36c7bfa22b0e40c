#pragma once

#include "engine/gui/Flash.h"

#include <cstdint>
#include <string_view>

namespace Kestrum {

// The few things the HUD does to the clips of its movie. A clip that is undefined (a member the movie lacks)
// takes every write without effect and reads as hidden, at zero.
namespace HUDMovie {

// The child of that name; undefined when the parent lacks it. Has: the member test, without a log line.
FlashValue Child(const FlashValue& parent, std::string_view name);
bool Has(const FlashValue& parent, std::string_view name);
// A dotted path below the parent ("player2.player.health"), each step one member lookup.
FlashValue Path(const FlashValue& parent, std::string_view dottedPath);

void SetVisible(const FlashValue& clip, bool visible);
bool IsVisible(const FlashValue& clip);
// "_alpha", 0 to 100.
void SetAlpha(const FlashValue& clip, double alpha);
// Sends the clip to the labelled (or numbered) frame and lets it play, or stops it there.
void Play(const FlashValue& clip, std::string_view label);
void StopAt(const FlashValue& clip, std::string_view label);
void StopAt(const FlashValue& clip, std::uint32_t frame);
void SetText(const FlashValue& field, std::string_view text);
void SetHTMLText(const FlashValue& field, std::string_view html);
// A numeric property ("_x", "_width", "_currentframe"); 0 when absent or not a number.
double GetNumber(const FlashValue& clip, std::string_view name);
void SetNumber(const FlashValue& clip, std::string_view name, double value);
void SetPosition(const FlashValue& clip, double x, double y);

// The root's "viewport" clip, where markers, bars and arrows are placed: its size and top-left corner.
struct Viewport {
    double width = 0.0;
    double height = 0.0;
    double x = 0.0;
    double y = 0.0;
};
Viewport ReadViewport(const FlashValue& root);
// The same read from the viewport clip itself, for a caller that keeps it.
Viewport ReadViewportClip(const FlashValue& clip);

// The frame of a bar clip (one frame a percent, 1 to 101) for a fraction, held in [0, 1] first; NaN is empty.
std::uint32_t GetBarFrame(float fraction);
// The same for a health and its maximum; a maximum of 0 or less, or not a number, gives an empty bar.
std::uint32_t GetHealthBarFrame(float health, float maximum);

} // namespace HUDMovie
// ---- Mode panels, messages, robot health bars and arrows ----
namespace HUDMovie {

// Calls the clip's script method; false when it has none or it failed.
bool Call(const FlashValue& clip, std::string_view method, const FlashValue* args = nullptr, std::size_t count = 0);
// A copy of the root's clip of that name at the root's next free depth, under the new name; undefined when the
// root lacks the template.
FlashValue DuplicateClip(const FlashValue& root, std::string_view templateName, std::string_view newName);
// The text with "&", "<", ">" and both quotes written as entities, so that it adds no markup to HTML text.
String EscapeHTML(std::string_view text);

// Where an arrow pointing along (x, y) sits: on the edge of the viewport, 40 pixels in, on the ray from its
// centre along (x, -y) (the screen's y grows downward); rotation in degrees.
struct ArrowPlacement {
    double x = 0.0;
    double y = 0.0;
    double rotation = 0.0;
};
constexpr double ArrowEdgeInset = 40.0;
ArrowPlacement GetArrowPlacement(const Viewport& viewport, float x, float y);

} // namespace HUDMovie
// ---- end of mode panels, messages, robot health bars and arrows ----

} // namespace Kestrum
