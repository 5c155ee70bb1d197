/* Processor-fault guard: the Linux counterpart of structured exception handling.
 *
 * platform_guard_call runs fn(ctx) with a guard frame on the calling thread. A SIGSEGV, SIGBUS,
 * SIGFPE or SIGILL raised on that thread while the frame is active ends fn at once and returns
 * to the caller with the fault's code (as the platform's exception code: 0xC0000005 access
 * violation, 0xC000001D illegal instruction, 0xC0000094 integer divide by zero, 0xC0000090
 * float invalid, 0xC0000095 integer overflow, 0xC0000006 in-page error for SIGBUS) and the address of the
 * faulting instruction. Frames nest; every thread has its own. A fault on a thread with no active frame
 * behaves exactly as it would without the guard (the process dies by that signal).
 * The handlers are installed once, the first time a guard is used. C++ exceptions thrown by fn
 * pass through unchanged (the frame is popped on the way). */
#ifndef QUARRY_PLATFORM_FAULT_GUARD_H
#define QUARRY_PLATFORM_FAULT_GUARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLATFORM_FAULT_ACCESS_VIOLATION 0xC0000005u
#define PLATFORM_FAULT_IN_PAGE_ERROR 0xC0000006u
#define PLATFORM_FAULT_ILLEGAL_INSTRUCTION 0xC000001Du
#define PLATFORM_FAULT_FLOAT_INVALID 0xC0000090u
#define PLATFORM_FAULT_INT_DIVIDE_BY_ZERO 0xC0000094u
#define PLATFORM_FAULT_INT_OVERFLOW 0xC0000095u
/* Not a processor fault: the code the platform gives a C++ exception that leaves a callback,
 * for the fault reports of the callbacks that catch one. */
#define PLATFORM_FAULT_CPP_EXCEPTION 0xE06D7363u

typedef struct platform_fault {
    uint32_t code;    /* exception code, as above */
    uint64_t address; /* faulting instruction */
    int signal;       /* the Linux signal behind it */
} platform_fault;

/* Returns 0 when fn returned, 1 when it faulted (*fault filled in when fault is not null). */
int platform_guard_call(void (*fn)(void *ctx), void *ctx, platform_fault *fault);

#ifdef __cplusplus
}
#endif

#endif
