#pragma once

namespace Kestrum {

class Character;

// A scripted scene that drives its actors, as the actors see it.
class CampfireMoment {
public:
    virtual ~CampfireMoment() = default;
    // Takes the actor out of the moment's slots; the actor's campfire control ends and it forgets the moment.
    // The moment may end.
    virtual void ReleaseActor(Character& actor) = 0;
    // The actor's object is going away.
    virtual void OnActorDestroyed(Character& actor) = 0;
    // The z angle of the moment's object, in radians.
    virtual float GetRotationAngle() const { return 0.0f; }
};

} // namespace Kestrum
