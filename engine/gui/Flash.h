#pragma once

#include "core/events/GameEventManager.h"
#include "core/text/String.h"
#include "platform/flash/MovieInterfaces.h"
#include "platform/flash/MovieView.h"
#include "platform/flash/Value.h"

#include <cstdint>

namespace Kestrum {

using FlashValue = Movie::Value;

// The game's hold on one movie view: values by path, calls into the movie's script, copies of clips, and
// subscriptions that turn script events into named game events. Not owning the view.
class Flash {
public:
    static constexpr const char* CallbackRegistryName = "callbacks";

    explicit Flash(Movie::MovieView* movie) : m_movie(movie) {}
    virtual ~Flash() = default;

    FlashValue GetRoot() const;
    // Undefined when the path does not resolve.
    FlashValue GetVariable(const String& path) const;
    // The function at the path called without arguments; undefined when the call failed.
    FlashValue Invoke(const String& path) const;

    // Gives the target's addListener a listener object (the registry's "evobj<id>") whose member named like
    // the event triggers the game event of that id. False when the target does not resolve.
    bool AddListener(const String& targetPath, const String& eventName, std::int32_t eventId);
    // Calls the target's addEventListener(type, registry, "ev<id>") with the registry's "ev<id>" function
    // triggering the game event. False when the target does not resolve.
    bool AddEventListener(const String& targetPath, const String& eventType, std::int32_t eventId);

    // Copies the root's clip of that name at the root's next free depth; the source's own members go with it.
    FlashValue DuplicateClip(const String& clipName, const String& newName);

    String DumpRoot(std::int32_t depthLimit) const;
    String DumpValue(const FlashValue& value, std::int32_t depthLimit) const;

    Movie::MovieView* GetMovie() const { return m_movie; }

private:
    bool GetOrCreateRegistry(FlashValue& registry);
    FlashValue CreateDispatchFunction(std::int32_t eventId);

    Movie::MovieView* m_movie;
};

// Conversions.
String GetString(FlashValue value);
std::int32_t GetInt(FlashValue value);
float GetNumber(FlashValue value);
bool GetBool(FlashValue value);
// The value holds its own copy of the text.
FlashValue MakeString(const char* text);
FlashValue MakeString(const String& text);
FlashValue MakeNumber(std::int32_t value);
FlashValue MakeNumber(std::uint32_t value);
FlashValue MakeNumber(float value);
FlashValue MakeBool(bool value);
// The named member, undefined when absent; a member the object lacks is logged once per object and name, so a
// read repeated every frame reports its miss once and then costs only the lookup.
FlashValue GetFlashMember(const FlashValue& object, const String& name);

// Checked reads of what a movie hands the game (a Flash-call event's arguments, members of its event objects):
// each is true only when the value is there with the right type, and leaves out alone otherwise, so a missing,
// undefined or mistyped value changes nothing. Numbers must be finite; integers whole and in range.
bool ReadFlashArgument(std::uint32_t count, const FlashValue* args, std::uint32_t index, FlashValue& out);
bool ReadFlashMember(const FlashValue& object, const char* name, FlashValue& out);
bool ReadFlashString(const FlashValue& value, String& out);
bool ReadFlashInt(const FlashValue& value, std::int32_t& out);
bool ReadFlashNumber(const FlashValue& value, float& out);
bool ReadFlashBool(const FlashValue& value, bool& out);
// The "_name" of the "target" of a component event, the first argument of a Flash call: the clicked or focused item.
bool ReadFlashEventTargetName(std::uint32_t count, const FlashValue* args, String& out);
void DumpFlashValue(String& out, const FlashValue& value, std::int32_t indent, std::int32_t depthLimit);

// The native function every script event subscription calls: it triggers the game event whose id travels as
// its user data, with the argument count and the arguments (valid during the call only). The event must be
// registered as RegisterTypedEvent<std::uint32_t, const FlashValue*>.
class DispatchFunc final : public Movie::FunctionHandler {
public:
    void Call(const Params& params) override;
};

} // namespace Kestrum

KESTRUM_EVENT_ARGUMENT_TYPE(Kestrum::Movie::Value*, 101);
