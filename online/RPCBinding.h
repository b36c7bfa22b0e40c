#pragma once

#include "online/RPCArguments.h"
#include "platform/net/BitStream.h"

#include <tuple>
#include <type_traits>

namespace Kestrum {

// The binding of one member-function handler: reads every argument from the call's stream in call order and,
// only when all of them were read whole, calls the handler on the target object. A value the handler returns
// is dropped.
template <typename Class, typename Result, typename... Parameters>
struct RPCMemberBinding {
    using Handler = Result (Class::*)(Parameters...);
    Handler handler;

    static bool Invoke(const void* binding, Net::BitStream& stream, void* target)
    {
        const Handler handler = static_cast<const RPCMemberBinding*>(binding)->handler;
        std::tuple<typename RPCArgumentStorage<std::remove_cvref_t<Parameters>>::Type...> values;
        const bool complete = std::apply([&](auto&... value) { return (ReadRPCArgument(stream, value) && ...); },
                                         values);
        if (!complete)
            return false;
        std::apply(
            [&](auto&... value) {
                (static_cast<Class*>(target)->*handler)(
                    RPCArgumentStorage<std::remove_cvref_t<Parameters>>::Pass(value)...);
            },
            values);
        return true;
    }
};

// Whether a handler's parameters are the call's argument types (by value or by reference).
template <typename Arguments, typename... Parameters>
struct RPCParametersMatch : std::false_type {};

template <typename... Arguments, typename... Parameters>
    requires(sizeof...(Arguments) == sizeof...(Parameters))
struct RPCParametersMatch<std::tuple<Arguments...>, Parameters...>
    : std::bool_constant<(std::is_same_v<Arguments, std::remove_cvref_t<Parameters>> && ...)> {};

} // namespace Kestrum
