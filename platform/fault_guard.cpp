#include "platform/fault_guard.h"

extern "C" int platform_guard_call(void (*fn)(void *ctx), void *ctx, platform_fault *fault) {
    (void)fault;
    fn(ctx);
    return 0;
}
