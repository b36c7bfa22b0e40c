/*
 * Places clips over the world view: health bars that follow robots, and arrows for players and
 * objectives. The bars form a ring in which m_robotHealthBarNext marks whose turn is next;
 * UpdateRobotHealthBars serves a limited number per call, makes a clip on an entry's first turn
 * and drops the entry once its character is dead or gone. PlaceClipOverCharacter turns a world
 * position into a movie position for it. ShowArrow and SetObjectiveArrows choose the clips and
 * leave rotation, alpha and position to PlaceArrow.
 */
#include "game/hud/HUD.h"

#include "core/math/Vector4D.h"
#include "core/objects/Object.h"
#include "game/characters/Character.h"
#include "game/hud/HUDMovie.h"
#include "game/services/GameServices.h"
#include "render/draw/Camera.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* HUDArrowKindLetters[] = {"O", "C", "D"};
constexpr std::uint32_t HUDArrowKindCount = 3;
constexpr float HUDMarkerEpsilon = 1.1920929e-7f;

// Kind 1 in slot 2 gives arrC2. The kind indexes the letter table unchecked, so callers keep it
// below HUDArrowKindCount.
String HUDArrowClipName(const std::uint32_t kind, const std::uint32_t slot)
{
    String name;
    name.Printf("arr%s%u", HUDArrowKindLetters[kind], slot);
    return name;
}

String HUDRobotBarClipName(const ObjectHandle& robot)
{
    String name;
    // The name comes from the handle's value, so a later turn finds the same clip again without
    // keeping a reference to it.
    name.Printf("hpbar%u", robot.GetValue());
    return name;
}

// The live character behind the handle; null when the handle no longer resolves or names something else.
Character* HUDBarCharacter(const ObjectHandle& robot)
{
    Object* const object = robot.IsValid() ? robot.GetPtr() : nullptr;
    return object ? dynamic_cast<Character*>(object->GetGameComponent()) : nullptr;
}

} // namespace

void HUD::AddRobotHealthBar(const ObjectHandle robot, const Vector3D& offset, const Vector2D& scale)
{
    if (!robot.IsValid())
        return;
    for (const RobotHealthBarEntry& queued : m_robotHealthBars) {
        // A second entry for the same robot would share its clip name, so the first one stands and
        // the new offset and scale are ignored.
        if (queued.robot == robot)
            return;
    }
    RobotHealthBarEntry entry;
    entry.robot = robot;
    entry.offset = offset;
    entry.scale = scale;
    // The back of the ring is just before its front.
    m_robotHealthBars.Insert(m_robotHealthBars.Begin() + m_robotHealthBarNext, entry);
    // Stepping over the new entry keeps the turn where it was. With A, B, C and B next, adding D
    // gives A, D, B, C; B still comes next and D is served last.
    ++m_robotHealthBarNext;
    const Object* const object = robot.GetPtr();
    RecordCall("AddRobotHealthBar %s %.1f %.1f %.1f %.2f %.2f", object ? object->GetName().CStr() : "",
               static_cast<double>(offset.x), static_cast<double>(offset.y), static_cast<double>(offset.z),
               static_cast<double>(scale.x), static_cast<double>(scale.y));
}

void HUD::UpdateRobotHealthBars()
{
    const FlashValue root = GetModeRoot();
    // Turns never exceed the entries present at the start, so no bar is served twice in a call and
    // the ring can't run empty while turns remain.
    std::uint32_t turns = m_robotHealthBars.GetSize() < RobotHealthBarsPerFrame ? m_robotHealthBars.GetSize()
                                                                                  : RobotHealthBarsPerFrame;
    for (; turns > 0; --turns) {
        if (m_robotHealthBarNext >= m_robotHealthBars.GetSize())
            m_robotHealthBarNext = 0;
        RobotHealthBarEntry& entry = m_robotHealthBars[m_robotHealthBarNext];
        // The handle is resolved anew on each turn, because the robot may have gone since the last
        // one.
        Character* const character = HUDBarCharacter(entry.robot);
        const String clipName = HUDRobotBarClipName(entry.robot);
        bool drop = false;
        if (!entry.created) {
            // No clip exists yet, so an entry whose robot died while waiting is dropped with
            // nothing to remove from the movie.
            if (!character || character->IsDead()) {
                drop = true;
            } else {
                const FlashValue clip = HUDMovie::DuplicateClip(
                    root, character->IsElite() ? "clipCharacterHealthBarElite" : "clipCharacterHealthBar",
                    clipName.CStr());
                // The movie counts scale in percent, so a scale of 0.5 is written as 50.
                HUDMovie::SetNumber(clip, "_xscale", static_cast<double>(entry.scale.x) * 100.0);
                HUDMovie::SetNumber(clip, "_yscale", static_cast<double>(entry.scale.y) * 100.0);
                entry.created = true;
                const Object* const object = entry.robot.GetPtr();
                std::fprintf(stderr, "HUD: health bar \"%s\" over robot \"%s\"\n", clipName.CStr(),
                             object ? object->GetName().CStr() : "");
            }
        }
        if (!drop) {
            const FlashValue clip = HUDMovie::Child(root, clipName.CStr());
            if (!character || character->IsDead()) {
                // The clip is removed before its entry is forgotten; afterwards nothing here would
                // know its name.
                HUDMovie::Call(clip, "removeMovieClip");
                drop = true;
            } else if (character->IsHealthBarHidden()) {
                // A hidden bar keeps its clip and its place in the ring, so it can come back on a
                // later turn.
                HUDMovie::SetVisible(clip, false);
            } else {
                PlaceClipOverCharacter(clip, *character, entry.offset);
                const float maximum = character->GetMaxHealth();
                // A maximum of 0 or less gives an empty bar and avoids the division.
                const float fraction = maximum > 0.0f ? character->GetHealth() / maximum : 0.0f;
                if (fraction != entry.lastFraction) {
                    HUDMovie::StopAt(HUDMovie::Child(clip, "bar"), HUDMovie::GetBarFrame(fraction));
                    entry.lastFraction = fraction;
                }
            }
        }
        // Erasing moves the following entry into this index, so the index advances only when the
        // entry stays; advancing in both cases would skip a bar.
        if (drop)
            m_robotHealthBars.Erase(m_robotHealthBars.Begin() + m_robotHealthBarNext);
        else
            ++m_robotHealthBarNext;
    }
}

void HUD::PlaceClipOverCharacter(const FlashValue& clip, const Character& character, const Vector3D& offset)
{
    const ViewService* const view = GameServices::View();
    const Camera* const camera = view ? view->GetCamera() : nullptr;
    if (!camera) {
        HUDMovie::SetVisible(clip, false);
        return;
    }
    const Vector3D point = character.GetHealthBarPosition(offset);
    const Vector4D projected =
        camera->GetViewProjectionMatrix().Transform(Vector4D(point.x, point.y, point.z, 1.0f));
    // The negated test also catches a NaN. Dividing by a tiny or negative w would put the clip at
    // a false place, so it is hidden instead.
    if (!(projected.w >= HUDMarkerEpsilon)) {
        HUDMovie::SetVisible(clip, false);
        return;
    }
    // The projected range of -1 to 1 becomes 0 to 1, with y turned over because movie positions
    // count downwards: x and y of 0.5 give u 0.75 and v 0.25.
    const double u = (static_cast<double>(projected.x / projected.w) + 1.0) / 2.0;
    const double v = (1.0 - static_cast<double>(projected.y / projected.w)) / 2.0;
    // A point outside the view hides the bar; it is not held at the edge.
    if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) {
        HUDMovie::SetVisible(clip, false);
        return;
    }
    const HUDMovie::Viewport viewport = HUDMovie::ReadViewport(GetModeRoot());
    HUDMovie::SetPosition(clip, u * viewport.width + viewport.x, v * viewport.height + viewport.y);
    HUDMovie::SetVisible(clip, true);
}

void HUD::ShowArrow(const std::uint32_t slot, const std::uint32_t kind, const float x, const float y,
                    const float alpha)
{
    if (slot >= PanelCount || kind >= HUDArrowKindCount)
        return;
    const FlashValue root = GetModeRoot();
    // A slot shows one kind at a time. The other kinds are rewound and hidden, so PlaceArrow plays
    // their start animation again when they return.
    for (std::uint32_t other = 0; other < HUDArrowKindCount; ++other) {
        if (other == kind || !HUDMovie::Has(root, HUDArrowClipName(other, slot).CStr()))
            continue;
        const FlashValue clip = HUDMovie::Child(root, HUDArrowClipName(other, slot).CStr());
        HUDMovie::StopAt(clip, 1u);
        HUDMovie::SetVisible(clip, false);
    }
    const FlashValue clip = HUDMovie::Child(root, HUDArrowClipName(kind, slot).CStr());
    // The arrow takes the colour name of its slot, whatever its kind.
    HUDMovie::StopAt(HUDMovie::Child(clip, "color"), GetColourName(slot).CStr());
    PlaceArrow(clip, x, y, alpha);
    m_arrowShown[slot] = true;
    m_arrowKind[slot] = kind;
    RecordCall("ShowArrow %s %.2f %.2f %.2f", HUDArrowClipName(kind, slot).CStr(),
               static_cast<double>(std::isfinite(x) ? x : 0.0f), static_cast<double>(std::isfinite(y) ? y : 0.0f),
               static_cast<double>(std::isfinite(alpha) ? alpha : 0.0f));
}

void HUD::HideArrows(const std::uint32_t slot)
{
    // A slot already hidden returns before any clip is looked up, so repeated calls do no work and
    // record nothing.
    if (slot >= PanelCount || !m_arrowShown[slot])
        return;
    const FlashValue root = GetModeRoot();
    for (std::uint32_t kind = 0; kind < HUDArrowKindCount; ++kind) {
        if (!HUDMovie::Has(root, HUDArrowClipName(kind, slot).CStr()))
            continue;
        const FlashValue clip = HUDMovie::Child(root, HUDArrowClipName(kind, slot).CStr());
        HUDMovie::StopAt(clip, 1u);
        HUDMovie::SetVisible(clip, false);
    }
    m_arrowShown[slot] = false;
    RecordCall("HideArrows %u", slot);
}

bool HUD::IsArrowShown(const std::uint32_t slot, const std::uint32_t kind) const
{
    // Hiding leaves m_arrowKind as it was, so the kind means something only while m_arrowShown is
    // set.
    return slot < PanelCount && m_arrowShown[slot] && m_arrowKind[slot] == kind;
}

void HUD::PlaceArrow(const FlashValue& clip, const float x, const float y, const float alpha)
{
    // The start animation plays only when the arrow comes out of hiding; repeated calls on a
    // visible arrow just move it.
    if (!HUDMovie::IsVisible(clip)) {
        HUDMovie::Play(clip, "start");
        HUDMovie::SetVisible(clip, true);
    }
    const HUDMovie::ArrowPlacement placement = HUDMovie::GetArrowPlacement(HUDMovie::ReadViewport(GetModeRoot()), x, y);
    HUDMovie::SetNumber(clip, "_rotation", placement.rotation);
    HUDMovie::SetAlpha(clip, std::isfinite(alpha) ? static_cast<double>(alpha) * 100.0 : 0.0);
    HUDMovie::SetPosition(clip, placement.x, placement.y);
}

void HUD::SetObjectiveArrows(const Vector<Vector2D, MemoryBudgets::Game>& directions)
{
    const FlashValue root = GetModeRoot();
    String line("SetObjectiveArrows");
    for (std::uint32_t index = 0; index < ObjectiveArrowCount; ++index) {
        char name[16];
        std::snprintf(name, sizeof(name), "oarr_%u", index);
        const FlashValue clip = HUDMovie::Child(root, name);
        // Directions fill the clips in order from oarr_0. Clips left over are hidden and stopped,
        // and directions beyond ObjectiveArrowCount are not shown.
        if (index < directions.GetSize()) {
            HUDMovie::StopAt(HUDMovie::Child(clip, "color"), "gray");
            PlaceArrow(clip, directions[index].x, directions[index].y, 1.0f);
            const Vector2D& direction = directions[index];
            String arrow;
            arrow.Printf(" %s (%.2f, %.2f)", name, static_cast<double>(std::isfinite(direction.x) ? direction.x : 0.0f),
                         static_cast<double>(std::isfinite(direction.y) ? direction.y : 0.0f));
            line += arrow;
        } else {
            HUDMovie::SetVisible(clip, false);
            HUDMovie::Call(clip, "stop");
        }
    }
    // The line goes in as an argument, so a percent sign in it could not be taken for a format.
    RecordCall("%s", line.CStr());
}

void HUD::HideObjectiveArrows()
{
    const FlashValue root = GetModeRoot();
    for (std::uint32_t index = 0; index < ObjectiveArrowCount; ++index) {
        char name[16];
        std::snprintf(name, sizeof(name), "oarr_%u", index);
        if (!HUDMovie::Has(root, name))
            continue;
        const FlashValue clip = HUDMovie::Child(root, name);
        HUDMovie::SetVisible(clip, false);
        HUDMovie::Call(clip, "stop");
    }
}

FlashValue HUD::GetModeRoot() const
{
    // A mode with its own movie root gets its clips from there; without one, they come from the
    // HUD's root.
    return m_modeRoot.IsUndefined() ? GetRoot() : m_modeRoot;
}

} // namespace Kestrum
