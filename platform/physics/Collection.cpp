/*
 * Turns a line-based text description of actors into a reusable list of descriptors and stamps
 * that list into scenes. Load hands the bytes to the parser, which walks the lines with two pieces
 * of state, whether the header was seen and which actor is open, and fills a local vector that
 * reaches the Collection only when the whole text has parsed. Instantiate then copies each
 * descriptor, places it, lets the listener change or veto it, and asks the scene to make it. The
 * stored list stays unchanged, so one collection can be instantiated repeatedly.
 */
#include "platform/physics/Collection.h"

#include "platform/physics/Actor.h"
#include "platform/physics/BulletBackend.h"
#include "platform/physics/Scene.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace Kestrum::Physics {

namespace {

class CollectionParser {
public:
    CollectionParser(const char* data, std::size_t size)
        : m_text(data, size)
    {
    }

    // The first failure ends the parse. The vector then holds whatever was read so far, so the
    // caller must drop it, as Load does.
    bool Parse(std::vector<Collection::ActorEntry>& actors, std::string& error)
    {
        std::istringstream lines(m_text);
        std::string line;
        bool headerSeen = false;
        // Points into the vector while an actor is open. It stays valid because the vector grows
        // only when no actor is open.
        Collection::ActorEntry* actor = nullptr;
        while (std::getline(lines, line)) {
            ++m_lineNumber;
            // The cut comes before any keyword is looked at, so a '#' also ends the text of a
            // properties statement.
            const std::size_t comment = line.find('#');
            if (comment != std::string::npos)
                line.erase(comment);
            std::istringstream words(line);
            // Keeps '.' as the decimal point whatever the global locale is.
            words.imbue(std::locale::classic());
            std::string keyword;
            if (!(words >> keyword))
                continue;
            if (!headerSeen) {
                int version = 0;
                if (keyword != "kcollection" || !(words >> version) || version != 1 || !AtEnd(words))
                    return Fail(error, "not a collection of version 1");
                headerSeen = true;
                continue;
            }
            if (!actor) {
                if (keyword != "actor")
                    return Fail(error, "\"actor\" expected");
                actors.emplace_back();
                actor = &actors.back();
                if (!(words >> actor->desc.name) || !AtEnd(words))
                    return Fail(error, "an actor needs one name");
                continue;
            }
            if (keyword == "end") {
                if (!AtEnd(words) || !CheckActor(*actor, error))
                    return Fail(error, "bad actor");
                actor = nullptr;
                continue;
            }
            if (!ParseActorStatement(keyword, words, *actor))
                return Fail(error, ("bad statement \"" + keyword + "\"").c_str());
        }
        if (!headerSeen)
            return Fail(error, "empty file");
        if (actor)
            return Fail(error, "the last actor has no \"end\"");
        return true;
    }

private:
    // Consumes a word, so it fits only as the last test of a statement. Trailing blanks do not
    // count as a word.
    static bool AtEnd(std::istringstream& words)
    {
        std::string rest;
        return !(words >> rest);
    }

    static bool ReadFinite(std::istringstream& words, float& value)
    {
        return (words >> value) && std::isfinite(value);
    }

    // In double, so that no component's square overflows; false for a rotation too short to have a direction
    // or one that does not come out as a unit quaternion.
    static bool NormaliseRotation(Quat& q)
    {
        const double x = q.x;
        const double y = q.y;
        const double z = q.z;
        const double w = q.w;
        const double length = std::sqrt(x * x + y * y + z * z + w * w);
        if (!(length > 1e-6) || !std::isfinite(length))
            return false;
        // For example, 0 0 0 2 has length 2 and becomes 0 0 0 1.
        const Quat unit{static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length),
                        static_cast<float>(w / length)};
        const float unitLength = unit.x * unit.x + unit.y * unit.y + unit.z * unit.z + unit.w * unit.w;
        if (!(std::fabs(unitLength - 1.0f) <= 1e-4f))
            return false;
        q = unit;
        return true;
    }

    static bool ReadVec3(std::istringstream& words, Vec3& v)
    {
        return ReadFinite(words, v.x) && ReadFinite(words, v.y) && ReadFinite(words, v.z);
    }

    // Optional "at x y z" after a shape.
    static bool ReadShapeTail(std::istringstream& words, ShapeDesc& shape)
    {
        std::string at;
        if (!(words >> at))
            return true;
        return at == "at" && ReadVec3(words, shape.localPose.position) && AtEnd(words);
    }

    // Handles one line inside an actor block. A false return may leave the actor partly changed;
    // Parse gives up at that point, so the half-filled entry is not used.
    static bool ParseActorStatement(const std::string& keyword, std::istringstream& words,
                                    Collection::ActorEntry& actor)
    {
        ActorDesc& desc = actor.desc;
        if (keyword == "position")
            return ReadVec3(words, desc.globalPose.position) && AtEnd(words);
        if (keyword == "rotation") {
            Quat& q = desc.globalPose.rotation;
            if (!ReadFinite(words, q.x) || !ReadFinite(words, q.y) || !ReadFinite(words, q.z) ||
                !ReadFinite(words, q.w) || !AtEnd(words))
                return false;
            return NormaliseRotation(q);
        }
        // Density 0 is accepted here because a mass statement may follow; Scene::CreateActor
        // insists on one of the two being above zero.
        if (keyword == "body") {
            desc.hasBody = true;
            return ReadFinite(words, desc.density) && desc.density >= 0.0f && AtEnd(words);
        }
        // hasBody is tested first, so mass and kinematic must come after body in the block.
        if (keyword == "mass")
            return desc.hasBody && ReadFinite(words, desc.body.mass) && desc.body.mass >= 0.0f && AtEnd(words);
        if (keyword == "kinematic") {
            desc.body.flags |= BodyFlags::Kinematic;
            return desc.hasBody && AtEnd(words);
        }
        if (keyword == "group") {
            int group = -1;
            if (!(words >> group) || group < 0 || group > 31 || !AtEnd(words))
                return false;
            desc.group = static_cast<std::uint16_t>(group);
            // Shapes listed before the group statement get the group here, and shapes after it
            // start from desc.group below, so the order of the two does not matter.
            for (ShapeDesc& shape : desc.shapes)
                shape.group = desc.group;
            return true;
        }
        if (keyword == "properties") {
            // Takes the rest of the line, blanks included, so no AtEnd test follows.
            std::getline(words >> std::ws, actor.userProperties);
            return true;
        }
        // From here on the keyword must name a shape. The shape joins the actor only after its
        // numbers and its optional tail have been read in full.
        ShapeDesc shape;
        shape.group = desc.group;
        if (keyword == "box") {
            shape.type = ShapeType::Box;
            if (!ReadVec3(words, shape.dimensions) || shape.dimensions.x <= 0.0f || shape.dimensions.y <= 0.0f ||
                shape.dimensions.z <= 0.0f)
                return false;
        } else if (keyword == "sphere") {
            shape.type = ShapeType::Sphere;
            if (!ReadFinite(words, shape.radius) || shape.radius <= 0.0f)
                return false;
        } else if (keyword == "capsule") {
            shape.type = ShapeType::Capsule;
            if (!ReadFinite(words, shape.radius) || !ReadFinite(words, shape.height) || shape.radius <= 0.0f ||
                shape.height < 0.0f)
                return false;
        } else if (keyword == "plane") {
            shape.type = ShapeType::Plane;
            if (!ReadVec3(words, shape.planeNormal) || !ReadFinite(words, shape.planeDistance))
                return false;
        } else {
            return false;
        }
        if (!ReadShapeTail(words, shape))
            return false;
        desc.shapes.push_back(shape);
        return true;
    }

    // Runs at "end" rather than with each statement, because body may come after the plane it
    // rules out.
    static bool CheckActor(const Collection::ActorEntry& actor, std::string& error)
    {
        if (actor.desc.shapes.empty()) {
            error = "actor " + actor.desc.name + " has no shape";
            return false;
        }
        for (const ShapeDesc& shape : actor.desc.shapes) {
            if (shape.type == ShapeType::Plane && actor.desc.hasBody) {
                error = "actor " + actor.desc.name + ": a plane cannot move";
                return false;
            }
        }
        return true;
    }

    bool Fail(std::string& error, const char* what) const
    {
        std::string message = "line " + std::to_string(m_lineNumber) + ": " + what;
        if (!error.empty())
            message += " (" + error + ")";
        error = message;
        return false;
    }

    std::string m_text;
    int m_lineNumber = 0;
};

} // namespace

// With a at x = 10 and b at x = 2, both unrotated, the result lies at x = 12. If a is turned half
// a turn about y, b's offset flips and the result lies at x = 8.
Pose ComposePoses(const Pose& a, const Pose& b)
{
    const btTransform composed = btTransform(ToBullet(a.rotation), ToBullet(a.position)) *
                                 btTransform(ToBullet(b.rotation), ToBullet(b.position));
    return Pose{FromBullet(composed.getRotation()), FromBullet(composed.getOrigin())};
}

// The caller owns the returned collection. The data need not outlive the call, as the parser works
// on its own copy.
Collection* Collection::Load(const char* name, const bool binary, const void* data, const std::size_t size,
                             std::string& error)
{
    error.clear();
    if (binary) {
        error = "binary collections are not supported";
        return nullptr;
    }
    if (!data) {
        error = "no data";
        return nullptr;
    }
    std::vector<ActorEntry> actors;
    CollectionParser parser(static_cast<const char*>(data), size);
    if (!parser.Parse(actors, error))
        return nullptr;
    Collection* const collection = new Collection();
    collection->m_name = name ? name : "";
    collection->m_actors = std::move(actors);
    return collection;
}

std::size_t Collection::Instantiate(Scene& scene, const Pose& pose, UserNotify* const notify) const
{
    std::size_t made = 0;
    for (const ActorEntry& entry : m_actors) {
        // A copy, so that neither the placement nor the listener's changes reach the stored entry.
        ActorDesc desc = entry.desc;
        desc.globalPose = ComposePoses(pose, desc.globalPose);
        // The text belongs to the collection, so a listener may keep the pointer only while the
        // collection lives.
        const char* const properties = entry.userProperties.c_str();
        // A vetoed actor gets no further call, while one the scene refuses gets NotifyActorFailed.
        // Neither counts as made.
        if (notify && !notify->PreNotifyActor(desc, properties))
            continue;
        Actor* const actor = scene.CreateActor(desc);
        if (!actor) {
            if (notify)
                notify->NotifyActorFailed(desc, properties);
            continue;
        }
        ++made;
        if (notify)
            notify->NotifyActor(*actor, properties);
    }
    return made;
}

} // namespace Kestrum::Physics
