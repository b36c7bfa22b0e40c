#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// Timed changes of the keyboard, the mouse buttons and pad 0, replayed through the input layer's injection
// so that a run without hands (a headless run, a test) moves the player. One change a line:
//   <seconds> key <name as input.ini names it> <0|1>
//   <seconds> mouse <button 0-7> <0|1>
//   <seconds> button <A|B|X|Y|Start|Back|LeftShoulder|RightShoulder|LeftThumb|RightThumb|DpadUp|DpadDown|DpadLeft|DpadRight> <0|1>
//   <seconds> axis <LeftX|LeftY|RightX|RightY|LeftTrigger|RightTrigger> <-1 to 1; triggers 0 to 1>
//   <seconds> teleport <x> <y> <z>             (the machine's first local player is moved there, as a teleport)
//   <seconds> show <flow>                      (runs a named screen flow, as the console's "show" does)
//   mission <adventure> <mission index>      (the mission the script is written for, started first)
//   players <count>                          (the clock waits until that many players are in the mission, in
//                                             any but the van's without a mission line; with more than one,
//                                             the session, not this machine, starts the mission)
//   peers <count>                            (the clock also waits until this machine is connected to that many
//                                             other machines and, on the host, every one has the level)
// Lines starting with "#" and empty lines are skipped; the changes are kept in time order.
class InputScript {
public:
    enum class Kind : std::uint8_t { Key, MouseButton, PadButton, PadAxis, Teleport, Show };

    struct Change {
        float time = 0.0f;
        Kind kind = Kind::Key;
        // Key number, mouse button, pad button mask or axis index.
        std::uint32_t target = 0;
        float value = 0.0f;
        // Teleport: where to.
        float position[3] = {};
        // Show: the flow's name.
        String flow;
    };

    // False with the line and the reason in error; nothing is kept then, neither the changes nor the mission
    // of this script or of one parsed before.
    bool Parse(const String& text, String& error);
    bool Load(const String& path, String& error);

    // Starts injection (nothing pressed) with pad 0 connected.
    void Begin();
    // Advances the script's clock by dt and applies every change due, but no two to one control in one call (the
    // second and those after it wait for the next); the number applied.
    std::uint32_t Advance(float dt);
    void End();

    std::uint32_t GetChangeCount() const { return m_aChanges.GetSize(); }
    const Change& GetChange(std::uint32_t index) const { return m_aChanges[index]; }
    bool IsFinished() const { return m_uNext >= m_aChanges.GetSize(); }
    // Empty when the script names no mission.
    const String& GetMissionAdventure() const { return m_sMissionAdventure; }
    std::int32_t GetMissionIndex() const { return m_iMissionIndex; }
    // The players the game must hold before the clock runs; 0 when the script does not wait for any.
    std::uint32_t GetPlayersAwaited() const { return m_uPlayersAwaited; }
    bool WaitsForOthers() const { return m_uPlayersAwaited > 1; }
    // The connections the game must hold before the clock runs; 0 when the script does not wait for any.
    std::uint32_t GetPeersAwaited() const { return m_uPeersAwaited; }
    float GetTime() const { return m_fTime; }
    // A teleport that came due and was not taken yet: true once, with its position.
    bool TakeTeleport(float (&position)[3]);
    // A screen flow that came due and was not taken yet: true once, with its name.
    bool TakeShowFlow(String& flow);

    // The script of the command line's "-inputscript=<file>", started; null without one or when it fails.
    static InputScript* GetActive();
    static bool StartActive(const String& path);
    static void AdvanceActive(float dt);
    static void StopActive();

private:
    void Clear();
    void Apply(const Change& change);

    Vector<Change, MemoryBudgets::Game> m_aChanges;
    String m_sMissionAdventure;
    std::int32_t m_iMissionIndex = 0;
    std::uint32_t m_uPlayersAwaited = 0;
    std::uint32_t m_uPeersAwaited = 0;
    std::uint32_t m_uNext = 0;
    float m_fTime = 0.0f;
    bool m_bStarted = false;
    std::uint16_t m_uPadButtons = 0;
    float m_aPadAxes[6] = {};
    bool m_bTeleportPending = false;
    float m_aTeleport[3] = {};
    String m_sPendingShowFlow;
};

} // namespace Kestrum
