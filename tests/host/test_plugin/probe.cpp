// A plug-in for the host's tests. What run() does comes from the PROBE_RUN environment variable:
// actions separated by ';', each "name" or "name:argument".
#include "sdk/sdk.hpp"
#include "tests/host/test_plugin/probe_actions.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int runs = 0;

const char *env(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v ? v : fallback;
}

plugmod_t *init() {
    msg("probe: init\n");
    return std::strcmp(env("PROBE_INIT", "keep"), "skip") == 0 ? PLUGIN_SKIP : PLUGIN_KEEP;
}

void term() {
    msg("probe: term\n");
}

bool run(size_t) {
    ++runs;
    msg("probe: run %d\n", runs);
    probe::perform(env("PROBE_RUN", ""), runs);
    return true;
}

// Seen only when the host really unloads the module.
__attribute__((destructor)) void unloaded() {
    std::fputs("probe: unloaded\n", stdout);
    std::fflush(stdout);
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) plugin_t PLUGIN = {
    IDP_INTERFACE_VERSION, PLUGIN_PROC, init, term, run, "host test probe", "", "Probe", "Ctrl-P"};
}

namespace {
// The descriptor version a test wants refused is set before the host reads it.
__attribute__((constructor)) void chooseVersion() {
    if (const char *v = std::getenv("PROBE_VERSION"))
        PLUGIN.version = std::atoi(v);
}
} // namespace
