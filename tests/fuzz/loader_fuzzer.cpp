// One host loader over fuzzed file bytes (FUZZ_LOADER picks which; detect = loadFile's choice).
// A refusal must be a LoadError; any other escape is a finding.
#include "tests/fuzz/fuzz_entry.hpp"

#include "host/loaders/loaders.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A scratch file for loadFile and JSON descriptions, whose file ranges are relative to it.
const std::string &scratchPath() {
    static const std::string path = fuzzScratchFolder() + "/input";
    return path;
}

host::LoadedImage load(const uint8_t *data, size_t size) {
    host::FileBytes bytes(data, data + size);
    host::LoadOptions options;
    const std::string &path = scratchPath();
#if FUZZ_LOADER_ELF
    return host::loadElf(path, bytes, options);
#elif FUZZ_LOADER_PE
    return host::loadPe(path, bytes, options);
#elif FUZZ_LOADER_MACHO
    return host::loadMachO(path, bytes, options);
#elif FUZZ_LOADER_JSON
    return host::loadJson(path, bytes);
#elif FUZZ_LOADER_RAW
    return host::loadRaw(path, bytes, 0xFFFFFFFFFFFF0000ull);
#else
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return host::loadFile(path, options);
#endif
}

} // namespace

extern "C" int FUZZ_ENTRY(const uint8_t *data, size_t size) {
    try {
        load(data, size);
    } catch (const host::LoadError &) {
    }
    return 0;
}
