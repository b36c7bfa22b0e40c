#pragma once

#include "platform/anim/AnimMemory.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum::Anim {

class AnimationSource;
class Rig;

constexpr std::uint16_t InvalidId = 0xFFFF;

enum class NodeType : std::uint32_t {
    ControlParameter = 0,
    Animation = 1,
    StateMachine = 2,
};

enum class Comparison : std::uint32_t {
    Less = 0,
    Greater = 1,
};

// A state machine's way from one state to another. A request transition fires when the request was
// sent since the last update; a condition transition while the control parameter compares true.
struct TransitionDef {
    std::uint16_t from = InvalidId; // InvalidId: from any state
    std::uint16_t to = InvalidId;
    std::uint16_t request = InvalidId;
    std::uint16_t parameter = InvalidId;
    Comparison comparison = Comparison::Greater;
    float threshold = 0.0f;
    float duration = 0.0f; // cross-fade seconds; 0 switches at once
};

struct NodeDef {
    std::uint16_t id = InvalidId;
    NodeType type = NodeType::ControlParameter;
    RuntimeString path;
    // Control parameter: its value until set.
    float defaultValue = 0.0f;
    // Animation: which animation of the active set, whether it loops, and the control parameter (if
    // any) that scales its speed.
    std::uint32_t source = 0;
    bool loop = false;
    std::uint16_t speedParameter = InvalidId;
    // State machine: its states (node ids; the first is where it starts) and transitions.
    RuntimeVector<std::uint16_t> states;
    RuntimeVector<TransitionDef> transitions;
};

// A network description (asset type 0). Text form, one line an item; node ids are 0 to 65534, names
// are single tokens and the paths of nodes are unique:
//   rig <rig asset id>
//   animationset <set index> <animation id>...          (sets 0, 1, ... in order)
//   controlparameter <node id> <path> <default value>
//   animation <node id> <path> <source index in the set> [loop] [speed=<control parameter path>]
//   statemachine <node id> <path> <state node id>...     (the first state is the starting one)
//   request <request id> <name>
//   event <event id> <name>
//   transition <machine path> <from state path or *> <to state path> request <request name> [<seconds>]
//   transition <machine path> <from state path or *> <to state path> when <parameter path> <|> <value> [<seconds>]
//   root <node id>
// Lines may refer to nodes and requests declared further down.
class NetworkDef {
public:
    // Null, with a warning, for a faulty text, or before the library's node types are registered.
    static NetworkDef* Locate(const char* text, std::size_t size);
    static void Dislocate(NetworkDef* definition);

    std::uint32_t GetNumAnimSets() const { return static_cast<std::uint32_t>(m_animationSets.size()); }
    // Asks the library's animation-file hook for each animation of the set (passing userData) and binds
    // it to the network's rig; false when the rig is not registered or the set does not exist. An
    // animation the hook cannot give stays missing; nodes playing it hold the bind pose.
    bool LoadAnimations(std::uint32_t set, void* userData);
    // Hands each loaded animation of the set back through the unload hook.
    void UnloadAnimations(std::uint32_t set, void* userData);
    // Null when not loaded.
    const AnimationSource* GetAnimation(std::uint32_t set, std::uint32_t source) const;

    std::uint32_t GetRigId() const { return m_rigId; }
    // The rig found when the animations were loaded (or looked up now in the registry); may be null.
    const Rig* GetRig() const;

    std::uint16_t GetRootNodeID() const { return m_root; }
    // InvalidId when not found.
    std::uint16_t GetNodeIDFromPathName(const char* path) const;
    std::uint16_t GetMessageIDFromMessageName(const char* name) const;
    // Null when the definition names no events, or not this one.
    const char* GetEventName(std::uint32_t eventId) const;
    bool HasEventNames() const { return !m_events.empty(); }
    // Null for an id without a node.
    const NodeDef* GetNode(std::uint16_t id) const;
    std::uint32_t GetNodeCount() const { return static_cast<std::uint32_t>(m_nodes.size()); }
    const NodeDef& GetNodeAt(std::uint32_t position) const { return m_nodes[position]; }
    // Position of the node in the definition (0 to GetNodeCount - 1); -1 for an id without a node.
    std::int32_t GetNodePosition(std::uint16_t id) const { return id < m_nodeIndex.size() ? m_nodeIndex[id] : -1; }
    // Position of the state among the machine's states; -1 when it is not one of them.
    std::int32_t GetStateIndex(std::uint16_t machine, std::uint16_t state) const;

private:
    struct NamedId {
        std::uint32_t id = 0;
        RuntimeString name;
    };

    bool ReadLine(const class TextReader& reader, RuntimeVector<RuntimeVector<RuntimeString>>& lateLines);
    bool ResolveTransition(const RuntimeVector<RuntimeString>& tokens);
    bool Validate() const;
    NodeDef* FindNode(std::uint16_t id);

    RuntimeVector<NodeDef> m_nodes;
    RuntimeVector<std::int32_t> m_nodeIndex; // position in m_nodes by node id, -1 for none
    RuntimeVector<NamedId> m_requests;
    RuntimeVector<NamedId> m_events;
    RuntimeVector<RuntimeVector<std::uint32_t>> m_animationSets;
    RuntimeVector<RuntimeVector<AnimationSource*>> m_loadedAnimations;
    std::uint32_t m_rigId = 0;
    bool m_hasRig = false;
    const Rig* m_rig = nullptr;
    std::uint16_t m_root = InvalidId;
};

} // namespace Kestrum::Anim
