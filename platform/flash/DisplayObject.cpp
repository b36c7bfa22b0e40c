/*
 * Works out where display objects lie and keeps each parent's child list. Bounds are found by
 * recursion: an object's content bounds join its children's bounds in its coordinates, and each
 * child gets those by transforming its own content bounds. Nothing is cached, so every query walks
 * the subtree again. World matrices go the other way, up the parent pointers that InsertChild
 * sets. The child list stays sorted by depth, which the depth and name queries build on.
 */
#include "platform/flash/DisplayObject.h"

#include <algorithm>
#include <cmath>

namespace Kestrum::Movie {

namespace {
constexpr float DegreesToRadians = 3.14159265358979323846f / 180.0f;
}

RectF TransformBounds(const Matrix2D& matrix, const RectF& bounds)
{
    const float xs[4] = {bounds.left, bounds.right, bounds.right, bounds.left};
    const float ys[4] = {bounds.top, bounds.top, bounds.bottom, bounds.bottom};
    RectF out;
    // All four corners are needed since a rotation can make any of them the outermost: a 10 by 20
    // box turned by 90 degrees spans 20 by 10. The first corner seeds the result so that the
    // origin is not drawn in.
    for (int i = 0; i < 4; ++i) {
        float tx = 0.0f;
        float ty = 0.0f;
        matrix.Transform(xs[i], ys[i], tx, ty);
        if (i == 0) {
            out = RectF{tx, ty, tx, ty};
        } else {
            out.left = std::min(out.left, tx);
            out.top = std::min(out.top, ty);
            out.right = std::max(out.right, tx);
            out.bottom = std::max(out.bottom, ty);
        }
    }
    return out;
}

// Scales are percentages and the rotation is in degrees. Scaling acts before rotation: xScale 50
// at 90 degrees gives a near 0 and b 0.5.
Matrix2D DisplayObject::GetLocalMatrix() const
{
    const float radians = rotation * DegreesToRadians;
    const float cs = std::cos(radians);
    const float sn = std::sin(radians);
    const float sx = xScale / 100.0f;
    const float sy = yScale / 100.0f;
    Matrix2D m;
    m.a = cs * sx;
    m.b = sn * sx;
    m.c = -sn * sy;
    m.d = cs * sy;
    m.tx = x;
    m.ty = y;
    return m;
}

RectF DisplayObject::GetContentBounds() const
{
    RectF bounds;
    bool any = false;
    // One positive side is enough, so a line without height still counts. Clips and buttons take
    // their extent from their children alone.
    if (!HoldsChildren() && (width > 0.0f || height > 0.0f)) {
        bounds = RectF{0.0f, 0.0f, width, height};
        any = true;
    }
    for (const auto& child : children) {
        const RectF childBounds = child->GetBoundsInParent();
        // A child without content reports a single point at its position; joining it would stretch
        // the box towards something that shows nothing.
        if (childBounds.IsEmpty() && childBounds.left == childBounds.right && childBounds.top == childBounds.bottom) {
            continue;
        }
        if (!any) {
            bounds = childBounds;
            any = true;
        } else {
            bounds.left = std::min(bounds.left, childBounds.left);
            bounds.top = std::min(bounds.top, childBounds.top);
            bounds.right = std::max(bounds.right, childBounds.right);
            bounds.bottom = std::max(bounds.bottom, childBounds.bottom);
        }
    }
    return bounds;
}

RectF DisplayObject::GetBoundsInParent() const
{
    const RectF content = GetContentBounds();
    if (content.left == content.right && content.top == content.bottom) {
        return RectF{x, y, x, y};
    }
    return TransformBounds(GetLocalMatrix(), content);
}

Matrix2D DisplayObject::GetWorldMatrix() const
{
    Matrix2D m = GetLocalMatrix();
    for (const DisplayObject* up = parent; up; up = up->parent) {
        // Each ancestor is multiplied on the left, so the object's own transform applies first and
        // the outermost last.
        m = up->GetLocalMatrix() * m;
    }
    return m;
}

std::uint32_t DisplayObject::FindLabel(const std::string& label) const
{
    if (!definition) {
        return 0;
    }
    for (const auto& [labelName, frame] : definition->labels) {
        if (labelName == label) {
            return frame;
        }
    }
    // Frames count from 1, which leaves 0 free to mean not found.
    return 0;
}

std::int32_t DisplayObject::GetNextHighestDepth() const
{
    // The last child has the highest depth: depths 1 and 4 give 5.
    return children.empty() ? 0 : children.back()->depth + 1;
}

DisplayObject* DisplayObject::FindChild(const std::string& childName) const
{
    for (const auto& child : children) {
        // Among children sharing a name, the one at the lowest depth is returned.
        if (child->name == childName) {
            return child.get();
        }
    }
    return nullptr;
}

DisplayObject* DisplayObject::FindChildAtDepth(std::int32_t childDepth) const
{
    for (const auto& child : children) {
        if (child->depth == childDepth) {
            return child.get();
        }
    }
    return nullptr;
}

void DisplayObject::InsertChild(std::shared_ptr<DisplayObject> child)
{
    child->parent = this;
    // upper_bound puts the child after those of equal depth, so FindChildAtDepth still returns the
    // earlier one. Changing a depth later does not reorder the list.
    const auto at = std::upper_bound(children.begin(), children.end(), child->depth,
                                     [](std::int32_t d, const std::shared_ptr<DisplayObject>& c) { return d < c->depth; });
    children.insert(at, std::move(child));
}

} // namespace Kestrum::Movie
