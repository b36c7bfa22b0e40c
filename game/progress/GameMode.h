#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class IniSection;

// How a level is played. The least the game application needs: the kind a level file names, its tables and
// the level's start and frames; the modes' rules come with their owner.
class GameMode {
public:
    enum class Kind : std::uint8_t { Traversal, Objective, Survival, Caravan };

    virtual ~GameMode() = default;

    // The kind "GameMode" names, without regard to case: "Objective", "Survival", "Caravan"; any other text,
    // the empty one included, is traversal.
    static Kind KindFromName(const String& name);
    // A new mode of that kind (budget "Game").
    static GameMode* Create(Kind kind);

    Kind GetKind() const { return m_kind; }
    virtual void LoadTables(const IniSection* section);
    virtual void OnLevelStarted() { ++m_levelStarts; }
    virtual void Update(float frameSeconds) { m_seconds += frameSeconds; }
    std::uint32_t GetLevelStartCount() const { return m_levelStarts; }
    float GetSeconds() const { return m_seconds; }

protected:
    explicit GameMode(Kind kind) : m_kind(kind) {}

private:
    Kind m_kind;
    std::uint32_t m_levelStarts = 0;
    float m_seconds = 0.0f;
};

class TraversalGameMode : public GameMode {
public:
    TraversalGameMode() : GameMode(Kind::Traversal) {}
};

class ObjectiveGameMode : public GameMode {
public:
    ObjectiveGameMode() : GameMode(Kind::Objective) {}
};

class SurvivalGameMode : public GameMode {
public:
    SurvivalGameMode() : GameMode(Kind::Survival) {}
};

class CaravanGameMode : public GameMode {
public:
    CaravanGameMode() : GameMode(Kind::Caravan) {}
};

} // namespace Kestrum
