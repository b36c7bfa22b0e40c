#pragma once

#include <cassert>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Kestrum {

// The bytes of a plain function pointer or a member-function pointer, zero-padded so that two equal functions
// compare equal byte for byte.
class DelegateFunction {
public:
    template <typename Function>
    static DelegateFunction Of(Function function)
    {
        static_assert(sizeof(Function) <= sizeof(m_bytes), "function pointer too large for a delegate");
        static_assert(std::is_trivially_copyable_v<Function>);
        DelegateFunction result;
        std::memcpy(result.m_bytes, &function, sizeof(Function));
        return result;
    }

    // Function must be the type this was made from.
    template <typename Function>
    Function As() const
    {
        Function function;
        std::memcpy(&function, m_bytes, sizeof(Function));
        return function;
    }

    bool operator==(const DelegateFunction& other) const { return std::memcmp(m_bytes, other.m_bytes, sizeof(m_bytes)) == 0; }

private:
    alignas(void*) unsigned char m_bytes[2 * sizeof(void*)] = {};
};

template <typename Signature>
class Delegate;

// A callable of a target object (null for a plain function) and a function, invoked through a fixed invoker.
// It owns nothing and never allocates. Two delegates are equal when they name the same object and function.
//   auto update = Delegate<bool(float)>::FromMember<&Job::Update>(job);
//   auto report = Delegate<void()>::FromFunction(&ReportState);
template <typename R, typename... Args>
class Delegate<R(Args...)> {
public:
    using FunctionType = R (*)(Args...);
    // Receives the target object and the stored function, and calls the function with the arguments.
    using Invoker = R (*)(void* object, const DelegateFunction& function, Args... args);

    // Unbound.
    Delegate() = default;

    static Delegate FromFunction(FunctionType function);
    template <typename Class>
    static Delegate FromMember(std::type_identity_t<Class>* object, R (Class::*method)(Args...));
    template <typename Class>
    static Delegate FromMember(const std::type_identity_t<Class>* object, R (Class::*method)(Args...) const);
    template <auto Method, typename Class>
    static Delegate FromMember(Class* object)
    {
        return FromMember(object, Method);
    }
    // For adapters that call a function of another shape; equality still compares object, function and invoker.
    static Delegate FromInvoker(void* object, const DelegateFunction& function, Invoker invoker);

    bool IsBound() const { return m_invoker != nullptr; }
    bool IsPlainFunction() const { return IsBound() && m_object == nullptr; }
    void* GetObject() const { return m_object; }
    void Reset() { *this = Delegate(); }

    // The delegate must be bound.
    R operator()(Args... args) const
    {
        assert(IsBound());
        return m_invoker(m_object, m_function, std::forward<Args>(args)...);
    }

    bool operator==(const Delegate& other) const
    {
        return m_object == other.m_object && m_invoker == other.m_invoker && m_function == other.m_function;
    }

private:
    static R InvokeFunction(void*, const DelegateFunction& function, Args... args)
    {
        return function.As<FunctionType>()(std::forward<Args>(args)...);
    }

    // GCC cannot see that a copied member-function pointer may be non-virtual and warns about a vtable read
    // beyond objects without one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    template <typename Class, typename Method>
    static R InvokeMember(void* object, const DelegateFunction& function, Args... args)
    {
        return (static_cast<Class*>(object)->*function.As<Method>())(std::forward<Args>(args)...);
    }
#pragma GCC diagnostic pop

    void* m_object = nullptr;
    DelegateFunction m_function;
    Invoker m_invoker = nullptr;
};

template <typename R, typename... Args>
Delegate<R(Args...)> Delegate<R(Args...)>::FromFunction(FunctionType function)
{
    if (!function)
        return Delegate();
    return FromInvoker(nullptr, DelegateFunction::Of(function), &InvokeFunction);
}

template <typename R, typename... Args>
template <typename Class>
Delegate<R(Args...)> Delegate<R(Args...)>::FromMember(std::type_identity_t<Class>* object, R (Class::*method)(Args...))
{
    using Method = R (Class::*)(Args...);
    if (!object || !method)
        return Delegate();
    return FromInvoker(object, DelegateFunction::Of(method), &InvokeMember<Class, Method>);
}

template <typename R, typename... Args>
template <typename Class>
Delegate<R(Args...)> Delegate<R(Args...)>::FromMember(const std::type_identity_t<Class>* object,
                                                      R (Class::*method)(Args...) const)
{
    using Method = R (Class::*)(Args...) const;
    if (!object || !method)
        return Delegate();
    return FromInvoker(const_cast<Class*>(object), DelegateFunction::Of(method), &InvokeMember<const Class, Method>);
}

template <typename R, typename... Args>
Delegate<R(Args...)> Delegate<R(Args...)>::FromInvoker(void* object, const DelegateFunction& function, Invoker invoker)
{
    Delegate delegate;
    delegate.m_object = object;
    delegate.m_function = function;
    delegate.m_invoker = invoker;
    return delegate;
}

} // namespace Kestrum
