#pragma once

#include <memory>

namespace Kestrum {

class TitleManager;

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

// The PC's platform object: the title manager; the matchmaker and the cursors come with their owners.
class CorvanePC : public Corvane {
public:
    CorvanePC();
    ~CorvanePC() override;

    void Tick(float frameSeconds) override;
    TitleManager* GetTitleManager() override { return m_titleManager.get(); }
    unsigned GetTickCount() const { return m_ticks; }

private:
    std::unique_ptr<TitleManager> m_titleManager;
    unsigned m_ticks = 0;
};

} // namespace Kestrum
