#include "plugin/run_end.hpp"

#include <utility>
#include <vector>

namespace {

int runsUnderWay = 0;
std::vector<void (*)()> queuedWork;
void (*releaseSequence)() = nullptr;

} // namespace

RunUnderWay::RunUnderWay() {
    ++runsUnderWay;
}

RunUnderWay::~RunUnderWay() {
    if (--runsUnderWay > 0)
        return;
    // Work may queue more work; with no run under way that runs at once.
    std::vector<void (*)()> work;
    work.swap(queuedWork);
    for (void (*item)() : work)
        item();
}

void whenRunEnds(void (*work)()) {
    if (runsUnderWay > 0)
        queuedWork.push_back(work);
    else
        work();
}

void installReleaseSequence(void (*release)()) {
    releaseSequence = release;
}

void requestRelease() {
    if (releaseSequence)
        releaseSequence();
}
