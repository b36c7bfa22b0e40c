/*
 * Frames a function id, an optional target object and argument bits as one message, and turns such
 * a message back into a call of the handler bound to that id. Outgoing calls pass from
 * SendCallOrSignal through WriteHeader and WriteTail to the peer; incoming packets pass from
 * OnReceive to OnRPC3Call, which must read the fields in the order the two writers put them.
 * Priority, reliability, recipient, target and timestamp are members that a send picks up, so they
 * have to be set before it. Incoming failures end up in counters, not with the caller of
 * OnReceive.
 */
#include "platform/net/RPC3.h"

#include "platform/net/NetworkIDManager.h"
#include "platform/net/Peer.h"

#include <cstdio>
#include <cstring>

namespace Kestrum::Net {

namespace {

// Indexed by the error code, so the order of the names is part of their meaning.
const char* const ErrorNames[] = {
    "RPC_ERROR_NETWORK_ID_MANAGER_UNAVAILABLE", "RPC_ERROR_OBJECT_DOES_NOT_EXIST",
    "RPC_ERROR_FUNCTION_INDEX_OUT_OF_RANGE",    "RPC_ERROR_FUNCTION_NOT_REGISTERED",
    "RPC_ERROR_FUNCTION_NO_LONGER_REGISTERED",  "RPC_ERROR_CALLING_CPP_AS_C",
    "RPC_ERROR_CALLING_C_AS_CPP",
};

void LogCall(const char* direction, RPC3::IdToName idToName, const std::uint8_t functionId,
             const std::uint32_t bits)
{
    std::printf("Kestrum: remote call %s %s (%u bits)\n", direction, idToName ? idToName(functionId) : "?", bits);
}

} // namespace

const char* GetRPCErrorName(const std::uint8_t code)
{
    // With seven names, code 6 gives the last one and code 7 gives null.
    return code < sizeof(ErrorNames) / sizeof(ErrorNames[0]) ? ErrorNames[code] : nullptr;
}

RPC3::RPC3() = default;

RPC3::~RPC3()
{
    Clear();
}

void RPC3::OnAttach(Peer* const peer)
{
    m_peer = peer;
    // Until a new recipient is set, a send that is not a broadcast returns false.
    m_recipientAddress = UnassignedSystemAddress;
    m_incomingSenderAddress = UnassignedSystemAddress;
    m_targetNetworkId = UnassignedNetworkID;
}

bool RPC3::Bind(const std::uint8_t functionId, const bool isObjectMember, const Invoker invoker,
                const void* const binding, const std::size_t size, const void* const targetType)
{
    LocalFunction& entry = m_functions[functionId];
    // An id can be bound once. It stays taken after ClearHandler, and only Clear frees it.
    if (entry.used || size > BindingSize)
        return false;
    entry.used = true;
    entry.isObjectMember = isObjectMember;
    entry.invoker = invoker;
    entry.targetType = targetType;
    if (size > 0)
        std::memcpy(entry.binding, binding, size);
    return true;
}

void RPC3::ClearHandler(const std::uint8_t functionId)
{
    // The entry stays marked as used, so a later call reports FunctionNoLongerRegistered instead
    // of FunctionNotRegistered.
    m_functions[functionId].invoker = nullptr;
}

void RPC3::Clear()
{
    for (LocalFunction& entry : m_functions)
        entry = LocalFunction();
    m_outgoing.Reset();
}

void RPC3::SetSendParams(const std::int32_t priority, const std::int32_t reliability,
                         const std::int8_t orderingChannel)
{
    m_outgoingPriority = priority;
    m_outgoingReliability = reliability;
    m_outgoingOrderingChannel = orderingChannel;
}

// The address has two meanings: without broadcast it is the one receiver, with broadcast it is the
// one machine left out.
void RPC3::SetRecipientAddress(const SystemAddress& address, const bool broadcast)
{
    m_recipientAddress = address;
    m_broadcast = broadcast;
}

void RPC3::SetMissingTargetHook(const MissingTargetHook hook, void* const context)
{
    m_missingTargetHook = hook;
    m_missingTargetContext = context;
}

void RPC3::SetSenderCheck(const SenderCheck check, void* const context)
{
    m_senderCheck = check;
    m_senderCheckContext = context;
}

void RPC3::WriteHeader(BitStream& stream, const std::uint8_t parameterCount, const bool isCall) const
{
    // Zero means no timestamp: the prefix is then left out, and the receiver sees 0.
    if (m_outgoingTimestamp != 0) {
        stream.Write(MessageId::Timestamp);
        stream.Write(m_outgoingTimestamp);
    }
    stream.Write(MessageId::RemoteCall);
    stream.Write(parameterCount);
    // A signal never carries a target, even when one is set.
    const bool hasTarget = m_targetNetworkId != UnassignedNetworkID && isCall;
    stream.Write(hasTarget);
    if (hasTarget)
        stream.Write(m_targetNetworkId);
    stream.Write(isCall);
    stream.AlignWriteToByteBoundary();
}

// The exact bit count travels, but the arguments go as whole bytes: 13 bits are announced as 13
// and followed by 16. OnRPC3Call needs the count to cut the padding off again.
void RPC3::WriteTail(BitStream& stream, const std::uint8_t functionId, const BitStream& arguments)
{
    stream.Write(functionId);
    stream.WriteCompressed(arguments.GetNumberOfBitsUsed());
    stream.AlignWriteToByteBoundary();
    stream.WriteBits(arguments.GetData(), arguments.GetNumberOfBytesUsed() * 8);
}

// False means only that no recipient was set for a single send. True does not promise delivery: a
// broadcast with nobody connected, or a send without a peer, returns true as well.
bool RPC3::SendCallOrSignal(const std::uint8_t functionId, const std::uint8_t parameterCount,
                            const BitStream& arguments, const bool isCall)
{
    m_outgoing.Reset();
    WriteHeader(m_outgoing, parameterCount, isCall);
    // Marks the end of the header, which a broadcast writes once and shares between all receivers.
    const std::uint32_t headerBits = m_outgoing.GetNumberOfBitsUsed();
    const auto send = [&] {
        if (m_outgoingCallLogging)
            LogCall("to", m_idToName, functionId, m_outgoing.GetNumberOfBitsUsed());
        if (m_peer == nullptr)
            return;
        const NetworkGuid guid = m_peer->GetGuidFromSystemAddress(m_recipientAddress);
        m_peer->Send(m_outgoing, static_cast<PacketPriority>(m_outgoingPriority),
                     static_cast<PacketReliability>(m_outgoingReliability),
                     static_cast<std::uint8_t>(m_outgoingOrderingChannel), guid, false);
    };

    if (m_broadcast) {
        std::uint32_t total = 0;
        const std::uint32_t slots = m_peer ? m_peer->GetMaximumNumberOfPeers() : 0;
        for (std::uint32_t slot = 0; slot < slots; ++slot) {
            const SystemAddress address = m_peer->GetSystemAddressFromIndex(slot);
            // Free slots give an unassigned address and are skipped along with the excluded
            // machine.
            if (!address.IsAssigned() || address == m_recipientAddress)
                continue;
            WriteTail(m_outgoing, functionId, arguments);
            // Counts the whole message for each receiver: 120 bits to three machines reach the
            // size hook as one report of 360.
            total += m_outgoing.GetNumberOfBitsUsed();
            if (m_outgoingCallLogging)
                LogCall("to", m_idToName, functionId, m_outgoing.GetNumberOfBitsUsed());
            const NetworkGuid guid = m_peer->GetGuidFromSystemAddress(address);
            m_peer->Send(m_outgoing, static_cast<PacketPriority>(m_outgoingPriority),
                         static_cast<PacketReliability>(m_outgoingReliability),
                         static_cast<std::uint8_t>(m_outgoingOrderingChannel), guid, false);
            // Drops the tail but keeps the header; without this the second machine would get two
            // tails.
            m_outgoing.SetWriteOffset(headerBits);
        }
        if (m_outgoingSizeHook && total > 0)
            m_outgoingSizeHook(functionId, total);
        return true;
    }
    if (!m_recipientAddress.IsAssigned())
        return false;
    WriteTail(m_outgoing, functionId, arguments);
    if (m_outgoingSizeHook)
        m_outgoingSizeHook(functionId, m_outgoing.GetNumberOfBitsUsed());
    send();
    return true;
}

// True means the packet belonged to this layer, even if its call was malformed or refused; false
// leaves it to other readers.
bool RPC3::OnReceive(const Packet& packet)
{
    if (packet.length == 0 || packet.data == nullptr)
        return false;
    std::uint32_t header = 1;
    std::uint32_t timestamp = 0;
    std::uint8_t messageId = packet.data[0];
    if (messageId == MessageId::Timestamp) {
        // The id and the four timestamp bytes take up five, so a message needs a sixth to name its
        // real id.
        if (packet.length <= 5)
            return true;
        BitStream stamp(packet.data + 1, 4, false);
        stamp.Read(timestamp);
        messageId = packet.data[5];
        header = 6;
    }
    if (messageId != MessageId::RemoteCall)
        return false;
    // Stored before the call runs, so that they describe the current sender while its handler
    // executes.
    m_incomingTimestamp = timestamp;
    m_incomingSenderAddress = packet.systemAddress;
    m_incomingSenderGuid = packet.guid;
    OnRPC3Call(packet, packet.data + header, packet.length - header);
    return true;
}

RPCError RPC3::Fail(const RPCError error)
{
    ++m_errorCounts[static_cast<std::uint8_t>(error)];
    return error;
}

RPCError RPC3::OnRPC3Call(const Packet& packet, const std::uint8_t* const data, const std::uint32_t length)
{
    BitStream message(data, length, false);
    std::uint8_t parameterCount = 0;
    bool hasTarget = false;
    if (!message.Read(parameterCount) || !message.Read(hasTarget)) {
        ++m_malformedCalls;
        return RPCError::None;
    }
    void* target = nullptr;
    const void* targetType = nullptr;
    if (hasTarget) {
        NetworkID targetId = 0;
        if (!message.Read(targetId)) {
            ++m_malformedCalls;
            return RPCError::None;
        }
        if (m_networkIdManager == nullptr)
            return Fail(RPCError::NetworkIdManagerUnavailable);
        target = m_networkIdManager->GetObjectFromID(targetId, targetType);
        if (target == nullptr) {
            // Reads on just far enough to tell the hook which function was meant. The hook gets
            // the id in halves, low first: 0x0000000500000007 arrives as 7 and 5.
            bool isCall = false;
            std::uint8_t functionId = 0;
            message.Read(isCall);
            message.AlignReadToByteBoundary();
            if (!message.Read(functionId)) {
                ++m_malformedCalls;
                return RPCError::None;
            }
            if (m_missingTargetHook)
                m_missingTargetHook(m_missingTargetContext, static_cast<std::uint32_t>(targetId),
                                    static_cast<std::uint32_t>(targetId >> 32), functionId);
            return Fail(RPCError::ObjectDoesNotExist);
        }
    }
    bool isCall = false;
    std::uint8_t functionId = 0;
    std::uint32_t argumentBits = 0;
    if (!message.Read(isCall)) {
        ++m_malformedCalls;
        return RPCError::None;
    }
    message.AlignReadToByteBoundary();
    if (!message.Read(functionId) || !message.ReadCompressed(argumentBits)) {
        ++m_malformedCalls;
        return RPCError::None;
    }
    message.AlignReadToByteBoundary();
    // The length is the sender's word: the bytes must be in the message before any is copied.
    if (argumentBits > message.GetNumberOfUnreadBits()) {
        ++m_malformedCalls;
        return RPCError::None;
    }
    // Signals are parsed and checked like calls, but run no handler.
    if (!isCall)
        return RPCError::None;

    const LocalFunction& entry = m_functions[functionId];
    if (!entry.used)
        return Fail(RPCError::FunctionNotRegistered);
    // The kind is checked before the invoker, so a cleared id called the wrong way reports the
    // mismatch.
    if (entry.isObjectMember && target == nullptr)
        return Fail(RPCError::CallingCppAsC);
    if (!entry.isObjectMember && target != nullptr)
        return Fail(RPCError::CallingCAsCpp);
    if (entry.invoker == nullptr)
        return Fail(RPCError::FunctionNoLongerRegistered);
    // Judges the GUID the packet came with, not anything written in the message.
    if (m_senderCheck && !m_senderCheck(m_senderCheckContext, functionId, packet.guid)) {
        ++m_refusedCalls;
        return RPCError::None;
    }

    // A handler runs only on an object of its own class, whatever id the sender named.
    if (entry.targetType != nullptr && (target == nullptr || !IsNetworkTypeOrDerived(targetType, entry.targetType))) {
        ++m_refusedCalls;
        return RPCError::None;
    }
    // The read position was just aligned, so dividing by 8 is exact. For 13 bits, (13 + 7) / 8
    // takes two bytes.
    BitStream arguments(message.GetData() + message.GetReadOffset() / 8, (argumentBits + 7) / 8, true);
    // Sets the end back to the announced count, so the padding bits do not pass for arguments.
    arguments.SetWriteOffset(argumentBits);
    // Logs the argument bits only, while the sending side logs the whole message, so the two
    // figures differ for the same call.
    if (m_incomingCallLogging)
        LogCall("from", m_idToName, functionId, argumentBits);
    // An invoker that returns false counts the call as malformed, not as handled.
    if (!entry.invoker(entry.binding, arguments, target)) {
        ++m_malformedCalls;
        return RPCError::None;
    }
    ++m_handledCalls;
    return RPCError::None;
}

std::uint32_t RPC3::GetErrorCount(const RPCError error) const
{
    const auto code = static_cast<std::uint8_t>(error);
    // Codes outside the seven counted errors give 0 instead of reading past the counters.
    return code < 7 ? m_errorCounts[code] : 0;
}

} // namespace Kestrum::Net
