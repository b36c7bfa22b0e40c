/*
 * Gives the runtime tests bank images built from text, a recorder for errors and components that
 * write down the calls they get. The fixture creates a manager, keeps the images it loads in
 * memory and owns the factories, which all write into one shared CallLog. Creation runs from the
 * manager through a LoggingFactory to a LoggingComponent, and destruction comes back through the
 * factory, so the two counts in the log can be compared. The log, the images and the factories
 * have to outlive the manager, because its instances refer to them until it is destroyed.
 */
#pragma once

#include "fx/runtime/Allocator.h"
#include "fx/runtime/Bank.h"
#include "fx/runtime/Component.h"
#include "fx/runtime/ComponentFactory.h"
#include "fx/runtime/Errors.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/FxInstanceData.h"
#include "fx/runtime/Listener.h"
#include "fx/runtime/Manager.h"
#include "tools/fxbank/BankWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::FxTest {

// Writes a bank image from its text description; fails the test when the description is refused.
inline std::vector<std::uint8_t> BuildImage(const std::string& description,
                                            std::vector<FxBank::ImageBoundary>* boundaries = nullptr)
{
    FxBank::BankDescription bank;
    std::string error;
    std::vector<std::uint8_t> image;
    // EXPECT is used because the ASSERT macros need a function that returns void. A refused
    // description therefore marks the test as failed, and the caller still gets whatever the image
    // holds.
    EXPECT_TRUE(FxBank::ParseBankDescription(description, bank, error)) << error;
    EXPECT_TRUE(FxBank::WriteBankImage(bank, image, error, boundaries)) << error;
    return image;
}

// Copies through memcpy, so the offset need not be aligned. There is no range check: offset + 4
// must not exceed the image size.
inline std::uint32_t WordAt(const std::vector<std::uint8_t>& image, std::uint32_t offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, image.data() + offset, 4);
    return word;
}

// Overwrites four bytes in place and never grows the image, so the word must already lie inside
// it.
inline void PutWord(std::vector<std::uint8_t>& image, std::uint32_t offset, std::uint32_t word)
{
    std::memcpy(image.data() + offset, &word, 4);
}

// Keeps the message of every error raised while it is current; puts the previous handler back when done.
class RecordingErrorHandler : public Lumora::ErrorHandler {
public:
    // The initializer reads the current handler before the body replaces it. Nested recorders must
    // go in reverse order of creation, or a handler that is gone would be put back.
    RecordingErrorHandler() : m_previous(Lumora::GetErrorHandler()) { Lumora::SetErrorHandler(this); }
    ~RecordingErrorHandler() override { Lumora::SetErrorHandler(m_previous); }

    bool HandleError(const Lumora::ErrorInfo& error) override
    {
        char buffer[1024];
        error.GetMessage(buffer, sizeof(buffer));
        // Both lists grow together, so the same index in messages and records means the same
        // error.
        messages.emplace_back(buffer);
        records.push_back(error);
        return true;
    }

    // Gives an empty string when nothing was recorded, which lets a test compare with "" to check
    // that no report was made.
    std::string Last() const { return messages.empty() ? std::string() : messages.back(); }
    void Clear()
    {
        messages.clear();
        records.clear();
    }

    std::vector<std::string> messages;
    std::vector<Lumora::ErrorInfo> records;

private:
    Lumora::ErrorHandler* m_previous;
};

// What the instances did with their components, in order: "<type>.<event>@<instance time>" and the steps.
struct CallLog {
    std::vector<std::string> calls;
    // Start and stop times per component type name.
    std::vector<std::pair<std::string, float>> starts;
    std::vector<std::pair<std::string, float>> stops;
    // Here and in stoppedUpdates the second value is the dt passed in, not an instance time as in
    // starts and stops.
    std::vector<std::pair<std::string, float>> updates;
    std::vector<std::pair<std::string, float>> stoppedUpdates;
    int created = 0;
    int destroyed = 0;
};

// A component that logs every operation; it lingers for as many UpdateStopped calls as lingerSteps says.
class LoggingComponent : public Lumora::Component {
public:
    LoggingComponent(const Lumora::ComponentCreationRecord& creation, CallLog& log, int lingerSteps)
        : Lumora::Component(creation), m_log(log), m_lingerSteps(lingerSteps)
    {
    }

    void Start() override
    {
        m_log.starts.emplace_back(GetTypeName(), GetFxTime(false));
        m_log.calls.push_back(std::string(GetTypeName()) + ".Start");
        // Refilled on each Start, so a component that is started again lingers for the full count
        // again.
        m_remainingLinger = m_lingerSteps;
        if (onStart)
            onStart(*this);
    }
    void Stop() override
    {
        m_log.stops.emplace_back(GetTypeName(), GetFxTime(false));
        m_log.calls.push_back(std::string(GetTypeName()) + ".Stop");
    }
    void Update(float dt) override
    {
        m_log.updates.emplace_back(GetTypeName(), dt);
        if (onUpdate)
            onUpdate(*this);
    }
    bool UpdateStopped(float dt, bool) override
    {
        m_log.stoppedUpdates.emplace_back(GetTypeName(), dt);
        // A negative count returns before the decrement and so never changes. With lingerSteps 2
        // the counter is read as 2, 1 and 0, which answers true, true and then false.
        if (m_remainingLinger < 0)
            return true;
        return m_remainingLinger-- > 0;
    }
    void Reset() override { m_log.calls.push_back(std::string(GetTypeName()) + ".Reset"); }
    void Render(std::int32_t context) override
    {
        m_log.calls.push_back(std::string(GetTypeName()) + ".Render" + std::to_string(context));
    }
    void SetPaused(bool paused) override
    {
        m_log.calls.push_back(std::string(GetTypeName()) + (paused ? ".Pause" : ".Resume"));
    }
    void OnLevelChanged(std::int32_t previous) override
    {
        m_log.calls.push_back(std::string(GetTypeName()) + ".Level" + std::to_string(previous));
    }
    void OnLeaveRange(bool toAbove) override
    {
        m_log.calls.push_back(std::string(GetTypeName()) + (toAbove ? ".LeaveAbove" : ".LeaveBelow"));
    }
    void OnEnterRange(bool fromAbove) override
    {
        m_log.calls.push_back(std::string(GetTypeName()) + (fromAbove ? ".EnterFromAbove" : ".EnterFromBelow"));
    }

    std::function<void(LoggingComponent&)> onStart;
    std::function<void(LoggingComponent&)> onUpdate;

private:
    // Held by reference: the log must live longer than the component.
    CallLog& m_log;
    int m_lingerSteps;
    int m_remainingLinger = 0;
};

// Makes LoggingComponents for one type name; lingerSteps -1 lingers for ever.
class LoggingFactory : public Lumora::ComponentFactory {
public:
    // The name is copied, so the caller's pointer need not stay valid, and the one GetTypeName
    // returns lasts as long as the factory.
    LoggingFactory(const char* typeName, CallLog& log, int lingerSteps = 0)
        : m_typeName(typeName), m_log(log), m_lingerSteps(lingerSteps)
    {
    }

    const char* GetTypeName() const override { return m_typeName.c_str(); }
    Lumora::Component* Create(const Lumora::ComponentCreationRecord& creation, void* userData) override
    {
        lastUserData = userData;
        ++m_log.created;
        auto* component = new LoggingComponent(creation, m_log, m_lingerSteps);
        // Runs before the manager gets the component, so a test can set onStart and onUpdate in
        // time for the first Start.
        if (onCreate)
            onCreate(*component);
        return component;
    }
    void Destroy(Lumora::Component* component) override
    {
        ++m_log.destroyed;
        delete component;
    }

    void* lastUserData = nullptr;
    std::function<void(LoggingComponent&)> onCreate;

private:
    std::string m_typeName;
    CallLog& m_log;
    int m_lingerSteps;
};

// Counts the destruction notices it receives and runs the callback on each.
class CallbackListener : public Lumora::FxListener {
public:
    explicit CallbackListener(std::function<void()> callback = {}) : m_callback(std::move(callback)) {}
    void OnDestroyed() override
    {
        // Counted before the callback, so code running inside it already sees this notice in
        // calls.
        ++calls;
        if (m_callback)
            m_callback();
    }
    int calls = 0;

private:
    std::function<void()> m_callback;
};

// A manager with one bank loaded from a description; the image lives as long as the fixture.
class ManagerFixture : public testing::Test {
protected:
    // A derived fixture that overrides SetUp must call this one before it uses m_manager.
    void SetUp() override { m_manager = Lumora::CreateManager(); }
    // Runs before the members are destroyed, so images, factories and log still exist while the
    // manager goes.
    void TearDown() override { Lumora::DestroyManager(m_manager); }

    // Registered until the fixture is gone, after the manager and its instances.
    LoggingFactory& AddFactory(const char* typeName, int lingerSteps = 0)
    {
        m_factories.push_back(std::make_unique<LoggingFactory>(typeName, m_log, lingerSteps));
        return *m_factories.back();
    }

    bool Load(const std::string& description)
    {
        // The manager gets a pointer into this image. When m_images grows, the inner vectors are
        // moved and keep their buffers, so pointers from earlier loads stay good. A refused image
        // stays in the list too, so indexes count Load calls.
        m_images.push_back(BuildImage(description));
        return m_manager->LoadBank(m_images.back().data(), m_images.back().size());
    }

    CallLog m_log;
    // Held through unique_ptr so that the references AddFactory returned survive later additions.
    std::vector<std::unique_ptr<LoggingFactory>> m_factories;
    std::vector<std::vector<std::uint8_t>> m_images;
    Lumora::Manager* m_manager = nullptr;
};

} // namespace Kestrum::FxTest
