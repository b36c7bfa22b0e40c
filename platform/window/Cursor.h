#pragma once

namespace Kestrum::Windowing {

enum class SystemCursor {
    Arrow,
    Wait,
    Crosshair,
    Hand,
};

// A mouse cursor shape. Drivers without a pointer (the off-screen one) give a cursor with no shape of
// its own: it can still be chosen and asked for, and shows nothing. Main thread only.
class Cursor {
public:
    explicit Cursor(SystemCursor shape);
    // When it is the chosen cursor, no cursor is chosen afterwards.
    ~Cursor();

    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    SystemCursor GetShape() const { return m_shape; }
    bool HasNativeCursor() const { return m_native != nullptr; }
    void* GetNativeHandle() const { return m_native; }

private:
    SystemCursor m_shape;
    void* m_native = nullptr;
    bool m_videoAcquired = false;
};

// Shows the cursor while the pointer is over the program's windows; null keeps the one shown.
void SetCursor(const Cursor* cursor);
// The cursor chosen last; null when none is.
const Cursor* GetCursor();

} // namespace Kestrum::Windowing
