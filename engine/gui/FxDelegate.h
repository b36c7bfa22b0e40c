#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "platform/flash/MovieInterfaces.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Kestrum {

class FxDelegateHandler;

// One ExternalInterface call as a handler's method receives it; the arguments live during the call only.
struct FxDelegateArgs {
    FxDelegateHandler* handler = nullptr;
    Movie::MovieView* movie = nullptr;
    const Movie::Value* args = nullptr;
    std::uint32_t argCount = 0;
};

using FxDelegateCallback = void (*)(const FxDelegateArgs& call);

// A handler announces each method it serves to the processor it is given.
class FxDelegateHandler {
public:
    class CallbackProcessor {
    public:
        virtual ~CallbackProcessor() = default;
        virtual void Process(const String& methodName, FxDelegateCallback callback) = 0;
    };

    virtual ~FxDelegateHandler() = default;
    virtual void Accept(CallbackProcessor& processor) = 0;
};

// What a call to a method nobody announced reaches when set: its name and the call (handler null).
using FxDelegateFallback = std::function<void(const String& methodName, const FxDelegateArgs& call)>;

// A movie's ExternalInterface state: dispatches each call by method name to the handler that announced it.
// A name nobody announced goes to the fallback when one is set, else does nothing.
class FxDelegate final : public Movie::ExternalInterface {
public:
    void SetFallbackHandler(FxDelegateFallback fallback) { m_fallback = std::move(fallback); }
    void RegisterHandler(const std::shared_ptr<FxDelegateHandler>& handler);
    void UnregisterHandler(const std::shared_ptr<FxDelegateHandler>& handler);
    void Callback(Movie::MovieView* movie, const char* methodName, const Movie::Value* args,
                  std::uint32_t argCount) override;
    std::uint32_t GetMethodCount() const { return m_methods.GetSize(); }

private:
    struct Method {
        String name;
        std::shared_ptr<FxDelegateHandler> handler;
        FxDelegateCallback callback = nullptr;
    };
    Vector<Method> m_methods;
    FxDelegateFallback m_fallback;
};

} // namespace Kestrum
