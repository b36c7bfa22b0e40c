#pragma once

#include "engine/GameApp.h"
#include "engine/sound/SoundEvent.h"
#include "game/level/HazardDamageQueue.h"

#include <cstdint>

namespace Kestrum {

// The game's application. So far it only wires the game's services into the engine (the settings
// registry's hooks and the hazards' damage queue), plays the title's sounds and runs frames; with
// "-frames=N" on the command line it lets the held and looping title sounds end half way and quits
// after N frames.
class CorvaneGameApp : public GameApp {
public:
    // 0: no frame limit.
    static constexpr std::uint32_t NoFrameLimit = 0;

    explicit CorvaneGameApp(Engine& engine);
    ~CorvaneGameApp() override;

    void OnLostConnectionToHost() override {}
    void Initialize() override;
    // Empties the damage queue, then the base.
    void Shutdown() override;
    void Update(float frameSeconds) override;
    void Render(float frameSeconds) override;
    void ShowDialogBox(const DialogRequest& request) override;
    void ShowBlockingLoadAnimation() override {}
    void HideBlockingLoadAnimation() override {}
    bool IsInputAllowed() override { return true; }

    HazardDamageQueue& GetHazardDamageQueue() { return m_hazardDamageQueue; }
    std::uint32_t GetFrameLimit() const { return m_frameLimit; }
    std::uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    void ReadFrameLimit();
    void StartTitleSound();
    void ReleaseTitleSound();
    void ReportTitleMusic();

    HazardDamageQueue m_hazardDamageQueue;
    SoundEvent m_travelSound;
    SoundEvent m_droneSound;
    bool m_soundsReleased = false;
    bool m_travelSoundHeld = false;
    std::uint32_t m_frameLimit = NoFrameLimit;
    std::uint32_t m_updateCount = 0;
};

} // namespace Kestrum
