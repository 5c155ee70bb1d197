/*
 * Opens and closes a Capstone handle set up for an architecture, and picks Zydis modes for the x86
 * ones. A failed open throws nothing, so callers must check valid() before using the handle.
 */
#include "host/analysis/decoder.hpp"

namespace host {

namespace {

struct Target {
    cs_arch arch;
    cs_mode mode;
    size_t skip;
};

bool targetFor(Arch arch, Target &target) {
    switch (arch) {
    case Arch::X86:
        target = {CS_ARCH_X86, CS_MODE_32, 1};
        return true;
    case Arch::X86_64:
        target = {CS_ARCH_X86, CS_MODE_64, 1};
        return true;
    case Arch::Arm:
        target = {CS_ARCH_ARM, CS_MODE_ARM, 4};
        return true;
    case Arch::Thumb:
        // Thumb instructions take 2 or 4 bytes, so the next one may start just 2 bytes further on.
        target = {CS_ARCH_ARM, CS_MODE_THUMB, 2};
        return true;
    case Arch::Arm64:
        // CS_MODE_ARM is zero in Capstone; the architecture constant selects the 64-bit decoder.
        target = {CS_ARCH_ARM64, CS_MODE_ARM, 4};
        return true;
    case Arch::Unknown:
        break;
    }
    return false;
}

} // namespace

Decoder::Decoder(Arch arch, bool details) {
    Target target{};
    if (!targetFor(arch, target) || cs_open(target.arch, target.mode, &handle_) != CS_ERR_OK)
        return;
    open_ = true;
    arch_ = target.arch;
    skip_ = target.skip;
    // Needs the open handle, hence after cs_open.
    cs_option(handle_, CS_OPT_DETAIL, details ? CS_OPT_ON : CS_OPT_OFF);
}

Decoder::~Decoder() {
    if (open_)
        cs_close(&handle_);
}

std::optional<ZydisModes> zydisModesFor(Arch arch) {
    switch (arch) {
    case Arch::X86:
        return ZydisModes{ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32};
    case Arch::X86_64:
        return ZydisModes{ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64};
    default:
        // Without modes, decodeSpan uses Capstone alone.
        return std::nullopt;
    }
}

} // namespace host
