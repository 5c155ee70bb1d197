// The host program: the main window, or the batch front end with --batch.
#include "host/app/batch_options.hpp"
#include "host/app/batch_run.hpp"
#include "host/app/gui_run.hpp"

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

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
    // The C library raises the size from which it maps a block of its own, and gives memory
    // back, with every large block freed; a load that builds and frees tables of a million names
    // would keep their memory to the end. At the default size, fixed, it gives it back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
