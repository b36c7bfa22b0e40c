#pragma once

#include "world/components/LevelComponentFactory.h"

#include <initializer_list>

namespace Kestrum {

class Component;
class Object;

// The game's rows of the level object factory: every "ObjectType" a level's data may name, with where its
// component joins the object, whether it is networked and what else it brings (a hazard's particle and
// lifetime components, say). Names compare exactly.

// Registers the game's rows, the rows of the folders above this one (rowsFromAbove: the room boss's) and the
// question whether a level is being played. Called once at start-up, before any level loads.
void RegisterLevelObjectTypes(LevelPlayingQuery isPlaying, std::initializer_list<LevelComponentRow> rowsFromAbove);

// The rows' further steps, open for the game's other creators.
// A hazard: its rotation replicated ("OrientationCache"), a particle component unless it has one, and an
// inactive lifetime component unless it has one.
void FinishHazardObject(Object& object, Component& hazard);
// A caravan: its rotation ("OrientationCache") and position ("PositionCache") replicated, the rotation applied
// on clients.
void FinishCaravanObject(Object& object, Component& caravan);
// An oil pool: an inactive lifetime component unless it has one.
void FinishOilPoolObject(Object& object, Component& pool);
// A buff, health or ammo pickup: its network place answers to the pickup base's remote calls.
void FinishBuffPickupObject(Object& object, Component& pickup);

} // namespace Kestrum
