#pragma once

#include "platform/anim/AnimMath.h"
#include "platform/anim/AnimMemory.h"
#include "platform/anim/AnimationSource.h"
#include "platform/anim/NetworkDef.h"

#include <cstdint>

namespace Kestrum::Anim {

class Rig;

// What a network keeps of a node after each update.
enum class OutputSemantic : std::uint32_t {
    TransformBuffer = 6,
    SampledEvents = 12,
};

// A pose: each rig bone's rotation and position relative to its parent.
struct TransformBuffer {
    std::uint32_t boneCount = 0;
    Quat* rotations = nullptr;
    Vec3* positions = nullptr;
};

struct SampledEventsBuffer {
    std::uint32_t count = 0;
    const SampledEvent* events = nullptr;
};

// Runs the tasks of a network's update: sampling animations into poses and blending them.
class DispatcherBasic {
public:
    virtual ~DispatcherBasic() = default;

    virtual void SampleAnimation(const AnimationSource* source, const Rig& rig, float time, TransformBuffer& out);
    // out = a blended towards b by weight (0 keeps a); out may be a.
    virtual void BlendPoses(const TransformBuffer& a, const TransformBuffer& b, float weight, TransformBuffer& out);

    std::uint32_t GetTaskCount() const { return m_taskCount; }

private:
    std::uint32_t m_taskCount = 0;
};

// One running copy of a network definition: control parameter values, state machine states, animation
// times, and the outputs asked for. Used by one thread at a time.
//
// An update: StartUpdate, then Update until it answers 0. A state machine first takes a forced state
// selection (switching at once), else the first transition of its current state (or from any state)
// whose request was sent since the last update or whose condition holds. A state entered starts its
// animations from the beginning. Requests are used up by the update.
class Network {
public:
    // Null when the definition's rig is not registered or the allocator has no room. The network itself
    // and its kept outputs live in the allocator's memory (which must outlive it), its tables in the
    // runtime's.
    static Network* Create(const NetworkDef& definition, DispatcherBasic& dispatcher, MemoryAllocator& allocator);
    static void Release(Network* network);

    const NetworkDef& GetNetworkDef() const { return m_definition; }
    const Rig& GetRig() const { return m_rig; }

    // Scratch memory of updates comes from here while set (else from the network's own allocator).
    void SetTempAllocator(MemoryAllocator* allocator) { m_tempAllocator = allocator; }
    void ClearTempAllocator() { m_tempAllocator = nullptr; }

    // Keeps the node's output of that kind after every update; false for a node that does not exist.
    bool KeepOutput(std::uint16_t node, OutputSemantic semantic);
    // Null until an update produced the kept output.
    const TransformBuffer* GetTransformBuffer(std::uint16_t node) const;
    const SampledEventsBuffer* GetSampledEvents(std::uint16_t node) const;

    void StartUpdate(float deltaTime, bool sampleEvents);
    // Runs the update started; answers how many steps remain (0 when done).
    std::uint32_t Update();
    std::uint32_t GetUpdateCount() const { return m_updateCount; }

    // False when the id is not a control parameter.
    bool SetControlParameter(std::uint16_t node, float value);
    bool GetControlParameter(std::uint16_t node, float& value) const;

    // The next update switches the machine to its state at that position (-1 forgets a selection not
    // yet taken). False for an id that is no state machine or a position it does not have.
    bool SetStateSelection(std::uint16_t machine, std::int32_t position);
    bool SendRequest(std::uint16_t machine, std::uint16_t request);
    // Node id of the machine's current state; InvalidId for an id that is no state machine.
    std::uint16_t GetActiveState(std::uint16_t machine) const;

    std::uint32_t GetActiveAnimationSet() const { return m_animationSet; }
    bool SetActiveAnimationSet(std::uint32_t set);

private:
    struct NodeState {
        float value = 0.0f;        // control parameter
        float time = 0.0f;         // animation
        bool fresh = true;         // animation: not advanced since it was entered
        std::int32_t current = 0;  // state machine: position of the current state
        std::int32_t previous = -1;
        float fadeTime = 0.0f;
        float fadeDuration = 0.0f;
        std::int32_t selection = -1;
        RuntimeVector<std::uint16_t> requests;
    };
    struct Output {
        std::uint16_t node = InvalidId;
        OutputSemantic semantic = OutputSemantic::TransformBuffer;
        bool valid = false;
        TransformBuffer pose;
        SampledEventsBuffer events;
    };

    Network(const NetworkDef& definition, DispatcherBasic& dispatcher, MemoryAllocator& allocator, const Rig& rig);
    ~Network();

    bool AllocatePose(TransformBuffer& pose, bool scratch);
    void EvaluateNode(std::uint16_t node, float deltaTime, float weight, TransformBuffer& out);
    void EvaluateAnimation(const NodeDef& node, NodeState& state, float deltaTime, float weight, TransformBuffer& out);
    void EvaluateStateMachine(const NodeDef& node, NodeState& state, float deltaTime, float weight,
                              TransformBuffer& out);
    void ChooseState(const NodeDef& node, NodeState& state);
    void EnterState(const NodeDef& node, NodeState& machine, std::int32_t position, float fadeDuration);
    void ResetSubtree(std::uint16_t node);
    void StoreOutputs(std::uint16_t node, const TransformBuffer& pose, std::size_t firstEvent);
    NodeState* GetState(std::uint16_t node);
    const NodeState* GetState(std::uint16_t node) const;

    const NetworkDef& m_definition;
    DispatcherBasic& m_dispatcher;
    MemoryAllocator& m_allocator;
    const Rig& m_rig;
    MemoryAllocator* m_tempAllocator = nullptr;
    RuntimeVector<NodeState> m_states; // by node position in the definition
    RuntimeVector<Output> m_outputs;
    RuntimeVector<SampledEvent> m_events;
    RuntimeVector<void*> m_scratchBlocks; // blocks of this update not taken from the temporary allocator
    std::uint32_t m_animationSet = 0;
    float m_deltaTime = 0.0f;
    bool m_sampleEvents = false;
    bool m_updateStarted = false;
    std::uint32_t m_updateCount = 0;
};

} // namespace Kestrum::Anim
