// C++ face of the processor-fault guard.
#pragma once

#include "platform/fault_guard.h"

#include <type_traits>
#include <utility>

namespace platform {

using Fault = platform_fault;

// Runs body() under the fault guard: true when it returned, false (with *fault set) when a
// processor fault ended it. Exceptions thrown by body propagate to the caller.
template <class Body> bool runGuarded(Body &&body, Fault *fault) {
    auto trampoline = [](void *ctx) { (*static_cast<std::remove_reference_t<Body> *>(ctx))(); };
    return platform_guard_call(trampoline, &body, fault) == 0;
}

} // namespace platform
