/*
 * Plays a network definition forward in time and leaves poses and events in the outputs that were
 * asked for. Update evaluates from the root down: state machines pick a state and evaluate two
 * while fading, animations advance their time and hand sampling to the dispatcher, and the
 * caller's buffer is filled on the way back up. Per-node state sits in m_states, sampled events
 * collect in one list for the whole update, and working poses are scratch memory. StartUpdate must
 * precede each Update, and the parameters, requests and selections set beforehand steer it.
 */
#include "platform/anim/Network.h"

#include "platform/anim/Rig.h"

#include <algorithm>
#include <new>

namespace Kestrum::Anim {

// An animation that is not loaded gives the rig's bind pose, so a blend further up still has a
// pose to work on.
void DispatcherBasic::SampleAnimation(const AnimationSource* const source, const Rig& rig, const float time,
                                      TransformBuffer& out)
{
    ++m_taskCount;
    if (source) {
        source->SamplePose(rig, time, out.rotations, out.positions);
        return;
    }
    for (std::uint32_t bone = 0; bone < out.boneCount; ++bone) {
        out.rotations[bone] = rig.GetBindPoseRotation(bone);
        out.positions[bone] = rig.GetBindPosePosition(bone);
    }
}

// Each bone is read before it is written, so out may share its arrays with a or b.
// EvaluateStateMachine passes its out as both b and the result, which an overriding dispatcher has
// to allow for too.
void DispatcherBasic::BlendPoses(const TransformBuffer& a, const TransformBuffer& b, const float weight,
                                 TransformBuffer& out)
{
    ++m_taskCount;
    for (std::uint32_t bone = 0; bone < out.boneCount; ++bone) {
        out.rotations[bone] = Blend(a.rotations[bone], b.rotations[bone], weight);
        out.positions[bone] = Lerp(a.positions[bone], b.positions[bone], weight);
    }
}

// The rig is looked up once here and then held by reference, so it must outlive the network, as
// must the definition and the dispatcher.
Network* Network::Create(const NetworkDef& definition, DispatcherBasic& dispatcher, MemoryAllocator& allocator)
{
    const Rig* const rig = definition.GetRig();
    if (!rig) {
        ReportWarning("a network cannot be made: its rig %u is not registered", definition.GetRigId());
        return nullptr;
    }
    void* const block = allocator.Allocate(sizeof(Network), alignof(Network));
    if (!block)
        return nullptr;
    return new (block) Network(definition, dispatcher, allocator, *rig);
}

void Network::Release(Network* const network)
{
    if (!network)
        return;
    // The allocator is fetched first because the member that refers to it is gone after the
    // destructor has run.
    MemoryAllocator& allocator = network->m_allocator;
    network->~Network();
    allocator.Free(network);
}

Network::Network(const NetworkDef& definition, DispatcherBasic& dispatcher, MemoryAllocator& allocator, const Rig& rig)
    : m_definition(definition), m_dispatcher(dispatcher), m_allocator(allocator), m_rig(rig)
{
    // The table gets its full size here and is not resized later, so the NodeState references
    // handed down through the evaluation stay valid.
    m_states.resize(definition.GetNodeCount());
    for (std::uint32_t position = 0; position < definition.GetNodeCount(); ++position)
        m_states[position].value = definition.GetNodeAt(position).defaultValue;
}

Network::~Network()
{
    for (Output& output : m_outputs) {
        m_allocator.Free(output.pose.rotations);
        m_allocator.Free(output.pose.positions);
    }
    for (void* const block : m_scratchBlocks)
        m_allocator.Free(block);
}

// Null for an id without a node; callers use that to spot an animation without a speed parameter
// or a transition without a condition parameter.
Network::NodeState* Network::GetState(const std::uint16_t node)
{
    const std::int32_t position = m_definition.GetNodePosition(node);
    return position < 0 ? nullptr : &m_states[static_cast<std::size_t>(position)];
}

const Network::NodeState* Network::GetState(const std::uint16_t node) const
{
    const std::int32_t position = m_definition.GetNodePosition(node);
    return position < 0 ? nullptr : &m_states[static_cast<std::size_t>(position)];
}

// Asking again for the same node and kind adds nothing. A pose output gets lasting arrays of its
// own here. Adding an output may move m_outputs, so fetch pointers from GetTransformBuffer and
// GetSampledEvents again afterwards.
bool Network::KeepOutput(const std::uint16_t node, const OutputSemantic semantic)
{
    if (!m_definition.GetNode(node))
        return false;
    for (const Output& output : m_outputs) {
        if (output.node == node && output.semantic == semantic)
            return true;
    }
    Output output;
    output.node = node;
    output.semantic = semantic;
    if (semantic == OutputSemantic::TransformBuffer && !AllocatePose(output.pose, false))
        return false;
    m_outputs.push_back(output);
    return true;
}

const TransformBuffer* Network::GetTransformBuffer(const std::uint16_t node) const
{
    for (const Output& output : m_outputs) {
        if (output.node == node && output.semantic == OutputSemantic::TransformBuffer && output.valid)
            return &output.pose;
    }
    return nullptr;
}

const SampledEventsBuffer* Network::GetSampledEvents(const std::uint16_t node) const
{
    for (const Output& output : m_outputs) {
        if (output.node == node && output.semantic == OutputSemantic::SampledEvents && output.valid)
            return &output.events;
    }
    return nullptr;
}

// Scratch poses try the temporary allocator first, each array on its own, and fall back to the
// network's allocator. Only the fallback blocks are listed for Update to free; the others are left
// to the temporary allocator's owner. Kept poses never use the temporary allocator, since they
// must outlast the update.
bool Network::AllocatePose(TransformBuffer& pose, const bool scratch)
{
    const std::uint32_t count = m_rig.GetBoneCount();
    const std::size_t rotationBytes = count * sizeof(Quat);
    const std::size_t positionBytes = count * sizeof(Vec3);
    void* rotations = nullptr;
    void* positions = nullptr;
    if (scratch && m_tempAllocator) {
        rotations = m_tempAllocator->Allocate(rotationBytes, 16);
        positions = m_tempAllocator->Allocate(positionBytes, 16);
    }
    if (!rotations) {
        rotations = m_allocator.Allocate(rotationBytes, 16);
        if (scratch && rotations)
            m_scratchBlocks.push_back(rotations);
    }
    if (!positions) {
        positions = m_allocator.Allocate(positionBytes, 16);
        if (scratch && positions)
            m_scratchBlocks.push_back(positions);
    }
    if (!rotations || !positions)
        return false;
    pose.boneCount = count;
    pose.rotations = static_cast<Quat*>(rotations);
    pose.positions = static_cast<Vec3*>(positions);
    return true;
}

void Network::StartUpdate(const float deltaTime, const bool sampleEvents)
{
    // A negative step counts as 0, so animation time cannot run backwards.
    m_deltaTime = deltaTime < 0.0f ? 0.0f : deltaTime;
    m_sampleEvents = sampleEvents;
    m_updateStarted = true;
}

// Does the whole update in one call and so answers 0 straight away; without a new StartUpdate
// nothing advances. If no root pose can be allocated, evaluation is skipped, yet the requests are
// still used up and the update is counted.
std::uint32_t Network::Update()
{
    if (!m_updateStarted)
        return 0;
    m_updateStarted = false;
    m_events.clear();
    TransformBuffer pose;
    if (AllocatePose(pose, true))
        EvaluateNode(m_definition.GetRootNodeID(), m_deltaTime, 1.0f, pose);
    // The event list was cleared above, so when this update sampled none, kept event outputs are
    // marked invalid and GetSampledEvents answers null.
    for (Output& output : m_outputs) {
        if (output.semantic == OutputSemantic::SampledEvents && !m_sampleEvents)
            output.valid = false;
    }
    // Machines that were not reached lose their requests too, so an old request cannot fire when
    // its machine becomes active later.
    for (NodeState& state : m_states)
        state.requests.clear();
    // The scratch poses can go only now, after StoreOutputs has copied what is kept.
    for (void* const block : m_scratchBlocks)
        m_allocator.Free(block);
    m_scratchBlocks.clear();
    ++m_updateCount;
    return 0;
}

// firstEvent marks the end of the event list before the node runs, so whatever is appended after
// it comes from the node's subtree. The node is not tested for null, because Validate has checked
// that the root and every state exist. The weight only travels with the events; poses are blended
// by the fade's share.
void Network::EvaluateNode(const std::uint16_t id, const float deltaTime, const float weight, TransformBuffer& out)
{
    const NodeDef* const node = m_definition.GetNode(id);
    NodeState* const state = GetState(id);
    const std::size_t firstEvent = m_events.size();
    if (node->type == NodeType::Animation)
        EvaluateAnimation(*node, *state, deltaTime, weight, out);
    else if (node->type == NodeType::StateMachine)
        EvaluateStateMachine(*node, *state, deltaTime, weight, out);
    // Outputs are stored at once, because the machine above may blend over this same buffer next.
    StoreOutputs(id, out, firstEvent);
}

void Network::EvaluateAnimation(const NodeDef& node, NodeState& state, const float deltaTime, const float weight,
                                TransformBuffer& out)
{
    const AnimationSource* const source = m_definition.GetAnimation(m_animationSet, node.source);
    float speed = 1.0f;
    // Without a speed parameter the animation runs at speed 1; a negative parameter value holds it
    // still.
    const NodeState* const speedState = GetState(node.speedParameter);
    if (speedState)
        speed = std::max(speedState->value, 0.0f);
    const float from = state.time;
    float to = from + deltaTime * speed;
    if (source) {
        const float duration = source->GetDuration();
        if (node.loop) {
            // A step past the end is sampled in two pieces. With duration 1.0, time 0.9 and an
            // advance of 0.3, to is 1.2: events are taken from 0.9 to 1.0, to wraps to 0.2, and
            // events from 0 to 0.2 follow.
            if (m_sampleEvents && to >= duration) {
                source->SampleEvents(from, duration, node.id, weight, m_events);
                while (to >= duration)
                    to -= duration;
                source->SampleEvents(0.0f, to, node.id, weight, m_events);
            } else {
                while (to >= duration)
                    to -= duration;
                if (m_sampleEvents)
                    source->SampleEvents(from, to, node.id, weight, m_events);
            }
        } else {
            // Time stops at the duration. From then on to equals from, so the end is not sampled
            // again on every update. The fresh flag lets a first step of zero length still sample
            // at the entry time.
            to = std::min(to, duration);
            if (m_sampleEvents && (to > from || (state.fresh && to == from)))
                source->SampleEvents(from, to, node.id, weight, m_events);
        }
    }
    state.time = to;
    state.fresh = false;
    m_dispatcher.SampleAnimation(source, m_rig, to, out);
}

// Makes at most one switch per update. A forced selection is used up and ends the search even when
// it names the current state; otherwise the transitions are tried in the definition's order and
// the first to fire wins.
void Network::ChooseState(const NodeDef& node, NodeState& state)
{
    if (state.selection >= 0) {
        const std::int32_t selection = state.selection;
        state.selection = -1;
        EnterState(node, state, selection, 0.0f);
        return;
    }
    const std::uint16_t current = node.states[static_cast<std::size_t>(state.current)];
    for (const TransitionDef& transition : node.transitions) {
        // Transitions into the current state are passed over. Otherwise one from any state whose
        // condition keeps holding would fire on each update and shut out those listed after it.
        if ((transition.from != InvalidId && transition.from != current) || transition.to == current)
            continue;
        bool fires = false;
        if (transition.request != InvalidId) {
            fires = std::find(state.requests.begin(), state.requests.end(), transition.request) != state.requests.end();
        } else {
            const NodeState* const parameter = GetState(transition.parameter);
            fires = parameter && (transition.comparison == Comparison::Less ? parameter->value < transition.threshold
                                                                            : parameter->value > transition.threshold);
        }
        if (fires) {
            EnterState(node, state, m_definition.GetStateIndex(node.id, transition.to), transition.duration);
            return;
        }
    }
}

// Entering the current state changes nothing, so its animations and a running fade go on. With a
// fade, the state being left becomes previous and keeps playing until the fade ends; a state still
// fading out from an earlier switch is dropped at once.
void Network::EnterState(const NodeDef& node, NodeState& machine, const std::int32_t position, const float fadeDuration)
{
    if (position == machine.current)
        return;
    machine.previous = fadeDuration > 0.0f ? machine.current : -1;
    machine.current = position;
    machine.fadeTime = 0.0f;
    machine.fadeDuration = fadeDuration;
    ResetSubtree(node.states[static_cast<std::size_t>(position)]);
}

// Puts the node and everything below it back to the beginning, nested machines to their first
// state. The fade times can stay, as they are not read while previous is -1. The recursion ends
// because Validate refuses machines that contain themselves.
void Network::ResetSubtree(const std::uint16_t id)
{
    const NodeDef* const node = m_definition.GetNode(id);
    NodeState* const state = GetState(id);
    if (!node || !state)
        return;
    if (node->type == NodeType::Animation) {
        state->time = 0.0f;
        state->fresh = true;
    } else if (node->type == NodeType::StateMachine) {
        state->current = 0;
        state->previous = -1;
        state->selection = -1;
        for (const std::uint16_t child : node->states)
            ResetSubtree(child);
    }
}

void Network::EvaluateStateMachine(const NodeDef& node, NodeState& state, const float deltaTime, const float weight,
                                   TransformBuffer& out)
{
    ChooseState(node, state);
    if (state.previous >= 0) {
        state.fadeTime += deltaTime;
        if (state.fadeTime >= state.fadeDuration)
            state.previous = -1;
    }
    const std::uint16_t current = node.states[static_cast<std::size_t>(state.current)];
    if (state.previous < 0) {
        EvaluateNode(current, deltaTime, weight, out);
        return;
    }
    // previous is only set with a positive duration, so this never divides by zero. With a fade of
    // 0.5 and a step of 0.1, the first update has a share of 0.2: the old state weighs 0.8 and the
    // new one 0.2.
    const float share = state.fadeTime / state.fadeDuration;
    TransformBuffer fading;
    // Without room for a second pose, the current state takes the full weight for this update
    // while the fade's clock runs on.
    if (!AllocatePose(fading, true)) {
        EvaluateNode(current, deltaTime, weight, out);
        return;
    }
    // The state being left is evaluated first, so its events come before those of the current
    // state.
    EvaluateNode(node.states[static_cast<std::size_t>(state.previous)], deltaTime, weight * (1.0f - share), fading);
    EvaluateNode(current, deltaTime, weight * share, out);
    m_dispatcher.BlendPoses(fading, out, share, out);
}

void Network::StoreOutputs(const std::uint16_t node, const TransformBuffer& pose, const std::size_t firstEvent)
{
    for (Output& output : m_outputs) {
        if (output.node != node)
            continue;
        if (output.semantic == OutputSemantic::TransformBuffer) {
            Memory::Copy(output.pose.rotations, pose.rotations, pose.boneCount * sizeof(Quat));
            Memory::Copy(output.pose.positions, pose.positions, pose.boneCount * sizeof(Vec3));
            output.valid = true;
        } else if (m_sampleEvents) {
            // Events of the node's subtree, in sampling order; they stay valid until the next update.
            output.events.count = static_cast<std::uint32_t>(m_events.size() - firstEvent);
            output.events.events = m_events.data() + firstEvent;
            output.valid = true;
        }
    }
}

// The value holds until it is set again; transitions and animation speeds read it during updates.
bool Network::SetControlParameter(const std::uint16_t node, const float value)
{
    const NodeDef* const definition = m_definition.GetNode(node);
    if (!definition || definition->type != NodeType::ControlParameter)
        return false;
    GetState(node)->value = value;
    return true;
}

bool Network::GetControlParameter(const std::uint16_t node, float& value) const
{
    const NodeDef* const definition = m_definition.GetNode(node);
    if (!definition || definition->type != NodeType::ControlParameter)
        return false;
    value = GetState(node)->value;
    return true;
}

// The range check is needed because ChooseState and EnterState index the state list with the
// stored position. A later call replaces a selection not yet taken.
bool Network::SetStateSelection(const std::uint16_t machine, const std::int32_t position)
{
    const NodeDef* const definition = m_definition.GetNode(machine);
    if (!definition || definition->type != NodeType::StateMachine || position < -1 ||
        position >= static_cast<std::int32_t>(definition->states.size()))
        return false;
    GetState(machine)->selection = position;
    return true;
}

// The request is not compared with the machine's transitions; one that none of them asks for is
// simply dropped when the update ends.
bool Network::SendRequest(const std::uint16_t machine, const std::uint16_t request)
{
    const NodeDef* const definition = m_definition.GetNode(machine);
    if (!definition || definition->type != NodeType::StateMachine || request == InvalidId)
        return false;
    GetState(machine)->requests.push_back(request);
    return true;
}

// During a fade this is already the state being entered; before the first update it is the
// machine's first state.
std::uint16_t Network::GetActiveState(const std::uint16_t machine) const
{
    const NodeDef* const definition = m_definition.GetNode(machine);
    if (!definition || definition->type != NodeType::StateMachine)
        return InvalidId;
    return definition->states[static_cast<std::size_t>(GetState(machine)->current)];
}

// Animation times are kept and each node goes on with the same source index in the new set, which
// Validate has checked against every set.
bool Network::SetActiveAnimationSet(const std::uint32_t set)
{
    if (set >= m_definition.GetNumAnimSets())
        return false;
    m_animationSet = set;
    return true;
}

} // namespace Kestrum::Anim
