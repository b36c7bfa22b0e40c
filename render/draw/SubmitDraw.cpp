/*
 * Turns a draw request into a chain of command nodes in a pass's stream, and holds the callbacks
 * that run when the stream is executed. SubmitDraw makes each node the child of the one before it,
 * so outer commands set the broad state and the leaf issues the device draw. A callback reads its
 * node's data word, changes device or effect state and then runs its children. Callbacks hand
 * state down through file-level variables, so an effect must be set above the camera, material and
 * technique nodes that use it.
 */
#include "render/draw/SubmitDraw.h"

#include "core/math/Matrix4D.h"
#include "render/device/Effect.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderTarget.h"
#include "render/device/VertexFormat.h"
#include "render/draw/IPoseable.h"
#include "render/draw/Material.h"
#include "render/draw/Mesh.h"
#include "render/draw/RenderPass.h"
#include "render/draw/RenderSurface.h"

#include <cstring>

namespace Kestrum {
namespace {

// Execution state shared by the callbacks below. It has meaning only while the children of the
// command that set it are running.
Effect* s_currentEffect = nullptr;
Material* s_currentMaterial = nullptr;
const IPoseable* s_currentViewer = nullptr;
// The effect pass now open; the draw helpers commit it right before they call the device.
EffectPass s_currentEffectPass;
// Zero means that no instancing is active, and SetInstancing relies on this to tell an outer count
// from none.
std::uint16_t s_instanceCount = 0;
std::uint16_t s_secondInstancingValue = 0;

// A node carries a single integer word, so pointers travel through it as integers. The node keeps
// no type: FromData must name the type that the submitting side passed to ToData.
template <typename T>
std::uintptr_t ToData(T* const object)
{
    return reinterpret_cast<std::uintptr_t>(object);
}

template <typename T>
T* FromData(const RenderCommandNode& node)
{
    return reinterpret_cast<T*>(node.data);
}

HString TechniqueFromData(const RenderCommandNode& node)
{
    HString name;
    // The name's bytes are copied out of the data word itself, so an HString wider than the word
    // would make the copy read past it.
    static_assert(sizeof(HString) <= sizeof(std::uintptr_t));
    std::memcpy(static_cast<void*>(&name), &node.data, sizeof(HString));
    return name;
}

std::uintptr_t TechniqueToData(const HString name)
{
    // Zeroed first, so that bytes which a smaller HString does not fill have a fixed value and the
    // same name bytes give the same word.
    std::uintptr_t data = 0;
    std::memcpy(&data, static_cast<const void*>(&name), sizeof(HString));
    return data;
}

// Runs the node's children once for each pass of the current effect: with two passes, one draw
// below is issued twice. Without an effect, or when Begin yields no pass, the children do not run
// at all.
void RunEffectPasses(RenderCommandStream& stream, const RenderCommandNode& node)
{
    if (!s_currentEffect)
        return;
    EffectPass pass = s_currentEffect->Begin();
    if (!pass)
        return;
    // Effects can nest, since SubmitDraw may put a record's Technique below the pass's own.
    // Restoring the saved pass lets the outer effect's remaining draws commit their own pass
    // again.
    const EffectPass saved = s_currentEffectPass;
    while (pass) {
        pass.BeginPass();
        s_currentEffectPass = pass;
        stream.ExecuteChildren(node);
        pass.EndPass();
        pass = pass.Next();
    }
    // Ends the same effect that was begun, because a SetEffect node among the children puts the
    // outer effect back before it returns.
    s_currentEffect->End();
    s_currentEffectPass = saved;
}

// Selects the node's technique on the current effect. When the effect has no technique of that (non-empty)
// name and onlyIfPresent is set, nothing is selected and the answer is false.
bool SelectTechniqueOf(const RenderCommandNode& node, const bool onlyIfPresent)
{
    // True without an effect is harmless to Technique, as RunEffectPasses then returns at once.
    if (!s_currentEffect)
        return true;
    const HString name = TechniqueFromData(node);
    const auto technique = s_currentEffect->GetTechniqueHandle(name);
    if (onlyIfPresent && !technique && !name.IsEmpty())
        return false;
    s_currentEffect->SetTechnique(technique);
    return true;
}

void DrawGroup(const MeshPrimitiveGroup& group)
{
    RenderDevice* const device = GetRenderDeviceForRenderer();
    if (!device)
        return;
    // A record's ApplyMaterial node sits below Technique and so can change parameters after
    // BeginPass; the commit therefore comes last before the draw.
    s_currentEffectPass.Commit();
    const std::uint32_t type = static_cast<std::uint32_t>(group.GetPrimitiveType());
    if (group.GetIndexBuffer()) {
        device->DrawIndexedPrimitive(type, 0, group.GetMinVertexIndex(), group.GetVertexCount(), 0,
                                     group.GetPrimitiveCount());
    } else {
        // Without an index buffer the group's lowest vertex index serves as the start vertex.
        device->DrawPrimitive(type, group.GetMinVertexIndex(),
                              group.GetPrimitiveCount());
    }
}

// Instanced counterpart of DrawGroup. It has no unindexed branch, so the group needs an index
// buffer, and the counts come from the SetInstancing node above it.
void DrawGroupInstanced(const MeshPrimitiveGroup& group)
{
    RenderDevice* const device = GetRenderDeviceForRenderer();
    if (!device)
        return;
    s_currentEffectPass.Commit();
    device->DrawIndexedPrimitiveInstanced(static_cast<std::uint32_t>(group.GetPrimitiveType()), 0,
                                          group.GetMinVertexIndex(), group.GetVertexCount(), 0,
                                          group.GetPrimitiveCount(),
                                          s_instanceCount, s_secondInstancingValue);
}

// Fills the effect's camera and screen parameters. The size comes from render target 0 of the
// current pass's surface, or else from the back buffer viewport.
void SetCameraParameters(Effect& effect, const IPoseable& viewer)
{
    float width = 0.0f;
    float height = 0.0f;
    const RenderPass* const pass = RenderPass::GetCurrent();
    const RenderSurface* const surface = pass ? pass->GetSurface() : nullptr;
    if (surface && surface->GetRenderTarget(0)) {
        width = static_cast<float>(surface->GetRenderTarget(0)->GetWidth());
        height = static_cast<float>(surface->GetRenderTarget(0)->GetHeight());
    } else if (const RenderDevice* const device = GetRenderDeviceForRenderer()) {
        width = static_cast<float>(device->GetBackBufferViewport().width);
        height = static_cast<float>(device->GetBackBufferViewport().height);
    }
    // Both sizes are divisors below, so a missing or empty target counts as 1 by 1.
    if (width <= 0.0f)
        width = 1.0f;
    if (height <= 0.0f)
        height = 1.0f;
    const Matrix4D& projection = viewer.GetProjectionMatrix();
    const Matrix4D& view = viewer.GetViewMatrix();
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    Matrix4D::GetNearFarFromProjection(projection, nearPlane, farPlane);
    const RenderScene* const scene = RenderScene::GetCurrent();
    const Vector4D ambient = scene ? scene->GetAmbientLight() : Vector4D(0.0f, 0.0f, 0.0f, 0.0f);
    const float ambientColor[4] = {ambient.x, ambient.y, ambient.z, ambient.w};
    // Function statics, so the names are built on the first call and reused by later ones.
    static const HString ambientName("kestrum_AmbientLight");
    static const HString focalName("kestrum_CameraFocalRatiosAndNearFar");
    static const HString screenName("kestrum_ScreenDimensions");
    static const HString derivationsName("kestrum_ScreenAndCameraDerivations");
    static const HString projectionName("kestrum_Projection");
    static const HString viewName("kestrum_View");
    static const HString viewInverseName("kestrum_ViewInv");
    static const HString viewProjectionName("kestrum_ViewProjection");
    const float p11 = projection.GetElement(1, 1);
    // A zero element gives 0 here instead of a division by zero.
    const float inverseP11 = p11 != 0.0f ? 1.0f / p11 : 0.0f;
    effect.SetColor4(ambientName, ambientColor);
    // For a 1600 by 800 target and a projection element (1, 1) of 2, the inverse is 0.5 and the
    // aspect ratio 2, so the vector starts with 1.0 and 0.5, followed by the near and far
    // distances.
    effect.SetVector4D(focalName, Vector4D((width / height) * inverseP11, inverseP11, nearPlane, farPlane));
    // The last two values are minus half a pixel as a fraction of the target: -0.0003125 and
    // -0.000625 for 1600 by 800. The next vector holds the positive halves shifted by 0.5.
    effect.SetVector4D(screenName, Vector4D(width, height, -0.5f / width, -0.5f / height));
    effect.SetVector4D(derivationsName, Vector4D(0.5f / width + 0.5f, 0.5f / height + 0.5f, -farPlane,
                                                 farPlane != 0.0f ? -1.0f / farPlane : 0.0f));
    effect.SetMatrix4D(projectionName, projection);
    effect.SetMatrix4D(viewName, view);
    effect.SetMatrix4D(viewInverseName, view.Inverse());
    effect.SetMatrix4D(viewProjectionName, viewer.GetViewProjectionMatrix());
}

} // namespace

namespace RenderCommands {

Effect* GetCurrentEffect() { return s_currentEffect; }
Material* GetCurrentMaterial() { return s_currentMaterial; }
const IPoseable* GetCurrentViewer() { return s_currentViewer; }
std::uint16_t GetCurrentInstanceCount() { return s_instanceCount; }
// A custom command placed above SetInstancing can set a non-zero count, run its children and
// repeat for the next chunk. It must set the count back to 0 afterwards, since SetInstancing
// leaves a count it did not set.
void SetCurrentInstanceCount(std::uint16_t count) { s_instanceCount = count; }

// The node holds a bare pointer, so the pass must still exist when the stream runs.
void BeginPass(RenderCommandStream& stream, RenderCommandNode& node)
{
    FromData<RenderPass>(node)->ExecuteBegin(stream, node);
}

// Clears with the depth flag alone before any child draws. The node's data word, a technique
// index, is not read here.
void ClearShadowDepth(RenderCommandStream& stream, RenderCommandNode& node)
{
    const RenderPass* const pass = RenderPass::GetCurrent();
    RenderDevice* const device = GetRenderDeviceForRenderer();
    if (pass && device)
        device->Clear(RenderPass::ClearDepth, pass->GetClearColor(), pass->GetClearDepth(), pass->GetClearStencil());
    stream.ExecuteChildren(node);
}

// Restores the outer effect after the children, so a record's effect can nest inside the pass's
// effect without changing it for later siblings.
void SetEffect(RenderCommandStream& stream, RenderCommandNode& node)
{
    Effect* const previous = s_currentEffect;
    s_currentEffect = FromData<Effect>(node);
    stream.ExecuteChildren(node);
    s_currentEffect = previous;
}

// Writes the parameters only when an effect is current, which is why SubmitDraw adds this node
// below SetEffect. A null viewer leaves the effect untouched, and children then see no current
// viewer.
void CameraParameters(RenderCommandStream& stream, RenderCommandNode& node)
{
    const IPoseable* const viewer = FromData<IPoseable>(node);
    if (s_currentEffect && viewer)
        SetCameraParameters(*s_currentEffect, *viewer);
    const IPoseable* const previous = s_currentViewer;
    s_currentViewer = viewer;
    stream.ExecuteChildren(node);
    s_currentViewer = previous;
}

void ApplyMaterial(RenderCommandStream& stream, RenderCommandNode& node)
{
    s_currentMaterial = FromData<Material>(node);
    // Parameters go to whichever effect is current at this moment; a SetEffect further down does
    // not receive them.
    if (s_currentMaterial && s_currentEffect)
        s_currentMaterial->ApplyParameters(*s_currentEffect);
    stream.ExecuteChildren(node);
    s_currentMaterial = nullptr;
}

void Technique(RenderCommandStream& stream, RenderCommandNode& node)
{
    // An effect without the named technique would run whichever technique it last had: it draws nothing.
    if (SelectTechniqueOf(node, true))
        RunEffectPasses(stream, node);
}

// Selects without running passes, so a RunPasses node has to follow below it. Unlike Technique, it
// goes on to its children even when the effect lacks the named technique.
void SelectTechnique(RenderCommandStream& stream, RenderCommandNode& node)
{
    SelectTechniqueOf(node, false);
    stream.ExecuteChildren(node);
}

void RunPasses(RenderCommandStream& stream, RenderCommandNode& node)
{
    RunEffectPasses(stream, node);
}

// The format stays set on the device after the children return; the next SetVertexFormat node
// replaces it.
void SetVertexFormat(RenderCommandStream& stream, RenderCommandNode& node)
{
    if (RenderDevice* const device = GetRenderDeviceForRenderer())
        device->SetVertexFormat(FromData<VertexFormat>(node));
    stream.ExecuteChildren(node);
}

void SetStreamSource(RenderCommandStream& stream, RenderCommandNode& node)
{
    VertexBuffer* const buffer = FromData<VertexBuffer>(node);
    // Binds stream 0 from offset 0 with the buffer's own stride. A null buffer is passed on with
    // stride 0.
    if (RenderDevice* const device = GetRenderDeviceForRenderer())
        device->SetStreamSource(0, buffer, 0, buffer ? buffer->GetStride() : 0);
    stream.ExecuteChildren(node);
}

void SetIndices(RenderCommandStream& stream, RenderCommandNode& node)
{
    // The data word holds the primitive group, not the index buffer; a null group clears the
    // device's indices.
    const MeshPrimitiveGroup* const group = FromData<const MeshPrimitiveGroup>(node);
    if (RenderDevice* const device = GetRenderDeviceForRenderer())
        device->SetIndices(group ? group->GetIndexBuffer() : nullptr);
    stream.ExecuteChildren(node);
}

// Unpacks two 16-bit values from the data word: the count in the low half, the second value in the
// high half. For example, 196613 is 3 * 65536 + 5 and gives count 5 and second value 3.
void SetInstancing(RenderCommandStream& stream, RenderCommandNode& node)
{
    const auto value = static_cast<std::uint32_t>(node.data);
    if (s_instanceCount == 0) {
        s_instanceCount = static_cast<std::uint16_t>(value & 0xFFFF);
        s_secondInstancingValue = static_cast<std::uint16_t>(value >> 16);
        stream.ExecuteChildren(node);
        s_instanceCount = 0;
        s_secondInstancingValue = 0;
    } else {
        // An outer command already set a count, such as one chunk of a larger batch, so that count
        // is kept and only the second value is taken from the node.
        s_secondInstancingValue = static_cast<std::uint16_t>(value >> 16);
        stream.ExecuteChildren(node);
        s_secondInstancingValue = 0;
    }
}

void Draw(RenderCommandStream&, RenderCommandNode& node)
{
    if (const MeshPrimitiveGroup* const group = FromData<const MeshPrimitiveGroup>(node))
        DrawGroup(*group);
}

// A leaf that binds the group's indices and draws, for chains without a separate SetIndices node.
// Children are not run, and a null group leaves the device untouched.
void SetIndicesAndDraw(RenderCommandStream&, RenderCommandNode& node)
{
    const MeshPrimitiveGroup* const group = FromData<const MeshPrimitiveGroup>(node);
    if (!group)
        return;
    if (RenderDevice* const device = GetRenderDeviceForRenderer())
        device->SetIndices(group->GetIndexBuffer());
    DrawGroup(*group);
}

void DrawInstanced(RenderCommandStream&, RenderCommandNode& node)
{
    if (const MeshPrimitiveGroup* const group = FromData<const MeshPrimitiveGroup>(node))
        DrawGroupInstanced(*group);
}

void SetIndicesAndDrawInstanced(RenderCommandStream&, RenderCommandNode& node)
{
    const MeshPrimitiveGroup* const group = FromData<const MeshPrimitiveGroup>(node);
    if (!group)
        return;
    if (RenderDevice* const device = GetRenderDeviceForRenderer())
        device->SetIndices(group->GetIndexBuffer());
    DrawGroupInstanced(*group);
}

} // namespace RenderCommands

// Chooses how a draw's nodes enter the stream from the pass's tags. The transparent test comes
// first, so a pass tagged both Transparent and Sprite gets InsertSorted.
DrawInsertFunction GetDrawInsertFunction(const RenderTagMask passTags)
{
    static const RenderTagMask transparent = RenderTagMask::FromName(HString("Transparent"));
    static const RenderTagMask sorted = [] {
        RenderTagMask mask;
        mask.Add(HString("Sprite"));
        mask.Add(HString("Particles"));
        mask.Add(HString("Opaque"));
        mask.Add(HString("GBuffer"));
        return mask;
    }();
    if (passTags.Intersects(transparent))
        return &RenderCommandStream::InsertSorted;
    if (passTags.Intersects(sorted))
        return &RenderCommandStream::AddSortedChild;
    return &RenderCommandStream::AddChild;
}

void SubmitPassTarget(RenderPass& pass)
{
    // Same parent, callback, data and key as the first node of SubmitDraw.
    pass.GetCommandStream().AddChild(0, &RenderCommands::BeginPass, ToData(&pass), 0.0f);
}

// Only pointers and plain values from the record go into the nodes, so the record may be discarded
// after the call, but the objects it points to must last until the stream has run.
void SubmitDraw(const DrawRecord& record, RenderPass& pass)
{
    using namespace RenderCommands;
    RenderCommandStream& stream = pass.GetCommandStream();
    std::uint16_t node = stream.AddChild(0, &BeginPass, ToData(&pass), 0.0f);
    Material* const passMaterial = pass.GetMaterial();
    const bool useRecordTechnique = (record.flags & DrawRecord::UseRecordTechnique) != 0;
    HString technique = pass.GetTechniqueName();
    // The pass's technique name wins. With the flag set, a pass naming "Depth" and a record naming
    // "Lit" give "Depth", and the record's name counts only when the pass has none.
    if (useRecordTechnique && technique.IsEmpty())
        technique = record.technique;

    // Draws group 0 of the pass's own mesh with the pass's effect. The record supplies just the
    // viewer, custom command, instancing and perhaps the technique; its effect, material, buffers
    // and sort key are ignored.
    if (record.flags & DrawRecord::UsePassGeometry) {
        const Mesh* const mesh = pass.GetMesh();
        const MeshPrimitiveGroup* const group = mesh ? mesh->GetPrimitiveGroup(0) : nullptr;
        // The BeginPass node is already in the stream, so the pass still begins although nothing
        // is drawn.
        if (!group)
            return;
        node = stream.AddChild(node, &SetVertexFormat, ToData(mesh->GetVertexFormat()), 0.0f);
        node = stream.AddChild(node, &SetStreamSource, ToData(mesh->GetVertexBuffer().Get()), 0.0f);
        node = stream.AddChild(node, &SetIndices, ToData(group), 0.0f);
        node = stream.AddChild(node, &SetEffect, ToData(pass.GetEffect()), 0.0f);
        node = stream.AddChild(node, &CameraParameters, ToData(record.viewer), 0.0f);
        if (passMaterial)
            node = stream.AddChild(node, &ApplyMaterial, ToData(passMaterial), 0.0f);
        // Here the custom command sits above RunPasses and runs once around all effect passes. In
        // the record path below it sits under Technique and runs again for each pass.
        if (record.customCommand)
            node = stream.AddChild(node, record.customCommand, record.customCommandData, 0.0f);
        node = stream.AddChild(node, &SelectTechnique, TechniqueToData(technique), 0.0f);
        node = stream.InsertFirst(node, &RunPasses, 0);
        if (record.instanceCount > 0) {
            node = stream.InsertFirst(node, &SetInstancing,
                                      (static_cast<std::uintptr_t>(record.secondInstancingValue) << 16) |
                                          record.instanceCount);
            stream.InsertFirst(node, &DrawInstanced, ToData(group));
        } else {
            stream.InsertFirst(node, &Draw, ToData(group));
        }
        return;
    }

    const DrawInsertFunction add = GetDrawInsertFunction(pass.GetTagMask());
    const float key = record.sortKey;
    std::int32_t techniqueIndex = 0;
    static const RenderTagMask shadowSource = RenderTagMask::FromName(HString("ShadowSource"));
    if (pass.GetTagMask().Intersects(shadowSource) && record.viewer &&
        record.viewer->GetShadowTechniqueIndex(techniqueIndex)) {
        // A negative index must become 0 before the unsigned cast further down, where -1 would
        // turn into 4294967295 and fail the size check.
        techniqueIndex = techniqueIndex < 0 ? 0 : techniqueIndex;
        node = stream.AddChild(node, &ClearShadowDepth, static_cast<std::uintptr_t>(techniqueIndex), key);
    } else {
        // Resets the index in case GetShadowTechniqueIndex wrote to it before answering false.
        techniqueIndex = 0;
    }
    if (pass.GetEffect()) {
        node = stream.AddChild(node, &SetEffect, ToData(pass.GetEffect()), key);
        // When the record brings its own effect, the camera parameters and the pass material go to
        // that effect further down, not to the pass's effect.
        if (!record.effect) {
            node = (stream.*add)(node, &CameraParameters, ToData(record.viewer), key);
            if (passMaterial)
                node = (stream.*add)(node, &ApplyMaterial, ToData(passMaterial), key);
        }
        // SetEffect and Technique for the pass's effect use AddChild whatever the tags are; the
        // nodes below them use the chosen insert function.
        node = stream.AddChild(node, &Technique, TechniqueToData(technique), key);
    }
    node = (stream.*add)(node, &SetVertexFormat, ToData(record.vertexFormat), key);
    if (record.effect) {
        node = (stream.*add)(node, &SetEffect, ToData(record.effect), key);
        node = (stream.*add)(node, &CameraParameters, ToData(record.viewer), key);
        if (passMaterial)
            node = (stream.*add)(node, &ApplyMaterial, ToData(passMaterial), key);
        // The record's own technique applies if flagged. Otherwise the index picks from the pass's
        // list: index 2 takes the third of three names, while with only two names the technique
        // name stays empty.
        HString recordTechnique;
        if (useRecordTechnique)
            recordTechnique = record.technique;
        else if (static_cast<std::uint32_t>(techniqueIndex) < pass.GetEffectTechniques().GetSize())
            recordTechnique = pass.GetEffectTechniques()[static_cast<std::uint32_t>(techniqueIndex)];
        node = (stream.*add)(node, &Technique, TechniqueToData(recordTechnique), key);
    }
    // Comes below the pass material, so the record's parameters are applied later, to the same
    // effect.
    if (record.material)
        node = (stream.*add)(node, &ApplyMaterial, ToData(record.material), key);
    node = (stream.*add)(node, &SetStreamSource, ToData(record.vertexBuffer), key);
    if (record.customCommand)
        node = (stream.*add)(node, record.customCommand, record.customCommandData, key);
    // Packs the pair the way SetInstancing unpacks it. The cast widens the second value before the
    // shift, and a count of 0 selects the plain draw.
    if (record.instanceCount > 0) {
        node = (stream.*add)(node, &SetInstancing,
                             (static_cast<std::uintptr_t>(record.secondInstancingValue) << 16) | record.instanceCount,
                             key);
        (stream.*add)(node, &SetIndicesAndDrawInstanced, ToData(record.drawData), key);
    } else {
        (stream.*add)(node, &SetIndicesAndDraw, ToData(record.drawData), key);
    }
}

} // namespace Kestrum
