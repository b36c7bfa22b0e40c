// Remote calls and replication against plain baselines in the same run:
// - CallRPC with 0, 3 and 8 arguments to 1 and 3 machines on 127.0.0.1 (settings lookup, argument encoding,
//   one header and a tail per recipient, the send), against building the same bytes in a byte vector and
//   sending them;
// - receiving a call message (header, target lookup, id lookup, sender rule, argument copy and decode, the
//   handler), against decoding the same fields by hand and calling the handler directly;
// - the replication tick of 500 sets of 10 floats to 3 machines, one variable in ten changing per tick,
//   against writing every variable of every set unconditionally;
// - a replication message dispatched to its set through the id table, against every set testing the id.
#include "bench/RatioReporter.h"
#include "core/events/GameEventManager.h"
#include "core/settings/IniFile.h"
#include "online/NetworkManager.h"
#include "online/NetworkValues.h"
#include "online/ReplicatedVariableSet.h"
#include "platform/net/NetworkIDManager.h"
#include "platform/net/Peer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Kestrum;

// A host manager with raw peers connected to it on loopback; Drain keeps every queue short.
class Network {
public:
    // The event manager exists before the host is created, and the settings are loaded before the
    // server starts. Port 0 leaves the choice of a free port to the system, so the peers ask the
    // host for the number it got.
    explicit Network(int machines)
    {
        GameEventManager::Create();
        host = std::make_unique<NetworkManager>();
        host->Initialize();
        IniFile settings;
        // Three clients is the largest machine count the benchmarks ask for; a larger count needs
        // a higher limit here.
        settings.ParseText(String("[Online]\nMaxClients=3\n"), String("online.ini"), false);
        host->LoadSettings(settings);
        host->SetPort(0);
        host->StartServer();
        for (int i = 0; i < machines; ++i) {
            peers.push_back(std::make_unique<Net::Peer>());
            peers.back()->Startup(1, 0);
            // The peer takes over the host's build version before it connects, so both ends carry
            // the same one.
            peers.back()->SetBuildVersion(host->GetPeer()->GetBuildVersion());
            peers.back()->Connect("127.0.0.1", host->GetListeningPort(), 3, 500, 1, false);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Connections come about while the host is updated and the peers receive, so the wait has
        // to call Drain itself. After ten seconds it gives up and goes on with the connections it
        // has; with 0 machines it ends at once.
        while (host->GetConnectionCount() < static_cast<std::uint32_t>(machines) &&
               std::chrono::steady_clock::now() < deadline) {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        object.SetNetworkIDManager(host->GetNetworkIDManager());
        // The hand-built messages carry this number as their target, so it must stay 5000 in both
        // places.
        object.SetNetworkID(5000);
    }

    ~Network()
    {
        // The peers close first, then the host goes, and the event manager last, the reverse of
        // the order in the constructor.
        for (auto& peer : peers)
            peer->Shutdown(0);
        peers.clear();
        host.reset();
        GameEventManager::Destroy();
    }

    void Drain()
    {
        host->Update(0.0f);
        for (auto& peer : peers) {
            // Received packets are thrown away, each handed back to the peer that supplied it.
            // Without this the messages sent by the benchmarks would collect in the queues.
            while (Net::Packet* packet = peer->Receive())
                peer->DeallocatePacket(packet);
        }
    }

    std::unique_ptr<NetworkManager> host;
    std::vector<std::unique_ptr<Net::Peer>> peers;
    Net::NetworkIDObject object;
};

// MSB-first bits into a byte vector: the baseline's hand-built message.
class ByteWriter {
public:
    void Bits(std::uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            // A new zero byte is added when the bit count is a multiple of 8, so setting the 1
            // bits is enough. Writing 5 in 3 bits to an empty writer gives 0xA0 and used = 3.
            if ((used & 7) == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= static_cast<std::uint8_t>(0x80 >> (used & 7));
            ++used;
        }
    }
    // Little-endian bytes, MSB-first bits within each.
    void Value(std::uint64_t value, int byteCount)
    {
        // 5000 is 0x1388, so in two bytes it is written as 0x88, then 0x13.
        for (int i = 0; i < byteCount; ++i)
            Bits((value >> (8 * i)) & 0xFF, 8);
    }
    // Moves the count alone, for example from 82 to 88. The skipped bits are already zero in the
    // last byte, and the next write adds a new one.
    void Align() { used = (used + 7) & ~7u; }
    void Compressed(std::uint32_t value)
    {
        // Works down from the top byte. A zero byte costs a single 1 bit; the first other byte
        // writes a 0 bit and the remaining bytes in full. 352 (0x160) becomes 1, 1, 0 and 16 bits,
        // 19 in total.
        for (int byte = 3; byte > 0; --byte) {
            if (((value >> (8 * byte)) & 0xFF) == 0) {
                Bits(1, 1);
                continue;
            }
            Bits(0, 1);
            Value(value, byte + 1);
            return;
        }
        // Here the value is below 256. If it fits in 4 bits it takes 5 with its flag, otherwise 9:
        // 0 takes 3 + 5 = 8 bits and 96 takes 3 + 9 = 12.
        if ((value & 0xF0) == 0) {
            Bits(1, 1);
            Bits(value & 0x0F, 4);
        } else {
            Bits(0, 1);
            Bits(value & 0xFF, 8);
        }
    }

    std::vector<std::uint8_t> bytes;
    std::uint32_t used = 0;
};

std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    // Copying the bytes gives the float's bit pattern without a cast that would break the aliasing
    // rules.
    std::memcpy(&bits, &value, 4);
    return bits;
}

const Vector3D Position(120.5f, -33.25f, 8.0f);

// The arguments of each case, written by hand.
void WriteArgumentsByHand(ByteWriter& writer, int arguments)
{
    // The values are those CallRPCBench passes, so both sides send the same data: 12 bytes for
    // three arguments and 44 for eight. Another count writes nothing, which is the case without
    // arguments.
    if (arguments == 3) {
        writer.Value(0, 4);
        writer.Value(1, 4);
        writer.Value(90538, 4);
    } else if (arguments == 8) {
        writer.Value(7, 4);
        writer.Value(2, 2);
        writer.Value(5000, 8);
        writer.Value(3, 2);
        writer.Value(5001, 8);
        writer.Value(4, 2);
        writer.Value(5002, 8);
        // A vector goes out as its length and three 16-bit direction components. The scale maps -1
        // to 0, 0 to 32767 and 1 to 65535. The length is a divisor, so Position must not be the
        // zero vector.
        const float magnitude = Position.Length();
        writer.Value(FloatBits(magnitude), 4);
        for (const float component : {Position.x, Position.y, Position.z})
            writer.Value(static_cast<std::uint16_t>((component / magnitude + 1.0f) * 32767.5f), 2);
    }
}

void CallRPCBench(benchmark::State& state)
{
    const int arguments = static_cast<int>(state.range(0));
    Network network(static_cast<int>(state.range(1)));
    NetworkManager& host = *network.host;
    std::uint32_t calls = 0;
    for (auto _ : state) {
        bool sent = false;
        if (arguments == 0)
            sent = host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientKicked), &network.object,
                                Net::UnassignedNetworkGuid);
        else if (arguments == 3)
            sent = host.CallRPC(GetRPCName(RPCNames::GameInfo_ClientReceiveBuildVersion), &network.object, 0u, 1u,
                                90538u, Net::UnassignedNetworkGuid);
        else
            sent = host.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceiveUpdatedPlayerID), &network.object,
                                7u, std::uint16_t(2), std::uint64_t(5000), std::uint16_t(3), std::uint64_t(5001),
                                std::uint16_t(4), std::uint64_t(5002), Position, Net::UnassignedNetworkGuid);
        benchmark::DoNotOptimize(sent);
        // The queues are emptied after each 64th call with the clock stopped. Doing it after each
        // call would stop and start the timer far more often; never doing it would let the
        // messages pile up.
        if ((++calls & 63) == 0) {
            state.PauseTiming();
            network.Drain();
            state.ResumeTiming();
        }
    }
}

void ByteVectorCallBench(benchmark::State& state)
{
    const int arguments = static_cast<int>(state.range(0));
    Network network(static_cast<int>(state.range(1)));
    Net::Peer& peer = *network.host->GetPeer();
    const std::uint8_t functionId = arguments == 0   ? RPCNames::GameInfo_ClientKicked
                                    : arguments == 3 ? RPCNames::GameInfo_ClientReceiveBuildVersion
                                                     : RPCNames::CorvaneGameApp_ClientReceiveUpdatedPlayerID;
    std::uint32_t calls = 0;
    for (auto _ : state) {
        // The arguments are encoded once per call and copied into each recipient's message; the
        // header is written anew for each guid.
        ByteWriter argumentsWriter;
        WriteArgumentsByHand(argumentsWriter, arguments);
        for (const Net::NetworkGuid& guid : network.host->GetConnections()) {
            ByteWriter message;
            // The fields up to the first Align take 8 + 8 + 1 + 64 + 1 = 82 bits, padded to 88.
            // HandDecodedCallBench reads the same fields in the same order, so a change here has
            // to be made there too.
            message.Value(78, 1);
            message.Value(static_cast<std::uint64_t>(arguments), 1);
            message.Bits(1, 1);
            message.Value(5000, 8);
            message.Bits(1, 1);
            message.Align();
            message.Value(functionId, 1);
            // The length is given in bits: 96 for three arguments. With it the header ends at 88 +
            // 8 + 12 = 108 bits, padded to 112, so the arguments start at byte 14 and the message
            // has 26 bytes.
            message.Compressed(argumentsWriter.used);
            message.Align();
            // The arguments can be appended as whole bytes because of the Align before. used is
            // not moved along, so nothing may be written with the writer after this; the size of
            // bytes is the message length.
            message.bytes.insert(message.bytes.end(), argumentsWriter.bytes.begin(), argumentsWriter.bytes.end());
            peer.Send(message.bytes.data(), static_cast<std::uint32_t>(message.bytes.size()), Net::HighPriority,
                      Net::ReliableOrdered, 2, guid, false);
        }
        if ((++calls & 63) == 0) {
            state.PauseTiming();
            network.Drain();
            state.ResumeTiming();
        }
    }
}

struct PlayerIds {
    // Uses a few of the arguments so that the decoding has a visible result. Each call adds 2 +
    // 5000 + 120 = 5122 to the sum.
    void Receive(std::uint32_t, std::uint16_t a, std::uint64_t b, std::uint16_t, std::uint64_t, std::uint16_t,
                 std::uint64_t, const Vector3D& position)
    {
        sum += a + b + static_cast<std::uint64_t>(position.x);
    }
    std::uint64_t sum = 0;
};

// One call message of 8 arguments that a client's peer hands over from its host.
struct ReceivedCall {
    // The network gets no raw peers, because a full NetworkManager acts as the client and connects
    // to the host.
    ReceivedCall()
        : network(0)
    {
        NetworkManager& host = *network.host;
        client.Initialize();
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Both ends are updated in turn, since each has to answer the other before the connection
        // stands. The wait ends after ten seconds in any case.
        while (client.GetConnectionCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            host.Update(0.0f);
            client.Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The message names object 5000, so an object with that id has to be known to the client's
        // id manager. Its parent is the target, the PlayerIds on which the bound handler is
        // called.
        object.SetNetworkIDManager(client.GetNetworkIDManager());
        object.SetNetworkID(5000);
        object.SetParent(&target);
        client.BindRPC<RPCNames::CorvaneGameApp_ClientReceiveUpdatedPlayerID>(&PlayerIds::Receive);
        Net::BitStream arguments;
        WriteRPCArgument(arguments, 7u);
        // Writes the pairs 2 and 5000, 3 and 5001, 4 and 5002, the same as the sending benchmarks.
        for (std::uint16_t i = 2; i <= 4; ++i) {
            WriteRPCArgument(arguments, i);
            WriteRPCArgument(arguments, std::uint64_t(4998 + i));
        }
        WriteRPCArgument(arguments, Position);
        Net::RPC3 writer;
        writer.OnAttach(nullptr);
        writer.SetRecipientObject(5000);
        writer.WriteHeader(message, 8, true);
        Net::RPC3::WriteTail(message, RPCNames::CorvaneGameApp_ClientReceiveUpdatedPlayerID, arguments);
        // The packet points into the message's own buffer. The message must live as long as the
        // packet and must not be written to again, since growing could move the data.
        packet.data = const_cast<std::uint8_t*>(message.GetData());
        packet.length = message.GetNumberOfBytesUsed();
        // The call is presented as coming from the client's first connection, which is the host.
        // Without a connection the sender stays unassigned.
        packet.guid = client.GetConnectionCount() > 0 ? client.GetConnections()[0] : Net::UnassignedNetworkGuid;
    }
    // Runs while network and its host still exist; the members are destroyed after it, client
    // before network.
    ~ReceivedCall() { client.Disconnect(); }

    Network network;
    NetworkManager client;
    Net::NetworkIDObject object;
    PlayerIds target;
    Net::BitStream message;
    Net::Packet packet;
};

void ReceiveCallBench(benchmark::State& state)
{
    ReceivedCall call;
    // The same packet is handed straight to the plugin each time, so no socket or queue is part of
    // the measurement.
    for (auto _ : state)
        benchmark::DoNotOptimize(call.client.GetRPCPlugin()->OnReceive(call.packet));
    // A message that is turned down early would look very fast, so the run is marked as an error
    // if the handler was never reached.
    if (call.client.GetRPCPlugin()->GetHandledCallCount() == 0)
        state.SkipWithError("the call did not reach its handler");
}

void HandDecodedCallBench(benchmark::State& state)
{
    ReceivedCall call;
    for (auto _ : state) {
        Net::BitStream stream(call.packet.data, call.packet.length, false);
        std::uint8_t id = 0, count = 0, functionId = 0;
        bool hasTarget = false, isCall = false;
        std::uint64_t target = 0;
        std::uint32_t bits = 0;
        // The header is read but not checked, and the target is not looked up. What the plugin
        // does beyond this is the difference the ratio shows.
        stream.Read(id);
        stream.Read(count);
        stream.Read(hasTarget);
        stream.Read(target);
        stream.Read(isCall);
        stream.AlignReadToByteBoundary();
        stream.Read(functionId);
        stream.ReadCompressed(bits);
        stream.AlignReadToByteBoundary();
        std::uint32_t a = 0;
        std::uint16_t w[3] = {};
        std::uint64_t l[3] = {};
        Vector3D position;
        stream.Read(a);
        // Each 16-bit number is followed by its 64-bit one, so the pairs must be read in turn:
        // w[0] = 2, l[0] = 5000, then w[1] = 3, l[1] = 5001.
        for (int i = 0; i < 3; ++i) {
            stream.Read(w[i]);
            stream.Read(l[i]);
        }
        ReadNetworkVector(stream, position);
        call.target.Receive(a, w[0], l[0], w[1], l[1], w[2], l[2], position);
        benchmark::DoNotOptimize(call.target.sum);
    }
}

constexpr int SetCount = 500;
constexpr int VariablesPerSet = 10;

void ReplicationTickBench(benchmark::State& state)
{
    Network network(3);
    std::vector<std::unique_ptr<ReplicatedVariableSet>> sets;
    // The sets are given pointers into this vector, so it gets its full size of 5,000 floats here
    // and must not be resized later. Variable v of set s is at s * 10 + v.
    std::vector<float> values(SetCount * VariablesPerSet, 1.0f);
    for (int s = 0; s < SetCount; ++s) {
        sets.push_back(std::make_unique<ReplicatedVariableSet>(ReplicatedVariableSet::TickedByOwner,
                                                               static_cast<std::uint16_t>(10000 + s), nullptr));
        sets.back()->SetNetworkManager(network.host.get());
        for (int v = 0; v < VariablesPerSet; ++v)
            sets.back()->AddKind1(&values[s * VariablesPerSet + v], nullptr, HString("V"), -1.0f, 0.0f, true);
    }
    std::uint32_t tick = 0;
    for (auto _ : state) {
        // One variable in ten changes.
        for (int s = 0; s < SetCount; ++s)
            values[s * VariablesPerSet + tick % VariablesPerSet] += 1.0f;
        for (auto& set : sets)
            set->Tick(0.0f);
        ++tick;
        // Drained after each tick and not after 64, because one tick can send a message for each
        // of the 500 sets to each of the 3 machines.
        state.PauseTiming();
        network.Drain();
        state.ResumeTiming();
    }
}

void UnconditionalWriteBench(benchmark::State& state)
{
    Network network(3);
    std::vector<float> values(SetCount * VariablesPerSet, 1.0f);
    Net::BitStream stream;
    std::uint32_t tick = 0;
    for (auto _ : state) {
        for (int s = 0; s < SetCount; ++s)
            values[s * VariablesPerSet + tick % VariablesPerSet] += 1.0f;
        for (int s = 0; s < SetCount; ++s) {
            for (const Net::NetworkGuid& guid : network.host->GetConnections()) {
                // One stream is reused for all messages, so it has to be emptied before each;
                // otherwise a message would still contain the ones before it.
                stream.Reset();
                stream.Write(Net::MessageId::Replication);
                stream.Write(static_cast<std::uint16_t>(10000 + s));
                stream.Write(false);
                stream.Write(std::uint8_t(1));
                // Ten times a 1 bit and a 32-bit float make 330 bits of values in each message,
                // though one value in ten has changed. With 3 machines a tick sends 1,500 such
                // messages.
                for (int v = 0; v < VariablesPerSet; ++v) {
                    stream.Write(true);
                    stream.Write(values[s * VariablesPerSet + v]);
                }
                network.host->Send(stream, guid, Net::MediumPriority, Net::UnreliableSequenced, 1);
            }
        }
        ++tick;
        state.PauseTiming();
        network.Drain();
        state.ResumeTiming();
    }
}

struct DispatchSets {
    DispatchSets()
    {
        GameEventManager::Create();
        network.Initialize();
        for (int s = 0; s < SetCount; ++s) {
            sets.push_back(std::make_unique<ReplicatedVariableSet>(ReplicatedVariableSet::TickedByOwner,
                                                                   static_cast<std::uint16_t>(10000 + s), nullptr));
            sets.back()->SetNetworkManager(&network);
            // Each set has one variable, bound to its own element of values, so a delivered
            // message changes exactly one float.
            sets.back()->AddKind1(&values[s], nullptr, HString("V"), -1.0f, 0.0f, true);
        }
        // The body starts after the set id, which the benchmarks pass as a separate argument. One
        // message therefore serves all 500 sets.
        message.Write(false);
        message.Write(std::uint8_t(1));
        message.Write(true);
        message.Write(3.0f);
    }
    ~DispatchSets()
    {
        sets.clear();
        GameEventManager::Destroy();
    }

    NetworkManager network;
    float values[SetCount] = {};
    std::vector<std::unique_ptr<ReplicatedVariableSet>> sets;
    Net::BitStream message;
};

void DispatchByTableBench(benchmark::State& state)
{
    DispatchSets sets;
    std::uint32_t i = 0;
    for (auto _ : state) {
        const auto id = static_cast<std::uint16_t>(10000 + (i++ % SetCount));
        // Reading moves the offset to the end, so the shared message is rewound before each
        // dispatch. The ids run from 10000 to 10499 and start again.
        sets.message.SetReadOffset(0);
        benchmark::DoNotOptimize(ReplicatedVariableSet::DispatchReceived(sets.network, id, sets.message));
    }
}

void DispatchToEverySetBench(benchmark::State& state)
{
    DispatchSets sets;
    std::uint32_t i = 0;
    for (auto _ : state) {
        const auto id = static_cast<std::uint16_t>(10000 + (i++ % SetCount));
        for (auto& set : sets.sets) {
            // Rewound for each set, because the one that recognises its id reads the message. The
            // other 499 calls of an iteration cost no more than the test of the id.
            sets.message.SetReadOffset(0);
            set->OnReceive(id, &sets.message);
        }
        benchmark::DoNotOptimize(sets.values);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Three argument counts and two machine counts give six cases, each registered for the engine
    // and for the baseline. The time is taken from the wall clock, as the sends are not all work
    // of the measuring thread.
    for (const int arguments : {0, 3, 8}) {
        for (const int machines : {1, 3}) {
            benchmark::RegisterBenchmark("CallRPC", &CallRPCBench)->Args({arguments, machines})->UseRealTime();
            benchmark::RegisterBenchmark("ByteVector", &ByteVectorCallBench)
                ->Args({arguments, machines})
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("Receive/plugin", &ReceiveCallBench);
    benchmark::RegisterBenchmark("Receive/by_hand", &HandDecodedCallBench);
    benchmark::RegisterBenchmark("Replication/tick", &ReplicationTickBench)->UseRealTime();
    benchmark::RegisterBenchmark("Replication/unconditional", &UnconditionalWriteBench)->UseRealTime();
    benchmark::RegisterBenchmark("Dispatch/table", &DispatchByTableBench);
    benchmark::RegisterBenchmark("Dispatch/every_set", &DispatchToEverySetBench);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same run (below 1: the engine is faster):\n");
    for (const char* arguments : {"0", "3", "8"}) {
        for (const char* machines : {"1", "3"}) {
            // The arguments given at registration are part of a run's name: three arguments to one
            // machine give the suffix "/3/1". The lists here must match those above for the pairs
            // to be found.
            const std::string suffix = std::string("/") + arguments + "/" + machines;
            const std::string label =
                std::string("CallRPC, ") + arguments + " arguments to " + machines + " machines, vs a byte vector";
            reporter.PrintRatio(label.c_str(), ("CallRPC" + suffix).c_str(), ("ByteVector" + suffix).c_str());
        }
    }
    reporter.PrintRatio("receiving an 8-argument call, plugin vs decoding by hand", "Receive/plugin",
                        "Receive/by_hand");
    reporter.PrintRatio("replication tick, 500 sets of 10 to 3 machines, vs writing everything",
                        "Replication/tick", "Replication/unconditional");
    reporter.PrintRatio("message 131 to its set, id table vs every set testing the id", "Dispatch/table",
                        "Dispatch/every_set");
    benchmark::Shutdown();
    return 0;
}
