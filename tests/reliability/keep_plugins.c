/* Preloaded by the sanitizer pass only (scripts/sanitize.sh; the target keep_plugins): the host's
 * dlclose of a Quarry plug-in leaves it mapped, so that the leak check at exit can still name the
 * plug-in's frames and the suppressions for the engine inside it apply. Every other module
 * unloads as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int endsWith(const char *text, const char *end) {
    size_t length = strlen(text), endLength = strlen(end);
    return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

int dlclose(void *handle) {
    static int (*realClose)(void *);
    if (!realClose)
        realClose = (int (*)(void *))dlsym(RTLD_NEXT, "dlclose");
    struct link_map *module = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &module) == 0 && module && module->l_name &&
        (endsWith(module->l_name, "/quarry64.so") || endsWith(module->l_name, "/quarry.so")))
        return 0;
    return realClose(handle);
}
