/*
 * Runs one Flash movie as a GUI screen: loads it, feeds it input, lays it out, draws it and calls
 * its functions. Initialize binds the sounds and the focus event first and creates the movie last;
 * without a movie, input, drawing and calls do nothing. Input takes two paths that meet in
 * SendEvent: OnButtonEvent and OnAxisEvent forward device events at once, while Advance polls the
 * named bindings through TranslateInput. The direct key bits, filled by the first path and cleared
 * by each Advance, keep the second from sending the same key again.
 */
#include "engine/gui/GUIScreen.h"

#include "core/events/GameEventManager.h"
#include "core/settings/IniSection.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputManager.h"
#include "engine/sound/SoundManager.h"

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum {

// Index i also selects actions[i] in GuiBindingNames, so both are walked with one counter. The
// codes are those before MapKeyCode, which may turn left and right into up and down.
const GUIScreen::NamedAction GUIScreen::NamedActions[GUIScreen::NamedActionCount] = {
    {"UI.Select", 13},      {"UI.Back", 27},         {"UI.Y", 36},         {"UI.Up", 38},
    {"UI.Down", 40},        {"UI.Left", 37},         {"UI.Right", 39},     {"UI.BumperLeft", 33},
    {"UI.BumperRight", 34}, {"UI.TriggerLeft", 219}, {"UI.TriggerRight", 221},
};

namespace {

// The same codes as the UI.Left, UI.Up, UI.Right and UI.Down entries above, so movement axes and
// bindings reach the movie as the same keys.
constexpr std::uint32_t GuiKeyLeft = 37;
constexpr std::uint32_t GuiKeyUp = 38;
constexpr std::uint32_t GuiKeyRight = 39;
constexpr std::uint32_t GuiKeyDown = 40;

// The binding names as Strings, made once: the translation asks for them every frame.
struct GuiBindingNames {
    String actions[GUIScreen::NamedActionCount];
    String movementX{GUIScreen::MovementXBinding};
    String movementY{GUIScreen::MovementYBinding};
    String select{"UI.Select"};
    String back{"UI.Back"};

    GuiBindingNames()
    {
        for (std::uint32_t i = 0; i < GUIScreen::NamedActionCount; ++i)
            actions[i] = String(GUIScreen::NamedActions[i].binding);
    }
};

// The static is built on the first call, so no String is constructed before a screen asks for a
// name.
const GuiBindingNames& GetGuiBindingNames()
{
    static const GuiBindingNames names;
    return names;
}

// Only values next to zero count as zero: 0.01 gives 1 and -0.01 gives -1. No dead zone is applied
// here.
std::int32_t GuiSignOf(float value)
{
    constexpr float Epsilon = 2.220446e-16f;
    return value > Epsilon ? 1 : (value < -Epsilon ? -1 : 0);
}

// Writes one to four bytes depending on the size of the code: 0x20AC falls in the third range and
// becomes E2 82 AC. Codes from 0x110000 up append nothing.
void AppendUtf8Character(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The arguments of a printf-like format, one conversion each; false for a conversion it does not know.
bool BuildGuiInvokeArguments(const char* format, va_list args, std::vector<Movie::Value>& values)
{
    if (!format)
        return true;
    va_list walk;
    // Walking a copy leaves the caller's list where it was. The copy needs its own va_end, which
    // is why a failure clears ok and leaves the loop instead of returning.
    va_copy(walk, args);
    bool ok = true;
    for (const char* at = format; *at && ok; ++at) {
        // Text between conversions is ignored, so "%d,%s" and "%d %s" both give the same two
        // values.
        if (*at != '%')
            continue;
        ++at;
        char length = 0;
        // One length letter is accepted, and it makes a difference only for s, where l selects
        // wide text. Width, precision and "%%" are not understood and end in the default case.
        if (*at == 'h' || *at == 'l') {
            length = *at;
            ++at;
        }
        switch (*at) {
        case 'd':
        case 'i': values.push_back(Movie::Value::MakeNumber(va_arg(walk, int))); break;
        case 'u': values.push_back(Movie::Value::MakeNumber(va_arg(walk, unsigned int))); break;
        case 'f':
        case 'g': values.push_back(Movie::Value::MakeNumber(va_arg(walk, double))); break;
        // A bool passed through variable arguments is promoted to int, so it has to be read as
        // one; a float likewise arrives as a double.
        case 'b': values.push_back(Movie::Value::MakeBool(va_arg(walk, int) != 0)); break;
        case 's':
            if (length == 'l') {
                const wchar_t* const text = va_arg(walk, const wchar_t*);
                std::string utf8;
                // Null text becomes an empty string, as it does in the narrow branch.
                for (const wchar_t* c = text; c && *c; ++c)
                    AppendUtf8Character(utf8, static_cast<std::uint32_t>(*c));
                values.push_back(Movie::Value::MakeString(utf8));
            } else {
                const char* const text = va_arg(walk, const char*);
                values.push_back(Movie::Value::MakeString(text ? text : ""));
            }
            break;
        default: ok = false; break;
        }
        // A format that ends right after '%' leaves the pointer on the terminator. Leaving here
        // keeps the loop's increment from stepping past it.
        if (!*at)
            break;
    }
    va_end(walk);
    return ok;
}

} // namespace

// A command counts only when it comes from the movie the screen currently holds. Initialize
// therefore stores m_movie before it installs this handler. Null strings arrive in OnFSCommand as
// empty ones.
void GUIScreenFSCommandHandler::Callback(Movie::MovieView* movie, const char* command, const char* arguments)
{
    if (m_screen && movie && movie == m_screen->GetMovieView())
        m_screen->OnFSCommand(String(command ? command : ""), String(arguments ? arguments : ""));
}

// The handler is shared with the movie and can outlive the screen, so it is detached first. The
// focus callback is bound to this object and must be gone before the memory is.
GUIScreen::~GUIScreen()
{
    if (m_fsCommandHandler)
        m_fsCommandHandler->Detach();
    ReleaseFocusChangedEvent();
}

// The name depends on the screen's name alone: "Main" gives "GUIScreen.Main.FocusChanged", and two
// screens called "Main" share it.
String GUIScreen::GetFocusChangedEventName(const String& screenName)
{
    String name("GUIScreen.");
    name.Append(screenName);
    name.Append(".FocusChanged");
    return name;
}

void GUIScreen::Initialize()
{
    // The first Advance skips the polled input, so a binding released on the frame the screen
    // opens does not act in it.
    m_skipNextInput = true;
    const IniSection* const settings = GetSettings();
    // A class name set beforehand wins, then the one in the settings, then the screen's own name.
    // A screen "Main" with neither of the first two loads UI\Main.swf.
    if (m_movieClassName.IsEmpty()) {
        if (!settings || !settings->GetValue(String(MovieClassnameKey), m_movieClassName) ||
            m_movieClassName.IsEmpty())
            m_movieClassName = m_name;
    }
    // Bound before the early returns below, so a screen without an owner or a movie may still hold
    // a focus callback. ReleaseFocusChangedEvent takes it back in either case.
    if (settings)
        BindSettings(*settings);
    if (!m_owner)
        return;
    String path("UI\\");
    path.Append(m_movieClassName);
    path.Append(".swf");
    m_movieDef = m_owner->GetMovieDef(FilePath::CreateContentFilePath(path));
    if (!m_movieDef)
        return;
    m_movie = m_movieDef->CreateInstance();
    if (!m_movie)
        return;
    // The user data and both handlers go in before the first Advance, because the movie's scripts
    // can already call out while its first frame runs.
    m_movie->SetUserData(this);
    m_fsCommandHandler = std::make_shared<GUIScreenFSCommandHandler>(this);
    m_movie->SetFSCommandHandler(m_fsCommandHandler);
    if (m_externalInterface)
        m_movie->SetExternalInterface(m_externalInterface);
    // Advancing by zero runs the first frame without moving time, so the functions it defines can
    // be found by InitializeMovie.
    m_movie->Advance(0.0f);
    InitializeMovie();
    ApplyLayout();
}

void GUIScreen::BindSettings(const IniSection& settings)
{
    if (SoundManager* const sounds = SoundManager::GetInstance()) {
        const struct {
            const char* key;
            SoundEvent* sound;
        } bindings[] = {
            {SelectSoundKey, &m_selectSound},
            {BackSoundKey, &m_backSound},
            {FocusChangeSoundKey, &m_focusChangeSound},
        };
        for (const auto& binding : bindings) {
            SoundEventRef reference;
            // A key that is missing or holds an invalid reference leaves its sound unprepared, and
            // StartSound skips a sound that has no event.
            if (GetValue(settings, String(binding.key), reference) && reference.IsValid())
                sounds->PrepareSoundEvent(reference, *binding.sound);
        }
    }
    // One event per screen name, shared by every screen of that name; each screen adds its own callback.
    GameEventManager* const events = GameEventManager::GetInstance();
    // An id that is already set means the callback is in place, so a second call does not add it
    // twice.
    if (!events || m_focusChangedEventId >= 0)
        return;
    const String name = GetFocusChangedEventName(m_name);
    std::int32_t id = events->FindEvent(name);
    // FindEvent can return the id of an event that is not registered at present, so both
    // conditions are checked before registering.
    if (id < 0 || !events->IsEventRegistered(id))
        id = events->RegisterTypedEvent<std::uint32_t, const FlashValue*>(name);
    // The id is kept only once the callback was added, so ReleaseFocusChangedEvent removes nothing
    // this screen did not add.
    if (id >= 0 && events->AddCallback(id, this, &GUIScreen::OnFocusChangedEvent))
        m_focusChangedEventId = id;
}

void GUIScreen::ReleaseFocusChangedEvent()
{
    if (m_focusChangedEventId < 0)
        return;
    const std::int32_t id = m_focusChangedEventId;
    // Cleared before the work, so the destructor's call after Shutdown finds nothing left to do.
    m_focusChangedEventId = -1;
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    events->RemoveCallback(id, this, &GUIScreen::OnFocusChangedEvent);
    // The last screen of the name takes the event with it.
    const GameEventManager::EventEntry* const entry = events->GetEntry(id);
    if (entry && entry->state == GameEventManager::Registered && entry->callbacks.IsEmpty())
        events->UnregisterEvent(id);
}

bool GUIScreen::InitializeMovie()
{
    if (!m_movie)
        return false;
    Movie::Value function;
    // The lookup keeps a movie that has no initialize function from being called; ShutdownMovie
    // does the same for shutdown.
    if (m_movie->GetVariable(&function, InitializeFunction))
        InvokeMethod("initialize");
    // The movie's focus changes are listened to only when there is a sound to play. The path is
    // Selection.onSetFocus, the event with this id, then OnFocusChangedEvent.
    if (m_focusChangedEventId >= 0 && m_focusChangeSound.HasEvent())
        GetFlash().AddListener(String("_global.Selection"), String("onSetFocus"), m_focusChangedEventId);
    return true;
}

bool GUIScreen::ShutdownMovie()
{
    if (!m_movie)
        return false;
    Movie::Value function;
    if (m_movie->GetVariable(&function, "_root.thescreen.shutdown"))
        InvokeMethod("shutdown");
    return true;
}

// The order matters: the movie's shutdown function runs while the movie and its command handler
// are still connected, then the handler is detached, and the movie is let go before its
// definition.
void GUIScreen::Shutdown()
{
    if (m_movie) {
        ShutdownMovie();
        if (m_fsCommandHandler)
            m_fsCommandHandler->Detach();
        m_movie.reset();
    }
    m_movieDef.reset();
    ReleaseFocusChangedEvent();
}

void GUIScreen::OnFSCommand(const String& /*command*/, const String& /*arguments*/)
{
}

// A binding carries one event: registering the same name again replaces the id instead of adding a
// second entry.
void GUIScreen::RegisterCallback(const String& bindingName, std::int32_t eventId)
{
    const auto inserted = m_actionEvents.Insert(bindingName, eventId);
    if (!inserted.isNew)
        inserted.position->value = eventId;
}

// A number outside 0 to MaxPlayerDevices - 1, negative ones included, selects any device.
// TranslateInput relies on this to tell one player's device from all of them.
void GUIScreen::SetControllingDevice(std::int32_t device)
{
    m_controllingDevice = device >= 0 && device < static_cast<std::int32_t>(MaxPlayerDevices)
                              ? device
                              : static_cast<std::int32_t>(AnyDeviceId);
}

// Input goes in before the movie advances, so the movie reacts to it in the same frame.
void GUIScreen::Advance(float seconds)
{
    if (m_skipNextInput)
        m_skipNextInput = false;
    else
        TranslateInput();
    // Cleared after TranslateInput has read them and also on a skipped frame, so the bits cover
    // just the keys sent since the last Advance.
    m_directKeyDowns.reset();
    m_directKeyUps.reset();
    if (m_movie)
        m_movie->Advance(seconds);
}

void GUIScreen::OnLoseFocus()
{
    GUIScreenBase::OnLoseFocus();
    // An action pressed before the focus was lost must not fire on a release that comes after it
    // returns.
    m_actionsPressedHere.Clear();
}

void GUIScreen::OnGainFocus()
{
    GUIScreenBase::OnGainFocus();
    const InputManager* const input = InputManager::GetInstance();
    // The tick marks the frame in which the focus arrived; TranslateInput takes no new action
    // presses in it. Without an input manager there is no such frame.
    m_focusTickSet = input != nullptr;
    m_focusTick = input ? input->GetTickCount() : 0;
}

// Raises the registered action events first, then sends the named keys and the movement, and
// starts the select and back sounds last.
void GUIScreen::TranslateInput()
{
    const InputManager* const input = InputManager::GetInstance();
    if (!input || !m_movie)
        return;
    const GuiBindingNames& names = GetGuiBindingNames();
    const auto filter = static_cast<std::uint32_t>(m_controllingDevice);

    if (!m_actionEvents.IsEmpty()) {
        // Collected first: a handler may register callbacks on this screen.
        struct Raised {
            std::int32_t eventId;
            InputDevice* device;
        };
        Vector<Raised, MemoryBudgets::UI> raised;
        // A press in the tick that brought the focus belongs to whatever was shown before. Its
        // later release then raises nothing, since the action never entered m_actionsPressedHere.
        const bool focusFrame = m_focusTickSet && input->GetTickCount() == m_focusTick;
        for (const auto& entry : m_actionEvents) {
            InputDevice* device = nullptr;
            bool pressedHere = false;
            for (std::uint32_t index = 0; index < m_actionsPressedHere.GetSize() && !pressedHere; ++index)
                pressedHere = m_actionsPressedHere[index] == entry.key;
            if (!pressedHere && !focusFrame && input->WasBindingPressed(entry.key, false, filter, &device) &&
                device) {
                m_actionsPressedHere.PushBack(entry.key);
                pressedHere = true;
            }
            device = nullptr;
            // Tested after the press has been recorded, so a press and release seen in the same
            // tick still raise the event.
            if (pressedHere && input->WasBindingReleased(entry.key, filter, &device) && device) {
                raised.PushBack(Raised{entry.value, device});
                for (std::uint32_t index = 0; index < m_actionsPressedHere.GetSize(); ++index) {
                    if (m_actionsPressedHere[index] == entry.key) {
                        m_actionsPressedHere.Erase(m_actionsPressedHere.begin() + index);
                        break;
                    }
                }
            }
        }
        if (GameEventManager* const events = GameEventManager::GetInstance()) {
            for (const Raised& event : raised)
                events->TriggerEvent(event.eventId, event.device);
        }
        // A handler may have shut this screen down, so the movie is checked again before any key
        // is sent.
        if (!m_movie)
            return;
    }

    for (std::uint32_t i = 0; i < NamedActionCount; ++i) {
        // The bits hold codes as OnButtonEvent sent them, so they are tested with the mapped code.
        // With left and right turned, UI.Left tests bit 38 and stays quiet if that key was already
        // sent directly.
        const std::uint32_t keyCode = MapKeyCode(NamedActions[i].keyCode);
        InputDevice* device = nullptr;
        if (!m_directKeyDowns.test(keyCode) && input->WasBindingPressed(names.actions[i], false, filter, &device) &&
            device)
            SendKeyEvent(Movie::InputEvent::Type::KeyDown, NamedActions[i].keyCode, device);
        device = nullptr;
        if (!m_directKeyUps.test(keyCode) && input->WasBindingReleased(names.actions[i], filter, &device) && device)
            SendKeyEvent(Movie::InputEvent::Type::KeyUp, NamedActions[i].keyCode, device);
    }

    // With any device allowed each one is read on its own, because the last direction is
    // remembered per device.
    if (filter < MaxPlayerDevices) {
        TranslateMovement(filter);
    } else {
        for (std::uint32_t deviceId = 0; deviceId < MaxPlayerDevices; ++deviceId)
            TranslateMovement(deviceId);
    }

    // Both sounds start on the release and do not depend on whether the movie handled the key.
    if (input->WasBindingReleased(names.select, filter))
        StartSound(m_selectSound);
    if (input->WasBindingReleased(names.back, filter))
        StartSound(m_backSound);
}

void GUIScreen::TranslateMovement(std::uint32_t deviceId)
{
    const InputManager* const input = InputManager::GetInstance();
    const GuiBindingNames& names = GetGuiBindingNames();
    InputDevice* device = nullptr;
    const float x = input->GetBindingAxisValue(names.movementX, deviceId, &device);
    if (!device)
        return;
    InputDevice* deviceY = nullptr;
    const float y = input->GetBindingAxisValue(names.movementY, deviceId, &deviceY);
    if (!deviceY)
        return;
    const std::int32_t horizontal = GuiSignOf(x);
    const std::int32_t vertical = GuiSignOf(y);
    // A tie goes to the vertical axis: x = 0.5 and y = 0.5 press up and not right.
    const bool verticalWins = std::fabs(y) >= std::fabs(x);
    // The last direction is the one whose key is down, so every key-up follows its key-down.
    std::int32_t& lastHorizontal = m_lastHorizontal[deviceId];
    // Keys are sent on a change of sign, not every frame. Going from x = 0.8 to x = -0.6 with y =
    // 0 sends key-up 39, then key-down 37, and stores -1.
    if (horizontal != lastHorizontal) {
        if (lastHorizontal != 0) {
            SendKeyEvent(Movie::InputEvent::Type::KeyUp, lastHorizontal < 0 ? GuiKeyLeft : GuiKeyRight, device);
            lastHorizontal = 0;
        }
        // While the other axis wins, the stored value stays 0 and the test repeats next frame.
        // With x = 0.4 and y = 0.7 only up goes down; when x then grows to 0.8, right follows.
        if (!verticalWins && horizontal != 0) {
            SendKeyEvent(Movie::InputEvent::Type::KeyDown, horizontal < 0 ? GuiKeyLeft : GuiKeyRight, device);
            lastHorizontal = horizontal;
        }
    }
    std::int32_t& lastVertical = m_lastVertical[deviceId];
    if (vertical != lastVertical) {
        if (lastVertical != 0) {
            // Positive y is up, negative y is down.
            SendKeyEvent(Movie::InputEvent::Type::KeyUp, lastVertical < 0 ? GuiKeyDown : GuiKeyUp, device);
            lastVertical = 0;
        }
        if (verticalWins && vertical != 0) {
            SendKeyEvent(Movie::InputEvent::Type::KeyDown, vertical < 0 ? GuiKeyDown : GuiKeyUp, device);
            lastVertical = vertical;
        }
    }
}

// Up and down pass through unchanged, so mapping a code that was already mapped gives the same
// code again.
std::uint32_t GUIScreen::MapKeyCode(std::uint32_t keyCode) const
{
    if (m_leftRightAsUpDown) {
        if (keyCode == GuiKeyLeft)
            return GuiKeyUp;
        if (keyCode == GuiKeyRight)
            return GuiKeyDown;
    }
    return keyCode;
}

void GUIScreen::SendKeyEvent(Movie::InputEvent::Type type, std::uint32_t keyCode, InputDevice* device)
{
    Movie::InputEvent event;
    event.type = type;
    event.keyCode = MapKeyCode(keyCode);
    SendEvent(event, device);
}

bool GUIScreen::SendEvent(const Movie::InputEvent& event, InputDevice* device)
{
    if (!m_movie)
        return false;
    // The handlers the event raises inside the movie ask which device sent it; an event the movie leaves alone
    // changes nothing.
    const std::int32_t previous = m_lastInputDevice;
    // A device outside the player range, or none, leaves the previous number in place while the
    // movie handles the event.
    if (device && device->GetDeviceId() < MaxPlayerDevices)
        m_lastInputDevice = static_cast<std::int32_t>(device->GetDeviceId());
    if (m_movie->HandleEvent(event))
        return true;
    m_lastInputDevice = previous;
    return false;
}

void GUIScreen::StartSound(SoundEvent& sound)
{
    if (sound.HasEvent())
        sound.Start(Vector3D(), Vector3D(), false);
}

void GUIScreen::OnFocusChangedEvent(std::uint32_t /*count*/, const FlashValue* /*args*/)
{
    // The event reaches every screen of this name, so only the one with the focus makes the sound.
    if (HasFocus())
        StartSound(m_focusChangeSound);
}

void GUIScreen::Render(float /*seconds*/)
{
    // The renderer is asked for anew each time because the owner can replace or drop it between
    // frames.
    if (m_movie && m_owner && m_owner->GetRenderer()) {
        m_movie->Display(*m_owner->GetRenderer());
    }
}

void GUIScreen::ApplyLayout()
{
    if (!m_movie || !m_owner) {
        return;
    }
    const GUIManager::Viewport viewport = m_owner->GetViewport();
    // An empty viewport, as with no window, leaves the movie's earlier layout untouched.
    if (viewport.IsEmpty())
        return;
    // When no buffer size is given, the right and bottom edges stand in for it. With a 1280x1024
    // buffer and a scene from row 152 to 872, the movie gets 1280, 1024, 0, 152, 1280, 720.
    const std::int32_t bufferWidth = viewport.bufferWidth > 0 ? viewport.bufferWidth : viewport.right;
    const std::int32_t bufferHeight = viewport.bufferHeight > 0 ? viewport.bufferHeight : viewport.bottom;
    m_movie->SetViewport(bufferWidth, bufferHeight, viewport.left, viewport.top, viewport.GetWidth(),
                         viewport.GetHeight());
    // NoBorder fills the viewport at the movie's own proportions and cuts off what sticks out;
    // centring splits the cut evenly between both sides.
    m_movie->SetViewScaleMode(Movie::ScaleMode::NoBorder);
    m_movie->SetViewAlignment(Movie::Alignment::Center);
    // The game shows through wherever the movie draws nothing.
    m_movie->SetBackgroundAlpha(0.0f);
    GetFlash().GetRoot().GotoAndStop(m_owner->IsWidescreen() ? WideLabel : NarrowLabel);
    // Runs the frame just jumped to, so the layout callback finds the wide or narrow arrangement
    // already in place.
    m_movie->Advance(0.0f);
    if (m_layoutCallback.IsBound())
        m_layoutCallback(*this);
}

std::uint32_t GUIScreen::ToMovieKeyCode(ButtonCode code)
{
    return ButtonToVirtualKey(code);
}

void GUIScreen::OnButtonEvent(InputDevice* device, ButtonCode code, ButtonEventType type)
{
    if (!m_movie) {
        return;
    }
    Movie::InputEvent event;
    if (code == MouseLeftButton) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        // A held button's repeats are dropped, and so is a click whose cursor position cannot be
        // read, since the movie needs a place for it.
        if (type == ButtonRepeat || !m_owner || !m_owner->GetMousePosition(x, y)) {
            return;
        }
        event.type = type == ButtonPressed ? Movie::InputEvent::Type::MouseDown : Movie::InputEvent::Type::MouseUp;
        event.mouseButton = 0;
        event.x = static_cast<float>(x);
        event.y = static_cast<float>(y);
        SendEvent(event, device);
        return;
    }
    event.keyCode = ButtonToVirtualKey(code);
    // Zero means the button has no virtual key, so there is nothing to send.
    if (event.keyCode == 0) {
        return;
    }
    const bool down = type == ButtonPressed || type == ButtonRepeat;
    event.type = down ? Movie::InputEvent::Type::KeyDown : Movie::InputEvent::Type::KeyUp;
    event.charCode = ButtonToCharacter(code, IsShiftHeld());
    // Marks the key as sent: a button with code 13 goes to the movie now, and the key-down of
    // UI.Select is skipped in the next Advance. Codes beyond the set are sent without a mark.
    if (event.keyCode < m_directKeyDowns.size()) {
        if (down)
            m_directKeyDowns.set(event.keyCode);
        else
            m_directKeyUps.set(event.keyCode);
    }
    SendEvent(event, device);
    // Input text fields take what a key types as its own event.
    if (down && event.charCode != 0) {
        Movie::InputEvent typed;
        typed.type = Movie::InputEvent::Type::Char;
        typed.charCode = event.charCode;
        SendEvent(typed, device);
    }
}

void GUIScreen::OnAxisEvent(InputDevice* device, InputAxis* axis)
{
    if (!m_movie || !axis || !m_owner || (axis->GetCode() != MouseX && axis->GetCode() != MouseY)) {
        return;
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
    // One mouse movement can raise an event for each axis, and both read the whole cursor
    // position, so the second finds it unchanged and is dropped. m_mouseMoved lets the very first
    // position through whatever the stored values are.
    if (!m_owner->GetMousePosition(x, y) || (m_mouseMoved && x == m_mouseX && y == m_mouseY)) {
        return;
    }
    m_mouseMoved = true;
    m_mouseX = x;
    m_mouseY = y;
    Movie::InputEvent move;
    move.type = Movie::InputEvent::Type::MouseMove;
    move.x = static_cast<float>(x);
    move.y = static_cast<float>(y);
    SendEvent(move, device);
}

bool GUIScreen::InvokeValues(const char* method, Movie::Value* result, const Movie::Value* args, std::uint32_t count)
{
    if (!m_movie || !method) {
        return false;
    }
    std::string path(MoviePathPrefix);
    path += method;
    // The pointer and the count are made to agree: if either is missing, the movie gets null and
    // 0.
    return m_movie->Invoke(path.c_str(), result, count ? args : nullptr, args ? count : 0);
}

bool GUIScreen::InvokeFormatArgs(const char* method, Movie::Value* result, const char* format, va_list args)
{
    if (!m_movie) {
        return false;
    }
    std::vector<Movie::Value> values;
    // An unknown conversion cancels the whole call, so the method never runs with part of its
    // arguments. A null format means no arguments, while "%d%s" with 3 and "ok" passes a number
    // and a string.
    if (!BuildGuiInvokeArguments(format, args, values)) {
        return false;
    }
    return InvokeValues(method, result, values.data(), static_cast<std::uint32_t>(values.size()));
}

bool GUIScreen::InvokeFormat(const char* method, Movie::Value* result, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool called = InvokeFormatArgs(method, result, format, args);
    va_end(args);
    return called;
}

// A failed call gives an empty String, which the caller cannot tell from a method that returned
// empty text.
String GUIScreen::InvokeValuesForString(const char* method, const Movie::Value* args, std::uint32_t count)
{
    Movie::Value result;
    return InvokeValues(method, &result, args, count) ? GetString(result) : String();
}

String GUIScreen::InvokeArgsForString(const char* method, const char* format, va_list args)
{
    Movie::Value result;
    return InvokeFormatArgs(method, &result, format, args) ? GetString(result) : String();
}

String GUIScreen::InvokeForString(const char* method, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const String text = InvokeArgsForString(method, format, args);
    va_end(args);
    return text;
}

String GUIScreen::InvokeMethod(const char* method)
{
    return InvokeValuesForString(method, nullptr, 0);
}

} // namespace Kestrum
