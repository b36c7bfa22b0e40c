#pragma once

namespace Lumora {

// A node of an instance's listener list. Every instance holds one as the list's sentinel; attached listeners
// follow it, most recently attached first. A listener is in at most one list.
class BaseListener {
public:
    BaseListener() = default;
    BaseListener(const BaseListener&) = delete;
    BaseListener& operator=(const BaseListener&) = delete;
    virtual ~BaseListener();

    // Called on a sentinel: moves the listener out of any list into this one, right after the sentinel.
    // Null and the sentinel itself are ignored.
    void Attach(BaseListener* listener);
    void Detach();
    bool IsAttached() const { return m_prev != nullptr || m_next != nullptr; }
    BaseListener* GetNext() const { return m_next; }

private:
    BaseListener* m_prev = nullptr;
    BaseListener* m_next = nullptr;
};

// Told when the instance it listens to is destroyed. It is detached before the call, so the callback may
// delete it or attach it elsewhere.
class FxListener : public BaseListener {
public:
    virtual void OnDestroyed() {}
};

} // namespace Lumora
