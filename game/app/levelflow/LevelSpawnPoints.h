#pragma once

#include <cstdint>

namespace Kestrum {

class CorvaneCamera;
class IniFile;
class Object;
class SceneManager;
class SpawnManager;
class String;

// The object's own name: the text after the last "." of its path.
String GetObjectLocalName(const Object& object);
// Splits "<kind>_<type>_<rest>": false unless the name has two underscores.
bool SplitSpawnName(const String& name, String& kind, String& type);

// A level curve that the camera travels along: its own name (after the last ".") begins with "Camera".
bool IsCameraCurveName(const String& name);
// Gives the camera a spline volume for each of the scene's camera curves, in the scene's order.
void AddSceneSplineVolumes(const SceneManager& scene, CorvaneCamera& camera);

// What the level's objects become once the level is built, by name: "cameravolume..." objects whose mesh has
// registered settings become box volumes of the camera, with the settings' "Camera" section over the camera's
// defaults, and their models are hidden; "Spawn_<type>_<n>" objects spawners from the spawn settings' section
// "Spawn_<type>"; every other object gets its components from its own data; "Spawn_Player..." objects are
// hidden and become the player spawn points. Without spawn settings, spawn objects are other objects.
void ReadSpawnPointsOf(Object* const* objects, std::uint32_t count, const IniFile* spawns, CorvaneCamera* camera,
                       SpawnManager& spawnManager);

} // namespace Kestrum
