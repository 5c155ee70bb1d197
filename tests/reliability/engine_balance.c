/* Counts the engine's real set-ups and tear-downs in the test copy of the plug-in (the link
 * wraps the module registry's initialise and finalise, which the engine calls only when its own
 * count goes from 0 to 1 and from 1 to 0), and says them on stderr when the plug-in unloads. */
#include <stdio.h>

int __real_yr_modules_initialize(void);
int __real_yr_modules_finalize(void);

static int initialised;
static int finalised;

int __wrap_yr_modules_initialize(void) {
    __atomic_add_fetch(&initialised, 1, __ATOMIC_RELAXED);
    return __real_yr_modules_initialize();
}

int __wrap_yr_modules_finalize(void) {
    __atomic_add_fetch(&finalised, 1, __ATOMIC_RELAXED);
    return __real_yr_modules_finalize();
}

__attribute__((destructor)) static void reportEngineBalance(void) {
    fprintf(stderr, "engine: %d initialised, %d finalised\n", initialised, finalised);
}
