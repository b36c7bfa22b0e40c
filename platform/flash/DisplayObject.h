#pragma once

#include "platform/flash/HtmlText.h"
#include "platform/flash/MovieDefinition.h"
#include "platform/flash/MovieTypes.h"
#include "platform/flash/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Movie {

// One object of a view's display tree. Clips and buttons hold children ordered by depth.
class DisplayObject : public DisplayProperties {
public:
    // Text fields: the text shown, and the HTML it came from when set as HTML with the runs of the text that
    // its colour spans give (byte ranges of text; bytes past the text's end are ignored).
    std::string text;
    std::string htmlText;
    std::vector<TextColorRun> textRuns;
    bool html = false;

    std::shared_ptr<const Bitmap> bitmap;

    // Clips: the frame shown (from 1) and whether the timeline moves on each frame.
    std::uint32_t currentFrame = 1;
    bool playing = true;

    // What the object was made from (clips keep it for their labels, actions and duplicates).
    std::shared_ptr<const DisplayDefinition> ownedDefinition;
    const DisplayDefinition* definition = nullptr;

    DisplayObject* parent = nullptr;
    std::vector<std::shared_ptr<DisplayObject>> children;

    // The script object standing for it (a heap pointer of the view's script engine) and its registry key.
    void* scriptObject = nullptr;
    std::uint64_t serial = 0;
    bool removed = false;

    bool HoldsChildren() const { return kind == DisplayKind::Clip || kind == DisplayKind::Button; }
    Matrix2D GetLocalMatrix() const;
    // Bounds of its own content and its children in its own coordinates (empty when it shows nothing).
    RectF GetContentBounds() const;
    // Bounds in the parent's coordinates.
    RectF GetBoundsInParent() const;
    Matrix2D GetWorldMatrix() const;
    // Frame of a label, 0 when the clip has no such label.
    std::uint32_t FindLabel(const std::string& label) const;
    std::int32_t GetNextHighestDepth() const;
    DisplayObject* FindChild(const std::string& childName) const;
    DisplayObject* FindChildAtDepth(std::int32_t childDepth) const;
    void InsertChild(std::shared_ptr<DisplayObject> child);
};

RectF TransformBounds(const Matrix2D& matrix, const RectF& bounds);

} // namespace Kestrum::Movie
