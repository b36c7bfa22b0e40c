#pragma once

#include "platform/window/CursorFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kestrum::Windowing {

enum class SystemCursor {
    Arrow,
    Wait,
    Crosshair,
    Hand,
};

// A mouse cursor: a system shape, or pictures of its own read from a cursor file (one, or the frames of an
// animated cursor, shown in turn while it is the chosen cursor). Drivers without a pointer (the off-screen
// one) give a cursor with no native shape: it can still be chosen and asked for, and shows nothing. Main
// thread only.
class Cursor {
public:
    explicit Cursor(SystemCursor shape);
    // Pictures of its own; a cursor without frames is the arrow.
    explicit Cursor(CursorFileContents contents);
    // When it is the chosen cursor, no cursor is chosen afterwards.
    ~Cursor();

    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    SystemCursor GetShape() const { return m_shape; }
    bool HasNativeCursor() const { return !m_natives.empty() && m_natives[0] != nullptr; }
    // The first frame's native cursor.
    void* GetNativeHandle() const { return m_natives.empty() ? nullptr : m_natives[0]; }

    bool HasPictures() const { return !m_contents.frames.empty(); }
    bool IsAnimated() const { return !m_contents.steps.empty(); }
    const CursorFileContents& GetContents() const { return m_contents; }
    // The frame shown the given time after the cursor was chosen: the steps in turn, from the first again
    // after the last. 0 for a still cursor.
    std::size_t GetFrameAt(std::uint64_t elapsedMilliseconds) const;
    void* GetFrameNativeHandle(std::size_t frame) const { return frame < m_natives.size() ? m_natives[frame] : nullptr; }

private:
    SystemCursor m_shape = SystemCursor::Arrow;
    CursorFileContents m_contents;
    // One per frame (one for a system shape); null where the driver has no pointer.
    std::vector<void*> m_natives;
    std::uint64_t m_cycleMilliseconds = 0;
    bool m_videoAcquired = false;
};

// Shows the cursor while the pointer is over the program's windows; null keeps the one shown. Choosing the
// cursor already chosen moves an animated one on to the frame of the time since it was first chosen.
void SetCursor(const Cursor* cursor);
// The same at a given time of a steady millisecond clock.
void SetCursorAt(const Cursor* cursor, std::uint64_t nowMilliseconds);
// The cursor chosen last; null when none is.
const Cursor* GetCursor();
// The frame of the chosen cursor shown now.
std::size_t GetShownCursorFrame();

} // namespace Kestrum::Windowing
