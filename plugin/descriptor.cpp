// The descriptor the host reads from the module, and init.
#include "plugin/shell.hpp"
#include "plugin/state.hpp"
#include "sdk/plugin.hpp"

// All set-up is lazy: it happens in the first run.
plugmod_t *init() {
    return PLUGIN_KEEP;
}

extern "C" {
__attribute__((visibility("default"))) plugin_t PLUGIN = {
    IDP_INTERFACE_VERSION,
    PLUGIN_PROC,
    init,
    term,
    run,
    "Quarry: (\"Quarry\"). Yara: \"The pattern matching swiss knife\". Unofficial YARA IDA plugin.",
    " ",
    "Quarry",
    "Ctrl-Y",
};
}
