/*
 * Reads a steady wall clock and the process's processor clock before and after a callable, and
 * reduces repeated readings to medians. interleaved is built on timed and median. The processor
 * clock counts this process alone, so work done in a child process shows up in the wall time but
 * not in the CPU time.
 */
#include "bench/perf/measure.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace bench {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processorNow() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

Times timed(const std::function<void()> &work) {
    double wall = now(), cpu = processorNow();
    work();
    return {now() - wall, processorNow() - cpu};
}

double seconds(const std::function<void()> &work) {
    return timed(work).wall;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t half = values.size() / 2;
    // An even count gives the mean of the middle two: 1, 2, 4, 9 gives 3.
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

Paired interleaved(int runs, const std::function<void()> &first, const std::function<void()> &second,
                   const std::function<void()> &beforeSecond) {
    std::vector<double> aWall, aCpu, bWall, bCpu, wallRatios, cpuRatios;
    for (int i = 0; i < runs; ++i) {
        Times a = timed(first);
        if (beforeSecond)
            beforeSecond();
        Times b = timed(second);
        aWall.push_back(a.wall), aCpu.push_back(a.cpu), bWall.push_back(b.wall), bCpu.push_back(b.cpu);
        // Divided within the pair, so the median ratio can differ from the ratio of the two
        // medians. A first time of zero gives 0 instead of a division by zero.
        wallRatios.push_back(a.wall > 0 ? b.wall / a.wall : 0);
        cpuRatios.push_back(a.cpu > 0 ? b.cpu / a.cpu : 0);
    }
    return {{median(aWall), median(aCpu)},
            {median(bWall), median(bCpu)},
            {median(wallRatios), median(cpuRatios)}};
}

cpu_set_t firstProcessors(const cpu_set_t &mask, int count) {
    cpu_set_t some;
    CPU_ZERO(&some);
    // A mask with fewer than count processors gives them all.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &mask)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    return some;
}

} // namespace bench
