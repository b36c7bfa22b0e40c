/*
 * Turns a network's text into a checked definition and holds the animations loaded for it. Locate
 * reads line by line, sets aside what refers to nodes by path, resolves that once all nodes are
 * known, and validates the whole, so that running networks can follow node ids without testing
 * them. Nodes are stored in text order beside an index from id to position, which the lookups
 * share. Animations arrive later, one set at a time, through the library's file hooks, and need
 * the rig to be registered by then.
 */
#include "platform/anim/NetworkDef.h"

#include "platform/anim/AnimationSource.h"
#include "platform/anim/Library.h"
#include "platform/anim/Rig.h"
#include "platform/anim/TextReader.h"

#include <new>
#include <string_view>

namespace Kestrum::Anim {

namespace {

// The limit of InvalidId - 1 keeps the marker for no node from being read as a real id. On failure
// id is left as it was.
bool ParseNodeId(const TextReader& reader, const std::uint32_t index, std::uint16_t& id)
{
    std::uint64_t value = 0;
    if (!reader.ReadUnsigned(index, InvalidId - 1, value))
        return false;
    id = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

// Reading fills the node table, resolving links the nodes, and validating checks the result; each
// step relies on the one before being complete. A failure in any of them discards the half-built
// definition and gives null, so callers never get a partial network.
NetworkDef* NetworkDef::Locate(const char* const text, const std::size_t size)
{
    if (!Library::AreNodeTypesRegistered()) {
        ReportWarning("a network was read before the runtime's node types were registered");
        return nullptr;
    }
    NetworkDef* const definition = new (Memory::AllocateOrDie(sizeof(NetworkDef), alignof(NetworkDef))) NetworkDef();
    TextReader reader(text, size);
    RuntimeVector<RuntimeVector<RuntimeString>> lateLines;
    bool ok = true;
    while (ok && reader.NextLine())
        ok = definition->ReadLine(reader, lateLines);
    const std::uint32_t lineNumber = reader.GetLineNumber();
    for (std::size_t index = 0; ok && index < lateLines.size(); ++index)
        ok = definition->ResolveTransition(lateLines[index]);
    if (!ok || !definition->Validate()) {
        ReportWarning("network text is faulty%s at line %u", ok ? " (a reference or the root)" : "", lineNumber);
        Dislocate(definition);
        return nullptr;
    }
    // The table of loaded animations has the same shape as the sets, with null for not loaded, so
    // one pair of set and index addresses both.
    definition->m_loadedAnimations.resize(definition->m_animationSets.size());
    for (std::size_t set = 0; set < definition->m_animationSets.size(); ++set)
        definition->m_loadedAnimations[set].assign(definition->m_animationSets[set].size(), nullptr);
    return definition;
}

void NetworkDef::Dislocate(NetworkDef* const definition)
{
    if (!definition)
        return;
    definition->~NetworkDef();
    Memory::Free(definition);
}

// Takes one line by its keyword and token count. A keyword with the wrong count falls through to
// the node part at the end and is refused there. A false answer stops the reading.
bool NetworkDef::ReadLine(const TextReader& reader, RuntimeVector<RuntimeVector<RuntimeString>>& lateLines)
{
    const std::uint32_t count = reader.GetTokenCount();
    if (reader.Is(0, "rig") && count == 2) {
        std::uint64_t id = 0;
        if (m_hasRig || !reader.ReadUnsigned(1, 0xFFFFFFFFu, id))
            return false;
        m_rigId = static_cast<std::uint32_t>(id);
        m_hasRig = true;
        return true;
    }
    if (reader.Is(0, "animationset") && count >= 2) {
        std::uint64_t set = 0;
        // Sets must be numbered from 0 without gaps, since the number is their position: after
        // sets 0 and 1 only 2 is accepted.
        if (!reader.ReadUnsigned(1, 0xFFFF, set) || set != m_animationSets.size())
            return false;
        RuntimeVector<std::uint32_t> animations;
        for (std::uint32_t index = 2; index < count; ++index) {
            std::uint64_t id = 0;
            if (!reader.ReadUnsigned(index, 0xFFFFFFFFu, id))
                return false;
            animations.push_back(static_cast<std::uint32_t>(id));
        }
        m_animationSets.push_back(animations);
        return true;
    }
    if ((reader.Is(0, "request") || reader.Is(0, "event")) && count == 3) {
        std::uint64_t id = 0;
        const bool isRequest = reader.Is(0, "request");
        // Request ids stay below InvalidId because transitions hold them in 16 bits and use
        // InvalidId for no request; event ids may use all 32 bits.
        if (!reader.ReadUnsigned(1, isRequest ? InvalidId - 1 : 0xFFFFFFFFu, id))
            return false;
        RuntimeVector<NamedId>& list = isRequest ? m_requests : m_events;
        for (const NamedId& named : list) {
            // An id may appear once in its list. Names must be unique only for requests, which are
            // looked up by name; events are looked up by id and may share one.
            if (named.id == id || (isRequest && named.name == reader.GetToken(2)))
                return false;
        }
        NamedId named;
        named.id = static_cast<std::uint32_t>(id);
        named.name.assign(reader.GetToken(2));
        list.push_back(named);
        return true;
    }
    if (reader.Is(0, "root") && count == 2)
        return m_root == InvalidId && ParseNodeId(reader, 1, m_root);
    // Transitions name nodes by path, and those may be defined further down. The tokens are copied
    // into strings because the reader moves on before they are used.
    if (reader.Is(0, "transition")) {
        RuntimeVector<RuntimeString> tokens;
        for (std::uint32_t index = 0; index < count; ++index)
            tokens.emplace_back(reader.GetToken(index));
        lateLines.push_back(tokens);
        return true;
    }

    // Every remaining kind of line defines a node as keyword, id and path. Both id and path must
    // be new, so each lookup has at most one match.
    NodeDef node;
    if (count < 3 || !ParseNodeId(reader, 1, node.id) || GetNode(node.id))
        return false;
    node.path.assign(reader.GetToken(2));
    if (GetNodeIDFromPathName(node.path.c_str()) != InvalidId)
        return false;
    if (reader.Is(0, "controlparameter") && count == 4) {
        node.type = NodeType::ControlParameter;
        if (!reader.ReadFloat(3, node.defaultValue))
            return false;
    } else if (reader.Is(0, "animation") && count >= 4) {
        node.type = NodeType::Animation;
        std::uint64_t source = 0;
        if (!reader.ReadUnsigned(3, 0xFFFF, source))
            return false;
        // This is a position within an animation set, not an animation id, so the same node plays
        // a different animation when the active set changes.
        node.source = static_cast<std::uint32_t>(source);
        for (std::uint32_t index = 4; index < count; ++index) {
            const std::string_view option = reader.GetToken(index);
            if (option == "loop") {
                node.loop = true;
            } else if (option.substr(0, 6) == "speed=" && option.size() > 6) {
                // Resolved with the transitions, once every node is known.
                RuntimeVector<RuntimeString> tokens;
                // Builds a line of its own for ResolveTransition: on node 4, speed=rate becomes
                // the tokens speed, 4 and rate. The node goes by its id, already parsed above, and
                // the parameter by its path.
                tokens.emplace_back("speed");
                tokens.emplace_back(reader.GetToken(1));
                tokens.emplace_back(option.substr(6));
                lateLines.push_back(tokens);
            } else {
                return false;
            }
        }
    } else if (reader.Is(0, "statemachine") && count >= 4) {
        node.type = NodeType::StateMachine;
        for (std::uint32_t index = 3; index < count; ++index) {
            std::uint16_t state = InvalidId;
            if (!ParseNodeId(reader, index, state))
                return false;
            // Only the form of the id is checked here, so a machine may list states that are
            // defined after it.
            node.states.push_back(state);
        }
    } else {
        return false;
    }
    // The index grows to reach the highest id seen, with -1 for ids without a node. If the first
    // node has id 7, the index gets 8 entries and entry 7 holds position 0.
    if (m_nodeIndex.size() <= node.id)
        m_nodeIndex.resize(node.id + 1u, -1);
    m_nodeIndex[node.id] = static_cast<std::int32_t>(m_nodes.size());
    m_nodes.push_back(node);
    return true;
}

// Handles both kinds of late line, told apart by the first token. Transitions are added to their
// machine in text order, which is the order a running network tries them in. Pointers to nodes are
// stable here, as no nodes are added any more.
bool NetworkDef::ResolveTransition(const RuntimeVector<RuntimeString>& tokens)
{
    if (tokens[0] == "speed") {
        std::uint64_t id = 0;
        TextReader idReader(tokens[1].data(), tokens[1].size());
        idReader.NextLine();
        // The result is not tested because ReadLine has already parsed this same token as a node
        // id.
        idReader.ReadUnsigned(0, InvalidId - 1, id);
        NodeDef* const node = FindNode(static_cast<std::uint16_t>(id));
        const std::uint16_t parameter = GetNodeIDFromPathName(tokens[2].c_str());
        const NodeDef* const parameterNode = GetNode(parameter);
        if (!node || !parameterNode || parameterNode->type != NodeType::ControlParameter)
            return false;
        node->speedParameter = parameter;
        return true;
    }
    // transition <machine> <from|*> <to> request <name> [seconds]
    // transition <machine> <from|*> <to> when <parameter> <|> <value> [seconds]
    if (tokens.size() < 6)
        return false;
    NodeDef* const machine = FindNode(GetNodeIDFromPathName(tokens[1].c_str()));
    if (!machine || machine->type != NodeType::StateMachine)
        return false;
    TransitionDef transition;
    // With * from keeps its default, and a running network takes InvalidId there as any state. A
    // path that is unknown also gives InvalidId, but the state check below refuses it, so a
    // misspelt name cannot turn into any state.
    if (tokens[2] != "*") {
        transition.from = GetNodeIDFromPathName(tokens[2].c_str());
        if (GetStateIndex(machine->id, transition.from) < 0)
            return false;
    }
    transition.to = GetNodeIDFromPathName(tokens[3].c_str());
    // Guarantees that the state index looked up when the transition fires is a valid position.
    if (GetStateIndex(machine->id, transition.to) < 0)
        return false;
    // next is the first token after the condition, 6 for a request and 8 for a comparison.
    std::size_t next = 0;
    if (tokens[4] == "request") {
        transition.request = GetMessageIDFromMessageName(tokens[5].c_str());
        if (transition.request == InvalidId)
            return false;
        next = 6;
    } else if (tokens[4] == "when" && tokens.size() >= 8) {
        transition.parameter = GetNodeIDFromPathName(tokens[5].c_str());
        const NodeDef* const parameter = GetNode(transition.parameter);
        if (!parameter || parameter->type != NodeType::ControlParameter)
            return false;
        if (tokens[6] == "<")
            transition.comparison = Comparison::Less;
        else if (tokens[6] == ">")
            transition.comparison = Comparison::Greater;
        else
            return false;
        TextReader valueReader(tokens[7].data(), tokens[7].size());
        if (!valueReader.NextLine() || !valueReader.ReadFloat(0, transition.threshold))
            return false;
        next = 8;
    } else {
        return false;
    }
    // What is left may only be a single fade time that is not negative. A request line with 7
    // tokens has next at 6, and 6 + 1 equals 7, so it passes; an eighth token would be refused.
    if (next < tokens.size()) {
        TextReader durationReader(tokens[next].data(), tokens[next].size());
        if (next + 1 != tokens.size() || !durationReader.NextLine() || !durationReader.ReadFloat(0, transition.duration) ||
            transition.duration < 0.0f)
            return false;
    }
    machine->transitions.push_back(transition);
    return true;
}

// Checks what single lines cannot: that a rig and at least one animation set are given, that the
// root and all states exist and can produce a pose, and that each animation's source lies within
// every set, so a network can change sets at will.
bool NetworkDef::Validate() const
{
    if (!m_hasRig || m_animationSets.empty() || !GetNode(m_root) || GetNode(m_root)->type == NodeType::ControlParameter)
        return false;
    for (const NodeDef& node : m_nodes) {
        if (node.type == NodeType::Animation) {
            for (const RuntimeVector<std::uint32_t>& set : m_animationSets) {
                if (node.source >= set.size())
                    return false;
            }
        }
        for (const std::uint16_t state : node.states) {
            const NodeDef* const stateNode = GetNode(state);
            if (!stateNode || stateNode->type == NodeType::ControlParameter || state == node.id)
                return false;
        }
    }
    // A state machine may not hold itself further down: evaluation follows the states.
    for (const NodeDef& node : m_nodes) {
        // Walks everything below the node. If 1 holds 2 and 2 holds 1, the walk from 1 takes 2,
        // adds 1, meets its own start and refuses the text. The counter ends a walk caught in a
        // loop that does not pass through its start; a node reached by several paths counts each
        // time. Children cannot be null, as the loop above has checked them.
        RuntimeVector<std::uint16_t> pending(node.states.begin(), node.states.end());
        std::uint32_t visited = 0;
        while (!pending.empty()) {
            const std::uint16_t id = pending.back();
            pending.pop_back();
            if (id == node.id || ++visited > 65536)
                return false;
            const NodeDef* const child = GetNode(id);
            pending.insert(pending.end(), child->states.begin(), child->states.end());
        }
    }
    return true;
}

// Fills only the empty slots, so calling it again retries what failed before and leaves the rest
// alone. A single animation that fails is reported and stays null, and the answer is still true;
// false means an unknown set or a missing rig.
bool NetworkDef::LoadAnimations(const std::uint32_t set, void* const userData)
{
    if (set >= m_animationSets.size())
        return false;
    const Rig* const rig = GetRig();
    if (!rig) {
        ReportWarning("the network's rig %u is not registered; its animations are not loaded", m_rigId);
        return false;
    }
    // From here on GetRig answers with this pointer instead of asking the registry.
    m_rig = rig;
    const AnimationFileHooks& hooks = Library::GetAnimationFileHooks();
    for (std::size_t index = 0; index < m_animationSets[set].size(); ++index) {
        AnimationSource*& loaded = m_loadedAnimations[set][index];
        if (loaded || !hooks.load)
            continue;
        loaded = hooks.load(m_animationSets[set][index], userData);
        if (loaded)
            loaded->BindToRig(*rig);
        else
            ReportWarning("animation %u of set %u could not be loaded", m_animationSets[set][index], set);
    }
    return true;
}

// The slots are emptied even when no unload hook is set. Networks that still use the set then get
// null from GetAnimation and show the bind pose.
void NetworkDef::UnloadAnimations(const std::uint32_t set, void* const userData)
{
    if (set >= m_animationSets.size())
        return;
    const AnimationFileHooks& hooks = Library::GetAnimationFileHooks();
    for (AnimationSource*& loaded : m_loadedAnimations[set]) {
        if (loaded && hooks.unload)
            hooks.unload(userData, loaded);
        loaded = nullptr;
    }
}

const AnimationSource* NetworkDef::GetAnimation(const std::uint32_t set, const std::uint32_t source) const
{
    if (set >= m_loadedAnimations.size() || source >= m_loadedAnimations[set].size())
        return nullptr;
    return m_loadedAnimations[set][source];
}

// Until LoadAnimations has stored the rig, each call asks the registry, so the rig may be
// registered after the network was read. Null while it is not.
const Rig* NetworkDef::GetRig() const
{
    if (m_rig)
        return m_rig;
    return static_cast<const Rig*>(Manager::GetAsset(m_rigId, AssetType::Rig));
}

// A linear search comparing whole paths; callers that need a node often should keep the id.
std::uint16_t NetworkDef::GetNodeIDFromPathName(const char* const path) const
{
    if (!path)
        return InvalidId;
    for (const NodeDef& node : m_nodes) {
        if (node.path == path)
            return node.id;
    }
    return InvalidId;
}

std::uint16_t NetworkDef::GetMessageIDFromMessageName(const char* const name) const
{
    if (!name)
        return InvalidId;
    for (const NamedId& request : m_requests) {
        if (request.name == name)
            return static_cast<std::uint16_t>(request.id);
    }
    return InvalidId;
}

// The name belongs to the definition, so the pointer must not be used after Dislocate.
const char* NetworkDef::GetEventName(const std::uint32_t eventId) const
{
    for (const NamedId& event : m_events) {
        if (event.id == eventId)
            return event.name.c_str();
    }
    return nullptr;
}

// The pointer leads into m_nodes, which grows while the text is read, so it should not be held
// across ReadLine calls.
const NodeDef* NetworkDef::GetNode(const std::uint16_t id) const
{
    if (id >= m_nodeIndex.size() || m_nodeIndex[id] < 0)
        return nullptr;
    return &m_nodes[static_cast<std::size_t>(m_nodeIndex[id])];
}

// Casting const away is sound because this method is not const itself and the node belongs to this
// definition.
NodeDef* NetworkDef::FindNode(const std::uint16_t id)
{
    return const_cast<NodeDef*>(GetNode(id));
}

// Gives the position that SetStateSelection and a running machine's current state use. -1 stands
// both for an id that is no state machine and for a state the machine does not have.
std::int32_t NetworkDef::GetStateIndex(const std::uint16_t machine, const std::uint16_t state) const
{
    const NodeDef* const node = GetNode(machine);
    if (!node || node->type != NodeType::StateMachine)
        return -1;
    for (std::size_t index = 0; index < node->states.size(); ++index) {
        if (node->states[index] == state)
            return static_cast<std::int32_t>(index);
    }
    return -1;
}

} // namespace Kestrum::Anim
