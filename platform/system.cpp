#include "platform/system.hpp"

#include <cerrno>
#include <cstdlib>

namespace platform {

int64_t counterTicks() {
    return 0;
}
int64_t counterFrequency() {
    return 1000000000;
}
void debugOutput(const char *) {}
std::string modulePathOf(const void *) {
    return {};
}
void playNoticeSound() {}
unsigned logicalProcessorCount() {
    return 1;
}
void sleepMilliseconds(unsigned) {}
bool systemErrorText(uint32_t, char *, size_t) {
    return false;
}
void *alignedAlloc(size_t size, size_t) {
    return std::malloc(size);
}
void alignedFree(void *ptr) {
    std::free(ptr);
}
FILE *openForSequentialRead(const char16_t *) {
    errno = ENOENT;
    return nullptr;
}

} // namespace platform
