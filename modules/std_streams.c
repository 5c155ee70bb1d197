/* The standard streams, defined inside whatever links the engine.
 *
 * libyara's lexers reference stdin and stdout, and its objects stderr, through PC-relative
 * relocations, which a shared object can only satisfy with definitions of its own. These hold
 * the process's real streams: flex's default rule does write to stdout for some malformed rules,
 * so a null stream would crash. <stdio.h> is left out on purpose: it declares these names. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

typedef struct _IO_FILE FILE;

FILE *fdopen(int fd, const char *mode);

#define HIDDEN __attribute__((visibility("hidden")))

HIDDEN FILE *stdin;
HIDDEN FILE *stdout;
HIDDEN FILE *stderr;

// The C library's stream variable of that name, looked up past our own definition.
static FILE *libc_stream(const char *name, int fd, const char *mode) {
    FILE **stream = (FILE **)dlsym(RTLD_NEXT, name);
    if (stream == NULL)
        stream = (FILE **)dlsym(RTLD_DEFAULT, name);
    if (stream != NULL && *stream != NULL)
        return *stream;
    return fdopen(fd, mode);
}

// Early, so that constructors of whatever links the engine already see real streams.
__attribute__((constructor(101))) static void bind_std_streams(void) {
    stdin = libc_stream("stdin", 0, "r");
    stdout = libc_stream("stdout", 1, "w");
    stderr = libc_stream("stderr", 2, "w");
}
