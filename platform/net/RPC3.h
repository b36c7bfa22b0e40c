#pragma once

#include "platform/net/BitStream.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkIDObject.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum::Net {

class NetworkIDManager;
class Peer;
struct Packet;

// Why a received call was dropped.
enum class RPCError : std::uint8_t {
    NetworkIdManagerUnavailable = 0,
    ObjectDoesNotExist = 1,
    FunctionIndexOutOfRange = 2,
    FunctionNotRegistered = 3,
    FunctionNoLongerRegistered = 4,
    CallingCppAsC = 5,
    CallingCAsCpp = 6,
    None = 0xFF,
};

// The error's name, "RPC_ERROR_..."; null for None and unknown codes.
const char* GetRPCErrorName(std::uint8_t code);

// The remote-call plugin: a table of 256 bound handlers indexed by the one-byte call id, and message 78 that
// names its function by that byte. A call is sent in three steps: SetSendParams, SetRecipientAddress and
// SetRecipientObject, then SendCallOrSignal with the arguments' bits; a broadcast writes the header once and
// appends each recipient's tail. On receipt the target object is found by its 64-bit network id, the sender
// is checked against the installed rule, the argument length against the bits the message holds, and the
// handler runs only when it read every argument whole. Main thread only.
class RPC3 {
public:
    static constexpr std::uint32_t FunctionCount = 256;
    static constexpr std::uint32_t BindingSize = 32;

    // Reads the arguments from the stream and calls the bound function on the target; false (and nothing
    // called) when an argument could not be read whole or was refused.
    using Invoker = bool (*)(const void* binding, BitStream& arguments, void* target);
    // Whether a call with that id from that machine may run here.
    using SenderCheck = bool (*)(void* context, std::uint8_t functionId, NetworkGuid sender);
    using MissingTargetHook = void (*)(void* context, std::uint32_t lowWord, std::uint32_t highWord,
                                       std::uint8_t functionId);
    using SizeHook = void (*)(std::uint8_t functionId, std::uint32_t bits);
    using IdToName = const char* (*)(std::uint8_t id);

    struct LocalFunction {
        bool used = false;
        bool isObjectMember = true;
        Invoker invoker = nullptr;
        // The class of the objects the handler runs on; null takes any target.
        const void* targetType = nullptr;
        alignas(std::max_align_t) unsigned char binding[BindingSize] = {};
    };

    RPC3();
    ~RPC3();
    RPC3(const RPC3&) = delete;
    RPC3& operator=(const RPC3&) = delete;

    void OnAttach(Peer* peer);
    void SetNetworkIDManager(NetworkIDManager* manager) { m_networkIdManager = manager; }
    NetworkIDManager* GetNetworkIDManager() const { return m_networkIdManager; }

    // Binds the invoker with a copy of size bytes of binding under the id. False when the id is bound already
    // or the binding does not fit. With a target type, a call runs only on a target whose owner has that class
    // tag (NetworkTypeTag); any other is refused.
    bool Bind(std::uint8_t functionId, bool isObjectMember, Invoker invoker, const void* binding, std::size_t size,
              const void* targetType = nullptr);
    // Leaves the entry present with an empty handler (error 4 on receipt).
    void ClearHandler(std::uint8_t functionId);
    bool IsBound(std::uint8_t functionId) const { return m_functions[functionId].used; }
    void Clear();

    void SetSendParams(std::int32_t priority, std::int32_t reliability, std::int8_t orderingChannel);
    void SetRecipientAddress(const SystemAddress& address, bool broadcast);
    void SetRecipientObject(NetworkID id) { m_targetNetworkId = id; }
    void SetTimestamp(std::uint32_t timestamp) { m_outgoingTimestamp = timestamp; }

    // Writes the call message and sends it (see the class comment). False only for a single recipient whose
    // address is unassigned.
    bool SendCallOrSignal(std::uint8_t functionId, std::uint8_t parameterCount, const BitStream& arguments,
                          bool isCall);
    // Writes fields 1 to 8 of the call message (the header shared by every recipient).
    void WriteHeader(BitStream& stream, std::uint8_t parameterCount, bool isCall) const;
    // Appends fields 9 to 12 of one recipient.
    static void WriteTail(BitStream& stream, std::uint8_t functionId, const BitStream& arguments);

    // True when the packet was a call message (or a timestamp marker too short to hold one) and is consumed.
    bool OnReceive(const Packet& packet);
    // Handles one call message's bytes after its header; the error, None when the handler ran.
    RPCError OnRPC3Call(const Packet& packet, const std::uint8_t* data, std::uint32_t length);

    SystemAddress GetLastSenderAddress() const { return m_incomingSenderAddress; }
    NetworkGuid GetLastSenderGuid() const { return m_incomingSenderGuid; }
    std::uint32_t GetLastSenderTimestamp() const { return m_incomingTimestamp; }

    void SetIdToNameFunction(IdToName function) { m_idToName = function; }
    void SetOutgoingCallLogging(bool enabled) { m_outgoingCallLogging = enabled; }
    void SetIncomingCallLogging(bool enabled) { m_incomingCallLogging = enabled; }
    void SetMissingTargetHook(MissingTargetHook hook, void* context);
    void SetSenderCheck(SenderCheck check, void* context);
    void SetOutgoingSizeHook(SizeHook hook) { m_outgoingSizeHook = hook; }

    // Calls dropped since construction: by error code, refused by the sender rule, and malformed (a length
    // past the message's end or arguments that could not be read whole).
    std::uint32_t GetErrorCount(RPCError error) const;
    std::uint32_t GetRefusedCallCount() const { return m_refusedCalls; }
    std::uint32_t GetMalformedCallCount() const { return m_malformedCalls; }
    std::uint32_t GetHandledCallCount() const { return m_handledCalls; }

private:
    RPCError Fail(RPCError error);

    LocalFunction m_functions[FunctionCount];
    Peer* m_peer = nullptr;
    std::uint32_t m_outgoingTimestamp = 0;
    std::int32_t m_outgoingPriority = HighPriority;
    std::int32_t m_outgoingReliability = ReliableOrdered;
    std::int8_t m_outgoingOrderingChannel = 0;
    SystemAddress m_recipientAddress;
    bool m_broadcast = true;
    NetworkID m_targetNetworkId = UnassignedNetworkID;
    std::uint32_t m_incomingTimestamp = 0;
    SystemAddress m_incomingSenderAddress;
    NetworkGuid m_incomingSenderGuid;
    BitStream m_outgoing;
    NetworkIDManager* m_networkIdManager = nullptr;
    bool m_outgoingCallLogging = false;
    bool m_incomingCallLogging = false;
    SizeHook m_outgoingSizeHook = nullptr;
    IdToName m_idToName = nullptr;
    MissingTargetHook m_missingTargetHook = nullptr;
    void* m_missingTargetContext = nullptr;
    SenderCheck m_senderCheck = nullptr;
    void* m_senderCheckContext = nullptr;
    std::uint32_t m_errorCounts[7] = {};
    std::uint32_t m_refusedCalls = 0;
    std::uint32_t m_malformedCalls = 0;
    std::uint32_t m_handledCalls = 0;
};

} // namespace Kestrum::Net
