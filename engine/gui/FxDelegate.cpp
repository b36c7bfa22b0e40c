/*
 * Routes calls from a movie, made by method name, to native handlers. A handler lists its names
 * and callbacks through Accept; registering stores them in a table, unregistering asks again and
 * removes them. Callback looks the name up there and turns to the fallback when nothing matches.
 */
#include "engine/gui/FxDelegate.h"

namespace Kestrum {

namespace {

// Lets a lambda without captures serve as the visitor Accept expects; whatever state it needs
// travels through the owner pointer.
class AddProcessor final : public FxDelegateHandler::CallbackProcessor {
public:
    using Function = void (*)(void*, const String&, FxDelegateCallback);
    AddProcessor(void* owner, Function function) : m_owner(owner), m_function(function) {}
    void Process(const String& methodName, FxDelegateCallback callback) override
    {
        m_function(m_owner, methodName, callback);
    }

private:
    void* m_owner;
    Function m_function;
};

} // namespace

void FxDelegate::RegisterHandler(const std::shared_ptr<FxDelegateHandler>& handler)
{
    if (!handler) {
        return;
    }
    struct Context {
        FxDelegate* self;
        const std::shared_ptr<FxDelegateHandler>* handler;
    } context{this, &handler};
    // The processor and its context live on this stack frame, so Accept must finish with them
    // before it returns. A name already in the table gets the new handler and callback together,
    // so the latest registration wins and names stay unique.
    AddProcessor processor(&context, [](void* owner, const String& name, FxDelegateCallback callback) {
        auto* c = static_cast<Context*>(owner);
        for (std::uint32_t i = 0; i < c->self->m_methods.GetSize(); ++i) {
            if (c->self->m_methods[i].name == name) {
                c->self->m_methods[i].handler = *c->handler;
                c->self->m_methods[i].callback = callback;
                return;
            }
        }
        c->self->m_methods.PushBack(Method{name, *c->handler, callback});
    });
    handler->Accept(processor);
}

void FxDelegate::UnregisterHandler(const std::shared_ptr<FxDelegateHandler>& handler)
{
    if (!handler) {
        return;
    }
    // The handler must list the same names as when it registered: an entry it leaves out stays in
    // the table and its shared pointer keeps the handler alive.
    AddProcessor processor(this, [](void* owner, const String& name, FxDelegateCallback) {
        auto* self = static_cast<FxDelegate*>(owner);
        for (std::uint32_t i = 0; i < self->m_methods.GetSize(); ++i) {
            if (self->m_methods[i].name == name) {
                self->m_methods.Erase(self->m_methods.begin() + i);
                return;
            }
        }
    });
    handler->Accept(processor);
}

void FxDelegate::Callback(Movie::MovieView* movie, const char* methodName, const Movie::Value* args,
                          std::uint32_t argCount)
{
    const String name(methodName ? methodName : "");
    for (std::uint32_t i = 0; i < m_methods.GetSize(); ++i) {
        if (m_methods[i].name == name) {
            // Held for the call, so a handler that unregisters itself meanwhile stays alive.
            const std::shared_ptr<FxDelegateHandler> handler = m_methods[i].handler;
            // Copied because the call may change the table, which could move or erase the entry.
            // For the same reason the loop is left right after the call.
            const FxDelegateCallback callback = m_methods[i].callback;
            callback(FxDelegateArgs{handler.get(), movie, args, argCount});
            return;
        }
    }
    if (m_fallback) {
        // A copy, so a fallback that replaces itself finishes its call.
        const FxDelegateFallback fallback = m_fallback;
        fallback(name, FxDelegateArgs{nullptr, movie, args, argCount});
    }
}

} // namespace Kestrum
