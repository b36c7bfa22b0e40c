#pragma once

#include "platform/physics/PhysicsTypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Kestrum::Physics {

class Actor;
class Scene;

// Hears the instantiation of a collection, one actor at a time.
class UserNotify {
public:
    virtual ~UserNotify() = default;
    // Before an actor is made from its description, already placed (it may be changed); false skips the actor.
    virtual bool PreNotifyActor(ActorDesc&, const char* /*userProperties*/) { return true; }
    // After the actor was made.
    virtual void NotifyActor(Actor&, const char* /*userProperties*/) {}
    // The scene refused the description.
    virtual void NotifyActorFailed(const ActorDesc&, const char* /*userProperties*/) {}
};

// Authored actors kept as descriptions, made into actors of a scene as often as needed.
//
// The file is text, one statement a line; '#' starts a comment:
//   kcollection 1                      first statement
//   actor <name>                       starts an actor; the statements below up to "end" describe it
//     position x y z                   global pose (default: the origin, no rotation)
//     rotation x y z w                 quaternion, normalised when read
//     body <density>                   dynamic; without it the actor is static
//     mass <mass>                      dynamic actors: a mass instead of one from the density
//     kinematic                        dynamic actors only
//     group <0..31>                    actor and default shape group
//     properties <text>                the actor's user properties (the rest of the line)
//     box hx hy hz                     shapes; each may end with "at x y z" for its local position
//     sphere r
//     capsule r h                      along the shape's local y axis
//     plane nx ny nz d                 static actors only
//   end
class Collection {
public:
    struct ActorEntry {
        ActorDesc desc;
        std::string userProperties;
    };

    // Null, with the reason in error, for anything that is not a well-formed text collection; binary
    // collections are not supported.
    static Collection* Load(const char* name, bool binary, const void* data, std::size_t size, std::string& error);

    const std::string& GetName() const { return m_name; }
    const std::vector<ActorEntry>& GetActors() const { return m_actors; }

    // Makes every actor in the scene: each description's pose is placed by pose, then the listener may
    // change or refuse it. The number of actors made.
    std::size_t Instantiate(Scene& scene, const Pose& pose, UserNotify* notify) const;

private:
    Collection() = default;

    std::string m_name;
    std::vector<ActorEntry> m_actors;
};

// a then b: b's frame placed in a's.
Pose ComposePoses(const Pose& a, const Pose& b);

} // namespace Kestrum::Physics
