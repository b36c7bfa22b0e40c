#pragma once

#include "core/containers/Delegate.h"
#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "engine/gui/Flash.h"
#include "engine/gui/GUIScreenBase.h"
#include "engine/sound/SoundEvent.h"
#include "platform/flash/MovieInterfaces.h"
#include "platform/flash/MovieLoader.h"
#include "platform/flash/MovieView.h"

#include <bitset>
#include <cstdarg>
#include <memory>

namespace Kestrum {

class GUIScreen;

// Hands the FSCommands of a screen's own movie view to the screen; those of any other view are ignored.
class GUIScreenFSCommandHandler final : public Movie::FSCommandHandler {
public:
    explicit GUIScreenFSCommandHandler(GUIScreen* screen) : m_screen(screen) {}
    void Callback(Movie::MovieView* movie, const char* command, const char* arguments) override;
    void Detach() { m_screen = nullptr; }

private:
    GUIScreen* m_screen;
};

// A screen over one movie, "UI\<movie class name>.swf": the movie class name is the "MovieClassname" of the
// screen's "gui.ini" section, else the screen's name. The movie is loaded through the GUI manager's cache when
// the screen is initialised, fitted to the manager's viewport (no border, centred, at the root's frame label
// "wide" or "narrow"), advanced and drawn each frame. The top screen turns the "UI." input actions into key
// events (TranslateInput) and gets the keyboard keys, the left mouse button and the mouse's movement directly.
// Released bindings registered with RegisterCallback raise game events; the section's "SelectEvent",
// "BackEvent" and "FocusChangeEvent" sounds play on "UI.Select", "UI.Back" and focus changes in the movie.
class GUIScreen : public GUIScreenBase {
public:
    using LayoutCallback = Delegate<void(GUIScreen& screen)>;

    static constexpr const char* InitializeFunction = "_root.thescreen.initialize";
    static constexpr const char* MoviePathPrefix = "_root.thescreen.";
    static constexpr const char* MovieClassnameKey = "MovieClassname";
    static constexpr const char* SelectSoundKey = "SelectEvent";
    static constexpr const char* BackSoundKey = "BackEvent";
    static constexpr const char* FocusChangeSoundKey = "FocusChangeEvent";
    static constexpr const char* WideLabel = "wide";
    static constexpr const char* NarrowLabel = "narrow";
    static constexpr const char* MovementXBinding = "UI.MovementX";
    static constexpr const char* MovementYBinding = "UI.MovementY";

    // A named action of the input translation and the key code it sends.
    struct NamedAction {
        const char* binding;
        std::uint32_t keyCode;
    };
    static constexpr std::uint32_t NamedActionCount = 11;
    static const NamedAction NamedActions[NamedActionCount];

    GUIScreen() = default;
    ~GUIScreen() override;

    void Initialize() override;
    void Shutdown() override;
    void Advance(float seconds) override;
    void Render(float seconds) override;
    void ApplyLayout() override;
    void OnButtonEvent(InputDevice* device, ButtonCode code, ButtonEventType type) override;
    // A screen that loses the focus forgets the presses it heard; one that gains it hears none in that frame (they
    // belong to the screen that closed above it or opened it).
    void OnLoseFocus() override;
    void OnGainFocus() override;
    void OnAxisEvent(InputDevice* device, InputAxis* axis) override;

    bool InvokeFormat(const char* method, Movie::Value* result, const char* format, ...) override;
    bool InvokeValues(const char* method, Movie::Value* result, const Movie::Value* args,
                      std::uint32_t count) override;
    String InvokeForString(const char* method, const char* format, ...) override;
    String InvokeValuesForString(const char* method, const Movie::Value* args, std::uint32_t count) override;
    String InvokeMethod(const char* method) override;
    bool InvokeFormatArgs(const char* method, Movie::Value* result, const char* format, va_list args) override;
    String InvokeArgsForString(const char* method, const char* format, va_list args) override;

    virtual Movie::MovieView* GetMovieView() const { return m_movie.get(); }
    // An FSCommand of the screen's movie; the base does nothing.
    virtual void OnFSCommand(const String& command, const String& arguments);

    // The device ids are local player slots 0 to 3; 4 means none or any.
    virtual std::int32_t GetLastInputDevice() const { return m_lastInputDevice; }
    // Raises the game event (device signature, with the answering device) whenever the binding is released on
    // the controlling device; a second registration of the binding replaces the first.
    virtual void RegisterCallback(const String& bindingName, std::int32_t eventId);
    // Ids outside 0 to 3 mean every device.
    virtual void SetControllingDevice(std::int32_t device);
    virtual std::int32_t GetControllingDevice() const { return m_controllingDevice; }
    // Run once the movie is loaded and before it is shut down: the movie's "thescreen.initialize" and
    // "thescreen.shutdown" when it has them; InitializeMovie also listens to the movie's focus changes when
    // the screen has a focus-change sound.
    virtual bool InitializeMovie();
    virtual bool ShutdownMovie();

    // The per-frame input translation: released registered bindings raise their events, the named actions and
    // the "UI.Movement" axes send key events, "UI.Select" and "UI.Back" play their sounds.
    void TranslateInput();
    // The translation once for each player device the predicate names (0 to 3), each the controlling device in turn;
    // with none named, once for any device, so a screen nobody has joined still answers.
    template <typename IsPlayerDevice>
    void TranslateInputOfPlayers(const IsPlayerDevice& isPlayerDevice)
    {
        bool anyone = false;
        for (std::uint32_t device = 0; device < MaxPlayerDevices; ++device) {
            if (!isPlayerDevice(device))
                continue;
            anyone = true;
            SetControllingDevice(static_cast<std::int32_t>(device));
            TranslateInput();
        }
        if (!anyone) {
            SetControllingDevice(static_cast<std::int32_t>(MaxPlayerDevices));
            TranslateInput();
        }
    }
    // A key event without character; with left/right as up/down set, Left and Right go as Up and Down.
    void SendKeyEvent(Movie::InputEvent::Type type, std::uint32_t keyCode, InputDevice* device);
    void OnFocusChangedEvent(std::uint32_t count, const FlashValue* args);
    // Called at the end of every ApplyLayout; an unbound delegate removes it.
    void SetLayoutCallback(const LayoutCallback& callback) { m_layoutCallback = callback; }

    // Before Initialize: the movie class name to load instead of the settings' or the name.
    void SetMovieClassName(const String& name) { m_movieClassName = name; }
    const String& GetMovieClassName() const { return m_movieClassName; }
    // Before Initialize: the ExternalInterface handler installed on the movie view.
    void SetExternalInterfaceHandler(std::shared_ptr<Movie::ExternalInterface> handler)
    {
        m_externalInterface = std::move(handler);
    }
    void SetLeftRightAsUpDown(bool enabled) { m_leftRightAsUpDown = enabled; }
    bool GetLeftRightAsUpDown() const { return m_leftRightAsUpDown; }
    bool IsSkippingNextInput() const { return m_skipNextInput; }
    // -1 without one; shared by every screen of the same name.
    std::int32_t GetFocusChangedEventId() const { return m_focusChangedEventId; }
    // "GUIScreen.<name>.FocusChanged".
    static String GetFocusChangedEventName(const String& screenName);

    Movie::MovieView* GetMovie() const { return m_movie.get(); }
    Flash GetFlash() const { return Flash(m_movie.get()); }
    // The movie's key code for a button (0 when it has none).
    static std::uint32_t ToMovieKeyCode(ButtonCode code);

protected:
    // Sends the event to the movie; the device is the last input device while the movie handles it, and stays so
    // when the movie handled it.
    bool SendEvent(const Movie::InputEvent& event, InputDevice* device);
    // The key code SendKeyEvent sends for a code.
    std::uint32_t MapKeyCode(std::uint32_t keyCode) const;
    void StartSound(SoundEvent& sound);

    bool m_leftRightAsUpDown = false;
    String m_movieClassName;
    std::shared_ptr<Movie::MovieDef> m_movieDef;
    std::unique_ptr<Movie::MovieView> m_movie;
    std::shared_ptr<GUIScreenFSCommandHandler> m_fsCommandHandler;
    std::shared_ptr<Movie::ExternalInterface> m_externalInterface;
    std::int32_t m_lastInputDevice = 4;
    std::int32_t m_lastHorizontal[MaxPlayerDevices] = {};
    std::int32_t m_lastVertical[MaxPlayerDevices] = {};
    HashTable<String, std::int32_t, MemoryBudgets::UI> m_actionEvents;
    // The bindings of m_actionEvents pressed while this screen took input: only their release raises the event, not
    // the release of a press that opened or uncovered the screen.
    Vector<String, MemoryBudgets::UI> m_actionsPressedHere;
    // The input tick in which the screen last gained the focus.
    std::uint32_t m_focusTick = 0;
    bool m_focusTickSet = false;
    std::int32_t m_controllingDevice = 4;
    bool m_skipNextInput = false;
    SoundEvent m_selectSound;
    SoundEvent m_backSound;
    SoundEvent m_focusChangeSound;
    std::int32_t m_focusChangedEventId = -1;
    LayoutCallback m_layoutCallback;
    // The key-downs and key-ups the keyboard sent straight to the movie since the last Advance: a named
    // action bound to the same key does not send them a second time.
    std::bitset<256> m_directKeyDowns;
    std::bitset<256> m_directKeyUps;
    // Where the last mouse move put the pointer: a mouse at rest sends no further moves, so it does not take the
    // last input device from a pad.
    std::int32_t m_mouseX = -1;
    std::int32_t m_mouseY = -1;
    bool m_mouseMoved = false;

private:
    void BindSettings(const IniSection& settings);
    void ReleaseFocusChangedEvent();
    void TranslateMovement(std::uint32_t deviceId);
};

} // namespace Kestrum
