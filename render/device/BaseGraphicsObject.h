#pragma once

#include <cstdint>

namespace Kestrum {

// The base of every object that holds device memory. Each joins a process-wide list, newest first, so
// that the device can tell all of them when it is lost and when it has been reset. Creating and
// destroying objects is safe on any thread; the device walks the list on the main thread.
class BaseGraphicsObject {
public:
    BaseGraphicsObject();
    virtual ~BaseGraphicsObject();
    BaseGraphicsObject(const BaseGraphicsObject&) = delete;
    BaseGraphicsObject& operator=(const BaseGraphicsObject&) = delete;

    // Release what lives in the device's default pool; may be called several times in a row.
    virtual void OnLostDevice() {}
    // Make it again at the device's new size.
    virtual void OnResetDevice() {}

    BaseGraphicsObject* GetNext() const { return m_next; }
    BaseGraphicsObject* GetPrevious() const { return m_previous; }
    // The newest and the oldest object.
    static BaseGraphicsObject* GetHead();
    static BaseGraphicsObject* GetTail();

private:
    BaseGraphicsObject* m_next = nullptr;     // older
    BaseGraphicsObject* m_previous = nullptr; // newer
};

// A size that follows the back buffer: the back buffer's side times the factor, truncated toward zero, at
// least 1.
std::uint32_t ScaleToBackBuffer(std::uint32_t side, float factor);

// Walk the graphics objects from the newest to the oldest.
void OnLostDeviceAll();
void OnResetDeviceAll();

} // namespace Kestrum
