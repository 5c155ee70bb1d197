// Fuzz targets are built twice: as libFuzzer programs (FUZZ_ENTRY is LLVMFuzzerTestOneInput) and
// into the regression test that replays their corpora (FUZZ_ENTRY names each one apart).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int FUZZ_ENTRY(const uint8_t *data, size_t size);

// A scratch folder of this process's own, made at the first call, for the inputs fuzzers write.
inline const std::string &fuzzScratchFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/quarry-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    return folder;
}
