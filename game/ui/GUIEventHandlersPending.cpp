// The handlers of screens still to come: each logs once that its event has no screen yet and changes nothing.
#include "game/ui/GUIEventHandlers.h"

#include "core/containers/Vector.h"
#include "core/events/GameEventManager.h"
#include "core/text/String.h"
#include "engine/gui/GUIScreen.h"

#include <cstdio>

namespace Kestrum {

namespace {

// True the first time a name is given.
bool IsFirstReport(const char* const text)
{
    static Vector<String, MemoryBudgets::UI> reported;
    const String name(text);
    for (const String& seen : reported) {
        if (seen == name)
            return false;
    }
    reported.PushBack(name);
    return true;
}

} // namespace

void ReportPendingEvent(const char* const eventName)
{
    if (IsFirstReport(eventName))
        std::fprintf(stderr, "GUI: %s has no screen yet\n", eventName);
}

void ReportMissingScreen(const char* const screenName)
{
    if (IsFirstReport(screenName))
        std::fprintf(stderr, "GUI: the screen \"%s\" is not there yet\n", screenName);
}

std::int32_t FindGUIEvent(const char* const name)
{
    GameEventManager* const events = GameEventManager::GetInstance();
    return events ? events->FindEvent(String(name)) : GameEventManager::InvalidEventId;
}

void RegisterGUIEventCallback(GUIScreen& screen, const char* const binding, const char* const eventName)
{
    const std::int32_t id = FindGUIEvent(eventName);
    if (id != GameEventManager::InvalidEventId)
        screen.RegisterCallback(String(binding), id);
}

} // namespace Kestrum
