#pragma once

#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/EffectSettings.h"
#include "world/components/EventNames.h"
#include "world/components/GameComponent.h"

#include <cstdint>

namespace Kestrum {

class NurbsCurve;
class Object;
class OnlineComponent;
class Player;

// The cart of a caravan level ("Caravan"): players get on by pressing interact on it and ride on one of four
// places while they hold interact; it moves along its path only while someone rides, faster the more ride, with
// a ramp up when the first gets on and a ramp down when the last lets go. The authority moves it and tells the
// caravan mode its progress; clients follow the replicated position. The mode ends the run on every machine
// through OnCompleted or OnFailed.
class CaravanComponent : public GameComponent {
public:
    static constexpr std::uint32_t PlaceCount = 4;
    static constexpr float DefaultTotalTime = 600.0f;
    static constexpr float Epsilon = 1.1920929e-7f;

    CaravanComponent();
    ~CaravanComponent() override;

    HString GetTypeName() const override;
    GameComponent* CloneGameComponent() const override;
    bool NeedsTick() const override { return true; }
    void BeginShutdown() override;

    // "Path", "TotalPathTravelDuration", "AccelerationDuration", "DecelerationDuration", "TotalTime",
    // "CompletedEvents", "FailureEvents", "CompletedEffect", "FailureEffect", "PlayerAttachments".
    void LoadSettings(const IniSection& section) override;
    // The path by name in the owner's scope, the start of it, the online component's options and the
    // registration with the caravan mode.
    void OnPostLoad() override;
    // The authority drops riders who let go, ramps and moves; every machine applies the host's position.
    void Tick(float seconds) override;
    // False while stopped; otherwise true, with the player put on the first free place when it is a player not
    // riding yet and a place is free.
    bool OnPlayerInteract(ObjectHandle player) override;

    // Clamped to 0..1; the owner moves to that share of the path's parameter range.
    void SetProgress(float progress);
    // The run ended: stopped for good, interaction off, the events and the effect.
    void OnCompleted();
    void OnFailed();

    // The frame's ramps and speed for this many riders: the part of Tick that needs no game.
    float UpdateSpeed(std::uint32_t riders, float seconds);

    float GetProgress() const { return m_progress; }
    float GetSpeed(std::uint32_t riders) const { return riders >= 1 && riders <= PlaceCount ? m_speeds[riders - 1] : 0.0f; }
    float GetTotalTime() const { return m_totalTime; }
    float GetAccelerationTimer() const { return m_accelerationTimer; }
    float GetDecelerationTimer() const { return m_decelerationTimer; }
    bool IsActive() const { return m_active; }
    const NurbsCurve* GetPath() const { return m_path; }
    // The path without a scene to find it in (tools, tests); the caravan is not moved.
    void SetPath(NurbsCurve* path) { m_path = path; }
    const String& GetPathName() const { return m_pathName; }
    ObjectHandle GetRider(std::uint32_t place) const { return place < PlaceCount ? m_riders[place] : ObjectHandle(); }
    std::uint32_t CountRiders() const;
    const AttachedObjectSettings& GetPlace(std::uint32_t place) const { return m_places[place]; }
    const EventNameList& GetCompletedEvents() const { return m_completedEvents; }
    const EventNameList& GetFailureEvents() const { return m_failureEvents; }

    // The caravan component of the object, if it has one.
    static CaravanComponent* FindOn(const Object& object);

private:
    void DropRiders();
    void Stop(const EventNameList& events, const EffectSettings& effect, const char* outcome);
    OnlineComponent* GetOnline() const;

    AttachedObjectSettings m_places[PlaceCount];
    String m_pathName;
    NurbsCurve* m_path = nullptr;
    float m_progress = 0.0f;
    float m_speeds[PlaceCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_totalTime = DefaultTotalTime;
    float m_accelerationDuration = 0.0f;
    float m_accelerationTimer = 0.0f;
    float m_decelerationDuration = 0.0f;
    float m_decelerationTimer = 0.0f;
    std::uint32_t m_previousRiders = 0;
    ObjectHandle m_riders[PlaceCount];
    EffectSettings m_completedEffect;
    EffectSettings m_failureEffect;
    EventNameList m_completedEvents;
    EventNameList m_failureEvents;
    bool m_active = true;
    std::int32_t m_loggedTenth = 0;
};

} // namespace Kestrum
