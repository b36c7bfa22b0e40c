#pragma once

#include <cstdint>

namespace Kestrum {

class CameraSettings;
class CorvaneCamera;
class IniFile;
class Object;
class SpawnManager;
class String;

// The object's own name: the text after the last "." of its path.
String GetObjectLocalName(const Object& object);
// Splits "<kind>_<type>_<rest>": false unless the name has two underscores.
bool SplitSpawnName(const String& name, String& kind, String& type);

// What the level's objects become once the level is built, by name: "cameravolume..." objects with a model
// become camera volumes; "Spawn_<type>_<n>" objects spawners from the spawn settings' section
// "Spawn_<type>"; every other object gets its components from its own data; "Spawn_Player..." objects are
// hidden and become the player spawn points. Without spawn settings, spawn objects are other objects.
void ReadSpawnPointsOf(Object* const* objects, std::uint32_t count, const IniFile* spawns, CorvaneCamera* camera,
                       const CameraSettings& cameraSettings, SpawnManager& spawnManager);

} // namespace Kestrum
