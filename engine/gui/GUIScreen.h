#pragma once

#include "engine/gui/Flash.h"
#include "engine/gui/GUIScreenBase.h"
#include "platform/flash/MovieLoader.h"
#include "platform/flash/MovieView.h"

#include <memory>

namespace Kestrum {

// A screen over one movie, "UI\<name>.swf": loaded through the GUI manager's cache when the screen is
// initialised, fitted to the manager's viewport (no border, centred), advanced at the movie's frame rate,
// drawn into the manager's renderer, and fed the top screen's keys and mouse buttons. After loading it calls
// "_root.thescreen.initialize" when the movie has one.
class GUIScreen : public GUIScreenBase {
public:
    static constexpr const char* InitializeFunction = "_root.thescreen.initialize";

    void Initialize() override;
    void Shutdown() override;
    void Advance(float seconds) override;
    void Render(float seconds) override;
    void ApplyLayout() override;
    void OnButtonEvent(InputDevice* device, ButtonCode code, ButtonEventType type) override;

    // The device ids are local player slots 0 to 3; 4 means none or any.
    std::int32_t GetLastInputDevice() const { return m_lastInputDevice; }
    void SetControllingDevice(std::int32_t device) { m_controllingDevice = device; }
    std::int32_t GetControllingDevice() const { return m_controllingDevice; }
    // Raises the game event when the binding is released on the controlling device.
    virtual void RegisterCallback(const String& bindingName, std::int32_t eventId);
    // Run once the movie is loaded and before it is shut down: the movie's "thescreen.initialize" and
    // "thescreen.shutdown" when it has them.
    virtual bool InitializeMovie();
    virtual bool ShutdownMovie();

    Movie::MovieView* GetMovie() const { return m_movie.get(); }
    Flash GetFlash() const { return Flash(m_movie.get()); }
    // The movie's key code for a button (0 when it has none).
    static std::uint32_t ToMovieKeyCode(ButtonCode code);

protected:
    std::shared_ptr<Movie::MovieDef> m_movieDef;
    std::unique_ptr<Movie::MovieView> m_movie;
    std::int32_t m_lastInputDevice = 4;
    std::int32_t m_controllingDevice = 4;
};

} // namespace Kestrum
