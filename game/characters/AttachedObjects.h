#pragma once

#include "core/containers/Vector.h"
#include "core/objects/ObjectHandle.h"

namespace Kestrum {

class AttachedObjectSettings;
class Object;

// Instances the objects of the settings' level data file in the owner's scene, gives each the components its
// data names and, unless its data gave it an attachment of its own, attaches it to the owner at a
// "DefaultAttachment" point placed by the settings' bone and offsets; each is listed (not owned) in the owner's
// dependency component, made when missing. created is emptied first and receives the new objects' handles;
// nothing is made when the file is not valid or the owner is in no scene.
void CreateAttachedObjects(const AttachedObjectSettings& settings, Object& owner,
                           Vector<ObjectHandle, MemoryBudgets::Game>& created);

// Destroys an object made by CreateAttachedObjects through its scene.
void DestroyAttachedObject(Object& object);

// A light carried by the owner: the settings' objects instanced as above, kept only when they are exactly one
// object with a light component; otherwise every object made is destroyed and the handle is null.
ObjectHandle CreateAttachedLight(const AttachedObjectSettings& settings, Object& owner);

} // namespace Kestrum
