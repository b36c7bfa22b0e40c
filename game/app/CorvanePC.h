#pragma once

#include <memory>

namespace Kestrum {

class TitleManager;
namespace Windowing {
class Cursor;
}

// The platform object beside the game application for the whole run: the services the game reaches through
// one process-wide pointer. Its constructor publishes the pointer and its destructor clears it.
class Corvane {
public:
    Corvane();
    virtual ~Corvane();
    Corvane(const Corvane&) = delete;
    Corvane& operator=(const Corvane&) = delete;

    // The live platform object; null before the boot made it and after it was deleted.
    static Corvane* GetInstance();

    // Once a frame, from the game application's update.
    virtual void Tick(float frameSeconds) = 0;
    virtual TitleManager* GetTitleManager() = 0;
};

// The PC's platform object: the title manager and the three cursors; the matchmaker comes with its owner.
class CorvanePC : public Corvane {
public:
    CorvanePC();
    ~CorvanePC() override;

    void Tick(float frameSeconds) override;
    TitleManager* GetTitleManager() override { return m_titleManager.get(); }
    unsigned GetTickCount() const { return m_ticks; }

    // The target, arrow and loading cursors from "Data/cursor_target.cur", "Data/cursor_arrow.cur" and
    // "Data/cursor_loading.ani" under the base folder; one that cannot be read stays null (the system cursor).
    void LoadCursors();
    // The target cursor over the HUD, the loading cursor while a level loads, else the arrow.
    const Windowing::Cursor* ChooseCursor() const;
    // The engine's cursor choice, given this object.
    static const Windowing::Cursor* ChooseCursorOf(void* platform);

private:
    std::unique_ptr<TitleManager> m_titleManager;
    unsigned m_ticks = 0;
    Windowing::Cursor* m_targetCursor = nullptr;
    Windowing::Cursor* m_arrowCursor = nullptr;
    Windowing::Cursor* m_loadingCursor = nullptr;
};

} // namespace Kestrum
