// The network layer against plain baselines in the same run:
// - bit streams: compressed values, the vector and rotation codecs and a move-sized record written and read
//   back, against copying the raw values into a byte vector;
// - round trips of 64-byte reliable messages between two peers on 127.0.0.1, through the peer against raw ENet;
// - the next free replicated-set id on a dense table, by word scan against the one-step loop.
#include "bench/RatioReporter.h"
#include "online/NetworkValues.h"
#include "platform/net/BitStream.h"
#include "platform/net/NetworkIDMember.h"
#include "platform/net/Peer.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace Kestrum;

// A player's move as the game sends it: position and rotation compressed, four axis values of a byte each,
// the frame, flags and a small counter: 232 bits.
struct Move {
    Vector3D position{120.5f, -33.25f, 8.0f};
    Quaternion rotation{0.7071f, 0.0f, 0.7071f, 0.0f};
    float axes[4] = {0.5f, -0.25f, 1.0f, 0.0f};
    std::uint32_t frame = 123456;
    std::uint16_t flags = 0x2A;
    std::uint32_t counter = 9;
    bool buttons[12] = {true, false, true, false, false, true, false, false, true, true, false, false};
};

// Fields go out without tags or lengths, so ReadMove has to take them in exactly this order and
// with the same types and codecs.
void WriteMove(Net::BitStream& stream, const Move& move)
{
    WriteNetworkVector(stream, move.position);
    WriteNetworkRotation(stream, move.rotation);
    // Maps -1..1 onto a signed byte, and the cast drops the fraction: 0.5 becomes 63.5 and is sent
    // as 63, which reads back as about 0.496. An axis outside that range would not fit the byte.
    for (const float axis : move.axes)
        stream.Write(static_cast<std::int8_t>(axis * 127.0f));
    stream.Write(move.frame);
    stream.Write(move.flags);
    stream.WriteCompressed(move.counter);
    for (const bool button : move.buttons)
        stream.Write(button);
}

// Each read runs only while ok still holds, so the first failure stops all further reading from
// the stream. The move may then be partly filled, and the caller has to go by the result.
bool ReadMove(Net::BitStream& stream, Move& move)
{
    bool ok = ReadNetworkVector(stream, move.position) && ReadNetworkRotation(stream, move.rotation);
    for (float& axis : move.axes) {
        // Starts at zero so that a failed read leaves the axis at 0 rather than at an undefined
        // value.
        std::int8_t value = 0;
        ok = ok && stream.Read(value);
        axis = value / 127.0f;
    }
    ok = ok && stream.Read(move.frame) && stream.Read(move.flags) && stream.ReadCompressed(move.counter);
    for (bool& button : move.buttons)
        ok = ok && stream.Read(button);
    return ok;
}

void BitStreamMove(benchmark::State& state)
{
    const Move move;
    Move read;
    Net::BitStream stream;
    for (auto _ : state) {
        // Each iteration has to start from an empty stream, or the records would pile up and the
        // byte count below would no longer be that of a single move.
        stream.Reset();
        WriteMove(stream, move);
        benchmark::DoNotOptimize(ReadMove(stream, read));
        benchmark::DoNotOptimize(read);
    }
    state.counters["bytes"] = stream.GetNumberOfBytesUsed();
}

void MemcpyMove(benchmark::State& state)
{
    const Move move;
    Move read;
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        // Clearing first makes resize fill the whole buffer with zeros again, so the baseline pays
        // for that fill as well as for two copies. The capacity stays, so only the first iteration
        // allocates.
        bytes.clear();
        bytes.resize(sizeof(Move));
        std::memcpy(bytes.data(), &move, sizeof(Move));
        // Letting the buffer's address escape between the copies keeps the compiler from merging
        // them into one direct copy or dropping the buffer.
        benchmark::DoNotOptimize(bytes.data());
        std::memcpy(&read, bytes.data(), sizeof(Move));
        benchmark::DoNotOptimize(read);
    }
    // This is the size of the struct in memory, with any padding and a full byte for each of the
    // twelve buttons, so it is not the packed size the bit stream reports.
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BitStreamCodecs(benchmark::State& state)
{
    const Vector3D vector(3.0f, -4.0f, 12.0f);
    const Quaternion rotation(0.5f, -0.5f, 0.5f, -0.5f);
    Vector3D vectorRead;
    Quaternion rotationRead;
    // The values are read back into the array they were written from, so each iteration encodes
    // what the one before it decoded. The input stays the same as long as the round trip is exact.
    std::uint32_t values[3] = {0, 40, 300};
    Net::BitStream stream;
    for (auto _ : state) {
        stream.Reset();
        for (const std::uint32_t value : values)
            stream.WriteCompressed(value);
        WriteNetworkVector(stream, vector);
        WriteNetworkRotation(stream, rotation);
        for (std::uint32_t& value : values)
            stream.ReadCompressed(value);
        ReadNetworkVector(stream, vectorRead);
        ReadNetworkRotation(stream, rotationRead);
        benchmark::DoNotOptimize(values);
        benchmark::DoNotOptimize(vectorRead);
        benchmark::DoNotOptimize(rotationRead);
    }
}

void MemcpyCodecs(benchmark::State& state)
{
    const Vector3D vector(3.0f, -4.0f, 12.0f);
    const Quaternion rotation(0.5f, -0.5f, 0.5f, -0.5f);
    Vector3D vectorRead;
    Quaternion rotationRead;
    std::uint32_t values[3] = {0, 40, 300};
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        bytes.clear();
        // The three parts lie end to end: the values take the first 12 bytes, the vector starts at
        // offset 12 and the rotation follows it. The reads below repeat the same offsets.
        bytes.resize(sizeof(values) + sizeof(vector) + sizeof(rotation));
        std::memcpy(bytes.data(), values, sizeof(values));
        std::memcpy(bytes.data() + sizeof(values), &vector, sizeof(vector));
        std::memcpy(bytes.data() + sizeof(values) + sizeof(vector), &rotation, sizeof(rotation));
        benchmark::DoNotOptimize(bytes.data());
        std::memcpy(values, bytes.data(), sizeof(values));
        std::memcpy(&vectorRead, bytes.data() + sizeof(values), sizeof(vector));
        std::memcpy(&rotationRead, bytes.data() + sizeof(values) + sizeof(vector), sizeof(rotation));
        benchmark::DoNotOptimize(values);
        benchmark::DoNotOptimize(vectorRead);
        benchmark::DoNotOptimize(rotationRead);
    }
}

// Waits for the next message of the test on the peer, passing over the receipts; null when none came in time.
Net::Packet* ReceiveOne(Net::Peer& peer)
{
    // Polls without sleeping, so no wake-up delay enters the measured time. The limit is a number
    // of polls, not a duration, so how long it lasts depends on the machine.
    for (int spins = 0; spins < 10000000; ++spins) {
        Net::Packet* const packet = peer.Receive();
        if (packet == nullptr)
            continue;
        // 200 is the first byte of the test message, and it tells that message from the others the
        // peer hands out. A matching packet passes to the caller, who has to deallocate it; others
        // are released here.
        if (packet->data[0] == 200)
            return packet;
        peer.DeallocatePacket(packet);
    }
    return nullptr;
}

void PeerRoundTrip(benchmark::State& state)
{
    Net::Peer host, client;
    if (host.Startup(1, 0) != Net::StartupResult::Started || client.Startup(1, 0) != Net::StartupResult::Started) {
        state.SkipWithError("the peers cannot start");
        return;
    }
    host.SetMaximumIncomingConnections(1);
    client.Connect("127.0.0.1", host.GetBoundPort(), 3, 1000, 1, false);
    // Each end learns of the connection from its own message, and both are needed before the timed
    // loop may send. The flags stay set once raised, so the two messages may arrive in either
    // order.
    bool clientReady = false, hostReady = false;
    for (int spins = 0; spins < 10000000 && !(clientReady && hostReady); ++spins) {
        if (Net::Packet* packet = client.Receive()) {
            clientReady = clientReady || packet->data[0] == Net::MessageId::ConnectionRequestAccepted;
            client.DeallocatePacket(packet);
        }
        if (Net::Packet* packet = host.Receive()) {
            hostReady = hostReady || packet->data[0] == Net::MessageId::NewIncomingConnection;
            host.DeallocatePacket(packet);
        }
    }
    if (!clientReady || !hostReady) {
        state.SkipWithError("the peers did not connect");
        return;
    }
    // Sets the first byte to the marker ReceiveOne looks for and the other 63 to zero.
    std::uint8_t message[64] = {200};
    for (auto _ : state) {
        client.Send(message, sizeof(message), Net::ImmediatePriority, Net::ReliableOrdered, 0, host.GetMyGUID(), false);
        Net::Packet* atHost = ReceiveOne(host);
        if (atHost == nullptr) {
            state.SkipWithError("a message was lost");
            return;
        }
        // The echo is sent out of the received packet's own buffer, so the packet can be given
        // back only after this call. Its guid names the sender, which routes the reply to the
        // client.
        host.Send(atHost->data, atHost->length, Net::ImmediatePriority, Net::ReliableOrdered, 0, atHost->guid, false);
        host.DeallocatePacket(atHost);
        Net::Packet* atClient = ReceiveOne(client);
        if (atClient == nullptr) {
            state.SkipWithError("a reply was lost");
            return;
        }
        client.DeallocatePacket(atClient);
    }
}

// Services the host until it hands out a received message.
ENetPacket* ReceiveRaw(ENetHost* host, ENetPeer** from)
{
    ENetEvent event;
    for (int spins = 0; spins < 10000000; ++spins) {
        // A timeout of 0 makes this a poll. The inner loop works through the waiting events and
        // passes over connects and disconnects. The returned packet belongs to the caller, and
        // from is written only when a packet is returned.
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                *from = event.peer;
                return event.packet;
            }
        }
    }
    return nullptr;
}

void RawENetRoundTrip(benchmark::State& state)
{
    enet_initialize();
    // Port 0 lets the system pick a free port, which is then read back from the socket. Only the
    // port is taken from there, because the bound address is the wildcard and not one to connect
    // to.
    ENetAddress any{ENET_HOST_ANY, 0};
    ENetHost* const host = enet_host_create(&any, 1, 9, 0, 0);
    ENetHost* const client = enet_host_create(&any, 1, 9, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    ENetAddress target{};
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = bound.port;
    ENetPeer* const toHost = enet_host_connect(client, &target, 9, 0);
    ENetEvent event;
    bool connected = false, accepted = false;
    // ENet advances the handshake only inside service calls, so both hosts are serviced in turn on
    // this one thread. Waiting on one of them alone would never complete the connection.
    for (int spins = 0; spins < 10000000 && !(connected && accepted); ++spins) {
        if (enet_host_service(client, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            connected = true;
        if (enet_host_service(host, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            accepted = true;
    }
    std::uint8_t message[64] = {200};
    for (auto _ : state) {
        enet_peer_send(toHost, 0, enet_packet_create(message, sizeof(message), ENET_PACKET_FLAG_RELIABLE));
        // Sending merely queues the packet. ReceiveRaw services just the receiving host, so
        // without this flush the message would stay in the client and the wait would run to its
        // limit.
        enet_host_flush(client);
        ENetPeer* from = nullptr;
        ENetPacket* const atHost = ReceiveRaw(host, &from);
        if (atHost == nullptr)
            break;
        enet_peer_send(from, 0, enet_packet_create(atHost->data, atHost->dataLength, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
        // enet_packet_create copied the data into the reply, so the received packet can go.
        // Packets that were sent are not destroyed here, since ENet takes them over when the send
        // succeeds.
        enet_packet_destroy(atHost);
        ENetPacket* const atClient = ReceiveRaw(client, &from);
        if (atClient == nullptr)
            break;
        enet_packet_destroy(atClient);
    }
    enet_host_destroy(client);
    enet_host_destroy(host);
}

// A table with every id from 2069 up to the range's middle in use: the cursor has to cross all of them.
void FillDenseTable()
{
    ClearNetworkObjectIds();
    // The counter is wider than an id and is narrowed only for the call. The last id reserved is
    // 33,999, which leaves 34,000 as the first free one.
    for (std::uint32_t id = FirstStaticNetworkID; id < 34000; ++id)
        ReserveNetworkObjectId(static_cast<std::uint16_t>(id));
}

void WordScanReserve(benchmark::State& state)
{
    FillDenseTable();
    for (auto _ : state) {
        // Puts the cursor back before the filled ids. Without it, the second iteration would start
        // where the first one ended and have almost nothing to cross.
        SetNextReplicatedSetID(static_cast<std::uint16_t>(FirstStaticNetworkID));
        ReserveNetworkObjectId(NoNetworkObjectId);
        benchmark::DoNotOptimize(GetNextReplicatedSetID());
    }
    ClearNetworkObjectIds();
}

void StepLoopReserve(benchmark::State& state)
{
    FillDenseTable();
    for (auto _ : state) {
        std::uint16_t cursor = static_cast<std::uint16_t>(FirstStaticNetworkID);
        // Steps before it tests, so from 2069 it checks 2070 up to 34,000 and stops there after
        // 31,931 tests. The limit ends the loop even if every id is taken.
        for (std::uint32_t i = 0; i < 65535; ++i) {
            ++cursor;
            // 0xFFFF is skipped and the search goes on from the start of the range, so that value
            // is never offered as an id.
            if (cursor == 0xFFFF)
                cursor = static_cast<std::uint16_t>(FirstStaticNetworkID);
            if (!IsNetworkObjectIdUsed(cursor))
                break;
        }
        benchmark::DoNotOptimize(cursor);
    }
    // The id table is shared state outside these functions, so each benchmark fills it for itself
    // and leaves it empty for the next.
    ClearNetworkObjectIds();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("BitStream/move", &BitStreamMove);
    benchmark::RegisterBenchmark("memcpy/move", &MemcpyMove);
    benchmark::RegisterBenchmark("BitStream/codecs", &BitStreamCodecs);
    benchmark::RegisterBenchmark("memcpy/codecs", &MemcpyCodecs);
    // Round trips are timed by the wall clock, since the CPU time of this thread would leave out
    // time spent waiting for the other end.
    benchmark::RegisterBenchmark("Peer/round_trip", &PeerRoundTrip)->UseRealTime();
    benchmark::RegisterBenchmark("ENet/round_trip", &RawENetRoundTrip)->UseRealTime();
    benchmark::RegisterBenchmark("Reserve/word_scan", &WordScanReserve);
    benchmark::RegisterBenchmark("Reserve/step_loop", &StepLoopReserve);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nEngine time / baseline time, same run (below 1: the engine is faster):\n");
    // The last two arguments have to match the registered names exactly, as they are how the
    // results are found.
    reporter.PrintRatio("move record (232 bits) through the bit stream vs memcpy", "BitStream/move", "memcpy/move");
    reporter.PrintRatio("compressed values, vector and rotation codecs vs memcpy", "BitStream/codecs", "memcpy/codecs");
    reporter.PrintRatio("64-byte reliable round trip, peer vs raw ENet", "Peer/round_trip", "ENet/round_trip");
    reporter.PrintRatio("next free id on a dense table, word scan vs step loop", "Reserve/word_scan",
                        "Reserve/step_loop");
    benchmark::Shutdown();
    return 0;
}
