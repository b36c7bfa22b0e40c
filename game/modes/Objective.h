#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Object;
class Robot;

// A small enumeration that knows the names of its values. Names match exactly; the last value is the invalid one.
template <typename Traits>
class ObjectiveNamedValue {
public:
    using Value = typename Traits::Value;

    ObjectiveNamedValue() = default;
    ObjectiveNamedValue(const ObjectiveNamedValue&) = default;
    ObjectiveNamedValue& operator=(const ObjectiveNamedValue&) = default;
    virtual ~ObjectiveNamedValue() = default;

    Value Get() const { return m_value; }
    void Set(const Value value) { m_value = value; }
    // A name of the table sets the value; any other leaves it.
    void SetFromName(const String& name)
    {
        if (IsValidName(name))
            m_value = ValueForName(name);
    }
    // "Invalid" for a value that has no name.
    const char* GetName() const
    {
        for (const auto& entry : Traits::Names) {
            if (entry.value == m_value)
                return entry.name;
        }
        return "Invalid";
    }
    // The invalid value for a name the table does not hold.
    static Value ValueForName(const String& name)
    {
        for (const auto& entry : Traits::Names) {
            if (name == String(entry.name))
                return entry.value;
        }
        return Traits::Invalid;
    }
    static bool IsValidName(const String& name) { return ValueForName(name) < Traits::Invalid; }

private:
    Value m_value = Traits::Invalid;
};

struct ObjectiveVerbTraits {
    enum Value : std::int32_t { Kill = 0, Interact = 1, Invalid = 2 };
    struct Entry {
        const char* name;
        Value value;
    };
    static constexpr Entry Names[] = {{"Kill", Kill}, {"Interact", Interact}, {"Invalid", Invalid}};
};

struct ObjectiveTypeTraits {
    enum Value : std::int32_t { Robots = 0, Event = 1, Hazards = 2, Invalid = 3 };
    struct Entry {
        const char* name;
        Value value;
    };
    static constexpr Entry Names[] = {
        {"Robots", Robots}, {"Event", Event}, {"Hazards", Hazards}, {"Invalid", Invalid}};
};

// What an objective asks of the players: kill robots of a spawner's kind, or make a named event happen.
class ObjectiveVerb : public ObjectiveNamedValue<ObjectiveVerbTraits> {
public:
    static constexpr Value Kill = ObjectiveVerbTraits::Kill;
    static constexpr Value Interact = ObjectiveVerbTraits::Interact;
    static constexpr Value Invalid = ObjectiveVerbTraits::Invalid;
};

// The kind of an objective's target; kept with the data, no rule depends on it.
class ObjectiveType : public ObjectiveNamedValue<ObjectiveTypeTraits> {
public:
    static constexpr Value Robots = ObjectiveTypeTraits::Robots;
    static constexpr Value Event = ObjectiveTypeTraits::Event;
    static constexpr Value Hazards = ObjectiveTypeTraits::Hazards;
    static constexpr Value Invalid = ObjectiveTypeTraits::Invalid;
};

// One goal of an objective level. It listens to the level's events by itself: a Kill objective counts the robots
// of its noun's spawners ("Any": every spawner) through "RobotKilled"; an Interact objective is met each time the
// event named by its noun fires. Progress and success go out as "ObjectiveProgress" and "ObjectiveMet" when the
// mode gave their ids. Owned by the objective mode's list.
class Objective {
public:
    using PositionList = Vector<Vector3D, MemoryBudgets::Game>;
    static constexpr std::int32_t NoEvent = -1;

    Objective() = default;
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;
    // Stops listening.
    virtual ~Objective();

    // "Any", in any letter case, matches every spawner.
    void Initialize(HString name, ObjectiveVerb::Value verb, ObjectiveType::Value type, HString noun,
                    std::uint32_t quantity);
    void SetTexts(HString howToText, HString failureText, HString successText, bool stringsReferToQuantity);
    void SetObjectiveMetEvent(std::int32_t id) { m_objectiveMetEventId = id; }
    void SetObjectiveProgressEvent(std::int32_t id) { m_objectiveProgressEventId = id; }

    // Kill with a noun: joins "RobotKilled" (registered with the robot when absent). Interact with a noun: joins
    // the noun's event when it is registered without arguments, and notes the level's interaction objects that
    // fire it, for the arrows. Anything else: no listener, never met.
    void Activate();
    // Leaves the event it joined (either verb, so that no event calls an objective that is gone).
    void Deactivate();

    // The points the HUD's arrows point at: Kill, the living robots tagged with the noun; Interact, the noted
    // objects still in the level, once per interaction component that fires the noun's event, where they stand now.
    void GetTargetPositions(PositionList& out) const;
    // The same answer found by walking every level object and its components.
    void FindTargetPositionsInLevel(PositionList& out) const;
    // Notes the interaction objects again (objects made after activation); their interactions that fire the noun's
    // event are made to fire it on the clients too.
    void RefreshTargets();

    // The listeners.
    void OnRobotKilled(Robot* robot);
    void OnInteractEvent();

    ObjectiveVerb::Value GetVerb() const { return m_verb.Get(); }
    ObjectiveType::Value GetType() const { return m_type.Get(); }
    std::uint32_t GetQuantity() const { return m_quantity; }
    std::uint32_t GetKillCount() const { return m_killCount; }
    bool IsMet() const { return m_isMet; }
    HString GetName() const { return m_name; }
    HString GetNoun() const { return m_noun; }
    HString GetHowToText() const { return m_howToText; }
    HString GetFailureText() const { return m_failureText; }
    HString GetSuccessText() const { return m_successText; }
    bool DoStringsReferToQuantity() const { return m_stringsReferToQuantity; }
    bool MatchesAnyNoun() const { return m_matchesAnyNoun; }
    // The event joined: "RobotKilled" for Kill, the noun's for Interact; NoEvent when none.
    std::int32_t GetRobotKilledEventId() const { return m_robotKilledEventId; }
    std::int32_t GetObjectiveMetEventId() const { return m_objectiveMetEventId; }
    std::int32_t GetObjectiveProgressEventId() const { return m_objectiveProgressEventId; }

private:
    // An interaction object and how many of its components fire the noun's event.
    struct TargetObject {
        ObjectHandle object;
        std::uint32_t components = 0;
    };

    bool CountsRobot(const Robot& robot) const;
    // Interaction components of the object that fire the noun's event.
    std::uint32_t CountTargetComponents(const Object& object) const;
    void ShareInteractions(Object& object) const;
    void RaiseMet();
    void RaiseProgress();

    ObjectiveVerb m_verb;
    ObjectiveType m_type;
    std::uint32_t m_quantity = 0;
    std::int32_t m_robotKilledEventId = NoEvent;
    std::int32_t m_objectiveMetEventId = NoEvent;
    std::int32_t m_objectiveProgressEventId = NoEvent;
    std::uint32_t m_killCount = 0;
    HString m_name;
    HString m_noun;
    String m_nounText;
    HString m_howToText;
    HString m_failureText;
    HString m_successText;
    bool m_stringsReferToQuantity = true;
    bool m_isMet = false;
    bool m_matchesAnyNoun = false;
    Vector<TargetObject, MemoryBudgets::Game> m_targets;
};

} // namespace Kestrum
