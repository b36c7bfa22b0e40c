/*
 * Builds a pass from an ini section, then runs it in two stages. Execute lets the root record its
 * draws, and ExecuteBegin later plays the children of the stream's node between selecting and
 * clearing the surface and resolving it. Problems found while reading the section are collected,
 * and a single one makes the constructor strip the pass, after which Pose and Execute skip the
 * root. A PrePose pass reaches its root through Pose instead of Execute.
 */
#include "render/draw/RenderPass.h"

#include "core/files/FilePath.h"
#include "core/settings/IniSection.h"
#include "render/device/Effect.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderTarget.h"
#include "render/draw/EffectManager.h"
#include "render/draw/IPoseable.h"
#include "render/draw/Material.h"
#include "render/draw/Renderer.h"
#include "render/draw/RenderSurface.h"

#include <cstdio>

namespace Kestrum {
namespace {

// Only ExecuteBegin writes this, and without a lock, so pass-begin commands must stay on one
// thread.
RenderPass* s_currentPass = nullptr;

bool ReadBoolKey(const IniSection& section, const char* const key)
{
    bool value = false;
    section.GetValue(String(key), value);
    return value;
}

} // namespace

RenderPass* RenderPass::GetCurrent()
{
    return s_currentPass;
}

RenderPass::RenderPass(const HString name, const IniSection& section)
    : Job(true, 2, -1, false)
    , m_name(name)
{
    // Errors are only noted here and acted on at the end, so reading goes on past the first one.
    bool invalid = false;
    Vector<String, MemoryBudgets::Rendering> words;
    if (section.GetValue(String("ClearFlags"), words)) {
        for (const String& word : words) {
            if (word.CompareASCIICaseInsensitive("Color") == 0)
                m_flags |= ClearColor;
            else if (word.CompareASCIICaseInsensitive("Depth") == 0)
                m_flags |= ClearDepth;
            else if (word.CompareASCIICaseInsensitive("Stencil") == 0)
                m_flags |= ClearStencil;
            else
                invalid = true;
        }
    }
    String text;
    if (section.GetValue(String("ClearColor"), text)) {
        // All four numbers are needed: "1 0 0" parses as three, so the default colour stays.
        float c[4] = {};
        if (std::sscanf(text.CStr(), "%f %f %f %f", &c[0], &c[1], &c[2], &c[3]) == 4)
            m_clearColor = Vector4D(c[0], c[1], c[2], c[3]);
    }
    section.GetValue(String("ClearDepth"), m_clearDepth);
    if (section.GetValue(String("ClearStencil"), text)) {
        unsigned char stencil = 0;
        if (std::sscanf(text.CStr(), "%hhu", &stencil) == 1)
            m_clearStencil = stencil;
    }
    section.GetValue(String("RenderIterationCount"), m_iterationCount);
    if (ReadBoolKey(section, "ResolveDepth"))
        m_flags |= ResolveDepth;
    static const char* const resolveKeys[] = {"ResolveTarget0", "ResolveTarget1", "ResolveTarget2", "ResolveTarget3"};
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        // The flags are consecutive bits from 0x10000 up, so slot 2 sets 0x40000. ExecuteBegin
        // tests them with the same shift.
        if (ReadBoolKey(section, resolveKeys[slot]))
            m_flags |= ResolveTarget0 << slot;
    }
    m_prePose = ReadBoolKey(section, "PrePose");
    // Not stored in the pass: it only waives the technique check further down.
    const bool perCommandTechnique = ReadBoolKey(section, "UsePerCommandEffectTechnique");

    Renderer* const renderer = Renderer::GetCurrent();
    HString rootType;
    if (renderer && section.GetValue(String("PassRootType"), rootType))
        m_root = renderer->CreatePassRoot(rootType, section, m_ownsRoot);
    // Dropping the ownership flag along with the missing root keeps the two consistent for Clear
    // and the destructor.
    if (!m_root) {
        m_ownsRoot = false;
        invalid = true;
    }
    // The effect, material, mesh and shadow target are optional, but a key that is present and
    // can't be resolved makes the pass invalid.
    if (section.GetValue(String("PassEffect"), text)) {
        EffectManager* const effects = EffectManager::GetCurrent();
        const FilePath path = FilePath::CreateContentFilePath(text);
        if (effects && path.IsValid())
            m_effect = effects->GetEffect(EffectKey(path));
        if (!m_effect.Get())
            invalid = true;
    }
    HString objectName;
    if (section.GetValue(String("PassMaterial"), objectName)) {
        m_material = renderer ? renderer->GetPassMaterial(objectName) : nullptr;
        invalid = invalid || !m_material;
    }
    if (section.GetValue(String("PassMesh"), objectName)) {
        m_mesh = renderer ? renderer->GetMesh(objectName) : nullptr;
        invalid = invalid || !m_mesh;
    }
    // Unlike the lookups around it, a surface that isn't found is no error: m_surface stays null
    // and the pass draws to the back buffer.
    if (renderer && section.GetValue(String("Surface"), objectName))
        m_surface = renderer->GetRenderSurface(objectName);
    if (section.GetValue(String("ShadowTarget"), objectName)) {
        m_shadowTarget = renderer ? renderer->GetRenderTarget(objectName) : nullptr;
        invalid = invalid || !m_shadowTarget;
    }
    section.GetValue(String("ShadowMapCount"), m_shadowMapCount);
    // A surface with no depth-stencil of its own passes this check, because SupportsStencil
    // answers true for it.
    if (m_surface && (m_flags & ClearStencil) && !m_surface->SupportsStencil())
        invalid = true;
    if (section.GetValue(String("EffectTechniques"), words)) {
        for (const String& technique : words)
            m_techniques.PushBack(HString(technique));
    }
    section.GetValue(String("PassEffectTechnique"), m_passTechnique);
    // The pass must get a technique from somewhere: the list, the single name or each command. A
    // PrePose pass is exempt.
    if (!m_prePose && !perCommandTechnique && m_techniques.IsEmpty() && m_passTechnique.IsEmpty())
        invalid = true;
    if (section.GetValue(String("PoseableGroups"), words)) {
        for (const String& tag : words)
            m_tagMask.Add(HString(tag));
    } else {
        invalid = true;
    }
    m_trackRenderStats = ReadBoolKey(section, "TrackRenderStats");
    if (invalid)
        Clear();
    else
        m_valid = true;
}

RenderPass::~RenderPass()
{
    // The wait comes first because a running Execute still uses the root and the stream, and the
    // root may be deleted below.
    WaitUntilJobIsNotRunning();
    ResetJob();
    if (m_ownsRoot)
        delete m_root;
    m_root = nullptr;
}

void RenderPass::Clear()
{
    // The flags, clear values and iteration count are not reset here and keep what was read from
    // the section.
    m_valid = false;
    m_prePose = false;
    m_stats.Clear();
    m_surface = nullptr;
    m_shadowTarget = nullptr;
    m_shadowMapCount = 0;
    m_material = nullptr;
    m_mesh = nullptr;
    m_tagMask = RenderTagMask();
    if (m_ownsRoot)
        delete m_root;
    m_root = nullptr;
    m_ownsRoot = false;
    m_name = HString();
    m_effect.Reset();
    m_passTechnique = HString();
    m_techniques.Clear();
}

HString RenderPass::GetTechniqueName() const
{
    // With both sources empty this returns the empty name, so the index below is reached only when
    // the list has an entry.
    if (!m_passTechnique.IsEmpty() || m_techniques.IsEmpty())
        return m_passTechnique;
    return m_techniques[0];
}

std::int32_t RenderPass::TakeShadowSlot()
{
    // With a count of 2, successive calls give 0, 1 and then -1, until Pose or Execute sets the
    // counter back to 0.
    if (m_shadowSlotsTaken >= m_shadowMapCount)
        return -1;
    return static_cast<std::int32_t>(m_shadowSlotsTaken++);
}

void RenderPass::Pose(const float frameSeconds)
{
    m_stats.Clear();
    m_shadowSlotsTaken = 0;
    // m_prePose splits the work: for a given pass only one of Pose and Execute gets to the root,
    // though both restart the stats and shadow slots.
    if (m_valid && m_prePose && m_root)
        m_root->Pose(frameSeconds, *this, m_tagMask, nullptr);
}

JobState RenderPass::Execute()
{
    m_stats.Clear();
    m_shadowSlotsTaken = 0;
    if (m_valid && !m_prePose && m_root)
        m_root->Render(*this, m_tagMask, nullptr);
    return JobState::Complete;
}

void RenderPass::ExecuteBegin(RenderCommandStream& stream, const RenderCommandNode& node)
{
    // Kept on the stack and put back at the end, so a pass begun while the children run gives the
    // outer one its place back.
    RenderPass* const previous = s_currentPass;
    s_currentPass = this;
    RenderDevice* const device = GetRenderDeviceForRenderer();
    const std::uint32_t clearFlags = GetClearFlags();
    // A surface without target 0 counts as the back buffer too, matching how RenderSurface::Select
    // picks its viewport.
    const bool backBuffer = !m_surface || !m_surface->GetRenderTarget(0);
    if (device) {
        device->SetRenderSurface(m_surface);
        if (backBuffer) {
            // A Direct3D 9 clear is confined to the viewport, so it is widened to the whole target
            // first. With a 1280x720 view centred in a 1280x1024 target, the bars above and below
            // are cleared as well. The normal viewport returns before the draws.
            const Viewport& full = device->GetBackBufferViewport();
            device->SetViewport(Viewport{full.targetWidth, full.targetHeight, 0, 0, full.targetWidth, full.targetHeight});
        }
        if (clearFlags != 0)
            device->Clear(clearFlags, m_clearColor, m_clearDepth, m_clearStencil);
        if (backBuffer)
            device->SetViewport(device->GetBackBufferViewport());
    }
    stream.ExecuteChildren(node);
    // Called with the same flags even when they are 0 and Clear was skipped.
    if (device)
        device->EndClear(clearFlags);
    if (m_surface) {
        // Resolving has to follow the children, whose draws fill the targets. The test runs before
        // the decrement, so the unsigned slot takes 3, 2, 1, 0 and the loop ends without using a
        // wrapped value.
        for (std::uint32_t slot = 4; slot-- > 0;) {
            if ((m_flags & (ResolveTarget0 << slot)) && m_surface->GetRenderTarget(slot))
                m_surface->GetRenderTarget(slot)->Resolve();
        }
        if ((m_flags & ResolveDepth) && m_surface->GetDepthStencilSurface())
            m_surface->GetDepthStencilSurface()->Resolve();
    }
    s_currentPass = previous;
}

} // namespace Kestrum
