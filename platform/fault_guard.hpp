// C++ face of the processor-fault guard.
#pragma once

#include "platform/fault_guard.h"

namespace platform {

using Fault = platform_fault;

// Runs body() under the fault guard: true when it returned, false (with *fault set) when a
// processor fault ended it. Exceptions thrown by body propagate to the caller.
template <class Body> bool runGuarded(Body &&body, Fault *fault) {
    // Through a lambda: body may be a function, a const object or a temporary.
    auto call = [&body] { body(); };
    using Call = decltype(call);
    return platform_guard_call([](void *ctx) { (*static_cast<Call *>(ctx))(); }, &call, fault) == 0;
}

} // namespace platform
