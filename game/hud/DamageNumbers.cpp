/*
 * Turns damage amounts into flying decimal digits. Spawn splits a number, gives its digits one
 * shared launch velocity and adds them through AddDigit as two 16-byte blocks, a drawn DamageDigit
 * and an undrawn DamageDigitMotion. TickBatch, registered as the batch's callback, drops expired
 * digits from the oldest end and moves the rest. The constructor registers the batch last, because
 * it hands over raw pointers to the mesh and material made before. The launch side and the spread
 * generator are process-wide, so several instances share them.
 */
#include "game/hud/DamageNumbers.h"

#include "core/math/MathFunctions.h"
#include "core/memory/MemoryManager.h"
#include "core/settings/IniSection.h"
#include "game/settings/SettingsBase.h"
#include "platform/gfx/GfxTypes.h"
#include "render/device/EnginePrimitive.h"
#include "render/device/RenderDevice.h"
#include "render/device/VertexFormat.h"
#include "render/draw/BatchRenderer.h"
#include "render/draw/EffectManager.h"
#include "render/draw/InstanceBatch.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderSurface.h"
#include "render/draw/TextureManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace Kestrum {

namespace {

static_assert(sizeof(Vector4D) == 16, "a digit and its motion are one 16-byte block each");

// Set: the next number launches towards +X. Process-wide; it only toggles.
bool g_damageNumberLaunchRight = false;

// The launch spread's own generator (the engine's step, x * 214013 + 2531011, in [0, 1)). Numbers show only where
// a local player's hit lands, so drawing them from the shared generator would put the peers' sequences, which
// gameplay keeps alike, out of step.
std::uint32_t g_damageNumberRandomState = 1;

// Bits 16 to 30 of the new state give 0..32767, so the quotient stays below 1. From the starting
// state 1 the next is 2745024, whose upper part is 41, and the result is about 0.00125.
float DamageNumberSpread()
{
    g_damageNumberRandomState = g_damageNumberRandomState * 214013u + 2531011u;
    return static_cast<float>((g_damageNumberRandomState >> 16) & 0x7FFFu) / 32768.0f;
}

// Stream 0 carries one float per corner of the quad, stream 1 the digit's block. The offsets 0, 8
// and 12 must stay in step with DamageDigit::Write; the motion block has no element here.
const VertexElement DamageDigitElements[] = {
    {0, 0, Gfx::DeclType::Float1, 0, Gfx::DeclUsage::BlendIndices, 0},
    {1, 0, Gfx::DeclType::Float2, 0, Gfx::DeclUsage::Position, 0},
    // The scale word reaches 65535: read unsigned, the effect scales it back to whole numbers.
    {1, 8, Gfx::DeclType::UShort2N, 0, Gfx::DeclUsage::TexCoord, 0},
    {1, 12, Gfx::DeclType::Color, 0, Gfx::DeclUsage::Color, 0},
    EndVertexElement,
};

// Records are little-endian whatever the host: on a little-endian host the bytes are copied as they stand.
constexpr bool DigitHostIsLittleEndian = std::endian::native == std::endian::little;

void PutDigitU16(std::uint8_t* const bytes, const std::uint16_t value)
{
    if constexpr (DigitHostIsLittleEndian) {
        std::memcpy(bytes, &value, 2);
    } else {
        bytes[0] = static_cast<std::uint8_t>(value);
        bytes[1] = static_cast<std::uint8_t>(value >> 8);
    }
}

void PutDigitU32(std::uint8_t* const bytes, const std::uint32_t value)
{
    if constexpr (DigitHostIsLittleEndian) {
        std::memcpy(bytes, &value, 4);
    } else {
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint16_t GetDigitU16(const std::uint8_t* const bytes)
{
    if constexpr (DigitHostIsLittleEndian) {
        std::uint16_t value;
        std::memcpy(&value, bytes, 2);
        return value;
    } else {
        return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
}

std::uint32_t GetDigitU32(const std::uint8_t* const bytes)
{
    if constexpr (DigitHostIsLittleEndian) {
        std::uint32_t value;
        std::memcpy(&value, bytes, 4);
        return value;
    } else {
        std::uint32_t value = 0;
        // Widened to unsigned before the shift: a top byte of 0x80 or more, shifted by 24 as an
        // int, would reach the sign bit.
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        return value;
    }
}

void PutDigitF32(std::uint8_t* const bytes, const float value)
{
    PutDigitU32(bytes, std::bit_cast<std::uint32_t>(value));
}
float GetDigitF32(const std::uint8_t* const bytes) { return std::bit_cast<float>(GetDigitU32(bytes)); }

// One frame of a digit: its position moves by its velocity, its velocity by the frame's share of gravity, and its
// life shortens. Only the position of the digit's record changes.
inline void StepDamageDigit(Vector4D& instance, Vector4D& motion, const float frameSeconds, const Vector3D fall)
{
    // The position moves with the velocity from before this frame's gravity. With the default
    // settings, a digit launched straight up at 500 rises 10 in a 0.02 s frame, slows to 480.4 and
    // has 0.48 s left. Bytes 4 to 7 of the digit hold world Z, hence vz there; vy is kept but
    // moves nothing.
    auto* const digit = reinterpret_cast<std::uint8_t*>(&instance);
    auto* const movement = reinterpret_cast<std::uint8_t*>(&motion);
    const float vx = GetDigitF32(movement);
    const float vy = GetDigitF32(movement + 4);
    const float vz = GetDigitF32(movement + 8);
    PutDigitF32(digit, GetDigitF32(digit) + vx * frameSeconds);
    PutDigitF32(digit + 4, GetDigitF32(digit + 4) + vz * frameSeconds);
    PutDigitF32(movement, vx + fall.x);
    PutDigitF32(movement + 4, vy + fall.y);
    PutDigitF32(movement + 8, vz + fall.z);
    PutDigitF32(movement + 12, GetDigitF32(movement + 12) - frameSeconds);
}

bool IsFiniteDigitVector(const Vector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The scale as the digit stores it: x 255, truncated, held to 0..65535 (not a number gives 0).
std::uint16_t DigitScaleWord(const float scale)
{
    // Scale 1 gives 255, 1.5 gives 382, and 257 or more stays at 65535. The negated test below
    // also catches not a number, which must not reach the integer cast.
    const float scaled = scale * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 65535.0f ? std::uint16_t(65535) : static_cast<std::uint16_t>(scaled);
}

template <typename T>
void ReadFiniteDigitSetting(const IniSection& section, const char* const key, T& value)
{
    // Read into a copy, so a value refused below leaves the setting as it was.
    T read = value;
    if (!section.GetValue(String(key), read))
        return;
    if constexpr (std::is_same_v<T, float>) {
        if (!std::isfinite(read))
            return;
    } else if constexpr (std::is_same_v<T, Vector3D>) {
        if (!IsFiniteDigitVector(read))
            return;
    } else {
        if (!std::isfinite(read.x) || !std::isfinite(read.y))
            return;
    }
    value = read;
}

void ReadDigitColour(const IniSection& section, const char* const key, std::uint32_t& packed)
{
    Vector4D colour;
    if (!section.GetValue(String(key), colour))
        return;
    // One bad channel rejects the whole colour, so old and new channels never mix.
    if (std::isfinite(colour.x) && std::isfinite(colour.y) && std::isfinite(colour.z) && std::isfinite(colour.w))
        packed = PackColor(colour);
}

} // namespace

DamageNumberSettings::DamageNumberSettings()
    : effectFile(FilePath::CreateContentFilePath(String("Effects/Batch/DamageNumbers.fx")))
    , fontTextureFile(FilePath::CreateContentFilePath(String("Textures/Resources/DamageNumberFont.dds")))
{
}

void DamageNumberSettings::Read(const IniSection& section)
{
    std::uint32_t instances = 0;
    // 0 becomes 1 and 70000 becomes 65536, which keeps the constructor's cast to a signed capacity
    // exact.
    if (section.GetValue(String("MaxInstances"), instances))
        maxInstances = instances < 1 ? 1 : instances > MaxInstanceLimit ? MaxInstanceLimit : instances;
    ReadFiniteDigitSetting(section, "Gravity", gravity);
    String path;
    if (section.GetValue(String("EffectFilename"), path) && !path.IsEmpty())
        effectFile = FilePath::CreateContentFilePath(path);
    if (section.GetValue(String("FontTextureFilename"), path) && !path.IsEmpty())
        fontTextureFile = FilePath::CreateContentFilePath(path);
    ReadFiniteDigitSetting(section, "DigitSize", digitSize);
    ReadFiniteDigitSetting(section, "InitialVelocityMagnitude", launchSpeed);
    float angle = 0.0f;
    // The angle is that of the full cone, in degrees: 90 gives tan(45) = 1, the default slope, and
    // 60 gives about 0.58.
    if (section.GetValue(String("EmitConeAngle"), angle) && std::isfinite(angle))
        coneSlope = std::tan(DegreesToRadians(angle) * 0.5f);
    ReadFiniteDigitSetting(section, "Lifespan", lifespan);
    ReadDigitColour(section, "NonCritColor", normalColour);
    ReadDigitColour(section, "CritColor", criticalColour);
    ReadFiniteDigitSetting(section, "CritScaleMultiplierAdjustment", criticalScaleFactor);
    ReadFiniteDigitSetting(section, "MaxCritScaleMultiplier", criticalScaleLimit);
}

// Read, StepDamageDigit and the vertex elements use these same byte offsets; a change to one needs
// all of them.
void DamageDigit::Write(Vector4D& block) const
{
    auto* const bytes = reinterpret_cast<std::uint8_t*>(&block);
    PutDigitF32(bytes, x);
    PutDigitF32(bytes + 4, z);
    PutDigitU16(bytes + 8, scale);
    PutDigitU16(bytes + 10, digit);
    PutDigitU32(bytes + 12, colour);
}

DamageDigit DamageDigit::Read(const Vector4D& block)
{
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(&block);
    DamageDigit digit;
    digit.x = GetDigitF32(bytes);
    digit.z = GetDigitF32(bytes + 4);
    digit.scale = GetDigitU16(bytes + 8);
    digit.digit = GetDigitU16(bytes + 10);
    digit.colour = GetDigitU32(bytes + 12);
    return digit;
}

// The life sits in the last four bytes, where IsDigitAlive reads it without unpacking the
// velocity.
void DamageDigitMotion::Write(Vector4D& block) const
{
    auto* const bytes = reinterpret_cast<std::uint8_t*>(&block);
    PutDigitF32(bytes, velocity.x);
    PutDigitF32(bytes + 4, velocity.y);
    PutDigitF32(bytes + 8, velocity.z);
    PutDigitF32(bytes + 12, life);
}

DamageDigitMotion DamageDigitMotion::Read(const Vector4D& block)
{
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(&block);
    DamageDigitMotion motion;
    motion.velocity = Vector3D(GetDigitF32(bytes), GetDigitF32(bytes + 4), GetDigitF32(bytes + 8));
    motion.life = GetDigitF32(bytes + 12);
    return motion;
}

DamageNumbers::DamageNumbers(const IniSection* const section, BatchRenderer* const batches) : m_batches(batches)
{
    if (section)
        m_settings.Read(*section);
    BuildMesh();
    BuildMaterial();
    // Without a batch renderer m_batch stays null and Spawn adds nothing, while the settings and
    // the depth can still be read.
    if (!m_batches)
        return;
    InstanceBatchSettings batch;
    batch.capacity = static_cast<std::int32_t>(m_settings.maxInstances);
    batch.firstSize = 1;
    batch.secondSize = 1;
    batch.mesh = m_mesh.get();
    batch.material = m_material.Get();
    batch.update = &DamageNumbers::TickBatch;
    // TickBatch gets this address back as its user data, so the object has to stay in place for as
    // long as the batch is ticked.
    batch.userData = this;
    batch.secondInstancingValue = 2;
    m_batch = m_batches->AddBatch(HString(BatchName), batch);
}

DamageNumbers::~DamageNumbers()
{
    if (m_batches && m_batch) {
        // Names are not unique in the batch renderer: remove this one's batch by name only when it is the one found.
        if (m_batches->GetBatch(HString(BatchName)) == m_batch)
            m_batches->RemoveBatch(HString(BatchName));
    }
    m_batch = nullptr;
    // The batch was given raw pointers to the mesh and material, so both are released after the
    // step that removes it.
    m_mesh.reset();
    m_material.Reset();
}

void DamageNumbers::BuildMesh()
{
    RenderDevice* const device = GetRenderDeviceForRenderer();
    // No device leaves the mesh null; the constructor still registers the batch, so digits are
    // added and counted all the same.
    if (!device)
        return;
    m_mesh = CreateCornerQuadMesh(*device, String("DamageNumberDigit"),
                                  device->CreateVertexFormat(DamageDigitElements, 0));
}

void DamageNumbers::BuildMaterial()
{
    EffectManager* const effects = EffectManager::GetCurrent();
    if (!effects)
        return;
    const SharedPtr<Effect> effect = effects->GetEffect(EffectKey(m_settings.effectFile));
    auto* const material = new (MemoryBudgets::Rendering)
        Material(String("DamageNumberMaterial"), HString("BatchRenderer"), effect.Get());
    TextureManager* const textures = TextureManager::GetCurrent();
    material->SetTexture(HString("kestrum_FontTexture"),
                         textures ? textures->GetTexture(m_settings.fontTextureFile) : TextureHandle());
    material->SetFloat(HString("kestrum_GlobalYPosition"), m_globalY);
    material->SetVector2D(HString("kestrum_PositionScale"), m_settings.digitSize);
    MaterialLibrary* const library = MaterialLibrary::GetCurrent();
    // Later depth changes go to whatever the library returns, so that is what is kept; without a
    // library the shared pointer owns the new material directly.
    m_material = library ? library->AddMaterial(material) : SharedPtr<Material>(material);
}

void DamageNumbers::SetGlobalYPosition(const float y)
{
    if (!std::isfinite(y))
        return;
    // Stored even when there is no material, so the getter still reports the last finite depth.
    m_globalY = y;
    if (m_material)
        m_material->SetFloat(HString("kestrum_GlobalYPosition"), y);
}

void DamageNumbers::Spawn(const std::uint32_t amount, const Vector3D& position, const std::uint32_t colour,
                          const float scale, const bool showZero)
{
    // The draw and the toggle come before the position check, so a refused position or a hidden
    // zero still uses up a turn. With a draw of 0.5 to the right and slope 1, (0.5, 0, 1) is
    // normalised and scaled by 500 to about (224, 0, 447): the spread changes the direction, not
    // the speed.
    const float side = g_damageNumberLaunchRight ? 1.0f : -1.0f;
    const float x = DamageNumberSpread() * side * m_settings.coneSlope;
    const Vector3D velocity = Vector3D(x, 0.0f, 1.0f).Normalized() * m_settings.launchSpeed;
    g_damageNumberLaunchRight = !g_damageNumberLaunchRight;
    if (!IsFiniteDigitVector(position))
        return;
    const std::uint16_t scaleWord = DigitScaleWord(scale);
    if (amount > 0) {
        // The units digit stands at the given position and higher digits go towards -X. At scale 1
        // and width 20 the step is 40, so 305 at x = 100 places 5 at 100, 0 at 60 and 3 at 20.
        const float step = 2.0f * scale * m_settings.digitSize.x;
        float digitX = position.x;
        for (std::uint32_t remaining = amount; remaining > 0; remaining /= 10) {
            AddDigit(digitX, position.z, scaleWord, remaining % 10, colour, velocity);
            digitX -= step;
        }
    } else if (showZero) {
        // The loop above ends at once for 0, so a zero that is to be shown needs its own digit.
        AddDigit(position.x, position.z, scaleWord, 0, colour, velocity);
    }
}

void DamageNumbers::AddDigit(const float x, const float z, const std::uint16_t scaleWord, const std::uint32_t digit,
                             const std::uint32_t colour, const Vector3D& velocity)
{
    if (!m_batch)
        return;
    Vector4D instance;
    Vector4D motion;
    DamageDigit{x, z, scaleWord, static_cast<std::uint16_t>(digit), colour}.Write(instance);
    // Digits of one batch share the lifespan read in the constructor; TickBatch relies on this
    // when it looks for dead digits at the oldest end alone.
    DamageDigitMotion{velocity, m_settings.lifespan}.Write(motion);
    m_batch->AddInstance(&instance, &motion);
    ++m_shownDigits;
}

// A life of exactly 0 is over, and a missing motion block counts as dead.
bool DamageNumbers::IsDigitAlive(void*, const Vector4D* const motion)
{
    return motion && GetDigitF32(reinterpret_cast<const std::uint8_t*>(motion) + 12) > 0.0f;
}

void DamageNumbers::UpdateDigit(void* const userData, const float frameSeconds, Vector4D* const instance,
                                Vector4D* const motion)
{
    const auto* const self = static_cast<const DamageNumbers*>(userData);
    if (self && instance && motion)
        StepDamageDigit(*instance, *motion, frameSeconds, self->m_settings.gravity * frameSeconds);
}

// Expired digits go before the move, so one whose life runs out in this step stays in the batch
// until the next tick.
void DamageNumbers::TickBatch(InstanceBatch& batch, const float frameSeconds, void* const userData)
{
    // Every digit has the same lifespan, so the dead ones are the oldest: they go from that end.
    while (batch.GetLiveCount() > 0 && !IsDigitAlive(userData, batch.GetSecondBlocks(0)))
        batch.RemoveOldest(1);
    // The ring in order, as its two runs: from the oldest to the end of the storage, then from its start.
    const auto* const self = static_cast<const DamageNumbers*>(userData);
    if (!self)
        return;
    const Vector3D fall = self->m_settings.gravity * frameSeconds;
    const std::int32_t live = batch.GetLiveCount();
    // With capacity 100, the oldest at 90 and 30 live digits, the runs are 10 and 20; with 5 live
    // the first run holds them all and the second is skipped.
    const std::int32_t firstRun = std::min(live, batch.GetCapacity() - batch.GetOldestIndex());
    for (std::int32_t run = 0, start = 0; run < 2 && start < live; ++run) {
        const std::int32_t length = run == 0 ? firstRun : live - firstRun;
        // The blocks follow one another in memory only within a run, so the pointers are fetched
        // again for the second. The start counts from the oldest digit, not from the beginning of
        // the storage.
        Vector4D* const instances = batch.GetFirstBlocks(start);
        Vector4D* const motions = batch.GetSecondBlocks(start);
        for (std::int32_t index = 0; index < length; ++index)
            StepDamageDigit(instances[index], motions[index], frameSeconds, fall);
        start += length;
    }
}

// The flag starts out false, so the first number of the process leans towards -X.
bool DamageNumbers::IsNextLaunchToPositiveX()
{
    return g_damageNumberLaunchRight;
}

// Between ticks this can include digits whose life has ended, since TickBatch is what removes
// them.
std::uint32_t DamageNumbers::GetLiveDigitCount() const
{
    return m_batch ? static_cast<std::uint32_t>(m_batch->GetLiveCount()) : 0u;
}

} // namespace Kestrum
