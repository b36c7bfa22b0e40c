#pragma once


namespace Kestrum {

class AchievementManager;
class CorvaneMatchmaker;
class CorvaneTitleManager;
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
    // The title manager, then the matchmaker; they live until DestroyPlatformObjects, which deletes them in
    // the reverse order.
    virtual void CreatePlatformObjects() = 0;
    virtual void DestroyPlatformObjects() = 0;
    // A new achievement manager of the platform; the caller owns it.
    virtual AchievementManager* CreateAchievementManager() = 0;
    // The host would ask the machines to measure their connections; no measurement exists here.
    virtual bool UpdateQoSConnections() { return false; }

    // The platform object's title manager and matchmaker; null outside their span.
    static CorvaneTitleManager* GetCorvaneTitleManager();
    static CorvaneMatchmaker* GetMatchmaker();
};

// The PC's platform object: the title manager, the matchmaker, the three cursors and the achievement manager.
class CorvanePC : public Corvane {
public:
    CorvanePC();
    ~CorvanePC() override;

    void Tick(float frameSeconds) override;
    TitleManager* GetTitleManager() override;
    void CreatePlatformObjects() override;
    void DestroyPlatformObjects() override;
    AchievementManager* CreateAchievementManager() override;
    unsigned GetTickCount() const { return m_ticks; }

    // The target, arrow and loading cursors from "Data/cursor_target.cur", "Data/cursor_arrow.cur" and
    // "Data/cursor_loading.ani" under the base folder; one that cannot be read stays null (the system cursor).
    void LoadCursors();
    // The target cursor over the HUD, the loading cursor while a level loads, else the arrow.
    const Windowing::Cursor* ChooseCursor() const;
    // The engine's cursor choice, given this object.
    static const Windowing::Cursor* ChooseCursorOf(void* platform);

private:
    unsigned m_ticks = 0;
    Windowing::Cursor* m_targetCursor = nullptr;
    Windowing::Cursor* m_arrowCursor = nullptr;
    Windowing::Cursor* m_loadingCursor = nullptr;
};

} // namespace Kestrum
