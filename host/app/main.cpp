// The host program: the main window, or the batch front end with --batch.
#include "host/app/batch_options.hpp"
#include "host/app/batch_run.hpp"
#include "host/app/gui_run.hpp"

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int kOwnMappingBytes = 128 << 10;

std::string pluginDirBesideExecutable() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, size_t(n)) : std::string(".");
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/plugins";
}

} // namespace

int main(int argc, char **argv) {
    // Past a file-size limit a write fails with its own error, said like any other, instead of
    // ending the host.
    std::signal(SIGXFSZ, SIG_IGN);
    // Large blocks (the loaded segments, the analysis's instructions and references, the scan's
    // copies) come from their own mappings and go back to the system when freed, however the
    // threads that made them left the heap.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    host::BatchOptions options;
    try {
        options = host::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const host::UsageError &e) {
        std::fprintf(stderr, "quarry-host: %s (--help lists the options)\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(host::usageText(), stdout);
        return 0;
    }
    if (!options.batch)
        return host::runGui(options, pluginDirBesideExecutable(), argc, argv);
    return host::runBatch(options, pluginDirBesideExecutable(), argc, argv);
}
