#pragma once

#include "core/text/String.h"
#include "engine/input/ButtonNames.h"
#include "engine/input/InputDevice.h"
#include "platform/flash/Value.h"

#include <cstdarg>

namespace Kestrum {

class GUIManager;
class IniSection;

// One screen on the GUI manager's stack. The manager calls only these operations; the screens set the two
// flags that decide drawing and advancing in their constructors.
class GUIScreenBase {
public:
    GUIScreenBase() = default;
    virtual ~GUIScreenBase() = default;
    GUIScreenBase(const GUIScreenBase&) = delete;
    GUIScreenBase& operator=(const GUIScreenBase&) = delete;

    virtual void Initialize() {}
    virtual void Shutdown() {}
    virtual void OnLoseFocus() { m_hasFocus = false; }
    virtual void OnGainFocus() { m_hasFocus = true; }
    virtual void Advance(float /*seconds*/) {}
    virtual void Render(float /*seconds*/) {}
    virtual void ApplyLayout() {}
    virtual void OnButtonEvent(InputDevice* /*device*/, ButtonCode /*code*/, ButtonEventType /*type*/) {}
    virtual void OnAxisEvent(InputDevice* /*device*/, InputAxis* /*axis*/) {}
    virtual bool IsTransparent() const { return m_transparent; }
    virtual bool UpdatesWhenNotOnTop() const { return m_updatesWhenNotOnTop; }
    // Set, the manager advances the screen under others too (the HUD's movie plays on under a menu).
    void SetUpdatesWhenNotOnTop(bool updates) { m_updatesWhenNotOnTop = updates; }
    // The "gui.ini" section named like the screen, or null.
    virtual const IniSection* GetSettings() const;

    // Calls into the screen's movie script, "_root.thescreen.<method>" on movie screens. The formats are
    // printf-like, one conversion per argument: %d %i (int), %u (unsigned), %f %g (double), %s (text),
    // %ls (wide text), %b (bool). Without a movie the calls fail (false, "").
    virtual bool InvokeFormat(const char* /*method*/, Movie::Value* /*result*/, const char* /*format*/, ...)
    {
        return false;
    }
    virtual bool InvokeValues(const char* /*method*/, Movie::Value* /*result*/, const Movie::Value* /*args*/,
                              std::uint32_t /*count*/)
    {
        return false;
    }
    virtual String InvokeForString(const char* /*method*/, const char* /*format*/, ...) { return String(); }
    virtual String InvokeValuesForString(const char* /*method*/, const Movie::Value* /*args*/, std::uint32_t /*count*/)
    {
        return String();
    }
    virtual String InvokeMethod(const char* /*method*/) { return String(); }
    virtual bool InvokeFormatArgs(const char* /*method*/, Movie::Value* /*result*/, const char* /*format*/,
                                  va_list /*args*/)
    {
        return false;
    }
    virtual String InvokeArgsForString(const char* /*method*/, const char* /*format*/, va_list /*args*/)
    {
        return String();
    }

    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }
    GUIManager* GetOwner() const { return m_owner; }
    void SetOwner(GUIManager* owner) { m_owner = owner; }
    bool HasFocus() const { return m_hasFocus; }
    // Kept for the game's screens' layout; the base neither sets nor reads it.
    bool GetLayoutFlag() const { return m_layoutFlag; }
    void SetLayoutFlag(bool flag) { m_layoutFlag = flag; }

protected:
    String m_name;
    GUIManager* m_owner = nullptr;
    bool m_transparent = true;
    bool m_updatesWhenNotOnTop = false;
    bool m_hasFocus = false;
    bool m_layoutFlag = false;
};

} // namespace Kestrum
