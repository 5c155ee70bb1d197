// Fuzz targets are built twice: as libFuzzer programs (FUZZ_ENTRY is LLVMFuzzerTestOneInput) and
// into the regression test that replays their corpora (FUZZ_ENTRY names each one apart).
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int FUZZ_ENTRY(const uint8_t *data, size_t size);
