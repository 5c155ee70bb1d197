#include "bench/perf/measure.hpp"

#include <algorithm>
#include <chrono>

namespace bench {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double seconds(const std::function<void()> &work) {
    double start = now();
    work();
    return now() - start;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

Paired interleaved(int runs, const std::function<void()> &first, const std::function<void()> &second,
                   const std::function<void()> &beforeSecond) {
    std::vector<double> a, b, ratios;
    for (int i = 0; i < runs; ++i) {
        a.push_back(seconds(first));
        if (beforeSecond)
            beforeSecond();
        b.push_back(seconds(second));
        ratios.push_back(a.back() > 0 ? b.back() / a.back() : 0);
    }
    return {median(a), median(b), median(ratios)};
}

cpu_set_t firstProcessors(const cpu_set_t &mask, int count) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &mask)) {
            CPU_SET(cpu, &some);
            ++taken;
        }
    return some;
}

} // namespace bench
