#pragma once

#include "fx/runtime/FxInstance.h"
#include "fx/runtime/PreviewNetwork.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Lumora {

class Manager;

namespace PreviewMessage {
// The first message of a connection. A protocol identifier both ends know, not a secret: anyone who can
// reach the port can send it, which is why the service listens on the loopback address only.
constexpr std::uint32_t Handshake = 0x4C465850u; // "LFXP"
constexpr std::uint32_t Status = 0xFF00FE00u;
constexpr std::uint32_t Bank = 0xFF00FF00u;
constexpr std::uint32_t Stop = 0xFF00FF01u;
constexpr std::uint32_t Pause = 0xFF00FF02u;
constexpr std::uint32_t LeavePhase = 0xFF00FF03u;
constexpr std::uint32_t PlayRange = 0xFF00FF04u;
constexpr std::uint32_t Seek = 0xFF00FF05u;
} // namespace PreviewMessage

namespace PreviewState {
enum Code : std::uint8_t { NoInstance = 0, Finished = 1, Playing = 2, Paused = 3 };
} // namespace PreviewState

constexpr std::uint32_t PreviewProtocolVersion = 10;
constexpr std::uint16_t DefaultPreviewPort = 63500;
constexpr std::uint32_t PreviewHeaderSize = 8;
constexpr std::uint32_t PreviewBankHeaderSize = 20;
// A message (header and payload) longer than this closes the connection.
constexpr std::uint32_t MaxPreviewMessageSize = 64u << 20;

// "No error", "Connection reset by peer", ... for a Windows Sockets error number; "unknown error" otherwise.
const char* GetSocketErrorText(std::int32_t errorNumber);

// Lets the effects authoring tool show the effect it edits inside the running game. Listens on TCP
// (127.0.0.1 only), takes one tool connection at a time, loads the banks the tool sends into a runtime
// manager of its own, plays the first Fx of each and obeys the tool's play commands, sending it the
// instance's state and time ten times a second.
//
// Off until the host enables it (from its settings); Start does nothing before. The network thread touches
// only the sockets and the shared block under its lock: every allocation, error report and runtime call
// happens on the thread that calls Start, Update and Stop (the main thread).
class Preview {
public:
    explicit Preview(PreviewNetwork& network);
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;
    // Stops the service.
    virtual ~Preview();

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // Starts listening on the port (0: the system chooses one) and creates the preview's manager. True when
    // the service runs (also when it already did); false while disabled or when memory or the manager could
    // not be had (reported).
    virtual bool Start(std::uint16_t port);
    // Ends the network thread and frees the manager, the banks and the buffers.
    virtual void Stop();
    // Main thread, once a frame: handles what the tool sent and advances the previewed instance.
    virtual void Update(float dt);
    virtual void Render(std::int32_t context);
    // Sent in the handshake reply.
    virtual std::uint32_t GetHandshakeValue() const { return 0; }
    virtual bool GetHandshakeFlag() const { return false; }
    // Creates the previewed instance of an Fx of the bank and hands it back through the handle.
    virtual void CreateInstance(FxInstance& instance, Manager& manager, const void* bankImage, const char* fxName) = 0;
    // Moves the instance to the time: restarts it when it is past the time, then advances it in one step
    // with repeats disabled.
    virtual void Seek(FxInstance instance, float time);

    // The network thread runs.
    bool IsRunning() const { return m_threadRunning; }
    bool IsConnected() const;
    // The port the service listens on; 0 until it does.
    std::uint16_t GetListeningPort() const;
    // The service's exit code after a socket failure (context x 10000 + error - 10000); 0 while none.
    std::uint32_t GetFirstSocketError() const;
    Manager* GetManager() const { return m_manager; }
    const FxInstance& GetInstance() const { return m_instance; }
    bool IsPaused() const { return m_paused; }
    // The tool's play speed and range, in seconds; the range is the whole Fx unless the tool set one.
    float GetPlaySpeed() const { return m_speed; }
    float GetPlayStart() const { return m_playStart; }
    float GetPlayEnd() const { return m_playEnd; }
    void SetPaused(bool paused) { m_paused = paused; }

private:
    struct ImageBlock;

    // Shared with the network thread, under m_lock.
    struct Shared {
        bool quit = false;
        bool disconnect = false;
        bool connected = false;
        // Counts the connections accepted, so that the main thread sees each new one.
        std::uint32_t connection = 0;
        std::uint16_t clientPort = 0;
        std::uint32_t clientAddress = 0;
        std::uint16_t listeningPort = 0;
        std::uint8_t* receive = nullptr;
        std::uint32_t receiveCapacity = 0;
        std::uint32_t receiveFill = 0;
        std::uint8_t* send = nullptr;
        std::uint32_t sendCapacity = 0;
        std::uint32_t sendFill = 0;
        std::uint32_t firstError = 0;
    };

    // Where the payload of the message being received goes.
    struct Parser {
        std::uint8_t header[PreviewHeaderSize] = {};
        std::uint32_t headerBytes = 0;
        std::uint32_t type = 0;
        std::uint32_t length = 0;
        std::uint32_t received = 0;
        // Bank messages: the bank header, then the image.
        std::uint8_t* destination = nullptr;
        std::uint32_t destinationSize = 0;
        ImageBlock* image = nullptr;
    };

    void RunNetwork();
    bool ServeClient(PreviewNetwork::Socket client);
    void ReportSocketFailure(std::int32_t context, std::int32_t error);
    void CloseSocket(PreviewNetwork::Socket socket, std::int32_t context);

    void ProcessReceived();
    bool BeginPayload();
    void TakePayload(const std::uint8_t* bytes, std::uint32_t count);
    void ResetParser();
    void RequestDisconnect();
    void HandleMessage();
    void HandleBank();
    void SendMessage(const std::uint8_t* bytes, std::uint32_t size);
    void SendHandshakeReply();
    void SendStatus();
    void SetPlayRange(std::uint32_t startMs, std::uint32_t endMs);
    void CreatePreviewInstance();
    void FreeUnloadedImages();
    void FreeAllImages();
    void RaiseOutOfMemory(std::uint32_t size);
    void RaisePreviewError(std::int32_t code, std::int32_t number1 = 0, std::int32_t number2 = 0);

    PreviewNetwork& m_network;
    // Recursive: the message handlers run under it and may reach the service again.
    mutable std::recursive_mutex m_lock;
    Shared m_shared;
    std::thread m_thread;
    std::atomic<bool> m_threadRunning{false};
    bool m_enabled = false;
    std::uint16_t m_port = DefaultPreviewPort;
    bool m_paused = false;
    bool m_handshakeDone = false;
    // The connection the parser and handshake state belong to.
    std::uint32_t m_parsedConnection = 0;
    std::uint8_t m_clientVersion[4] = {};
    // Every image a bank of the preview manager was loaded from, kept until that bank is gone.
    ImageBlock* m_images = nullptr;
    const std::uint8_t* m_currentImage = nullptr;
    std::uint8_t m_currentBankHeader[PreviewBankHeaderSize] = {};
    std::uint8_t m_receivedBankHeader[PreviewBankHeaderSize] = {};
    Manager* m_manager = nullptr;
    FxInstance m_instance;
    std::uint8_t m_playRange[12] = {};
    std::uint8_t m_seek[4] = {};
    std::uint8_t m_pauseByte = 0;
    Parser m_parser;
    float m_playStart = 0.0f;
    float m_playEnd = 3.4028235e38f;
    float m_speed = 1.0f;
    float m_statusCountdown = 0.0f;
};

} // namespace Lumora
