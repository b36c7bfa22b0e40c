#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "fx/engine/FxParticleEmitter.h"
#include "fx/engine/FxPreview.h"
#include "fx/engine/IPreviewHandler.h"
#include "fx/runtime/Preview.h"
#include "platform/os/OsSocket.h"
#include "render/particles/ParticleEmitterInstance.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/fx/engine/FxManagerTestSupport.h"
#include "tests/fx/engine/FxParticleTestSupport.h"
#include "tests/fx/engine/FxPreviewTestSupport.h"
#include "tests/fx/runtime/PreviewToolSupport.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using FxTest::Bytes;
using FxTest::Message;
using FxTest::ThreadWatch;

constexpr std::uint32_t Loopback = 0x7F000001u;

// Four particles at once that live ten seconds; a logging component beside them in "Flare".
constexpr const char* BurstBank = R"(
    bank Preview
    type ParticleEmitter {
        property "Emitter.Behavior.Maximum Particle Count" Integer default 16
        property "Emitter.Behavior.Initial Particle Count" IntegerRange default 4 4
        property "Emitter.Behavior.Lifetime" FloatKeyFrame array 1 default [ linear { 0 10 1 10 } linear { 0 10 1 10 } ]
        property "Emitter.Time Scale" FloatKeyFrame default linear { 0 1 1 1 }
    }
    fx Burst id 1 duration 10 { component ParticleEmitter start 0 end 10 { } })";

// The same emitter in a one-second Fx whose particles live half a second.
constexpr const char* ShortBurstBank = R"(
    bank Preview
    type ParticleEmitter {
        property "Emitter.Behavior.Maximum Particle Count" Integer default 16
        property "Emitter.Behavior.Initial Particle Count" IntegerRange default 4 4
        property "Emitter.Behavior.Lifetime" FloatKeyFrame array 1 default [ linear { 0 0.5 1 0.5 } linear { 0 0.5 1 0.5 } ]
        property "Emitter.Time Scale" FloatKeyFrame default linear { 0 1 1 1 }
    }
    fx ShortBurst id 1 duration 1 { component ParticleEmitter start 0 end 1 { } })";

constexpr const char* SparkBank = R"(
    bank Sparks
    type Spark { }
    fx Flare id 1 duration 2 { component Spark start 0 end 2 })";

Bytes BankMessage(std::uint8_t identifier, const Bytes& image)
{
    return FxTest::BankMessage(identifier, false, image);
}

// The authoring tool's end on 127.0.0.1; pumps the effects manager (and through it the preview) while it waits.
class Tool : public FxTest::PreviewToolClient {
public:
    Tool(FxManager& fx, std::uint16_t port) : PreviewToolClient([&fx] { fx.Update(0.0f); })
    {
        connected = ConnectToLoopback(port);
    }

    // The state byte of the next status message.
    int NextState() { return NextStatus().state; }

    // Reads statuses until one in the state (and of the bank, unless -1) arrives, passing over those the
    // frames before it sent.
    bool AwaitState(int state, int bankIdentifier = -1)
    {
        for (int message = 0; message < 100 && Await(16); ++message) {
            const FxTest::PreviewStatus status = NextStatus();
            if (status.state == state && (bankIdentifier < 0 || status.identifier == bankIdentifier))
                return true;
        }
        return false;
    }

    bool connected = false;
};

// Takes every previewed effect whose name it was told, creating the instance itself.
class TakingHandler : public IPreviewHandler {
public:
    explicit TakingHandler(const char* takes) : m_takes(takes) {}

    bool HandlePreview(Lumora::Manager& manager, const void* bankImage, const char* fxName,
                       Lumora::FxInstance& instance) override
    {
        asked.push_back(fxName);
        if (m_takes != fxName)
            return false;
        instance = manager.CreateFx(bankImage, fxName, nullptr);
        return true;
    }

    std::vector<std::string> asked;

private:
    std::string m_takes;
};

bool HasListener(std::uint16_t port, std::uint32_t address)
{
    for (const FxTest::ListeningSocket& socket : FxTest::GetListeningSockets()) {
        if (socket.port == port && socket.address == address)
            return true;
    }
    return false;
}

class FxPreviewTest : public FxTest::FxManagerFixture {
protected:
    void SetUp() override
    {
        FxManagerFixture::SetUp();
        m_scene = std::make_unique<BasicSceneManager>();
        m_app.NextFrame();
    }

    void TearDown() override
    {
        m_fx->StopPreview();
        m_scene->ClearScene();
        m_scene.reset();
        FxManagerFixture::TearDown();
    }

    FxPreview& StartPreview()
    {
        EXPECT_TRUE(m_fx->StartPreview(m_scene.get(), 0));
        FxPreview& preview = *m_fx->GetPreview();
        for (int attempt = 0; attempt < 2500 && preview.GetListeningPort() == 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_NE(preview.GetListeningPort(), 0);
        return preview;
    }

    // A frame of the scene as the game ticks it, the effects manager (and through it the preview) in the
    // middle: the preview advances its effects, the particle component late-ticks their emitters.
    void TickScene(float seconds)
    {
        m_app.NextFrame();
        m_scene->Update(false);
        m_scene->BeginTick(seconds);
        m_scene->TickUpTo(200);
        m_fx->Update(seconds);
        m_scene->TickUpTo(65535);
        m_scene->EndTick();
    }

    // Loads a bank into the running preview's manager and previews an Fx of it, as a bank message would. The
    // image lives as long as the fixture, past the preview.
    const Bytes& Preview(FxPreview& preview, const char* description, const char* fxName, Lumora::FxInstance& instance)
    {
        const Bytes& image = m_images.emplace_back(FxTest::BuildImage(description));
        EXPECT_TRUE(preview.GetManager()->LoadBank(image.data(), static_cast<std::uint32_t>(image.size())));
        preview.CreateInstance(instance, *preview.GetManager(), image.data(), fxName);
        return image;
    }

    std::list<Bytes> m_images;
    FxTest::FrameApp m_app;
    std::unique_ptr<BasicSceneManager> m_scene;
};

TEST_F(FxPreviewTest, AToolPushesABankAndTheEffectPlaysOnThePreviewObject)
{
    ThreadWatch watch;
    FxPreview& preview = StartPreview();
    EXPECT_TRUE(HasListener(preview.GetListeningPort(), Loopback));
    Tool tool(*m_fx, preview.GetListeningPort());
    ASSERT_TRUE(tool.connected);
    tool.ShakeHands();
    EXPECT_TRUE(preview.IsToolConnected());

    tool.Send(BankMessage(3, FxTest::BuildImage(BurstBank)));
    EXPECT_EQ(tool.NextState(), Lumora::PreviewState::Playing);
    const ObjectHandle object = preview.GetPreviewObject();
    FxParticleComponent* const component = preview.GetPreviewComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->IsPreviewOwned());
    ASSERT_EQ(component->GetEffectCount(), 1u);
    EXPECT_STREQ(component->GetEffect(0)->GetFxName(), "Burst");
    EXPECT_TRUE(component->GetEffect(0)->GetInstance().GetInstanceData() == preview.GetInstance().GetInstanceData());

    // The scene ticks the object: the emitter starts, then bursts with the next frame's step.
    m_scene->Flush(false);
    EXPECT_EQ(m_scene->GetObjectCount(), 1u);
    TickScene(0.1f);
    TickScene(0.1f);
    ASSERT_EQ(component->GetEmitterCount(), 1u);
    auto* const emitter = dynamic_cast<FxParticleEmitter*>(component->GetEmitter(0));
    ASSERT_NE(emitter, nullptr);
    const ParticleEmitterInstance* const particles = m_fx->GetParticleSystem().GetEmitterInstance(emitter->GetInstanceHandle());
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->liveCount, 4);
    EXPECT_NEAR(preview.GetInstance().GetTime(), 0.2f, 1e-5f);

    // The next bank replaces the previous one and its effect, on the same object.
    tool.Send(BankMessage(4, FxTest::BuildImage(ShortBurstBank)));
    EXPECT_TRUE(tool.AwaitState(Lumora::PreviewState::Playing, 4));
    EXPECT_EQ(preview.GetPreviewObject(), object);
    ASSERT_EQ(component->GetEffectCount(), 1u);
    EXPECT_STREQ(component->GetEffect(0)->GetFxName(), "ShortBurst");
    EXPECT_TRUE(component->GetEffect(0)->GetInstance().GetInstanceData() == preview.GetInstance().GetInstanceData());
    m_scene->Flush(false);
    EXPECT_EQ(m_scene->GetObjectCount(), 1u);

    // Played to its end, the effect comes again, paused until the tool says play.
    for (int frame = 0; frame < 30 && preview.GetInstance().IsValid() && !preview.IsPaused(); ++frame)
        TickScene(0.1f);
    EXPECT_TRUE(tool.AwaitState(Lumora::PreviewState::Paused));
    ASSERT_EQ(component->GetEffectCount(), 1u);
    EXPECT_NEAR(preview.GetInstance().GetTime(), 0.0f, 1e-5f);
    tool.Send(Message(Lumora::PreviewMessage::Pause, {0}));
    EXPECT_TRUE(tool.AwaitState(Lumora::PreviewState::Playing));

    // Stopping the service takes the object out of the scene.
    m_fx->StopPreview();
    m_scene->Flush(false);
    EXPECT_EQ(m_scene->GetObjectCount(), 0u);
    EXPECT_FALSE(object.IsValid());
    EXPECT_EQ(watch.foreignCalls, 0);
    // The test bank declares only the emitter properties it sets; nothing else was reported.
    for (const std::string& message : watch.messages)
        EXPECT_NE(message.find("does not exist in"), std::string::npos) << message;
}

TEST_F(FxPreviewTest, TheServiceIsOffUntilStartedAndItsErrorsReachTheMainThread)
{
    EXPECT_EQ(m_fx->GetPreview(), nullptr);
    TakingHandler handler("Flare");
    EXPECT_FALSE(m_fx->RegisterPreviewHandler(&handler));
    EXPECT_TRUE(FxTest::GetListeningSockets().empty());

    ThreadWatch watch;
    FxPreview& preview = StartPreview();
    const std::uint16_t port = preview.GetListeningPort();
    EXPECT_TRUE(HasListener(port, Loopback));
    EXPECT_EQ(FxTest::GetListeningSockets().size(), 1u);
    // A tool speaking another protocol is refused through the effects manager's handler, on this thread.
    {
        Tool tool(*m_fx, port);
        ASSERT_TRUE(tool.connected);
        tool.Send(Message(0x12345678u, {1, 2, 3, 4}));
        for (int attempt = 0; attempt < 2500 && watch.messages.empty(); ++attempt) {
            m_fx->Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_EQ(watch.messages.size(), 1u);
    EXPECT_EQ(watch.messages[0], "Unrecognizable handshake when connecting to Preview system.");
    EXPECT_EQ(watch.foreignCalls, 0);

    m_fx->StopPreview();
    EXPECT_EQ(m_fx->GetPreview(), nullptr);
    EXPECT_FALSE(HasListener(port, Loopback));
    EXPECT_TRUE(FxTest::GetListeningSockets().empty());
}

TEST_F(FxPreviewTest, HandlersTakePreviewsBeforeThePreviewObject)
{
    FxPreview& preview = StartPreview();
    AddFactory("Spark");
    TakingHandler declines("Other");
    TakingHandler takes("Flare");
    EXPECT_TRUE(m_fx->RegisterPreviewHandler(&declines));
    EXPECT_TRUE(m_fx->RegisterPreviewHandler(&takes));
    EXPECT_FALSE(m_fx->RegisterPreviewHandler(&takes));
    EXPECT_EQ(preview.GetHandlerCount(), 2u);

    Lumora::FxInstance instance;
    const Bytes& sparks = Preview(preview, SparkBank, "Flare", instance);
    EXPECT_TRUE(instance.IsValid());
    EXPECT_EQ(declines.asked, std::vector<std::string>{"Flare"});
    EXPECT_EQ(takes.asked, std::vector<std::string>{"Flare"});
    EXPECT_FALSE(preview.GetPreviewObject().IsValid());
    m_scene->Flush(false);
    EXPECT_EQ(m_scene->GetObjectCount(), 0u);

    // Once the taker leaves, the same Fx plays on the preview object; the handler still there is asked first.
    EXPECT_TRUE(m_fx->UnregisterPreviewHandler(&takes));
    EXPECT_FALSE(m_fx->UnregisterPreviewHandler(&takes));
    Lumora::FxInstance second;
    preview.CreateInstance(second, *preview.GetManager(), sparks.data(), "Flare");
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(declines.asked.size(), 2u);
    EXPECT_EQ(takes.asked.size(), 1u);
    ASSERT_NE(preview.GetPreviewComponent(), nullptr);
    EXPECT_TRUE(preview.GetPreviewComponent()->GetEffect(0)->GetInstance().GetInstanceData() == second.GetInstanceData());
    // The preview advances its own instances, by its play speed and within its play range.
    EXPECT_TRUE(second.GetAutoUpdate());
    instance.Destroy();
}

Bytes PlayRange(std::uint32_t startMs, std::uint32_t endMs, std::uint16_t speed, std::uint16_t fraction)
{
    Bytes payload;
    FxTest::PutLittle(payload, startMs);
    FxTest::PutLittle(payload, endMs);
    FxTest::PutLittle(payload, speed, 2);
    FxTest::PutLittle(payload, fraction, 2);
    return Message(Lumora::PreviewMessage::PlayRange, payload);
}

// The tool's play speed scales the game's frames for the previewed effect, and its play range brings the
// effect back to the range's start; the scene's own tick does not advance the effect a second time.
TEST_F(FxPreviewTest, ThePlaySpeedAndRangeOfTheToolReachThePreviewedEffect)
{
    FxPreview& preview = StartPreview();
    AddFactory("Spark");
    Tool tool(*m_fx, preview.GetListeningPort());
    ASSERT_TRUE(tool.connected);
    tool.ShakeHands();
    tool.Send(BankMessage(1, FxTest::BuildImage(SparkBank)));
    EXPECT_EQ(tool.NextState(), Lumora::PreviewState::Playing);
    m_scene->Flush(false);

    tool.Send(PlayRange(200, 1000, 2, 0));
    ASSERT_TRUE(TestSupport::WaitUntil([&] {
        m_fx->Update(0.0f);
        return preview.GetPlaySpeed() == 2.0f && preview.GetPlayEnd() == 1.0f;
    }));
    TickScene(0.1f);
    TickScene(0.1f);
    EXPECT_NEAR(preview.GetInstance().GetTime(false), 0.4f, 1e-5f);
    float played = 0.0f;
    for (const auto& update : m_log.updates)
        played += update.second;
    EXPECT_NEAR(played, 0.4f, 1e-5f);

    // Half the speed.
    tool.Send(PlayRange(200, 1000, 0, 0x8000));
    ASSERT_TRUE(TestSupport::WaitUntil([&] {
        m_fx->Update(0.0f);
        return preview.GetPlaySpeed() == 0.5f;
    }));
    TickScene(0.2f);
    EXPECT_NEAR(preview.GetInstance().GetTime(false), 0.5f, 1e-5f);

    // The end of the range: the effect comes again from the range's start, paused until the tool says play.
    for (int frame = 0; frame < 20 && !preview.IsPaused(); ++frame)
        TickScene(0.2f);
    EXPECT_TRUE(tool.AwaitState(Lumora::PreviewState::Paused));
    EXPECT_NEAR(preview.GetInstance().GetTime(false), 0.2f, 1e-5f);
    tool.Send(Message(Lumora::PreviewMessage::Pause, {0}));
    EXPECT_TRUE(tool.AwaitState(Lumora::PreviewState::Playing));
    TickScene(0.2f);
    EXPECT_NEAR(preview.GetInstance().GetTime(false), 0.3f, 1e-5f);
}

TEST_F(FxPreviewTest, SeekingStepsATenthAtATimeAndRestartsWhenGoingBack)
{
    FxPreview& preview = StartPreview();
    AddFactory("Spark");
    Lumora::FxInstance instance;
    Preview(preview, SparkBank, "Flare", instance);
    ASSERT_TRUE(instance.IsValid());
    instance.Update(0.0f); // the component starts
    struct Case {
        float from;
        float to;
        std::vector<float> steps;
        bool restarts;
    };
    const Case cases[] = {
        {0.0f, 0.35f, {0.1f, 0.1f, 0.1f, 0.05f}, false},
        {0.35f, 0.55f, {0.1f, 0.1f}, false},
        {0.55f, 0.2f, {0.1f, 0.1f}, true},
        {0.2f, 0.2f, {}, false},
    };
    for (const Case& test : cases) {
        ASSERT_NEAR(instance.GetTime(true), test.from, 1e-5f);
        m_log.updates.clear();
        const std::size_t stopsBefore = m_log.stops.size();
        preview.Seek(instance, test.to);
        std::vector<float> steps;
        for (const auto& update : m_log.updates)
            steps.push_back(update.second);
        ASSERT_EQ(steps.size(), test.steps.size()) << test.from << " to " << test.to;
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], test.steps[i], 1e-5f) << test.from << " to " << test.to;
        EXPECT_NEAR(instance.GetTime(true), test.to, 1e-5f);
        EXPECT_EQ(m_log.stops.size() > stopsBefore, test.restarts) << test.from << " to " << test.to;
        EXPECT_FALSE(instance.GetRepeatsDisabled());
    }
}

} // namespace
} // namespace Kestrum
