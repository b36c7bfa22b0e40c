/*
 * Advances one emitter by one step and keeps its records ready to draw. UpdateParticleEmitter
 * scales the step, resolves the rally point, then ages and moves the live particles, spawns new
 * ones and sorts. Draw records are swapped and reordered freely, while each keeps its motionIndex
 * and so its own ParticleMotion. The first liveCount records are alive, and after sorting the
 * first visibleCount of them are the visible ones, which the renderer copies. Random draws come
 * from the instance, so their order affects the result.
 */
#include "render/particles/ParticleSimulation.h"

#include "core/math/MathFunctions.h"
#include "render/draw/Camera.h"
#include "render/particles/ParticleEmitterInstance.h"
#include "render/particles/ParticleEmitterState.h"
#include "render/particles/ParticleSystem.h"

#include <utility>

namespace Kestrum {

namespace {

// Smallest step that is simulated; also the tolerance for comparing direction components.
constexpr float FrameTimeEpsilon = 1.1920929e-7f;
constexpr float TwoPi = 6.2831853f;
const Vector3D UnitX(1.0f, 0.0f, 0.0f);

Vector3D XYZ(const Vector4D& v) { return {v.x, v.y, v.z}; }

// Grows towards zero as a particle nears the camera: distance 3 gives -9, distance 2 gives -4.
// Squared length avoids a square root.
float SortKey(const Vector3D& position, const Vector3D& camera) { return -(position - camera).LengthSquared(); }

// Rotates about the tilt axis by tilt, then about the direction by spin: a direction in a cone around it.
Vector3D ConeRotate(const Vector3D& direction, const Vector3D& tiltAxis, float tilt, float spin, const Vector3D& v)
{
    // Tilt has to come first: spinning the direction about itself would leave it unchanged.
    const Matrix4D tiltRotation = Matrix4D::CreateRotationFromAxisAngle(tiltAxis, tilt);
    const Matrix4D spinRotation = Matrix4D::CreateRotationFromAxisAngle(direction, spin);
    return spinRotation.TransformDirection(tiltRotation.TransformDirection(v));
}

std::uint32_t ToFrameValue(float shownFrame)
{
    // Frames are stored in 1/256 steps, so 2.5 becomes 640. The upper bound is the largest float
    // below 2^31, which keeps the integer cast in range; going through a signed integer keeps
    // negative values defined.
    const float scaled = Clamp(shownFrame * 256.0f, -2147483648.0f, 2147483520.0f);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled));
}

// Wraps the running frame into 0..F the way repeated adding and subtracting of F would.
float WrapFrame(float frame, float frameCount)
{
    // Beyond 64 lengths a remainder replaces the loops, which bounds their number of turns.
    if (frame < -64.0f * frameCount || frame > 64.0f * frameCount) {
        frame = FMod(frame, frameCount);
        if (frame < 0.0f)
            frame += frameCount;
        return frame;
    }
    while (frame < 0.0f)
        frame += frameCount;
    // The upper end is inclusive: with 4 frames, 4.5 becomes 0.5 and -0.5 becomes 3.5, but exactly
    // 4 stays 4.
    while (frame > frameCount)
        frame -= frameCount;
    return frame;
}

// Sort keys are measured in the space the particles are stored in, so for emitter spaces the
// camera is brought into that space.
Vector3D CameraInSimulationSpace(const Camera& camera, const ParticleEmitterState& state,
                                 const ParticleEmitterInstance& instance)
{
    const Vector3D position = camera.GetCameraPosition();
    if (state.coordinateSpace == ParticleCoordinateSpace::Emitter ||
        state.coordinateSpace == ParticleCoordinateSpace::EmitterTranslation)
        return GetEmitterSpaceMatrix(state, instance).Inverse().TransformPosition(position);
    return position;
}

} // namespace

// Maps stored positions to world space. The renderer uses the same matrix for drawing, so both
// must agree; World particles are already there and get identity.
Matrix4D GetEmitterSpaceMatrix(const ParticleEmitterState& state, const ParticleEmitterInstance& instance)
{
    switch (state.coordinateSpace) {
    case ParticleCoordinateSpace::Emitter:
        return instance.world;
    case ParticleCoordinateSpace::EmitterTranslation:
        return Matrix4D::CreateTranslation(instance.world.GetTranslation());
    default:
        return Matrix4D::Identity;
    }
}

void UpdateParticleEmitter(const Camera& camera, float dt, float emitterTime, const ParticleEmitterState& state,
                           ParticleEmitterInstance& instance)
{
    const float scaledDt = dt * SampleTable(state.timeScale, emitterTime);
    // Written as a negated comparison so that NaN also returns. Past this point the step is
    // positive, which the division by dt in SpawnParticles depends on.
    if (!(scaledDt > FrameTimeEpsilon))
        return;
    if (state.HasFlag(ParticleEmitterFlags::UseRallyPoint)) {
        // Sampled afresh each step, so the world transform below is not applied twice. An explicit
        // target replaces the point, while w, the strength of the pull, still comes from the
        // table.
        instance.rally = SampleTable(state.rallyPoint, emitterTime);
        Vector3D point = XYZ(instance.rally);
        if (instance.hasTarget)
            point = instance.targetPoint;
        else if (state.coordinateSpace == ParticleCoordinateSpace::World)
            point = instance.world.TransformPosition(point);
        instance.rally = Vector4D(point.x, point.y, point.z, instance.rally.w);
    }
    // Updating first frees the room of expired particles and leaves new ones at age zero for this
    // step. Sorting comes last because both calls change keys and visibility.
    UpdateParticles(camera, scaledDt, state, instance);
    SpawnParticles(camera, scaledDt, emitterTime, state, instance);
    SortParticles(instance.particles, instance.particles + instance.liveCount);
}

// Visible records come first, then lower keys, meaning farther particles. Equal records compare
// false both ways, which keeps the sort stable.
bool ParticleDrawOrder(const Particle& a, const Particle& b)
{
    const bool aVisible = a.IsVisible();
    const bool bVisible = b.IsVisible();
    if (aVisible != bVisible)
        return aVisible;
    return a.sortKey < b.sortKey;
}

void SortParticles(Particle* first, Particle* last)
{
    // Insertion sort: stable, in place, and close to linear for the nearly ordered records of one frame
    // after the last.
    for (Particle* current = first + 1; current < last; ++current) {
        // A record already in place costs one comparison and no copy.
        if (!ParticleDrawOrder(*current, *(current - 1)))
            continue;
        // Held aside while larger records shift up by one: keys -9, -4, -16 become -16, -9, -4.
        const Particle moving = *current;
        Particle* hole = current;
        do {
            *hole = *(hole - 1);
            --hole;
        } while (hole > first && ParticleDrawOrder(moving, *(hole - 1)));
        *hole = moving;
    }
}

// Removes expired particles and integrates the rest, sampling the life tables at age divided by
// lifetime and keeping liveCount and visibleCount in step.
void UpdateParticles(const Camera& camera, float dt, const ParticleEmitterState& state,
                     ParticleEmitterInstance& instance)
{
    const Vector3D cameraPosition = CameraInSimulationSpace(camera, state, instance);
    const std::uint32_t frameCount = state.GetFrameCount();
    const bool rally = state.HasFlag(ParticleEmitterFlags::UseRallyPoint);
    const bool snap[3] = {state.HasFlag(ParticleEmitterFlags::SnapX), state.HasFlag(ParticleEmitterFlags::SnapY),
                          state.HasFlag(ParticleEmitterFlags::SnapZ)};
    std::int32_t i = 0;
    while (i < instance.liveCount) {
        Particle& particle = instance.particles[i];
        ParticleMotion& motion = instance.motions[particle.motionIndex];
        motion.age += dt;
        if (motion.age > motion.lifetime) {
            --instance.liveCount;
            // Must be tested before the swap, after which this reference names another particle.
            if (particle.IsVisible())
                --instance.visibleCount;
            // The last live record fills the gap, and i stays put so that it is updated too.
            // Swapping instead of overwriting preserves the motionIndex of the dead record,
            // leaving its motion slot for a later spawn.
            std::swap(particle, instance.particles[instance.liveCount]);
            continue;
        }
        const float t = motion.lifetime > 0.0f ? motion.age / motion.lifetime : 1.0f;
        const Vector4D a = SampleTable(state.acceleration, t);
        // The w component acts along the current velocity: positive speeds the particle up,
        // negative slows it down.
        Vector3D acceleration = XYZ(a) + motion.velocity.Normalized() * a.w;
        if (rally)
            acceleration += (XYZ(instance.rally) - particle.position).Normalized() * instance.rally.w;
        // Velocity is changed before position, so the particle moves with this step's new
        // velocity.
        motion.velocity += acceleration * dt;
        // Drawn anew for each particle in each step when the range is open.
        motion.angularVelocity += instance.RandomInRange(SampleTable(state.angularAcceleration, t)) * dt;
        // A snapped axis keeps its spawn position, though the velocity on that axis still changes
        // and still affects alignment.
        if (!snap[0])
            particle.position.x += motion.velocity.x * dt;
        if (!snap[1])
            particle.position.y += motion.velocity.y * dt;
        if (!snap[2])
            particle.position.z += motion.velocity.z * dt;
        if (state.HasFlag(ParticleEmitterFlags::AlignToVelocity))
            particle.rotation = GetVelocityRotation(motion.velocity);
        else
            particle.rotation += motion.angularVelocity * dt;
        particle.size = SampleTable(state.size, t) * motion.scaleFactor;
        particle.localOrigin = SampleTable(state.localOrigin, t);
        particle.textureTransform = SampleTable(state.textureTransform, t);
        // Visibility follows the colour's alpha, so it is compared across the write and the count
        // moves only on a change.
        const bool wasVisible = particle.IsVisible();
        particle.color = SampleColorTable(state.color, t);
        if (particle.IsVisible() != wasVisible)
            instance.visibleCount += wasVisible ? -1 : 1;
        particle.sortKey = SortKey(particle.position, cameraPosition);
        // An ending flipbook can set the age to the lifetime here; the particle is then removed in
        // the next step.
        UpdateParticleFlipbook(state.flipbookMode, frameCount, SampleTable(state.frameRate, t),
                               SampleTable(state.imageController, t), dt, motion, particle);
        ++i;
    }
}

// Returns a random point of the shape around center; a Point or unknown shape returns center and
// draws nothing.
Vector3D SampleEmitterShape(const ParticleEmitterState& state, float emitterTime, const Vector3D& center,
                            ParticleEmitterInstance& instance)
{
    switch (state.shape) {
    case ParticleEmitterShape::Line: {
        // The table holds the full width, so 4 gives x offsets from -2 to 2.
        const float half = SampleTable(state.lineWidth, emitterTime) * 0.5f;
        return center + Vector3D(instance.RandomInRange(Vector2D(-half, half)), 0.0f, 0.0f);
    }
    case ParticleEmitterShape::Box: {
        const Vector3D inner = SampleTable(state.boxInnerSize, emitterTime) * 0.5f;
        const Vector3D outer = SampleTable(state.boxOuterSize, emitterTime) * 0.5f;
        const Vector2D unit(-1.0f, 1.0f);
        // Separate statements fix the order of the draws, which is unspecified among constructor
        // arguments.
        const float x = instance.RandomInRange(unit);
        const float y = instance.RandomInRange(unit);
        const float z = instance.RandomInRange(unit);
        const Vector3D direction = Vector3D(x, y, z).Normalized();
        // Pushes the direction out to the outer box, then clamps it to each box and picks a point
        // between the two. With half sizes 2,1,1 outside and 1,0.5,0.5 inside, direction (1,0,0)
        // gives points at x = 2 and x = 1, so the result lies between them.
        const Vector3D point = direction * (Vector3D::Dot(Vector3D::Abs(direction), outer * 2.0f) * 0.5f);
        const Vector3D innerPoint(Clamp(point.x, -inner.x, inner.x), Clamp(point.y, -inner.y, inner.y),
                                  Clamp(point.z, -inner.z, inner.z));
        const Vector3D outerPoint(Clamp(point.x, -outer.x, outer.x), Clamp(point.y, -outer.y, outer.y),
                                  Clamp(point.z, -outer.z, outer.z));
        return center + Vector3D::Lerp(innerPoint, outerPoint, instance.RandomInRange(Vector2D(0.0f, 1.0f)));
    }
    case ParticleEmitterShape::Sphere: {
        const Vector2D unit(-1.0f, 1.0f);
        const float x = instance.RandomInRange(unit);
        const float y = instance.RandomInRange(unit);
        const float z = instance.RandomInRange(unit);
        const Vector3D direction = Vector3D(x, y, z).Normalized();
        // The radius is drawn between the two table values; equal values put every point on a
        // shell.
        return center + direction * instance.RandomInRange(SampleTable(state.sphereRadius, emitterTime));
    }
    default:
        return center;
    }
}

// Heading of the velocity in the XZ plane, measured from +X and signed by z: (0, 5, -2) flattens
// to (0, 0, -1) and gives about -1.57.
float GetVelocityRotation(const Vector3D& velocity)
{
    Vector3D w(velocity.x, 0.0f, velocity.z);
    // A velocity that is almost zero or purely vertical has no heading and yields 0.
    if (!w.Normalize(1.4210855e-14f) || w.Equals(UnitX, FrameTimeEpsilon))
        return 0.0f;
    // Rounding can push the dot product just past 1, outside the domain of the arc cosine.
    const float angle = Acos(Clamp(Vector3D::Dot(w, UnitX), -1.0f, 1.0f));
    return w.z < 0.0f ? -angle : angle;
}

// Adds the heading of the chosen vector to the base angle: 1 takes the emit direction, 2 the
// velocity, 3 the spawn offset. Other values return the base alone.
float GetInitialRotation(std::int32_t alignment, const Vector3D& offset, const Vector3D& velocity,
                         const Vector3D& emitDirection, float base)
{
    Vector3D source;
    switch (alignment) {
    case 1:
        source = emitDirection;
        break;
    case 2:
        source = velocity;
        break;
    case 3:
        source = offset;
        break;
    default:
        return base;
    }
    const Vector3D w = Vector3D(source.x, 0.0f, source.z).Normalized();
    float angle = Acos(Clamp(Vector3D::Dot(w, UnitX), -1.0f, 1.0f));
    // The second case covers a source along -X, where z gives no sign; pi becomes -pi, which is
    // the same heading.
    if (w.z < -FrameTimeEpsilon || (Abs(w.z) < FrameTimeEpsilon && w.x < -FrameTimeEpsilon))
        angle = -angle;
    // The quarter turn makes +Z the neutral heading: its angle of 1.5708 cancels out and leaves
    // base.
    return angle - 1.5707964f + base;
}

// Advances the running frame and writes the shown one. Modes 1 and 2 loop, 3 and 4 stop at either
// end, 5 and 6 expire the particle on leaving the strip; the even modes also shift the shown frame
// by the image controller.
void UpdateParticleFlipbook(std::int32_t mode, std::uint32_t frameCount, float frameRate, float imageController,
                            float dt, ParticleMotion& motion, Particle& particle)
{
    // Other modes keep the frame value written at spawn.
    if (mode < 1 || mode > 6)
        return;
    const float frames = static_cast<float>(frameCount ? frameCount : 1u);
    const bool controlled = mode == 2 || mode == 4 || mode == 6;
    switch (mode) {
    case 1:
    case 2:
        motion.frame = WrapFrame(motion.frame + frameRate * dt, frames);
        break;
    case 3:
    case 4:
        motion.frame = Clamp(motion.frame + frameRate * dt, 0.0f, frames - 1.0f);
        break;
    default: {
        const float next = motion.frame + frameRate * dt;
        // Leaves motion.frame unchanged, so the last valid frame is still shown until the next
        // update removes the particle.
        if (next > frames - 1.0f || next < 0.0f)
            motion.age = motion.lifetime;
        else
            motion.frame = next;
        break;
    }
    }
    float shown = motion.frame;
    if (controlled) {
        // The controller is a fraction of the strip: 0.5 with 8 frames and a running frame of 1.25
        // gives 5.25, shown as whole frame 5. The running frame itself is not altered.
        const float wrapped = FMod(imageController * frames + motion.frame, frames);
        shown = wrapped < 0.0f ? Ceil(wrapped) : Floor(wrapped);
    }
    particle.SetFrameValue(ToFrameValue(shown));
}

// Turns the emit rate into a whole number of particles, moves the emitter, then spreads the new
// particles along the path since the last spawn origin. The first call only records that origin.
void SpawnParticles(const Camera& camera, float dt, float emitterTime, const ParticleEmitterState& state,
                    ParticleEmitterInstance& instance)
{
    const float e = emitterTime;
    const Vector3D cameraPosition = CameraInSimulationSpace(camera, state, instance);
    const bool localSpace = state.coordinateSpace == ParticleCoordinateSpace::Emitter;
    // In Emitter space the draw matrix already applies the emitter's rotation, so turning vectors
    // here would rotate them twice.
    const bool parentSpaceDirection = state.HasFlag(ParticleEmitterFlags::ParentSpaceEmitDirection) && !localSpace;
    const bool parentSpaceOffset = (state.HasFlag(ParticleEmitterFlags::ParentSpaceEmitDirection) ||
                                    state.HasFlag(ParticleEmitterFlags::ParentSpaceEmitterOffset)) &&
                                   !localSpace;

    const float rate = SampleTable(state.emitRate, e);
    std::int32_t count = 0;
    if (instance.started) {
        const std::int32_t capacity =
            Min(state.maximumParticleCount, static_cast<std::int32_t>(instance.capacity));
        const std::int32_t room = capacity - instance.liveCount;
        // Start leaves the initial burst in the accumulator, so it is emitted by the first call
        // after the started flag is set.
        instance.accumulator += instance.rateScale * rate * dt;
        const float whole = instance.accumulator < 0.0f ? Ceil(instance.accumulator) : Floor(instance.accumulator);
        // The fraction carries over: 0.4 plus 1.5 emits 1 and leaves 0.9. The whole part goes even
        // when room is short, so particles that don't fit are dropped, not postponed.
        instance.accumulator -= whole;
        // Compared as floats before the cast, so a huge value never reaches the integer
        // conversion.
        count = whole > static_cast<float>(room) ? room : static_cast<std::int32_t>(whole);
        if (count < 0)
            count = 0;
    }
    // Five particles get a step of 0.25, from the current origin (k = 0) to the previous one (k =
    // 4). A single particle spawns at the current origin.
    const float step = count > 1 ? 1.0f / static_cast<float>(count - 1) : 0.0f;

    const Vector4D emitterAcceleration = SampleTable(state.emitterAcceleration, e);
    instance.movementVelocity +=
        (XYZ(emitterAcceleration) + instance.movementVelocity.Normalized() * emitterAcceleration.w) * dt;
    instance.movementOffset += instance.movementVelocity * dt;

    // Movement of the placed emitter, separate from movementVelocity, which is its own simulated
    // drift.
    const Vector3D parentVelocity = (instance.world.GetTranslation() - instance.previousWorld.GetTranslation()) / dt;
    Vector3D direction = state.emitDirection;
    if (state.HasFlag(ParticleEmitterFlags::EmitAlongParentVelocity)) {
        direction = parentVelocity.Normalized();
        if (state.HasFlag(ParticleEmitterFlags::OppositeParentVelocity))
            direction = direction * -1.0f;
    }
    Vector3D basisA;
    Vector3D tiltAxis;
    ParticleSystem::PerpendicularBasis(direction, basisA, tiltAxis);

    const Vector3D offset = SampleTable(state.emitterOffset, e);
    // Other spaces get the world translation from the draw matrix, so here it is added only for
    // World.
    const Vector3D origin =
        (state.coordinateSpace == ParticleCoordinateSpace::World ? instance.world.GetTranslation() : Vector3D()) +
        instance.movementOffset;
    if (!instance.started) {
        instance.started = true;
        instance.lastSpawnOrigin = origin;
        return;
    }
    if (count == 0) {
        // Kept current even with nothing to emit, so a later spawn is not smeared over the whole
        // idle path.
        instance.lastSpawnOrigin = origin;
        return;
    }

    // New particles are not updated until the next step, so they take the first life samples
    // directly.
    const std::uint32_t startColor = state.color[0];
    const Vector2D startSize = state.size[0];
    const Vector4D startTextureTransform = state.textureTransform[0];
    const Vector2D startLocalOrigin = state.localOrigin[0];
    const Vector2D emitAngleRange = SampleTable(state.emitAngleRange, e);
    const Vector2D fullTurn(0.0f, TwoPi);
    const bool snap[3] = {state.HasFlag(ParticleEmitterFlags::SnapX), state.HasFlag(ParticleEmitterFlags::SnapY),
                          state.HasFlag(ParticleEmitterFlags::SnapZ)};

    for (std::int32_t k = 0; k < count; ++k) {
        const Vector3D base = Vector3D::Lerp(origin, instance.lastSpawnOrigin, static_cast<float>(k) * step);
        // One tilt and spin pair serves both the velocity and, when aligned, the shape offset, so
        // the two turn together.
        const float tilt = instance.RandomInRange(emitAngleRange);
        const float spin = instance.RandomInRange(fullTurn);
        Vector3D emitVelocity = ConeRotate(direction, tiltAxis, tilt, spin, direction);
        if (parentSpaceDirection)
            emitVelocity = instance.world.TransformDirection(emitVelocity);

        Vector3D shapeOffset = SampleEmitterShape(state, e, offset, instance);
        if (state.HasFlag(ParticleEmitterFlags::AlignOffsetToEmitVelocity))
            shapeOffset = ConeRotate(direction, tiltAxis, tilt, spin, shapeOffset);
        if (parentSpaceOffset)
            shapeOffset = instance.world.TransformDirection(shapeOffset);
        shapeOffset += emitVelocity.Normalized() * state.offsetAlongEmitDirection;

        // The record just past the live ones still holds the index of a free motion slot, so
        // motionIndex is read here and never assigned.
        Particle& particle = instance.particles[instance.liveCount];
        ParticleMotion& motion = instance.motions[particle.motionIndex];
        ++instance.liveCount;
        motion.age = 0.0f;
        motion.angularVelocity = 0.0f;
        motion.scaleFactor = instance.RandomInRange(SampleTable(state.initialScale, e));
        motion.frame = state.initialFrame;
        motion.lifetime = instance.RandomInRange(SampleTable(state.lifetime, e));
        // Outside World space the drift is turned by inverseWorld before being added.
        Vector3D inherited;
        if (state.HasFlag(ParticleEmitterFlags::InheritVelocity))
            inherited = state.coordinateSpace == ParticleCoordinateSpace::World
                            ? instance.movementVelocity
                            : instance.inverseWorld.TransformDirection(instance.movementVelocity);
        motion.velocity = inherited + emitVelocity * instance.RandomInRange(SampleTable(state.initialVelocity, e));

        // Replaces the colour left by the record's former particle before visibility is tested, so
        // the new one is counted correctly.
        particle.color = startColor;
        if (particle.IsVisible())
            ++instance.visibleCount;
        particle.localOrigin = startLocalOrigin;
        if (state.HasFlag(ParticleEmitterFlags::AlignToVelocity)) {
            particle.rotation = GetVelocityRotation(motion.velocity);
        } else {
            const float baseAngle = state.HasFlag(ParticleEmitterFlags::RandomInitialRotation)
                                        ? instance.RandomInRange(fullTurn)
                                        : SampleTable(state.initialRotation, e);
            particle.rotation =
                GetInitialRotation(state.rotationAlignment, shapeOffset, motion.velocity, emitVelocity, baseAngle);
        }
        // A snapped axis drops the shape and direction offsets and keeps only the sampled emitter
        // offset.
        particle.position = Vector3D(base.x + (snap[0] ? offset.x : shapeOffset.x),
                                     base.y + (snap[1] ? offset.y : shapeOffset.y),
                                     base.z + (snap[2] ? offset.z : shapeOffset.z));
        particle.size = startSize * motion.scaleFactor;
        particle.textureTransform = startTextureTransform;
        particle.SetFrameValue(ToFrameValue(state.initialFrame));
        particle.sortKey = SortKey(particle.position, cameraPosition);
    }
    // Written after the loop, which still needs the previous origin for its interpolation.
    instance.lastSpawnOrigin = origin;
}

} // namespace Kestrum
